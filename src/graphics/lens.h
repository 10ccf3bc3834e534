// The closing picture effect: the end picture fades in under a round lens
// of 80x80 pixels that glides from side to side and swings up and down,
// until a key fades it out again. The lens table of 6,400 displacements
// (entry column x 80 + row, carried in the program image) says how far up
// and to the right each pixel of the window samples the picture.
#pragma once

#include <cstdint>

namespace graphics {

inline constexpr int kLensSize = 80;

// The lens table in the program image.
const std::uint8_t* lens_table();

// Where the lens stands, and how it moves: one step a frame.
struct LensMotion {
  std::int16_t x = 25, dx = 2, y = 13, dy = 0;
  void step();
};

// Resamples the window of columns x..x + 79 and lines y..y + 79 of `page`
// in place, column by column, top to bottom: pixel (i, j) takes the value
// of (i + d, j - d). A displacement d > 0 samples a column this pass has
// not reached yet, and d = 0 the pixel itself, so the order never shows.
void apply_lens(std::uint8_t* page, int x, int y, const std::uint8_t* table);

// Runs on the picture on the screen (mode 13h, palette in the palette
// array, DAC black) until a key has faded it out.
void run_lens_effect();

}  // namespace graphics
