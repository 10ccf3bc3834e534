// The SDL host: where a frame goes in the window, the CPU scaler's picture,
// the lead rule of its clock, and the programs run in a real window (under
// Xvfb in CI) or without a display.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <thread>

#include "host/png.h"
#include "host/scaler.h"
#include "host/sdl/clock.h"
#include "host/sdl/viewport.h"
#include "support/headless.h"

namespace {

TEST(SdlDisplay, FrameFitsTheWindowAtItsAspect) {
  struct Case {
    int fw, fh, aw, ah, ow, oh;
    host::Viewport want;
  };
  const Case cases[] = {
      // Text mode at 4:3 in the default window: no whole multiple fits 4:3.
      {720, 400, 4, 3, 1440, 1080, {0, 0, 1440, 1080, 2, 2, false}},
      // The same with square pixels: exactly 2x, letterboxed.
      {720, 400, 720, 400, 1440, 1080, {0, 140, 1440, 800, 2, 2, true}},
      // 320 x 200 at 4:3 is 5 x 6 on a 1600 x 1200 screen.
      {320, 200, 4, 3, 1600, 1200, {0, 0, 1600, 1200, 5, 6, true}},
      // A wide screen: pillarboxed.
      {640, 480, 4, 3, 1920, 1080, {240, 0, 1440, 1080, 2, 2, false}},
      // A tall window: letterboxed.
      {320, 240, 4, 3, 800, 1000, {0, 200, 800, 600, 2, 2, false}},
      // Smaller than the frame: never less than 1x before filtering.
      {720, 400, 4, 3, 360, 270, {0, 0, 360, 270, 1, 1, false}},
  };
  for (const Case& c : cases) {
    const host::Viewport v = host::fit_frame(c.fw, c.fh, c.aw, c.ah, c.ow, c.oh);
    SCOPED_TRACE(testing::Message() << c.fw << "x" << c.fh << " in " << c.ow << "x" << c.oh);
    EXPECT_EQ(v.x, c.want.x);
    EXPECT_EQ(v.y, c.want.y);
    EXPECT_EQ(v.w, c.want.w);
    EXPECT_EQ(v.h, c.want.h);
    EXPECT_EQ(v.scale_x, c.want.scale_x);
    EXPECT_EQ(v.scale_y, c.want.scale_y);
    EXPECT_EQ(v.integer, c.want.integer);
  }
}

std::vector<std::uint32_t> draw_all(host::SharpScaler& s, const std::vector<std::uint32_t>& src,
                                    const host::Viewport& v) {
  std::vector<std::uint32_t> out(static_cast<std::size_t>(v.w) * v.h, 0xDEAD);
  s.draw(src.data(), out.data(), v.w, 0, v.h);
  return out;
}

TEST(SdlDisplay, WholeMultiplesAreExactCopies) {
  const int w = 320, h = 200;
  std::vector<std::uint32_t> src(static_cast<std::size_t>(w) * h);
  std::mt19937 rng(1);
  for (auto& p : src) p = rng() & 0xFFFFFF;
  const host::Viewport v = host::fit_frame(w, h, 4, 3, 1600, 1200);
  ASSERT_TRUE(v.integer);
  host::SharpScaler s;
  s.configure(w, h, v);
  const auto out = draw_all(s, src, v);
  for (int y = 0; y < v.h; ++y) {
    for (int x = 0; x < v.w; ++x) {
      ASSERT_EQ(out[static_cast<std::size_t>(y) * v.w + x], src[static_cast<std::size_t>(y / 6) * w + x / 5])
          << "at " << x << "," << y;
    }
  }
}

// Sharp scaling by its definition: the frame enlarged by whole multiples
// with nearest-neighbour, then filtered linearly, sampling at pixel centres.
std::uint32_t reference_pixel(const std::vector<std::uint32_t>& src, int w, int h, const host::Viewport& v, int x,
                              int y) {
  const int bw = w * v.scale_x, bh = h * v.scale_y;
  const double u = std::clamp((x + 0.5) * bw / v.w - 0.5, 0.0, bw - 1.0);
  const double t = std::clamp((y + 0.5) * bh / v.h - 0.5, 0.0, bh - 1.0);
  const int u0 = static_cast<int>(u), t0 = static_cast<int>(t);
  const int u1 = std::min(u0 + 1, bw - 1), t1 = std::min(t0 + 1, bh - 1);
  const double fu = u - u0, ft = t - t0;
  const auto big = [&](int bx, int by) { return src[static_cast<std::size_t>(by / v.scale_y) * w + bx / v.scale_x]; };
  std::uint32_t out = 0;
  for (int shift : {0, 8, 16}) {
    const auto c = [&](int bx, int by) { return static_cast<double>((big(bx, by) >> shift) & 0xFF); };
    const double top = c(u0, t0) * (1 - fu) + c(u1, t0) * fu;
    const double bottom = c(u0, t1) * (1 - fu) + c(u1, t1) * fu;
    out |= static_cast<std::uint32_t>(std::lround(top * (1 - ft) + bottom * ft)) << shift;
  }
  return out;
}

// A black and white checkerboard is the hardest case: the picture must be
// sharp scaling's, and stay mostly black and white (plain linear filtering
// would grey nearly all of it).
TEST(SdlDisplay, SharpScalingIsNearestThenLinear) {
  const int w = 320, h = 200;
  std::vector<std::uint32_t> src(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) src[static_cast<std::size_t>(y) * w + x] = (x + y) % 2 ? 0xFFFFFF : 0;
  }
  for (const auto& [ow, oh, min_pure] : {std::tuple{1440, 1080, 0.45}, std::tuple{1000, 700, 0.25},
                                         std::tuple{2560, 1440, 0.7}, std::tuple{300, 200, 0.0}}) {
    SCOPED_TRACE(testing::Message() << ow << "x" << oh);
    const host::Viewport v = host::fit_frame(w, h, 4, 3, ow, oh);
    ASSERT_FALSE(v.integer);
    host::SharpScaler s;
    s.configure(w, h, v);
    const auto out = draw_all(s, src, v);
    int pure = 0;
    for (int y = 0; y < v.h; ++y) {
      for (int x = 0; x < v.w; ++x) {
        const std::uint32_t got = out[static_cast<std::size_t>(y) * v.w + x];
        const std::uint32_t want = reference_pixel(src, w, h, v, x, y);
        for (int shift : {0, 8, 16}) {
          ASSERT_NEAR((got >> shift) & 0xFF, (want >> shift) & 0xFF, 2) << "at " << x << "," << y;
        }
        pure += got == 0 || got == 0xFFFFFF;
      }
    }
    EXPECT_GE(pure, min_pure * v.w * v.h);
  }
}

