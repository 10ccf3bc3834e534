// Frame composition for the text and graphics modes (see video_render.h).
//
// Text mode: each scan line y of the 400 shown reads character line
// (preset row scan + y) / 16 from the latched start address, glyph row
// (preset row scan + y) % 16. A cell's foreground and background colour go
// through the attribute controller's palette registers to a DAC entry.
// With blink enabled (attribute mode control bit 3) the background has only
// three bits and bit 7 hides the foreground for 16 of every 32 frames.
#include "platform/private/video_render.h"
#include "platform/private/video_state.h"

#include <array>
#include <algorithm>
#include <cstring>

#include "platform/video.h"

namespace video {
namespace {

constexpr int kCellWidth = 9;
constexpr int kTextWidth = 80 * kCellWidth;
constexpr int kTextHeight = 400;
constexpr std::size_t kTextCells = kTextMemoryBytes / 2;

// For every glyph row byte, the 8 pixels as all-ones / all-zero masks, so a
// row is drawn as bg ^ ((fg ^ bg) & mask) without branches.
struct RowMasks {
  std::array<std::array<std::uint32_t, 8>, 256> m{};
  constexpr RowMasks() {
    for (int b = 0; b < 256; ++b) {
      for (int x = 0; x < 8; ++x) m[b][x] = (b & (0x80 >> x)) ? 0xFFFFFFFFu : 0u;
    }
  }
};
constexpr RowMasks kRowMasks;

std::uint32_t dac_rgb(int index) {
  std::uint8_t c[3];
  dac_entry(index, c);
  return (static_cast<std::uint32_t>(dac_to_8bit(c[0])) << 16) |
         (static_cast<std::uint32_t>(dac_to_8bit(c[1])) << 8) | dac_to_8bit(c[2]);
}

void prepare(host::Frame& frame, int width, int height) {
  frame.width = width;
  frame.height = height;
  frame.aspect_w = 4;
  frame.aspect_h = 3;
  frame.pixels.resize(static_cast<std::size_t>(width) * height);
}

// One character cell of a text line, resolved once for its 16 scan lines.
struct CellPaint {
  const std::uint8_t* glyph;
  std::uint32_t fg;
  std::uint32_t bg;
  bool ninth;  // line graphics: the ninth column repeats the eighth
};

void compose_text(const Latched& latched, host::Frame& frame) {
  prepare(frame, kTextWidth, kTextHeight);
  std::array<std::uint32_t, 16> colour{};
  const std::uint8_t mode_control = attribute_register(0x10);
  for (int i = 0; i < 16; ++i) colour[i] = dac_rgb(attribute_register(static_cast<std::uint8_t>(i)) & 0x3F);

  const bool blink_enabled = (mode_control & 0x08) != 0;
  const bool line_graphics = (mode_control & 0x04) != 0;
  const bool blink_visible = ((latched.frame / 16) & 1) == 0;
  const bool cursor_phase = ((latched.frame / 8) & 1) == 0;
  const int cell_height = (crtc_register(0x09) & 0x1F) + 1;
  const int row_offset = crtc_register(0x13) * 2;  // character cells a line
  const int cursor_start = crtc_register(0x0A) & 0x1F;
  const int cursor_end = crtc_register(0x0B) & 0x1F;
  const bool cursor_on = (crtc_register(0x0A) & 0x20) == 0 && cursor_phase;
  const std::size_t cursor_cell = (static_cast<std::size_t>(crtc_register(0x0E)) << 8) | crtc_register(0x0F);
  const std::uint8_t* text = text_memory();
  const std::uint8_t* font = font_plane();

  std::array<CellPaint, 80> cells{};
  int y = 0;
  int scan = latched.preset_row_scan;
  while (y < kTextHeight) {
    const int line = scan / cell_height;
    const std::size_t line_cell = latched.start_address + static_cast<std::size_t>(line) * row_offset;
    int cursor_column = -1;
    for (int col = 0; col < 80; ++col) {
      const std::size_t cell = (line_cell + col) % kTextCells;
      const std::uint8_t ch = text[cell * 2];
      const std::uint8_t attr = text[cell * 2 + 1];
      CellPaint& c = cells[col];
      c.glyph = font + ch * 32;
      c.bg = colour[blink_enabled ? (attr >> 4) & 0x07 : attr >> 4];
      c.fg = (blink_enabled && (attr & 0x80) && !blink_visible) ? c.bg : colour[attr & 0x0F];
      c.ninth = line_graphics && ch >= 0xC0 && ch <= 0xDF;
      if (cursor_on && cell == cursor_cell) cursor_column = col;
    }
    // The scan lines of this character line that are on the screen.
    for (int glyph_row = scan % cell_height; glyph_row < cell_height && y < kTextHeight; ++glyph_row, ++y, ++scan) {
      std::uint32_t* __restrict out = frame.pixels.data() + static_cast<std::size_t>(y) * kTextWidth;
      const bool cursor_row = cursor_column >= 0 && glyph_row >= cursor_start && glyph_row <= cursor_end;
      for (int col = 0; col < 80; ++col, out += kCellWidth) {
        const CellPaint& c = cells[col];
        const bool cursor = cursor_row && col == cursor_column;  // the cursor fills all 9 dots
        const std::uint8_t bits = cursor ? 0xFF : c.glyph[glyph_row];
        const std::array<std::uint32_t, 8>& mask = kRowMasks.m[bits];
        const std::uint32_t diff = c.fg ^ c.bg;
        for (int x = 0; x < 8; ++x) out[x] = c.bg ^ (diff & mask[x]);
        out[8] = (cursor || (c.ninth && (bits & 1))) ? c.fg : c.bg;
      }
    }
  }
}

void compose_palette_lookup(std::array<std::uint32_t, 256>& lut) {
  for (int i = 0; i < 256; ++i) lut[i] = dac_rgb(i);
}

void compose_linear(host::Frame& frame, int width, int height, std::size_t start) {
  prepare(frame, width, height);
  std::array<std::uint32_t, 256> lut{};
  compose_palette_lookup(lut);
  const std::uint8_t* src = linear_memory();
  const std::size_t limit = linear_memory_bytes();
  const std::size_t count = frame.pixels.size();
  std::uint32_t* out = frame.pixels.data();
  start %= limit;
  const std::size_t first = std::min(count, limit - start);  // up to the end of memory, then wrap
  for (std::size_t i = 0; i < first; ++i) out[i] = lut[src[start + i]];
  for (std::size_t i = first; i < count; ++i) out[i] = lut[src[i - first]];
}

// Unchained 256-colour mode: pixel x of a row lies in plane x % 4 at byte
// x / 4 of the row; a row is CRTC offset x 2 bytes wide in each plane; the
// shown height follows from the vertical display end and double scanning.
void compose_planar(const Latched& latched, host::Frame& frame) {
  const int display_end = crtc_register(0x12) | ((crtc_register(0x07) & 0x02) << 7) |
                          ((crtc_register(0x07) & 0x40) << 3);
  const int scan_lines = (crtc_register(0x09) & 0x1F) + 1;
  int height = (display_end + 1) / scan_lines;
  if (height <= 0 || height > 480) height = 200;
  const int stride = crtc_register(0x13) * 2;
  prepare(frame, 320, height);
  std::array<std::uint32_t, 256> lut{};
  compose_palette_lookup(lut);
  for (int y = 0; y < height; ++y) {
    std::uint32_t* out = frame.pixels.data() + static_cast<std::size_t>(y) * 320;
    for (int x = 0; x < 320; ++x) {
      const auto offset = static_cast<std::uint16_t>(latched.start_address + y * stride + x / 4);
      out[x] = lut[plane_byte(x & 3, offset)];
    }
  }
}

}  // namespace

void compose_frame(const Latched& latched, host::Frame& frame) {
  if (vesa_mode()) {
    compose_linear(frame, 640, 480, 0);
  } else if (current_mode() == kModeText) {
    compose_text(latched, frame);
  } else if (planar_mode()) {
    compose_planar(latched, frame);
  } else {
    compose_linear(frame, 320, 200, latched.start_address * 4u);
  }
}

}  // namespace video
