// The palette and its fades. Every screen of the program follows one
// rhythm: draw while the palette is black, fade in, work, fade out, blank
// the palette. The fade level and step are shared with the timer handler
// (input/handlers.h), which moves the level one step each tick; the blocking
// fades here wait for it, re-applying the level once per vertical retrace.
#pragma once

#include <array>
#include <cstdint>

namespace text {

using Palette = std::array<std::uint8_t, 768>;  // 256 x (red, green, blue), 6-bit

// The VGA text colours in entries 0..63 (rgbRGB bits at 42 and 21), black above.
extern const Palette base_palette;

// The full-brightness palette of the current screen.
extern Palette palette;

// Shared with the timer handler: level 2..64 (64 = full), step 0 when idle,
// +2/+3 fading in, -2/-3 fading out.
extern std::uint8_t fade_level;
extern std::int8_t fade_step;

void blank_palette();
void load_palette();
// The base palette scaled by the brightness setting into `palette`.
void rebuild_palette();
void apply_fade_level(std::uint8_t level);
void fade_in();  // blocking, one step per vertical retrace
void fade_out_and_wait();
void fade_in_and_wait();
// Fade step -2, then the level applied (and waiting keys discarded) until
// it is 2: how the viewer leaves and how start-up darkens the DOS screen.
void fade_out_discarding_keys();

// One timer-handler step of the fade (pure, for tests and the handler).
void step_fade(std::uint8_t& level, std::int8_t& step);

}  // namespace text
