// The opening intro: its maths (rotation, the back-face test, the textured
// triangles, the zoom table, the bounce curve, the drops), its data, and
// its timing on the emulated machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "embedded/lqg_data_embedded.h"
#include "graphics/draw.h"
#include "graphics/intro.h"
#include "host/png.h"
#include "input/handlers.h"
#include "issue/container.h"
#include "picture.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/timer_keyboard.h"
#include "sound/rad_player.h"
#include "support/headless.h"

namespace {

using graphics::kPageWidth;

TEST(Intro, RotatePointTurnsAboutEachAxis) {
  struct Case {
    std::uint8_t a1, a2, a3;
    double x, y, z;  // (1, 2, 3) rotated
  } cases[] = {
      {0, 0, 0, 1, 2, 3},      {0, 64, 0, -3, 2, 1},   {0, 0, 64, 2, -1, 3},
      {64, 0, 0, 1, 3, -2},    {0, 128, 0, -1, 2, -3}, {128, 128, 128, 1, 2, 3},  // three half turns
      {0, 64, 64, 2, 3, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.a1) << ", " << int(c.a2) << ", " << int(c.a3));
    double x = 1, y = 2, z = 3;
    graphics::rotate_point(x, y, z, c.a1, c.a2, c.a3);
    EXPECT_NEAR(x, c.x, 1e-12);
    EXPECT_NEAR(y, c.y, 1e-12);
    EXPECT_NEAR(z, c.z, 1e-12);
  }
  // An eighth of a turn about the x axis brings (10, 10, 10) to (10, 10 sqrt 2, 0).
  double x = 10, y = 10, z = 10;
  graphics::rotate_point(x, y, z, 32, 0, 0);
  EXPECT_NEAR(y, 10 * std::sqrt(2.0), 1e-12);
  EXPECT_NEAR(z, 0, 1e-12);
  // The tables are those of the library to the last bit or two.
  for (int k = 0; k < 256; ++k) {
    EXPECT_NEAR(graphics::intro_sin[k], std::sin(2 * M_PI * k / 256), 1e-15) << k;
    EXPECT_NEAR(graphics::intro_cos[k], std::cos(2 * M_PI * k / 256), 1e-15) << k;
  }
}

TEST(Intro, BackFacingIsTheSignOfASixteenBitCrossProduct) {
  struct Case {
    graphics::ScreenPoint p1, p2, p3;
    bool back;
  } cases[] = {
      {{0, 0}, {10, 0}, {0, 10}, false},       // clockwise on the screen: shown
      {{0, 0}, {0, 10}, {10, 0}, true},        // the other way round
      {{5, 5}, {10, 10}, {20, 20}, false},     // a line
      {{0, 0}, {0, 200}, {200, 0}, false},     // 40,000 wraps to a negative in 16 bits
      {{0, 0}, {200, 0}, {0, 200}, true},      // -40,000 wraps to a positive
  };
  for (const Case& c : cases) EXPECT_EQ(graphics::is_back_facing(c.p1, c.p2, c.p3), c.back);
}

struct Guarded {
  // A page with guard bytes on both sides that must stay untouched.
  std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(graphics::kPageBytes + 2 * 4096, 0xEE);
  std::uint8_t* page() { return bytes.data() + 4096; }
  bool guards_intact() const {
    return std::all_of(bytes.begin(), bytes.begin() + 4096, [](std::uint8_t b) { return b == 0xEE; }) &&
           std::all_of(bytes.end() - 4096, bytes.end(), [](std::uint8_t b) { return b == 0xEE; });
  }
};

