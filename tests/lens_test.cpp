// The closing lens: its table's shape and bounds, the glide and swing, the
// resampling, and the effect on the emulated screen (first frame, a key
// during the fade-in).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "graphics/draw.h"
#include "graphics/lens.h"
#include "host/png.h"
#include "input/handlers.h"
#include "issue/container.h"
#include "platform/machine.h"
#include "platform/timer_keyboard.h"
#include "platform/video.h"
#include "screen/palette.h"
#include "sound/rad_player.h"
#include "support/headless.h"

namespace {

using graphics::kLensSize;
using graphics::kPageWidth;

int lens_at(int column, int row) { return graphics::lens_table()[column * kLensSize + row]; }

TEST(Lens, TableHasItsShapeAndBounds) {
  const int middle_row[] = {17, 15, 13, 12, 11, 10, 9, 8, 7, 7, 6, 6, 5, 5, 5, 4, 4, 3, 3, 3,
                            2,  2,  2,  2,  1,  1,  1, 1, 1};
  for (int column = 0; column < kLensSize; ++column) {
    const int rim = column < 29 ? middle_row[column] : column > 50 ? middle_row[79 - column] : 0;
    EXPECT_EQ(lens_at(column, 40), rim) << "column " << column;
  }
  for (int column = 0; column < kLensSize; ++column) {
    for (int row = 0; row < kLensSize; ++row) {
      SCOPED_TRACE(testing::Message() << "(" << column << ", " << row << ")");
      const int d = lens_at(column, row);
      const int dx = column - 40, dy = row - 40;
      EXPECT_LE(d, 20);
      EXPECT_GE(row - d, -13);
      EXPECT_LE(column + d, 99);
      if (dx * dx + dy * dy < 9 * 9 || dx * dx + dy * dy > 41 * 41) {
        EXPECT_EQ(d, 0);
      }
    }
  }
}

// Over a long run the lens covers x 23..217 and y 13..111, and from every
// place it reaches, every sample lies on the page.
TEST(Lens, GlidesAndSwingsWithinThePage) {
  graphics::LensMotion lens;
  EXPECT_EQ(lens.x, 25);
  EXPECT_EQ(lens.y, 13);
  int min_x = lens.x, max_x = lens.x, min_y = lens.y, max_y = lens.y;
  for (int frame = 0; frame < 20000; ++frame) {
    for (int column = 0; column < kLensSize; ++column) {
      for (int row = 0; row < kLensSize; ++row) {
        const int d = lens_at(column, row);
        const int source_x = lens.x + column + d, source_y = lens.y + row - d;
        ASSERT_TRUE(source_x >= 0 && source_x < 320 && source_y >= 0 && source_y < 200 && lens.y + row < 200)
            << "lens at (" << lens.x << ", " << lens.y << ")";
      }
    }
    lens.step();
    min_x = std::min<int>(min_x, lens.x), max_x = std::max<int>(max_x, lens.x);
    min_y = std::min<int>(min_y, lens.y), max_y = std::max<int>(max_y, lens.y);
  }
  EXPECT_EQ(min_x, 23);
  EXPECT_EQ(max_x, 217);
  EXPECT_EQ(min_y, 13);
  EXPECT_EQ(max_y, 111);
}

// A picture whose neighbouring pixels all differ, so every displacement shows.
std::vector<std::uint8_t> test_picture() {
  std::vector<std::uint8_t> page(graphics::kPageBytes);
  for (int i = 0; i < graphics::kPageBytes; ++i) page[i] = static_cast<std::uint8_t>(1 + (i % 320) % 2 + 2 * ((i / 320) % 3));
  return page;
}

TEST(Lens, ApplyResamplesOnlyItsWindow) {
  const std::vector<std::uint8_t> picture = test_picture();
  std::vector<std::uint8_t> page = picture;
  graphics::apply_lens(page.data(), 217, 111, graphics::lens_table());
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const bool inside = x >= 217 && x < 297 && y >= 111 && y < 191;
      const int d = inside ? lens_at(x - 217, y - 111) : 0;
      ASSERT_EQ(page[y * kPageWidth + x], picture[(y - d) * kPageWidth + x + d]) << "(" << x << ", " << y << ")";
    }
  }
}

// The effect on the screen, with six colours that differ at every fade level: snapshots every 5 ms, a key at 200 ms, while
// the picture is still fading in.
TEST(Lens, FirstFrameAndAKeyDuringTheFadeIn) {
  std::string script;
  for (int k = 0; k < 40; ++k) script += "wait 5ms\nsnap f" + std::to_string(k) + "\n";
  script += "press Space\n";
  test::HeadlessMachine machine(script);
  sound::install_player();  // the 50 Hz timer
  input::install_timer_handler();
  input::install_keyboard_handler();
  std::vector<std::uint8_t> buffer(issue::kWorkBufferBytes);
  issue::work_buffer = buffer.data();
  video::set_mode(video::kModeGraphics);
  text::blank_palette();  // before the picture: frames before the effect's are black
  const std::vector<std::uint8_t> picture = test_picture();
  std::copy(picture.begin(), picture.end(), graphics::screen_page());
  text::palette.fill(0);
  const int channels[7] = {0, 1, 2, 4, 3, 6, 5};  // one colour each: red, green, blue and their pairs
  for (int c = 1; c < 7; ++c)
    for (int k = 0; k < 3; ++k) text::palette[3 * c + k] = (channels[c] >> k & 1) != 0 ? 63 : 0;
  const machine::Nanos start = machine::now();
  graphics::run_lens_effect();
  const double seconds = static_cast<double>(machine::now() - start) / 1e9;
  // 31 steps in, then at once 31 out, at 50 Hz.
  EXPECT_GT(seconds, 1.24);
  EXPECT_LT(seconds, 1.36);
  EXPECT_FALSE(keyboard::key_pressed()) << "the key is read at the end";

  // The first frame the effect draws shows the lens at (25, 13). Pixels of
  // one index show one colour, that of the index's pixel in the top-left
  // 2x3 corner (the lens never reaches the top lines). Before it, the
  // screen is black, then the untouched picture as the fade begins.
  const auto shows = [](const host::Frame& frame, const std::vector<std::uint8_t>& page, std::string* where) {
    for (int i = 0; i < graphics::kPageBytes; ++i) {
      const int index = page[i] - 1;
      if (frame.pixels[i] != frame.pixels[(index / 2) * kPageWidth + index % 2]) {
        if (where != nullptr) *where = std::to_string(i % 320) + ", " + std::to_string(i / 320);
        return false;
      }
    }
    return true;
  };
  std::vector<std::uint8_t> lensed = picture;
  graphics::apply_lens(lensed.data(), 25, 13, graphics::lens_table());
  bool seen = false;
  for (int k = 0; k < 40 && !seen; ++k) {
    host::Frame frame;
    const std::string png = machine.out_dir() + "/f" + std::to_string(k) + ".png";
    if (!std::filesystem::exists(png)) continue;  // no frame composed yet
    ASSERT_TRUE(host::read_png(png, frame, nullptr));
    if (frame.width != 320 || shows(frame, picture, nullptr)) continue;  // the text mode, black, the picture
    seen = true;
    std::string where;
    EXPECT_TRUE(shows(frame, lensed, &where)) << "frame " << k << " differs at (" << where << ")";
  }
  EXPECT_TRUE(seen);
  input::restore_keyboard_vector();
  issue::work_buffer = nullptr;
}

}  // namespace
