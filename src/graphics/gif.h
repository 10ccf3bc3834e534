// GIF pictures in the 256-colour modes: Decode GIF reads a picture from the
// open program file through the work buffer, selects the mode its size
// asks for (320x200 mode 13h, the planar 320x240 mode, VESA mode 101h for
// 640x480) and draws its pixels straight into video memory.
//
// The work buffer is borrowed whole: its first 32,756 bytes are the read
// area, the stream area begins behind it. Each block read is compacted once
// into the stream area without the sub-block length bytes, so that fetching
// a code is a shift and a mask on a three-byte window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/dos.h"
#include "screen/palette.h"

namespace graphics {

enum GifResult : std::uint8_t {
  kGifDrawn = 0,
  kGifNotSupported = 1,  // signature, no global colour table, interlaced, bad code size
  kGifBadSize = 2,       // not 320x200, 320x240 or 640x480
  kGifNoVesa = 3,        // 640x480, but no VESA BIOS, mode 101h or window
  kGifReadError = 4,     // a read failed, the file ended early or its codes are broken
};

// Palette modes: when the picture palette reaches the DAC.
enum PaletteMode : std::uint8_t {
  kPaletteLater = 0,   // the DAC is blanked; the caller fades the palette in
  kPaletteBefore = 1,  // loaded before the pixels are drawn
  kPaletteAfter = 2,   // blanked while drawing, loaded afterwards
};

inline constexpr std::size_t kReadAreaBytes = 32756;
inline constexpr std::size_t kGifWorkBytes = 65536;

// 256 x (red, green, blue), 6-bit. Only the entries of a picture's colour
// table are written; the others keep what they held.
extern text::Palette picture_palette;

// Where a picture's bytes come from: a block read of up to `count` bytes
// into `buffer`, reporting how many arrived; false on a read error.
struct GifSource {
  bool (*read)(void* context, std::uint8_t* buffer, std::uint16_t count, std::uint16_t& done) = nullptr;
  void* context = nullptr;
};

// Decodes the picture at the file's current position. `work` holds at
// least kGifWorkBytes bytes.
std::uint8_t decode_gif(dos::File& file, std::uint8_t* work, std::uint8_t palette_mode);
std::uint8_t decode_gif(const GifSource& source, std::uint8_t* work, std::uint8_t palette_mode);

// The LZW stage on its own, for pictures of any size: decodes the image
// data sub-blocks in `blocks` (starting with the first length byte) with
// the given minimum code size into `pixels` (at most pixels.size() are
// written; further ones are dropped). Returns the number of pixels the data
// produced, or -1 for broken data (a code beyond the next free code, a
// string too long for the output stack, data that ends before the end code
// or a minimum code size outside 1..11).
long decode_lzw(std::span<const std::uint8_t> blocks, int min_code_size, std::span<std::uint8_t> pixels);

}  // namespace graphics
