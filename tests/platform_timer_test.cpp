// The emulated clock: PIT ticks and the BIOS chain on the virtual clock,
// retrace waits, and the interrupt controller's end-of-interrupt rule.
#include <gtest/gtest.h>

#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/timer_keyboard.h"
#include "platform/video_timing.h"
#include "support/headless.h"
#include "platform/mouse.h"
#include "platform/private/timer_device.h"

namespace {

constexpr machine::Nanos kSecond = 1'000'000'000;
constexpr std::uint16_t kDivisor50Hz = 23861;

int g_ticks = 0;
std::uint16_t g_accumulator = 0;
machine::InterruptHandler g_old = nullptr;

// A 50 Hz handler that passes on to the BIOS at 18.2 Hz, as the music
// player does: the BIOS sees one call per 65,536 PIT clocks on average.
void chaining_handler() {
  ++g_ticks;
  const std::uint16_t before = g_accumulator;
  g_accumulator = static_cast<std::uint16_t>(g_accumulator + kDivisor50Hz);
  if (g_accumulator < before) g_old();
  else machine::outp(0x20, 0x20);
}

void program_pit(std::uint16_t divisor) {
  machine::outp(0x43, 0x36);
  machine::outp(0x40, static_cast<std::uint8_t>(divisor & 0xFF));
  machine::outp(0x40, static_cast<std::uint8_t>(divisor >> 8));
}

TEST(Timer, PowerOnRateIsEighteenPointTwoHertz) {
  test::HeadlessMachine m;
  machine::wait_until(10 * kSecond);
  // 10 s x 1,193,182 / 65,536 = 182.06 ticks.
  EXPECT_EQ(timer::bios_ticks(), 182u);
  EXPECT_EQ(machine::bios_data()[0x6C], 182);
}

TEST(Timer, FiftyHertzHandlerAndBiosChainOverTenSeconds) {
  test::HeadlessMachine m;
  g_ticks = 0;
  g_accumulator = 0;
  g_old = machine::get_vector(0x08);
  machine::set_vector(0x08, &chaining_handler);
  program_pit(kDivisor50Hz);
  const std::uint32_t bios_before = timer::bios_ticks();
  machine::wait_until(10 * kSecond);
  // 10 s x 1,193,182 / 23,861 = 500.05 ticks; the BIOS gets every tick on
  // which the 16-bit accumulator wraps: floor(500 x 23,861 / 65,536) = 182.
  EXPECT_EQ(g_ticks, 500);
  EXPECT_EQ(timer::bios_ticks() - bios_before, 182u);
  machine::set_vector(0x08, g_old);
}

void handler_without_eoi() { ++g_ticks; }

TEST(Timer, HandlerThatNeverEndsTheInterruptBlocksFurtherTicks) {
  test::HeadlessMachine m;
  g_ticks = 0;
  machine::set_vector(0x08, &handler_without_eoi);
  machine::wait_until(2 * kSecond);
  EXPECT_EQ(g_ticks, 1);
  machine::outp(0x20, 0x20);  // the held request runs once the line is free
  machine::wait_until(2 * kSecond + 1);
  EXPECT_EQ(g_ticks, 2);
}

TEST(Timer, ObservedTimeInsideHandlerIsTheScheduledInstant) {
  test::HeadlessMachine m;
  static machine::Nanos seen = 0;
  machine::set_vector(0x08, [] {
    seen = machine::now();
    machine::outp(0x20, 0x20);
  });
  machine::wait_until(kSecond / 10);
  // First tick at 65,536 / 1,193,182 s.
  EXPECT_EQ(seen, 65536LL * kSecond / timer::kPitClockHz);
}

TEST(Retrace, WaitsAdvanceTimeByTheVgaPeriods) {
  test::HeadlessMachine m;
  using video::kStatusDisplayDisabled;
  using video::kStatusVerticalRetrace;
  auto wait_vertical = [] {
    video::wait_status(kStatusVerticalRetrace, false);
    video::wait_status(kStatusVerticalRetrace, true);
  };
  wait_vertical();
  const machine::Nanos first = machine::now();
  EXPECT_EQ(video::input_status_at(first) & kStatusVerticalRetrace, kStatusVerticalRetrace);
  EXPECT_EQ(video::line_at(first) % video::kLinesPerFrame, video::kVsyncFirstLine);
  for (int i = 0; i < 70; ++i) wait_vertical();
  // 70 frames of 449 lines of 800 dots at 25.175 MHz: 998.77 ms.
  const double frames_ns = 70.0 * 449 * 800 / 25.175e6 * 1e9;
  EXPECT_NEAR(static_cast<double>(machine::now() - first), frames_ns, 1.0);

  // 32 horizontal retraces inside the active area take 32 lines.
  video::wait_status(kStatusVerticalRetrace, false);
  video::wait_status(kStatusDisplayDisabled, false);  // first visible line
  machine::wait_until(machine::now() + 1'000'000);    // well inside the frame
  video::wait_status(kStatusDisplayDisabled, false);
  video::wait_status(kStatusDisplayDisabled, true);
  const machine::Nanos h0 = machine::now();
  for (int i = 0; i < 32; ++i) {
    video::wait_status(kStatusDisplayDisabled, false);
    video::wait_status(kStatusDisplayDisabled, true);
  }
  EXPECT_NEAR(static_cast<double>(machine::now() - h0), 32 * 800 / 25.175e6 * 1e9, 1.0);
}

TEST(Retrace, StatusBitsFollowTheFrameLayout) {
  struct Case {
    int line;
    double fraction;  // of the line
    std::uint8_t status;
  };
  const Case cases[] = {
      {0, 0.1, 0x00},   {0, 0.9, 0x01},   {399, 0.5, 0x00}, {400, 0.1, 0x01},
      {412, 0.1, 0x09}, {413, 0.9, 0x09}, {414, 0.0, 0x01}, {448, 0.5, 0x01},
  };
  for (const Case& c : cases) {
    const machine::Nanos t = video::line_start(449 * 3 + c.line) +
                             static_cast<machine::Nanos>(c.fraction * 800 / 25.175e6 * 1e9);
    EXPECT_EQ(video::input_status_at(t), c.status) << "line " << c.line << " at " << c.fraction;
  }
}

// The next status change found from the geometry agrees with a search over
// every instant where the status can change (line starts and the starts of
// horizontal blanking), from points spread over two frames.
TEST(Retrace, NextStatusTimeIsTheFirstInstantWithTheWantedBits) {
  const auto reference = [](machine::Nanos t, std::uint8_t mask, bool set) {
    const std::uint8_t want = set ? mask : 0;
    if ((video::input_status_at(t) & mask) == want) return t;
    for (std::int64_t line = video::line_at(t);; ++line) {
      const machine::Nanos blank = video::line_start(line) + 25'423;  // 640 dots in, rounded up
      for (machine::Nanos at : {blank - 1, blank, blank + 1, video::line_start(line + 1)}) {
        if (at >= t && (video::input_status_at(at) & mask) == want) return at;
      }
    }
  };
  const machine::Nanos base = video::line_start(449 * 7);
  for (machine::Nanos t = base; t < base + 2 * 14'268'000; t += 7'919) {
    for (std::uint8_t mask : {video::kStatusDisplayDisabled, video::kStatusVerticalRetrace}) {
      for (bool set : {false, true}) {
        ASSERT_EQ(video::next_status_time(t, mask, set), reference(t, mask, set))
            << "t " << t << " mask " << int(mask) << " set " << set;
      }
    }
  }
}

// A loop that never waits, though it keeps calling the machine (a key poll
// and a mouse driver call each pass, so the idle polls never add up), is
// stopped on the headless host with exit code 124 and a report naming it.
void spin_without_waiting() {
  for (;;) {
    (void)keyboard::key_pressed();
    mouse::show_pointer();
  }
}

TEST(MachineDeathTest, LoopThatNeverWaitsIsStoppedHeadless) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        test::HeadlessMachine machine;
        spin_without_waiting();
      },
      testing::ExitedWithCode(124), "virtual time stands still");
}

// The BIOS clock starts at midnight on the headless host (the time of day
// is the host's to give), so DOS reports 00:00:00.00 until the ticks count.
TEST(Timer, DosTimeOfDayFollowsTheBiosTicks) {
  test::HeadlessMachine machine;
  const dos::Time start = dos::get_time();
  EXPECT_EQ(start.hour + start.minute + start.second + start.hundredths, 0);
  machine::wait_until(machine::now() + 61 * kSecond + kSecond / 2);
  const dos::Time later = dos::get_time();
  EXPECT_EQ(later.minute, 1);
  EXPECT_EQ(later.second, 1);
  EXPECT_NEAR(later.hundredths, 50, 6);  // the BIOS counts in 55 ms steps
}

}  // namespace
