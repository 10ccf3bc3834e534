// The block drawing routines on off-screen pages: clipping at every edge,
// the four put modes, and the copies that hand the drawing target back to
// the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "graphics/draw.h"

namespace {

using graphics::kPageBytes;
using graphics::kPageWidth;

struct Page {
  std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(kPageBytes, 0);
  std::uint8_t at(int x, int y) const { return bytes[y * kPageWidth + x]; }
  std::uint8_t* data() { return bytes.data(); }
};

// A sprite whose pixel (c, r) is 1 + (c + 10 * r) mod 250: every pixel tells where it came from.
std::vector<std::uint8_t> sprite(int w, int h, std::uint8_t fixed = 0) {
  std::vector<std::uint8_t> s = {static_cast<std::uint8_t>(w), static_cast<std::uint8_t>(w >> 8),
                                 static_cast<std::uint8_t>(h), static_cast<std::uint8_t>(h >> 8)};
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) s.push_back(fixed != 0 ? fixed : static_cast<std::uint8_t>(1 + (c + 10 * r) % 250));
  return s;
}
std::uint8_t pixel_of(int c, int r) { return static_cast<std::uint8_t>(1 + (c + 10 * r) % 250); }

struct ClipCase {
  int x, y, w, h;
  int first_column, first_row;  // of the image, drawn at the page's clipped corner
  int columns, rows;            // drawn; 0 when nothing shows
};

TEST(Draw, PutSpriteClipsToThePage) {
  const ClipCase cases[] = {
      {-18, 10, 24, 15, 18, 0, 6, 15},   // right six columns at 0..5
      {10, -5, 24, 15, 0, 5, 24, 10},    // from its sixth row at line 0
      {10, 200, 24, 15, 0, 0, 0, 0},     // below the page
      {320, 10, 24, 15, 0, 0, 0, 0},     // right of the page
      {-24, 10, 24, 15, 0, 0, 0, 0},     // exactly left of it
      {10, -15, 24, 15, 0, 0, 0, 0},     // exactly above it
      {300, 190, 24, 15, 0, 0, 20, 10},  // bottom-right corner cut
      {-3, -2, 24, 15, 3, 2, 21, 13},    // top-left corner cut
  };
  for (const ClipCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "at (" << c.x << ", " << c.y << ")");
    Page page;
    graphics::drawing_target = page.data();
    const auto image = sprite(c.w, c.h);
    graphics::put_sprite(c.x, c.y, image.data(), graphics::kOpaque);
    int drawn = 0;
    for (int i = 0; i < kPageBytes; ++i) drawn += page.bytes[i] != 0;
    EXPECT_EQ(drawn, c.columns * c.rows);
    if (c.columns == 0) continue;
    const int x0 = std::max(c.x, 0), y0 = std::max(c.y, 0);
    EXPECT_EQ(page.at(x0, y0), pixel_of(c.first_column, c.first_row));
    EXPECT_EQ(page.at(x0 + c.columns - 1, y0 + c.rows - 1),
              pixel_of(c.first_column + c.columns - 1, c.first_row + c.rows - 1));
  }
  graphics::drawing_target = nullptr;
}

TEST(Draw, PutModesDecidePixelByPixel) {
  // Target row: 0, 5, 9; source row: 0, 7, 7.
  struct ModeCase {
    std::uint8_t mode;
    std::uint8_t expected[3];
  } cases[] = {
      {graphics::kOpaque, {0, 7, 7}},
      {graphics::kTransparent, {0, 7, 7}},  // colour 0 leaves the target alone
      {graphics::kBrighter, {0, 7, 9}},
      {graphics::kUnder, {0, 5, 9}},        // only where the target is 0
      {4, {0, 5, 9}},                       // unknown: nothing
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(int(c.mode));
    Page page;
    page.bytes[1] = 5;
    page.bytes[2] = 9;
    page.bytes[0] = 3;  // a transparent source pixel over a drawn one
    graphics::drawing_target = page.data();
    const std::vector<std::uint8_t> image = {3, 0, 1, 0, 0, 7, 7};
    graphics::put_sprite(0, 0, image.data(), c.mode);
    const std::uint8_t first = c.mode == graphics::kOpaque ? 0 : 3;
    EXPECT_EQ(page.at(0, 0), first);
    EXPECT_EQ(page.at(1, 0), c.expected[1]);
    EXPECT_EQ(page.at(2, 0), c.expected[2]);
  }
  // Under mode fills colour-0 holes only.
  Page page;
  page.bytes[0] = 0;
  graphics::drawing_target = page.data();
  const std::vector<std::uint8_t> image = {1, 0, 1, 0, 4};
  graphics::put_sprite(0, 0, image.data(), graphics::kUnder);
  EXPECT_EQ(page.at(0, 0), 4);
  graphics::drawing_target = nullptr;
}