TEST(Intro, TexturedTriangleFillsItsRowsAndStaysOnThePage) {
  std::vector<std::uint8_t> texture(graphics::kTextureWidth * graphics::kTextureHeight);
  for (std::size_t i = 0; i < texture.size(); ++i) texture[i] = static_cast<std::uint8_t>(1 + i % 5);

  // A right triangle: row y spans columns 0..10 - y; colours shifted by the
  // offset (texels 1..5 + 250: never 0).
  {
    Guarded g;
    std::fill(g.page(), g.page() + graphics::kPageBytes, 0);
    graphics::draw_textured_triangle({0, 0, 0, 0}, {10, 0, 10, 0}, {0, 10, 0, 10}, texture.data(), 250, g.page());
    for (int y = 0; y < 12; ++y) {
      for (int x = 0; x < 12; ++x) {
        const bool inside = y <= 10 && x <= 10 - y;
        EXPECT_EQ(g.page()[y * kPageWidth + x] != 0, inside) << "(" << x << ", " << y << ")";
      }
    }
    EXPECT_EQ(g.page()[0], static_cast<std::uint8_t>(texture[0] + 250)) << "colour offset";
    EXPECT_EQ(g.page()[10], static_cast<std::uint8_t>(texture[10] + 250)) << "the span ends on its end texel";
  }

  // Random triangles with vertices on the screen and texture coordinates
  // in the texture: exactly the rows top..bottom are drawn, within the
  // triangle's columns, and nothing off the page.
  std::mt19937 rng(17);
  for (int n = 0; n < 3000; ++n) {
    graphics::TexturedPoint p[3];
    for (auto& v : p) {
      v.x = static_cast<std::int16_t>(rng() % 320), v.y = static_cast<std::int16_t>(rng() % 200);
      v.u = static_cast<std::int16_t>(rng() % 270), v.v = static_cast<std::int16_t>(rng() % 180);
    }
    Guarded g;
    std::fill(g.page(), g.page() + graphics::kPageBytes, 0);
    graphics::draw_textured_triangle(p[0], p[1], p[2], texture.data(), 0, g.page());
    ASSERT_TRUE(g.guards_intact()) << "triangle " << n;
    const int top = std::min({p[0].y, p[1].y, p[2].y}), bottom = std::max({p[0].y, p[1].y, p[2].y});
    const int left = std::min({p[0].x, p[1].x, p[2].x}), right = std::max({p[0].x, p[1].x, p[2].x});
    for (int y = 0; y < 200; ++y) {
      int drawn = 0;
      for (int x = 0; x < 320; ++x) {
        if (g.page()[y * kPageWidth + x] == 0) continue;
        ++drawn;
        ASSERT_TRUE(x >= left && x <= right) << "triangle " << n << " at (" << x << ", " << y << ")";
      }
      ASSERT_EQ(drawn > 0, y >= top && y <= bottom) << "triangle " << n << ", line " << y;
    }
  }
}

TEST(Intro, ZoomTableBounceCurveAndDrops) {
  const auto zoom = graphics::make_zoom_table();
  EXPECT_EQ(*std::min_element(zoom.begin(), zoom.end()), 2);
  EXPECT_EQ(*std::max_element(zoom.begin(), zoom.end()), 42);
  EXPECT_EQ(zoom[0], 22);
  EXPECT_EQ(zoom[16], 36);  // 20 sin(0.788...) = 14.18
  EXPECT_EQ(zoom[255], 22);

  const auto curve = graphics::make_bounce_curve();
  const auto at = [&](int x) { return curve[static_cast<std::size_t>(x - graphics::kCurveFirstX)]; };
  EXPECT_EQ(at(319), 161 - 20476 / 256);  // enters high
  EXPECT_EQ(at(-50), 161);                // and ends on line 161
  EXPECT_EQ(*std::max_element(curve.begin(), curve.end()), 161);  // bottom edge on line 199 at most
  int bounces = 0;
  for (int x = 318; x >= -50; --x) bounces += at(x) == 161 && at(x + 1) != 161;
  EXPECT_GE(bounces, 2) << "it bounces, lower each time";

  // The outer cubes settle at the bottom; the middle one keeps bouncing.
  graphics::CubeDrop drop;
  int h2_low_late = 25600;
  for (int frame = 0; frame < 400; ++frame) {
    drop.step();
    ASSERT_TRUE(drop.h1 >= 0 && drop.h1 <= 25600 && drop.h2 >= 0 && drop.h2 <= 25600) << frame;
    if (frame >= 300) h2_low_late = std::min<int>(h2_low_late, drop.h2);
  }
  EXPECT_GE(drop.h1, 25600 - 256);
  EXPECT_LT(h2_low_late, 25600 / 2);
}

