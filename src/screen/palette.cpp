/*
 * Keeps the current screen's palette and writes it to the VGA DAC after a vertical retrace, either
 * blacked out or scaled by a fade level. The blocking fades set the shared fade step and then keep
 * re-applying fade_level until the timer handler, through step_fade, clears the step or brings the
 * level to 2.
 */
#include "screen/palette.h"

#include "platform/machine.h"
#include "platform/timer_keyboard.h"
#include "screen/display.h"
#include "settings/settings.h"

namespace text {
namespace {

constexpr Palette make_base_palette() {
  Palette p{};
  for (int i = 0; i < 64; ++i) {
    // Bits 2 and 5 give red, 1 and 4 green, 0 and 3 blue; e.g. entry 20 (010100b) is red 42, green
    // 21, blue 0.
    p[i * 3 + 0] = static_cast<std::uint8_t>(42 * ((i >> 2) & 1) + 21 * ((i >> 5) & 1));
    p[i * 3 + 1] = static_cast<std::uint8_t>(42 * ((i >> 1) & 1) + 21 * ((i >> 4) & 1));
    p[i * 3 + 2] = static_cast<std::uint8_t>(42 * (i & 1) + 21 * ((i >> 3) & 1));
  }
  return p;
}

void write_dac(const Palette& values) {
  // Index 0 goes to 3C8h once; the DAC then advances by itself through all 768 bytes written to
  // 3C9h.
  machine::outp(0x3C8, 0);
  for (std::uint8_t v : values) machine::outp(0x3C9, v);
}

}  // namespace

const Palette base_palette = make_base_palette();
Palette palette{};
std::uint8_t fade_level = 0;
std::int8_t fade_step = 0;

void blank_palette() {
  wait_vertical_retrace();
  write_dac(Palette{});
}

void load_palette() {
  wait_vertical_retrace();
  write_dac(palette);
}

void rebuild_palette() {
  const int brightness = options::settings.brightness;
  palette = base_palette;
  for (int i = 0; i < 64 * 3; ++i) {
    // Brightness 7 keeps the base values; 15 doubles them, so 42 becomes 84 and is capped at 63; 0
    // leaves an eighth.
    const int v = base_palette[i] * (brightness + 1) / 8;
    palette[i] = static_cast<std::uint8_t>(v > 63 ? 63 : v);
  }
}

void apply_fade_level(std::uint8_t level) {
  Palette scaled{};
  for (int i = 0; i < 768; ++i) scaled[i] = static_cast<std::uint8_t>(palette[i] * level / 64);
  wait_vertical_retrace();
  write_dac(scaled);
}

void fade_in() {
  const Palette saved = palette;
  // Starts at 2/64, the lowest fade level; load_palette reads `palette`, so the saved full values
  // are put back afterwards.
  for (int k = 2; k <= 64; ++k) {
    for (int i = 0; i < 768; ++i) palette[i] = static_cast<std::uint8_t>(saved[i] * k / 64);
    load_palette();
  }
  palette = saved;
}

void fade_out_and_wait() {
  // Returns only once the timer handler's step_fade has ended the fade at level 2 and cleared the
  // step.
  fade_step = -2;
  while (fade_step != 0) apply_fade_level(fade_level);
}

void fade_in_and_wait() {
  fade_step = +2;
  while (fade_step != 0) apply_fade_level(fade_level);
}

void fade_out_discarding_keys() {
  fade_step = -2;
  while (fade_level != 2) {
    apply_fade_level(fade_level);
    keyboard::discard_keys();
  }
}

void step_fade(std::uint8_t& level, std::int8_t& step) {
  if (step == 0) return;
  // E.g. level 62 with step +3 gives 65, held at 64, and ends the fade; level 5 with step -3 gives
  // 2 and ends it there.
  const auto next = static_cast<std::uint8_t>(level + step);  // 8-bit: 2 - 2 gives 0
  if (next <= 2) {
    level = 2;
    step = 0;
  } else if (next >= 64) {
    level = 64;
    step = 0;
  } else {
    level = next;
  }
}

}  // namespace text