// Redrawing only the rows a change touches gives the same picture as
// redrawing everything.
TEST(SdlDisplay, RedrawingTouchedRowsMatchesAFullRedraw) {
  const int w = 720, h = 400;
  std::vector<std::uint32_t> before(static_cast<std::size_t>(w) * h);
  std::mt19937 rng(7);
  for (auto& p : before) p = rng() & 0xFFFFFF;
  for (const auto& [ow, oh, r0, r1] : {std::tuple{1440, 1080, 224, 240}, std::tuple{1440, 1080, 0, 1},
                                       std::tuple{1440, 1080, 399, 400}, std::tuple{500, 375, 100, 117},
                                       std::tuple{2160, 1200, 37, 38}}) {
    SCOPED_TRACE(testing::Message() << ow << "x" << oh << " rows " << r0 << ".." << r1);
    const host::Viewport v = host::fit_frame(w, h, 4, 3, ow, oh);
    auto after = before;
    for (int y = r0; y < r1; ++y) {
      for (int x = 0; x < w; ++x) after[static_cast<std::size_t>(y) * w + x] ^= 0x808080;
    }
    host::SharpScaler s;
    s.configure(w, h, v);
    auto partial = draw_all(s, before, v);
    int y0 = 0, y1 = 0;
    s.rows_touching(r0, r1, &y0, &y1);
    ASSERT_LT(y0, y1);
    s.draw(after.data(), partial.data() + static_cast<std::size_t>(y0) * v.w, v.w, y0, y1);
    const auto full = draw_all(s, after, v);
    for (int y = 0; y < v.h; ++y) {
      ASSERT_TRUE(std::equal(full.begin() + y * v.w, full.begin() + (y + 1) * v.w, partial.begin() + y * v.w))
          << "output row " << y << " differs (redrawn " << y0 << ".." << y1 << ")";
    }
  }
}

