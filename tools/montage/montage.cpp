// lqg-montage: tiles snapshots into one contact sheet, each under a label
// drawn with the built-in VGA font. Used to compare the fonts.
//
//   lqg-montage OUT.png COLUMNS CROP_Y CROP_HEIGHT LABEL IN.png [LABEL IN.png ...]
//
// CROP_HEIGHT 0 fits every snapshot to 320x240, as the 4:3 screen shows it
// (for pictures of different modes): 320x200 rows stretched, 640x480
// averaged over 2x2 pixels.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "embedded/lqg_data_embedded.h"
#include "host/png.h"

namespace {

// Two rows of margin above the 16-row glyphs and two below.
constexpr int kLabelHeight = 20;
// Pixels are packed as 0xRRGGBB, as fit_to_screen unpacks them. The whole sheet starts in this
// colour, so it also fills any part of a tile that a smaller image leaves uncovered.
constexpr std::uint32_t kLabelBackground = 0x000080;

// Each character takes a 9-pixel cell (8 glyph columns and a 1-pixel gap), starting 4 pixels in
// from the tile. Glyph bits are drawn yellow with the most significant bit leftmost. Only the
// sheet's right edge clips the text.
void draw_label(host::Frame& sheet, int x0, int y0, const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The cast to uint8_t makes codes above 127 index glyphs 128..255 rather than go negative.
    const std::uint8_t* glyph = builtin_font_8x16 + static_cast<std::uint8_t>(text[i]) * 16;
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 8; ++x) {
        const int px = x0 + 4 + static_cast<int>(i) * 9 + x;
        const int py = y0 + 2 + y;
        if (px < sheet.width && (glyph[y] & (0x80 >> x))) sheet.pixels[static_cast<std::size_t>(py) * sheet.width + px] = 0xFFFF55;
      }
    }
  }
}

// The frame as a 320x240 tile of the 4:3 screen.
host::Frame fit_to_screen(const host::Frame& f) {
  host::Frame out;
  out.width = 320;
  out.height = 240;
  out.pixels.resize(320 * 240);
  for (int y = 0; y < 240; ++y) {
    for (int x = 0; x < 320; ++x) {
      // Each output pixel averages a source span of at least one pixel. For 640 wide, x=3 covers
      // columns 6..7. For 200 rows, y=1 gives fy0=0 and fy1=max(1,1)=1, so row 0 is reused and the
      // picture is stretched.
      const int fx0 = x * f.width / 320, fx1 = std::max(fx0 + 1, (x + 1) * f.width / 320);
      const int fy0 = y * f.height / 240, fy1 = std::max(fy0 + 1, (y + 1) * f.height / 240);
      unsigned sum[3] = {0, 0, 0}, n = 0;
      for (int sy = fy0; sy < fy1; ++sy) {
        for (int sx = fx0; sx < fx1; ++sx, ++n) {
          const std::uint32_t p = f.pixels[static_cast<std::size_t>(sy) * f.width + sx];
          // k=0 takes red (bits 16..23), k=1 green and k=2 blue.
          for (int k = 0; k < 3; ++k) sum[k] += p >> (16 - 8 * k) & 0xFF;
        }
      }
      // n is at least 1, since every span holds a pixel.
      out.pixels[static_cast<std::size_t>(y) * 320 + x] = (sum[0] / n) << 16 | (sum[1] / n) << 8 | sum[2] / n;
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  // Five fixed arguments come before the LABEL/IN pairs. argc of at least 7 with an even remainder
  // means one or more whole pairs.
  if (argc < 7 || (argc - 5) % 2 != 0) {
    std::fprintf(stderr, "usage: lqg-montage OUT.png COLUMNS CROP_Y CROP_HEIGHT LABEL IN.png [LABEL IN.png ...]\n");
    return 2;
  }
  const int columns = std::atoi(argv[2]);
  const int crop_y = std::atoi(argv[3]);
  // atoi returns 0 for text that is not a number, so such input also selects fitting. The fitted
  // tile is 240 rows high, but CROP_Y still shifts it.
  const bool fit = std::atoi(argv[4]) == 0;
  const int crop_h = fit ? 240 : std::atoi(argv[4]);
  std::vector<std::pair<std::string, host::Frame>> tiles;
  for (int i = 5; i + 1 < argc; i += 2) {
    host::Frame f;
    std::string error;
    if (!host::read_png(argv[i + 1], f, &error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    tiles.emplace_back(argv[i], fit ? fit_to_screen(f) : std::move(f));
  }
  // The first image sets every tile's width; wider images are cut at the right.
  const int tile_w = tiles.front().second.width;
  const int tile_h = crop_h + kLabelHeight;
  // Ceiling division: 5 tiles in 2 columns give 3 rows.
  const int rows = (static_cast<int>(tiles.size()) + columns - 1) / columns;
  host::Frame sheet;
  sheet.width = tile_w * columns;
  sheet.height = tile_h * rows;
  sheet.pixels.assign(static_cast<std::size_t>(sheet.width) * sheet.height, kLabelBackground);
  for (std::size_t t = 0; t < tiles.size(); ++t) {
    // Tiles are laid out row by row, left to right.
    const int x0 = static_cast<int>(t) % columns * tile_w;
    const int y0 = static_cast<int>(t) / columns * tile_h;
    draw_label(sheet, x0, y0, tiles[t].first);
    const host::Frame& f = tiles[t].second;
    // Rows past the bottom of the source stay background.
    for (int y = 0; y < crop_h && crop_y + y < f.height; ++y) {
      for (int x = 0; x < tile_w && x < f.width; ++x) {
        sheet.pixels[static_cast<std::size_t>(y0 + kLabelHeight + y) * sheet.width + x0 + x] =
            f.pixels[static_cast<std::size_t>(crop_y + y) * f.width + x];
      }
    }
  }
  std::string error;
  if (!host::write_png(argv[1], sheet, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  return 0;
}
