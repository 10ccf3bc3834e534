/*
 * Keeps the VGA text screen: it builds the 64 text colours, scales them by brightness into palette
 * and writes palettes to the DAC at vertical retrace. Fades scale palette by a level 2..64 that
 * timer_handler steps on every INT 08h, and the blocking fade loops rewrite the DAC from that
 * level until the handler clears the step. The keyboard handler keeps held_keys and the Pause
 * state from port 60h. Both handlers chain to the vector their install function saved.
 */
#include "text/screen.h"

#include "platform/machine.h"
#include "platform/timer_keyboard.h"
#include "platform/video.h"
#include "platform/video_timing.h"
#include "text/fonts.h"

namespace text {
namespace {

// Each index bit adds one intensity: bits 2, 1, 0 add 42 to red, green, blue and bits 5, 4, 3 add
// 21. Index 20 (binary 010100) gives red 42, green 21, blue 0.
constexpr Palette make_base_palette() {
  Palette p{};
  for (int i = 0; i < 64; ++i) {
    p[i * 3 + 0] = static_cast<std::uint8_t>(42 * ((i >> 2) & 1) + 21 * ((i >> 5) & 1));
    p[i * 3 + 1] = static_cast<std::uint8_t>(42 * ((i >> 1) & 1) + 21 * ((i >> 4) & 1));
    p[i * 3 + 2] = static_cast<std::uint8_t>(42 * (i & 1) + 21 * ((i >> 3) & 1));
  }
  return p;
}

machine::InterruptHandler old_timer = nullptr;
machine::InterruptHandler old_keyboard = nullptr;

// Pause detection: one flag per step of E1h 1Dh 45h E1h 9Dh C5h.
std::array<bool, 6> pause_steps{};

// Index 0 sent to 3C8h starts the DAC at entry 0, and each 3C9h write moves on through red, green,
// blue, so 768 bytes fill all 256 entries.
void write_dac(const Palette& values) {
  machine::outp(0x3C8, 0);
  for (std::uint8_t v : values) machine::outp(0x3C9, v);
}

int held_index(std::uint8_t code) {
  switch (code) {
    case 0x39: return kHeldSpace;
    case 0x47: return kHeldHome;
    case 0x48: return kHeldUp;
    case 0x49: return kHeldPgUp;
    case 0x4B: return kHeldLeft;
    case 0x4D: return kHeldRight;
    case 0x4F: return kHeldEnd;
    case 0x50: return kHeldDown;
    case 0x51: return kHeldPgDn;
    default: return -1;
  }
}

}  // namespace

const Palette base_palette = make_base_palette();
Palette palette{};
std::int16_t brightness = 0;
std::uint8_t fade_level = 0;
std::int8_t fade_step = 0;
std::int16_t tick_counter = 0;
bool paused = false;
std::array<bool, 9> held_keys{};

bool detect_vga() {
  const video::DisplayCombination dc = video::read_display_combination();
  return dc.al == 0x1A && (dc.bl == 0x07 || dc.bl == 0x08);
}

void set_text_mode() { video::set_mode(video::kModeText); }
void set_graphics_mode() { video::set_mode(video::kModeGraphics); }
void show_cursor() { video::set_cursor_shape(0x0D0E); }
void hide_cursor() { video::set_cursor_shape(0x2000); }

// Waiting for the flag to clear first means a retrace already under way is not taken; the call
// returns at the start of the next one.
void wait_vertical_retrace() {
  video::wait_status(video::kStatusVerticalRetrace, false);
  video::wait_status(video::kStatusVerticalRetrace, true);
}

void wait_horizontal_retrace() {
  video::wait_status(video::kStatusDisplayDisabled, false);
  video::wait_status(video::kStatusDisplayDisabled, true);
}

void wait_horizontal_retraces(int n) {
  for (int i = 0; i < n; ++i) wait_horizontal_retrace();
}

void blank_palette() {
  wait_vertical_retrace();
  write_dac(Palette{});
}

void load_palette() {
  wait_vertical_retrace();
  write_dac(palette);
}

void rebuild_palette() {
  palette = base_palette;
  for (int i = 0; i < 64 * 3; ++i) {
    // Brightness 7 keeps 42 as 42 (42 x 8 / 8), 0 gives 5, and 15 gives 84, clamped to the 6-bit
    // maximum 63.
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
  for (int k = 2; k <= 64; ++k) {
    for (int i = 0; i < 768; ++i) palette[i] = static_cast<std::uint8_t>(saved[i] * k / 64);
    load_palette();
  }
  palette = saved;
}

void fade_out_and_wait() {
  // fade_step is cleared only by step_fade in timer_handler, so this loop ends once the interrupt
  // has brought the level to 2.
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

void restore_text_screen() {
  rebuild_palette();
  load_font();
  hide_cursor();
  set_display_start(0, 0);
}

void set_display_start(std::uint8_t row_scan, std::uint16_t start) {
  wait_horizontal_retraces(32);
  machine::outp(0x3D4, 0x0D);
  machine::outp(0x3D5, static_cast<std::uint8_t>(start & 0xFF));
  machine::outp(0x3D4, 0x0C);
  machine::outp(0x3D5, static_cast<std::uint8_t>(start >> 8));
  machine::outp(0x3D4, 0x08);
  machine::outp(0x3D5, row_scan);
}

void step_fade(std::uint8_t& level, std::int8_t& step) {
  if (step == 0) return;
  const auto next = static_cast<std::uint8_t>(level + step);  // 8-bit: 2 - 2 gives 0
  // Level 4 with step -3 gives 1, so the level stops at 2 and the step is cleared; 62 with +3
  // gives 65 and stops at 64.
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

void timer_handler() {
  step_fade(fade_level, fade_step);
  if (!paused) tick_counter = static_cast<std::int16_t>((tick_counter + 1) % 24576);
  old_timer();
}

void keyboard_handler() {
  const std::uint8_t s = machine::inp(0x60);
  const int held = held_index(s & 0x7F);
  if (held >= 0) held_keys[held] = (s & 0x80) == 0;

  // The Pause key sends E1h 1Dh 45h E1h 9Dh C5h. The first E1h sets step 0 and the second step 3;
  // other codes set their step only after the one before, and C5h after step 4 sets paused.
  switch (s) {
    case 0xE1:
      if (pause_steps[0]) pause_steps[3] = true;
      else pause_steps[0] = true;
      break;
    case 0x1D:
      if (pause_steps[0]) pause_steps[1] = true;
      break;
    case 0x45:
      if (pause_steps[1]) pause_steps[2] = true;
      break;
    case 0x9D:
      if (pause_steps[3]) pause_steps[4] = true;
      break;
    case 0xC5:
      if (pause_steps[4]) {
        pause_steps.fill(false);
        paused = true;
      }
      break;
    default:
      break;
  }

  // Any key press except Ctrl, Shift, Alt, a lock key or the E0h prefix ends the pause.
  const bool make = (s & 0x80) == 0;
  const bool modifier = s == 0x1D || s == 0x2A || s == 0x36 || s == 0x38 || s == 0x3A || s == 0x45 || s == 0x46;
  if (make && !modifier && s != 0xE0) paused = false;
  old_keyboard();
}

void install_timer_handler() {
  old_timer = machine::get_vector(0x08);
  machine::set_vector(0x08, &timer_handler);
}

void install_keyboard_handler() {
  old_keyboard = machine::get_vector(0x09);
  held_keys.fill(false);
  pause_steps.fill(false);
  machine::set_vector(0x09, &keyboard_handler);
}

void restore_keyboard_vector() {
  if (old_keyboard != nullptr) machine::set_vector(0x09, old_keyboard);
}

}  // namespace text