// The letters in the program image have the logo's widths and 39 lines,
// and the data tool makes exactly what is committed.
TEST(Intro, DataIsTheToolsOutput) {
  graphics::prepare_intro_letters();
  int offset = 0;
  for (int k = 0; k < graphics::kLetters; ++k) {
    EXPECT_EQ(graphics::intro_letters.offset[k], offset);
    EXPECT_EQ(graphics::sprite_width(graphics::intro_letters.image[k]), graphics::kLetterWidths[k]);
    EXPECT_EQ(graphics::sprite_height(graphics::intro_letters.image[k]), graphics::kLetterHeight);
    offset += graphics::kLetterWidths[k];
  }
  EXPECT_EQ(offset, 512);
  EXPECT_EQ(intro_palette_size, 768u);
  EXPECT_EQ(lens_table_size, 6400u);
  if (std::system("python3 -c '' 2>/dev/null") != 0) GTEST_SKIP() << "no python3";
  const std::string out = test::make_temp_dir();
  ASSERT_EQ(std::system(("python3 " + test::source("tools/intro/make_intro_data.py") + " " + test::source("data/intro") +
                         " " + out).c_str()),
            0);
  for (const char* name : {"intro-palette.bin", "letters.bin", "lens.bin"}) {
    EXPECT_EQ(test::read_file(out + "/" + name), test::read_file(test::source("data/intro/") + name)) << name;
  }
  std::filesystem::remove_all(out);
}

// The frame clock's timeline: the first letter enters at clock 38 at
// x = 319, the last leaves at 464; the drops start at 392, the first frame
// with a clock of 391 or more; only the first frame shows whole tiles.
TEST(Intro, TimelineOfTheFrameClock) {
  graphics::prepare_intro_letters();
  std::vector<std::uint8_t> texture(graphics::kTextureWidth * graphics::kTextureHeight, 1);
  std::vector<std::uint8_t> page(graphics::kPageBytes);
  graphics::IntroState intro;
  int first_in = -1, last_out = -1, first_drop = -1;
  for (int frame = 0; frame < 360; ++frame) {
    const int clock = intro.frame_clock;
    ASSERT_EQ(clock, 2 * frame);
    if (frame == 0) {
      EXPECT_EQ(intro.window_high - intro.window_low, 88) << "the first frame shows whole tiles";
    } else {
      EXPECT_EQ(intro.window_low + intro.window_high, 90) << "then windows round the tiles' middles";
    }
    intro.draw_frame(texture.data(), page.data());
    if (first_in < 0 && intro.letter_drawn[0]) {
      first_in = clock;
      EXPECT_EQ(intro.letter_x[0], 319);
    }
    if (intro.letter_drawn[15]) last_out = clock + 2;
    if (first_drop < 0 && intro.dropped) first_drop = clock;
    intro.next_frame();
  }
  EXPECT_EQ(first_in, 38);
  EXPECT_EQ(last_out, 464);
  EXPECT_EQ(first_drop, 392);
}

// The intro on the emulated machine with the sample issue's intro picture.
struct IntroRun {
  double seconds = 0;
  std::int16_t ticks_after = 0;
  bool key_left = false;
  std::string out_dir;
};

