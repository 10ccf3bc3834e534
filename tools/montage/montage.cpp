// lqg-montage: tiles snapshots into one contact sheet, each under a label
// drawn with the built-in VGA font. Used to compare the fonts.
//
//   lqg-montage OUT.png COLUMNS CROP_Y CROP_HEIGHT LABEL IN.png [LABEL IN.png ...]
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "embedded/lqg_data_embedded.h"
#include "host/png.h"

namespace {

constexpr int kLabelHeight = 20;
constexpr std::uint32_t kLabelBackground = 0x000080;

void draw_label(host::Frame& sheet, int x0, int y0, const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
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

}  // namespace

int main(int argc, char** argv) {
  if (argc < 7 || (argc - 5) % 2 != 0) {
    std::fprintf(stderr, "usage: lqg-montage OUT.png COLUMNS CROP_Y CROP_HEIGHT LABEL IN.png [LABEL IN.png ...]\n");
    return 2;
  }
  const int columns = std::atoi(argv[2]);
  const int crop_y = std::atoi(argv[3]);
  const int crop_h = std::atoi(argv[4]);
  std::vector<std::pair<std::string, host::Frame>> tiles;
  for (int i = 5; i + 1 < argc; i += 2) {
    host::Frame f;
    std::string error;
    if (!host::read_png(argv[i + 1], f, &error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    tiles.emplace_back(argv[i], std::move(f));
  }
  const int tile_w = tiles.front().second.width;
  const int tile_h = crop_h + kLabelHeight;
  const int rows = (static_cast<int>(tiles.size()) + columns - 1) / columns;
  host::Frame sheet;
  sheet.width = tile_w * columns;
  sheet.height = tile_h * rows;
  sheet.pixels.assign(static_cast<std::size_t>(sheet.width) * sheet.height, kLabelBackground);
  for (std::size_t t = 0; t < tiles.size(); ++t) {
    const int x0 = static_cast<int>(t) % columns * tile_w;
    const int y0 = static_cast<int>(t) / columns * tile_h;
    draw_label(sheet, x0, y0, tiles[t].first);
    const host::Frame& f = tiles[t].second;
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
