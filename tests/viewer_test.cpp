// The article viewer in-process on the headless host: an article of
// numbered lines in the work buffer, scripted keys, and a recorder on the
// timer interrupt that samples the viewer's state and the visible text 50
// times a second.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "issue/container.h"
#include "input/mouse.h"
#include "settings/settings.h"
#include "platform/machine.h"
#include "platform/video.h"
#include "platform/private/video_render.h"
#include "platform/video_timing.h"
#include "sound/rad_player.h"
#include "support/headless.h"
#include "input/handlers.h"
#include "screen/display.h"
#include "screen/palette.h"
#include "screen/text_page.h"
#include "viewer/viewer.h"
#include "platform/private/video_state.h"

namespace {

struct Sample {
  machine::Nanos at = 0;
  std::int32_t window_base = 0;
  std::int32_t position = 0;
  std::int32_t row_scan = 0;
  std::vector<std::string> rows;  // the 25 visible text rows, trailing blanks removed
  std::vector<std::uint8_t> attrs;
};

std::vector<Sample> g_samples;
machine::InterruptHandler g_chained = nullptr;

void record() {
  g_chained();
  Sample s;
  s.at = machine::now();
  s.window_base = text::viewer.window_base;
  s.position = text::viewer.position;
  s.row_scan = text::viewer.row_scan;
  const std::uint8_t* mem = video::text_memory();
  const std::size_t start = video::latched().start_address;
  for (int row = 0; row < 25; ++row) {
    std::string line;
    for (int col = 0; col < 80; ++col) {
      const std::size_t cell = (start + static_cast<std::size_t>(row * 80 + col)) % 16384;
      line.push_back(static_cast<char>(mem[cell * 2]));
      s.attrs.push_back(mem[cell * 2 + 1]);
    }
    while (!line.empty() && (line.back() == ' ' || line.back() == '\0')) line.pop_back();
    s.rows.push_back(line);
  }
  g_samples.push_back(std::move(s));
}

std::string line_text(int k) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "Line %03d", k % 1000);
  return buf;
}

// Runs the viewer on an article of `lines` page lines (line k reads
// "Line k"; line 0 is the status bar) until the script's Esc.
class Viewer : public ::testing::Test {
 protected:
  void view(int lines, const std::string& script) {
    machine_ = std::make_unique<test::HeadlessMachine>(script);
    sound::install_player();
    input::install_timer_handler();
    input::install_keyboard_handler();
    input::mouse = {};
    input::initialise_mouse();
    g_chained = machine::get_vector(0x08);
    machine::set_vector(0x08, &record);
    g_samples.clear();
    options::settings.brightness = 7;
    text::rebuild_palette();
    buffer_.assign(issue::kWorkBufferBytes, 0);
    for (int k = 0; k < lines; ++k) {
      const std::string t = line_text(k);
      for (int c = 0; c < 80; ++c) {
        buffer_[k * 160 + c * 2] = static_cast<std::uint8_t>(c < static_cast<int>(t.size()) ? t[c] : ' ');
        buffer_[k * 160 + c * 2 + 1] = 0x07;
      }
    }
    text::view_article(buffer_.data(), lines * 160, nullptr);
    input::restore_keyboard_vector();
  }
  // The last sample taken before `t`.
  const Sample& at(machine::Nanos t) const {
    const Sample* found = &g_samples.front();
    for (const Sample& s : g_samples) {
      if (s.at < t) found = &s;
    }
    return *found;
  }
  // The visible rows show consecutive article lines: no jump, no tear.
  // (The picture lags the viewer's position until the next retrace, so
  // the rows are checked against each other, not against the position.)
  static void expect_consecutive(const Sample& s) {
    const int top = std::stoi(s.rows[1].substr(5)) - 1;
    for (int row = 1; row < 25; ++row) {
      ASSERT_EQ(s.rows[row], line_text(top + row)) << "row " << row << " at " << s.at << " ns, W " << s.window_base;
    }
  }
  std::unique_ptr<test::HeadlessMachine> machine_;
  std::vector<std::uint8_t> buffer_;
};

constexpr machine::Nanos kMs = 1'000'000;

TEST_F(Viewer, ShortArticleShowsBlackLinesAndDoesNotScroll) {
  view(10, "wait 1s\ndown Down\nwait 1s\nup Down\ndown End\nwait 500ms\nup End\nwait 500ms\npress Esc\n");
  const Sample& s = at(2900 * kMs);
  EXPECT_EQ(s.position, 0);
  EXPECT_EQ(s.row_scan, 0);
  EXPECT_EQ(s.rows[9], "Line 009");
  for (int row = 10; row < 25; ++row) {
    EXPECT_EQ(s.rows[row], "") << row;
    for (int col = 0; col < 80; ++col) ASSERT_EQ(s.attrs[row * 80 + col], 0) << row;
  }
}

