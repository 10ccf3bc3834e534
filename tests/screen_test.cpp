// Palette arithmetic, fades driven by the timer handler, and the keyboard
// handler's held-key table and Pause detection.
#include <gtest/gtest.h>

#include "platform/machine.h"
#include "settings/settings.h"
#include "platform/video.h"
#include "sound/rad_player.h"
#include "support/headless.h"
#include "input/handlers.h"
#include "screen/display.h"
#include "screen/palette.h"
#include "screen/text_page.h"
#include "platform/private/video_state.h"

namespace {

std::array<std::uint8_t, 768> read_dac() {
  std::array<std::uint8_t, 768> dac{};
  for (int i = 0; i < 256; ++i) video::dac_entry(i, &dac[i * 3]);
  return dac;
}

TEST(Palette, RebuildScalesByBrightness) {
  struct Case {
    std::int16_t brightness;
    int entry;           // DAC entry
    std::uint8_t red;    // its red component
  };
  // Entry 4 is red 42; entry 60 (bits 2, 3, 4, 5) red 42 + 21 = 63.
  const Case cases[] = {
      {7, 4, 42}, {7, 60, 63},    // brightness 7 gives the base palette
      {15, 4, 63}, {15, 60, 63},  // doubled and capped at 63
      {0, 4, 5}, {0, 60, 7},      // one eighth, integer division
      {3, 32, 21 * 4 / 8},        // entry 32: red 21
  };
  for (const Case& c : cases) {
    options::settings.brightness = c.brightness;
    text::rebuild_palette();
    EXPECT_EQ(text::palette[c.entry * 3], c.red) << "brightness " << c.brightness << " entry " << c.entry;
  }
  options::settings.brightness = 7;
  text::rebuild_palette();
  EXPECT_EQ(text::palette, text::base_palette);
  for (int i = 64 * 3; i < 768; ++i) ASSERT_EQ(text::palette[i], 0) << i;
}

TEST(Palette, ApplyFadeLevelScalesTheDacOnly) {
  test::HeadlessMachine m;
  options::settings.brightness = 7;
  text::rebuild_palette();
  text::apply_fade_level(64);
  EXPECT_EQ(read_dac(), text::palette);
  text::apply_fade_level(2);
  const auto dac = read_dac();
  for (int i = 0; i < 768; ++i) ASSERT_EQ(dac[i], text::palette[i] / 32) << i;
  EXPECT_EQ(text::palette, text::base_palette);  // unchanged
}

TEST(Fade, StepArithmetic) {
  struct Case {
    std::uint8_t level;
    std::int8_t step;
    int ticks;  // until the step is 0
    std::uint8_t final_level;
  };
  const Case cases[] = {
      {64, -2, 31, 2}, {64, -3, 21, 2}, {2, 2, 31, 64}, {2, 3, 21, 64},
      {2, -2, 1, 2},   // 2 - 2 gives 0 in 8-bit arithmetic: level 2 at once
      {64, 2, 1, 64},
  };
  for (const Case& c : cases) {
    std::uint8_t level = c.level;
    std::int8_t step = c.step;
    int ticks = 0;
    while (step != 0) {
      text::step_fade(level, step);
      ++ticks;
    }
    EXPECT_EQ(ticks, c.ticks) << int(c.level) << " step " << int(c.step);
    EXPECT_EQ(level, c.final_level) << int(c.level) << " step " << int(c.step);
  }
}

TEST(Fade, TimerDrivenFadeOutTakes31TicksAt50Hz) {
  test::HeadlessMachine m;
  sound::install_player();
  input::install_timer_handler();
  options::settings.brightness = 7;
  text::rebuild_palette();
  text::fade_level = 64;
  const machine::Nanos start = machine::now();
  text::fade_out_and_wait();
  EXPECT_EQ(text::fade_level, 2);
  // 31 ticks of 23,861 / 1,193,182 s: 0.62 s, plus at most one retrace.
  const double seconds = static_cast<double>(machine::now() - start) / 1e9;
  EXPECT_GT(seconds, 30 * 23861.0 / 1193182);
  EXPECT_LT(seconds, 31 * 23861.0 / 1193182 + 0.015);

  // Already at 2: returns after one tick, still 2.
  const machine::Nanos again = machine::now();
  text::fade_out_and_wait();
  EXPECT_EQ(text::fade_level, 2);
  EXPECT_LT(machine::now() - again, 40'000'000);
}

void eoi_only() { machine::outp(0x20, 0x20); }

TEST(KeyboardHandler, HeldKeysAndPause) {
  test::HeadlessMachine m(
      "down Down\n"      // E0 50: the grey key counts
      "wait 200ms\n"
      "down Space\n"
      "wait 200ms\n"
      "up Down\n"
      "wait 200ms\n"
      "press Pause\n"
      "wait 200ms\n"
      "press LShift\n"   // a modifier does not end the pause
      "wait 200ms\n"
      "press Q\n");
  // Chain to a handler that only ends the interrupt, so the BIOS's own
  // pause does not hold this test's main flow.
  machine::set_vector(0x09, &eoi_only);
  input::install_keyboard_handler();
  input::paused = false;
  machine::wait_until(100'000'000);
  EXPECT_TRUE(input::held_keys[input::kHeldDown]);
  machine::wait_until(300'000'000);
  EXPECT_TRUE(input::held_keys[input::kHeldSpace]);
  machine::wait_until(500'000'000);
  EXPECT_FALSE(input::held_keys[input::kHeldDown]);
  EXPECT_TRUE(input::held_keys[input::kHeldSpace]);
  EXPECT_FALSE(input::paused);
  // Pause at 0.6 s sends E1 1D 45 E1 9D C5 (and ends Space's typematic
  // repeat, which would otherwise end the pause at 0.7 s).
  machine::wait_until(800'000'000);
  EXPECT_TRUE(input::paused);
  machine::wait_until(1'000'000'000);  // Shift at 0.9 s
  EXPECT_TRUE(input::paused);
  machine::wait_until(1'300'000'000);  // Q at 1.2 s
  EXPECT_FALSE(input::paused);
  input::restore_keyboard_vector();
}

// The tick counter stands still while paused.
TEST(KeyboardHandler, PauseStopsTheTickCounter) {
  test::HeadlessMachine m;
  sound::install_player();
  input::install_timer_handler();
  input::paused = true;
  input::tick_counter = 100;
  machine::wait_until(machine::now() + 500'000'000);
  EXPECT_EQ(input::tick_counter, 100);
  input::paused = false;
  machine::wait_until(machine::now() + 200'000'000);
  EXPECT_NEAR(input::tick_counter, 110, 1);  // 10 ticks of 50 Hz
}

}  // namespace