IntroRun run_intro_with(const std::string& script) {
  std::vector<std::uint8_t> gif;
  std::string error;
  EXPECT_TRUE(builder::picture_for_issue(test::source("sample/pictures/intro.png"), gif, error)) << error;
  const std::string dir = test::make_temp_dir();
  test::write_file(dir + "/intro.gif", std::string(gif.begin(), gif.end()));
  IntroRun run;
  {
    test::HeadlessMachine machine(script);
    sound::install_player();  // the 50 Hz timer
    input::install_timer_handler();
    input::install_keyboard_handler();
    std::vector<std::uint8_t> buffer(issue::kWorkBufferBytes);
    issue::work_buffer = buffer.data();
    issue::content_start = 0;
    EXPECT_TRUE(dos::open(issue::issue_file, dir + "/intro.gif", dos::Access::kRead));
    graphics::prepare_intro_letters();
    const machine::Nanos start = machine::now();
    graphics::run_intro(0);
    run.seconds = static_cast<double>(machine::now() - start) / 1e9;
    run.ticks_after = input::tick_counter;
    run.key_left = keyboard::key_pressed();
    run.out_dir = machine.out_dir();  // removed by the test's end (LQG_KEEP_TEST_FILES keeps it)
    dos::close(issue::issue_file);
    input::restore_keyboard_vector();
    issue::work_buffer = nullptr;
  }
  std::filesystem::remove_all(dir);
  return run;
}

// Whether the snapshot `png` shows the model's frame at some clock in
// first..last, through the intro palette at full brightness.
int clock_shown(const std::string& png, int first, int last) {
  builder::IndexedImage picture;
  std::string error;
  if (!builder::read_png_image(test::source("sample/pictures/intro.png"), picture, error)) return -1;
  std::vector<std::uint8_t> texture(graphics::kTextureWidth * graphics::kTextureHeight);
  for (int y = 0; y < graphics::kTextureHeight; ++y) {
    std::copy_n(&picture.pixels[static_cast<std::size_t>(y * 320)], graphics::kTextureWidth, &texture[static_cast<std::size_t>(y * 270)]);
  }
  host::Frame frame;
  if (!host::read_png(png, frame, &error) || frame.width != 320) return -1;
  graphics::IntroState intro;
  std::vector<std::uint8_t> page(graphics::kPageBytes);
  while (intro.frame_clock <= last) {
    intro.draw_frame(texture.data(), page.data());
    if (intro.frame_clock >= first) {
      bool same = true;
      for (int i = 0; i < graphics::kPageBytes && same; ++i) {
        std::uint32_t rgb = 0;
        for (int k = 0; k < 3; ++k) rgb = rgb << 8 | (intro_palette[3 * page[i] + k] * 255u + 31) / 63;
        same = (frame.pixels[i] & 0xFFFFFF) == rgb;
      }
      if (same) return intro.frame_clock;
    }
    intro.next_frame();
  }
  return -1;
}

// Without a key the fade-out starts at frame clock 666 (13.32 s at 50 Hz)
// and takes 31 ticks; the tick counter is left at the last frame clock.
// Snapshots on the way show the model's frames of the clock the time gives
// (two ticks of 20 ms a frame, the frame shown one retrace late at most).
TEST(Intro, WithoutAKeyItEndsAtFrameClock666) {
  const IntroRun run = run_intro_with("wait 2s\nsnap at2\nwait 6s\nsnap at8\nwait 3s\nsnap at11\n");
  for (const int seconds : {2, 8, 11}) {
    const int clock = clock_shown(run.out_dir + "/at" + std::to_string(seconds) + ".png", seconds * 50 - 10, seconds * 50);
    EXPECT_GE(clock, seconds * 50 - 10) << "at " << seconds << " s";
  }
  EXPECT_GT(run.seconds, 13.32 + 0.62);
  EXPECT_LT(run.seconds, 13.32 + 0.62 + 0.2);
  EXPECT_EQ(run.ticks_after % 2, 0);
  EXPECT_GE(run.ticks_after, 666 + 31);
  EXPECT_LE(run.ticks_after, 666 + 31 + 4);
}

// A key during the fade-in waits for it to finish, then starts the fade-out.
TEST(Intro, AKeyDuringTheFadeInWaitsForIt) {
  const IntroRun run = run_intro_with("wait 200ms\npress Space\n");
  EXPECT_GT(run.seconds, 0.62 + 0.62);
  EXPECT_LT(run.seconds, 0.62 + 0.62 + 0.2);
  EXPECT_FALSE(run.key_left) << "the intro reads its key at the end";
}

}  // namespace