TEST(Draw, GetSpriteReadsTheRectangleBack) {
  Page page;
  for (int i = 0; i < kPageBytes; ++i) page.bytes[i] = static_cast<std::uint8_t>(i * 7);
  graphics::drawing_target = page.data();
  std::vector<std::uint8_t> s(4 + 40 * 8);
  graphics::get_sprite(56, 8, 95, 15, s.data());
  EXPECT_EQ(graphics::sprite_width(s.data()), 40);
  EXPECT_EQ(graphics::sprite_height(s.data()), 8);
  EXPECT_EQ(s[4], page.at(56, 8));
  EXPECT_EQ(s.back(), page.at(95, 15));
  Page other;
  graphics::drawing_target = other.data();
  graphics::put_sprite(56, 8, s.data(), graphics::kOpaque);
  for (int y = 8; y <= 15; ++y)
    for (int x = 56; x <= 95; ++x) ASSERT_EQ(other.at(x, y), page.at(x, y));
  // Beyond the page's edge the rectangle reads as colour 0.
  graphics::drawing_target = page.data();
  std::vector<std::uint8_t> edge(4 + 4);
  graphics::get_sprite(318, 199, 321, 199, edge.data());
  EXPECT_EQ(edge[4], page.at(318, 199));
  EXPECT_EQ(edge[6], 0);
  graphics::drawing_target = nullptr;
}

TEST(Draw, CopiesHandTheTargetBackToTheScreen) {
  Page a, b;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < kPageWidth; ++x) a.bytes[y * kPageWidth + x] = static_cast<std::uint8_t>(y + 1);
  graphics::drawing_target = b.data();
  graphics::copy_page(a.data(), b.data());
  EXPECT_EQ(graphics::drawing_target, nullptr);
  EXPECT_EQ(a.bytes, b.bytes);

  // Band 3..199 to line 0: up three lines, the bottom three keep their bytes.
  Page c;
  std::fill(c.bytes.begin(), c.bytes.end(), 0xEE);
  graphics::drawing_target = c.data();
  graphics::copy_band(a.data(), c.data(), 3, 199, 0);
  EXPECT_EQ(graphics::drawing_target, nullptr);
  EXPECT_EQ(c.at(0, 0), 4);
  EXPECT_EQ(c.at(319, 196), 200);
  EXPECT_EQ(c.at(0, 197), 0xEE);
  EXPECT_EQ(c.at(319, 199), 0xEE);
  // A negative destination line leaves out the lines above the page; lines
  // that would pass its bottom are left out too.
  Page d;
  graphics::copy_band(a.data(), d.data(), 10, 20, -5);
  EXPECT_EQ(d.at(0, 0), 16);
  EXPECT_EQ(d.at(0, 5), 21);
  EXPECT_EQ(d.at(0, 6), 0);
  Page e;
  graphics::copy_band(a.data(), e.data(), 0, 199, 190);
  EXPECT_EQ(e.at(0, 190), 1);
  EXPECT_EQ(e.at(0, 199), 10);

  // Transparent rectangle: corners brought into the page, zeros skipped.
  Page src, dst;
  std::fill(dst.bytes.begin(), dst.bytes.end(), 9);
  src.bytes[0] = 5;
  src.bytes[199 * kPageWidth + 319] = 6;
  graphics::drawing_target = dst.data();
  graphics::copy_rect_transparent(src.data(), dst.data(), -10, -10, 400, 300);
  EXPECT_EQ(graphics::drawing_target, nullptr);
  EXPECT_EQ(dst.at(0, 0), 5);
  EXPECT_EQ(dst.at(319, 199), 6);
  EXPECT_EQ(dst.at(1, 0), 9);
  Page untouched;
  graphics::copy_rect_transparent(src.data(), untouched.data(), 0, 0, -1, 10);
  graphics::copy_rect_transparent(src.data(), untouched.data(), 320, 0, 330, 10);
  EXPECT_EQ(untouched.at(0, 0), 0);
}

TEST(Draw, ClearPageClearsTheTarget) {
  Page page;
  std::fill(page.bytes.begin(), page.bytes.end(), 3);
  graphics::drawing_target = page.data();
  graphics::clear_page();
  EXPECT_EQ(std::count(page.bytes.begin(), page.bytes.end(), 0), kPageBytes);
  graphics::drawing_target = nullptr;
}

}  // namespace
