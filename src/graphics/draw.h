// Block drawing for 320x200 graphics with 256 colours: pages of 64,000
// bytes, one byte a pixel, row after row. The screen in mode 13h is the page
// at A000h; off-screen pages are any other 64,000-byte blocks. Sprite images
// are a 16-bit width, a 16-bit height, then width x height colour bytes.
#pragma once

#include <cstdint>

namespace graphics {

inline constexpr int kPageWidth = 320;
inline constexpr int kPageHeight = 200;
inline constexpr int kPageBytes = kPageWidth * kPageHeight;

// The page Get sprite, Put sprite and Clear page work on; nullptr is the
// screen (A000h). Copy page, Copy band and Copy rectangle transparently set
// it back to the screen every time they run.
extern std::uint8_t* drawing_target;
std::uint8_t* target_page();
std::uint8_t* screen_page();

enum PutMode : std::uint8_t {
  kOpaque = 0,       // always
  kTransparent = 1,  // where the source pixel is not 0
  kBrighter = 2,     // where source >= target
  kUnder = 3,        // where the target pixel is 0
};

int sprite_width(const std::uint8_t* image);
int sprite_height(const std::uint8_t* image);
inline constexpr int sprite_bytes(int width, int height) { return 4 + width * height; }

// Writes the rectangle (x1, y1)-(x2, y2) of the drawing target as a sprite
// image to `destination`. Pixels outside the page read as 0.
void get_sprite(int x1, int y1, int x2, int y2, std::uint8_t* destination);
// Draws `image` with its top-left corner at (x, y), clipped to the page. Any
// mode other than the four draws nothing.
void put_sprite(int x, int y, const std::uint8_t* image, std::uint8_t mode);
void copy_page(const std::uint8_t* source, std::uint8_t* destination);
// Source lines first..last land from destination line `to` on; lines that
// would land above line 0 or below line 199 are left out.
void copy_band(const std::uint8_t* source, std::uint8_t* destination, int first, int last, int to);
// The non-zero pixels of the rectangle, brought into the page first.
void copy_rect_transparent(const std::uint8_t* source, std::uint8_t* destination, int x1, int y1, int x2, int y2);
void clear_page();

}  // namespace graphics