// A wait within the lead ends at once and moves machine time to its
// deadline; a longer one sleeps the whole way, so the lead starts again from
// nothing; machine time never goes back.
TEST(SdlClock, LeadRule) {
  constexpr host::Nanos kUs = 1000, kMs = host::kMillis;
  static_assert(host::kLead == 4 * kMs);
  struct Case {
    const char* what;
    host::Nanos machine, real, deadline, sleep;
  };
  const Case cases[] = {
      {"a retrace poll, in step", 10 * kMs, 10 * kMs, 10 * kMs + 32 * kUs, 0},
      {"a retrace poll with the lead nearly spent", 14 * kMs - kUs, 10 * kMs, 14 * kMs + 30 * kUs, 4 * kMs + 30 * kUs},
      {"exactly the lead", 10 * kMs, 10 * kMs, 14 * kMs, 0},
      {"a frame away", 10 * kMs, 10 * kMs, 24 * kMs, 14 * kMs},
      {"machine late: the lead counts from the real clock", 10 * kMs, 20 * kMs, 23 * kMs, 0},
      {"already past", 10 * kMs, 10 * kMs, 5 * kMs, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host::LeadClock clock;
    clock.reach(c.machine);
    ASSERT_EQ(clock.now(c.real), std::max(c.machine, c.real));
    EXPECT_EQ(clock.sleep_before(c.deadline, c.real), c.sleep);
    if (c.sleep == 0) {
      clock.reach(c.deadline);
      EXPECT_EQ(clock.now(c.real), std::max({c.machine, c.real, c.deadline}));
    }
  }
}

// A program that waits for one horizontal retrace after another (some
// 32 us each) for a second: the host sleeps in chunks of the lead, never
// lets machine time run more than the lead ahead, and never back.
TEST(SdlClock, RetracePollsSleepInChunks) {
  constexpr host::Nanos kLine = 31'778;  // one scan line at 31.469 kHz
  constexpr host::Nanos kWork = 200;     // what a poll costs on the real clock
  host::LeadClock clock;
  host::Nanos real = 0, last = 0;
  int sleeps = 0;
  while (real < 1'000'000'000) {
    const host::Nanos deadline = clock.now(real) + kLine;
    const host::Nanos sleep = clock.sleep_before(deadline, real);
    if (sleep > 0) {
      ++sleeps;
      ASSERT_GT(sleep, host::kLead);
      real += sleep;
    }
    clock.reach(deadline);
    real += kWork;
    const host::Nanos now = clock.now(real);
    ASSERT_GE(now, last);
    ASSERT_LE(now - real, host::kLead);
    last = now;
  }
  EXPECT_LE(sleeps, 1'000'000'000 / host::kLead + 1);
  EXPECT_GE(sleeps, 1'000'000'000 / (host::kLead + kLine) - 1);
}

// The time the window takes to open is left out of machine time, which
// neither jumps over it nor goes back.
TEST(SdlClock, OpeningTheWindowTakesNoTime) {
  using namespace std::chrono_literals;
  host::Clock clock;
  const auto opening = std::chrono::steady_clock::now();
  const host::Nanos before = clock.now();
  std::this_thread::sleep_for(300ms);
  clock.leave_out(opening);
  // The machine asks for the time in bursts; a burst reads the real clock.
  const auto ask = [&clock] {
    host::Nanos t = 0;
    for (int i = 0; i < 16; ++i) t = clock.now();
    return t;
  };
  const host::Nanos after = ask();
  EXPECT_GE(after, before);
  EXPECT_LT(after - before, std::chrono::nanoseconds(150ms).count());
  std::this_thread::sleep_for(5ms);
  EXPECT_GE(ask() - after, std::chrono::nanoseconds(5ms).count());
}

bool has_display() {
  const char* d = std::getenv("DISPLAY");
  return d != nullptr && *d != '\0';
}

// Rows of `a` and `b` (same size) that differ.
std::vector<int> differing_rows(const host::Frame& a, const host::Frame& b) {
  std::vector<int> rows;
  for (int y = 0; y < a.height; ++y) {
    const auto row = [&](const host::Frame& f) { return f.pixels.begin() + static_cast<std::ptrdiff_t>(y) * f.width; };
    if (!std::equal(row(a), row(a) + a.width, row(b))) rows.push_back(y);
  }
  return rows;
}

// The demo in a window, on each way of drawing: F12 saves the frame on
// screen, Esc ends the program, and its farewell reaches standard output.
TEST(SdlWindow, ScreenshotAndFarewell) {
  if (!has_display()) GTEST_SKIP() << "no DISPLAY";
  const std::string script = "wait 1s\npress F12\nwait 500ms\npress Esc\n";
  // The same moment on the headless host, to compare the screenshot with.
  const test::ProcessResult headless =
      test::run_headless(test::binary("lqg-demo"), "wait 1s\nsnap at1s\nwait 500ms\npress Esc\n");
  ASSERT_EQ(headless.exit_code, 0) << headless.err;
  host::Frame expected;
  std::string error;
  ASSERT_TRUE(host::read_png(headless.out_dir + "/at1s.png", expected, &error)) << error;

  for (const char* driver : {"", "software", "opengl"}) {
    SCOPED_TRACE(std::string("SDL_RENDER_DRIVER=") + driver);
    const std::string dir = test::make_temp_dir();
    test::write_file(dir + "/script.txt", script);
    // The screenshot's folder does not exist yet: the host makes it.
    const std::string out = dir + "/shots/new";
    std::map<std::string, std::string> env = {{"SDL_AUDIODRIVER", "dummy"},
                                              {"LQG_SCRIPT", dir + "/script.txt"},
                                              {"LQG_OUT", out},
                                              {"LSAN_OPTIONS", "suppressions=" + test::source("tests/lsan.supp")}};
    std::vector<std::string> unset = {"LQG_HOST", "SDL_RENDER_DRIVER"};
    if (*driver != '\0') env["SDL_RENDER_DRIVER"] = driver;
    if (std::string(driver) == "opengl") {
      // Mesa's software GL registers the code it compiles with the unwinder
      // and never takes it back; the other two runs check for leaks.
      const char* asan = std::getenv("ASAN_OPTIONS");
      env["ASAN_OPTIONS"] = std::string(asan != nullptr ? asan : "") + ":detect_leaks=0";
    }
    const test::ProcessResult r = test::run_process(test::binary("lqg-demo"), {}, env, unset, 60);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("Scroll position: 0 pixel rows"), std::string::npos) << r.out;

    host::Frame shot;
    ASSERT_TRUE(host::read_png(out + "/lqg-shot-001.png", shot, &error)) << error;
    EXPECT_FALSE(std::filesystem::exists(out + "/lqg-shot-002.png"));
    ASSERT_EQ(shot.width, 720);
    ASSERT_EQ(shot.height, 400);
    // Only the blinking line may differ: the window's retraces are not in
    // step with the headless host's.
    const std::vector<int> rows = differing_rows(shot, expected);
    if (!rows.empty()) {
      EXPECT_EQ(rows.front() / 16, rows.back() / 16) << "rows " << rows.front() << ".." << rows.back() << " differ";
    }
  }
}

TEST(SdlWindow, WithoutADisplayItSaysHowToRunHeadless) {
  // A machine with a DRM device could open a window on the console instead.
  if (std::filesystem::exists("/dev/dri")) GTEST_SKIP() << "a DRM device is present";
  const test::ProcessResult r =
      test::run_process(test::binary("lqg-demo"), {}, {{"SDL_AUDIODRIVER", "dummy"}},
                        {"LQG_HOST", "DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}, 60);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("lqg: no display available ("), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("); run headless instead: LQG_HOST=headless LQG_SCRIPT=FILE <program>\n"), std::string::npos)
      << r.err;
  EXPECT_EQ(r.out, "");
}

// A program that prints and ends before it shows anything needs no display:
// the window opens at the first frame.
TEST(SdlWindow, HelpNeedsNoDisplay) {
  // A build of the tests and the demo alone (the thread sanitizer's) has no reader.
  if (!std::filesystem::exists(test::binary("lqg"))) GTEST_SKIP() << "the reader is not built";
  const test::ProcessResult r =
      test::run_process(test::binary("lqg"), {"/?"}, {{"SDL_AUDIODRIVER", "dummy"}},
                        {"LQG_HOST", "DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}, 60);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 7) << r.out;
  EXPECT_EQ(r.out.find('\r'), std::string::npos);
  EXPECT_NE(r.out.find("  /1280 - use 1280x1024 resolution\n"), std::string::npos) << r.out;
}

}  // namespace
