/*
 * Provides the drawing primitives on 320x200 pages of one byte per pixel. get_sprite, put_sprite
 * and clear_page work on drawing_target, or on the screen when it is null. The three copy routines
 * set drawing_target back to the screen each time they run, so a caller drawing off screen must
 * set it again after any copy. Every routine clips to the page, dropping pixels that fall outside.
 */
#include "graphics/draw.h"

#include <algorithm>
#include <cstring>

#include "platform/video.h"

namespace graphics {

std::uint8_t* drawing_target = nullptr;

std::uint8_t* screen_page() { return video::graphics_window(); }
std::uint8_t* target_page() { return drawing_target != nullptr ? drawing_target : screen_page(); }

// The size fields are little-endian 16-bit values.
int sprite_width(const std::uint8_t* image) { return image[0] | image[1] << 8; }
int sprite_height(const std::uint8_t* image) { return image[2] | image[3] << 8; }

// Corners are inclusive: (8,8)-(47,15) gives a 40x8 image of 4 + 320 bytes.
void get_sprite(int x1, int y1, int x2, int y2, std::uint8_t* destination) {
  const int w = x2 - x1 + 1;
  const int h = y2 - y1 + 1;
  destination[0] = static_cast<std::uint8_t>(w);
  destination[1] = static_cast<std::uint8_t>(w >> 8);
  destination[2] = static_cast<std::uint8_t>(h);
  destination[3] = static_cast<std::uint8_t>(h >> 8);
  const std::uint8_t* page = target_page();
  std::uint8_t* out = destination + 4;
  for (int y = y1; y <= y2; ++y) {
    for (int x = x1; x <= x2; ++x) {
      const bool inside = x >= 0 && x < kPageWidth && y >= 0 && y < kPageHeight;
      *out++ = inside ? page[y * kPageWidth + x] : 0;
    }
  }
}

void put_sprite(int x, int y, const std::uint8_t* image, std::uint8_t mode) {
  // Modes above kUnder, and images starting right of or below the page, draw nothing.
  if (mode > kUnder || y >= kPageHeight || x >= kPageWidth) return;
  const int w = sprite_width(image);
  const int h = sprite_height(image);
  int skip_rows = 0;
  if (y < 0) {
    skip_rows = -y;
    if (h <= skip_rows) return;
    y = 0;
  }
  const int rows = std::min(h - skip_rows, kPageHeight - y);
  int skip_columns = 0;
  if (x < 0) {
    skip_columns = -x;
    if (w <= skip_columns) return;
    x = 0;
  }
  const int columns = std::min(w - skip_columns, kPageWidth - x);
  // The source still steps by the full image width per row, so rows clipped on the right stay
  // aligned.
  const std::uint8_t* src = image + 4 + skip_rows * w + skip_columns;
  std::uint8_t* dst = target_page() + y * kPageWidth + x;
  for (int r = 0; r < rows; ++r, src += w, dst += kPageWidth) {
    switch (mode) {
      case kOpaque:
        std::memcpy(dst, src, static_cast<std::size_t>(columns));
        break;
      case kTransparent:
        for (int c = 0; c < columns; ++c) if (src[c] != 0) dst[c] = src[c];
        break;
      case kBrighter:
        for (int c = 0; c < columns; ++c) if (src[c] >= dst[c]) dst[c] = src[c];
        break;
      default:
        // Only kUnder reaches here, since larger modes returned early.
        for (int c = 0; c < columns; ++c) if (dst[c] == 0) dst[c] = src[c];
        break;
    }
  }
}

void copy_page(const std::uint8_t* source, std::uint8_t* destination) {
  std::memcpy(destination, source, kPageBytes);
  drawing_target = nullptr;
}

// The screens code passes first 4, last 199, to 0: lines = 196, capped by min(196, 196, 200), so
// 196 lines move.
void copy_band(const std::uint8_t* source, std::uint8_t* destination, int first, int last, int to) {
  drawing_target = nullptr;
  int lines = last - first + 1;
  if (to < 0) {
    first -= to;
    lines += to;
    to = 0;
  }
  // Lines outside either page are left out rather than written past it.
  if (first < 0) {
    lines += first;
    to -= first;
    first = 0;
  }
  lines = std::min({lines, kPageHeight - first, kPageHeight - to});
  if (lines <= 0) return;
  // memmove allows source and destination bands in the same page.
  std::memmove(destination + to * kPageWidth, source + first * kPageWidth,
               static_cast<std::size_t>(lines) * kPageWidth);
}

void copy_rect_transparent(const std::uint8_t* source, std::uint8_t* destination, int x1, int y1, int x2, int y2) {
  drawing_target = nullptr;
  // A rectangle wholly off the page does nothing; otherwise its inclusive corners are clamped to
  // the page.
  if (x2 < 0 || y2 < 0 || x1 > kPageWidth - 1 || y1 > kPageHeight - 1) return;
  x2 = std::min(x2, kPageWidth - 1);
  y2 = std::min(y2, kPageHeight - 1);
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  for (int y = y1; y <= y2; ++y) {
    for (int x = x1; x <= x2; ++x) {
      const std::uint8_t s = source[y * kPageWidth + x];
      if (s != 0) destination[y * kPageWidth + x] = s;
    }
  }
}

// Clears drawing_target, or the screen when it is null.
void clear_page() { std::memset(target_page(), 0, kPageBytes); }

}  // namespace graphics