TEST_F(Viewer, EndShowsTheLastLinesAndPgUpMovesExactly400Rows) {
  const int lines = 301;
  view(lines, "wait 1s\ndown End\nwait 6s\nup End\nwait 1s\npress PgUp\nwait 2s\npress Esc\n");
  const std::int32_t pmax = lines * 80 - 2000;
  const Sample& end = at(7900 * kMs);
  EXPECT_EQ(end.position, pmax);
  EXPECT_EQ(end.row_scan, 0);
  EXPECT_EQ(end.rows[0], line_text(lines - 25));
  EXPECT_EQ(end.rows[24], line_text(lines - 1));
  const Sample& up = at(10'000 * kMs);
  EXPECT_EQ((end.position / 80 * 16 + end.row_scan) - (up.position / 80 * 16 + up.row_scan), 400);
  EXPECT_EQ(up.rows[0], line_text(lines - 50));
  // Leaving from deep inside brings the window and the display back to 0.
  EXPECT_EQ(text::viewer.window_base, 0);
  EXPECT_EQ(video::crtc_register(0x0C), 0);
  EXPECT_EQ(video::crtc_register(0x0D), 0);
  EXPECT_EQ(video::crtc_register(0x08), 0);
}

TEST_F(Viewer, WindowMovesWithoutAVisibleJump) {
  // End glides down across lines 100 and 200; PgUp and Up glide back.
  view(320, "wait 1s\ndown End\nwait 6s\nup End\nwait 500ms\ndown PgUp\nwait 3s\nup PgUp\n"
            "down Up\nwait 2s\nup Up\nwait 200ms\npress Esc\n");
  bool saw[3] = {false, false, false};
  for (const Sample& s : g_samples) {
    if (s.at < 1200 * kMs || s.at > 12'600 * kMs) continue;  // fading in and out
    expect_consecutive(s);
    if (HasFatalFailure()) return;
    saw[s.window_base / 100] = true;
  }
  EXPECT_TRUE(saw[0]);
  EXPECT_TRUE(saw[1]);
  EXPECT_TRUE(saw[2]);
  EXPECT_EQ(at(7400 * kMs).window_base, 200);
  EXPECT_LT(at(12'600 * kMs).window_base, 200);
}

// Walks the viewer loop's waits from `t`: a pass is Show view (32
// horizontal retraces) then, with Down held, one step and 64 more.
int simulated_rows(machine::Nanos from, machine::Nanos until) {
  auto hretraces = [](machine::Nanos t, int n) {
    for (int i = 0; i < n; ++i) {
      t = video::next_status_time(t, video::kStatusDisplayDisabled, false);
      t = video::next_status_time(t, video::kStatusDisplayDisabled, true);
    }
    return t;
  };
  int rows = 0;
  machine::Nanos t = from;
  for (;;) {
    t = hretraces(t, 32);
    if (t >= until) return rows;
    ++rows;
    t = hretraces(t, 64);
  }
}

TEST_F(Viewer, HoldingDownMovesOneRowPerPassOfItsWaits) {
  view(320, "wait 1s\ndown Down\nwait 1s\nup Down\nwait 500ms\npress Esc\n");
  const Sample& s = at(2400 * kMs);
  const int rows = s.position / 80 * 16 + s.row_scan;
  // The loop's phase when the key goes down is within one pass.
  const int expected = simulated_rows(1000 * kMs, 2000 * kMs);
  EXPECT_NEAR(rows, expected, 1);
  EXPECT_GT(rows, 250);
}

TEST_F(Viewer, TypeAheadIsDiscarded) {
  // X and Esc arrive together: X is read, Esc discarded; the second Esc leaves.
  view(40, "wait 1s\ndown X\ndown Esc\nwait 50ms\nup X\nup Esc\nwait 1s\npress Esc\n");
  // Left after the second Esc at 2.05 s, not the first at 1 s.
  EXPECT_GT(machine::now(), 2050 * kMs);
}

TEST_F(Viewer, MouseMovementScrollsByItsClampAndIsConsumed) {
  // 10 mickeys down: ten passes of one row. 160 down: clamped to 16 in the
  // first pass (which steps once), then 16 more passes of one row.
  view(200, "wait 1s\nmove 0 10\nwait 1s\nmove 0 160\nwait 1s\nmove 0 -4\nwait 1s\npress Esc\n");
  auto rows = [&](machine::Nanos t) {
    const Sample& s = at(t);
    return s.position / 80 * 16 + s.row_scan;
  };
  EXPECT_EQ(rows(1900 * kMs), 10);
  EXPECT_EQ(rows(2900 * kMs), 27);
  EXPECT_EQ(rows(3900 * kMs), 23);
  EXPECT_EQ(input::mouse.vertical_movement, 0);
}

TEST_F(Viewer, LeftClickLeavesAndRightClickKeepsTheView) {
  // A right click opens the options menu, a right click there closes it and
  // the view comes back as it was; a left click leaves.
  view(60, "wait 1s\ndown PgDn\nwait 200ms\nup PgDn\nwait 1s\nclick 100 100 right\nwait 2s\n"
           "click 100 100 right\nwait 2s\nclick 100 100 left\n");
  const Sample& before = at(2100 * kMs);
  const Sample& after = at(6200 * kMs);
  EXPECT_GT(before.position, 0);
  EXPECT_EQ(after.position, before.position);
  EXPECT_LT(machine::now(), 8000 * kMs);  // the left click at 6.4 s left the article
}

}  // namespace
