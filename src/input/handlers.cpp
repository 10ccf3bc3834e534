/*
 * Replaces the timer and keyboard interrupt vectors with handlers that do their own work and then
 * call the vector they replaced. The timer handler steps the palette fade and counts ticks. The
 * keyboard handler reads each scan code from port 60h, records which navigation keys are down and
 * follows the Pause key's byte sequence. Both use the paused flag: the keyboard handler sets and
 * clears it, and the timer handler stops counting while it is set.
 */
#include "input/handlers.h"

#include "platform/machine.h"
#include "platform/timer_keyboard.h"
#include "screen/palette.h"

namespace input {
namespace {

machine::InterruptHandler old_timer = nullptr;
machine::InterruptHandler old_keyboard = nullptr;

// Pause detection: one flag per step of E1h 1Dh 45h E1h 9Dh C5h.
std::array<bool, 6> pause_steps{};

int held_index(std::uint8_t code) {
  switch (code) {
    case keyboard::kSpace: return kHeldSpace;
    case keyboard::kHome: return kHeldHome;
    case keyboard::kUp: return kHeldUp;
    case keyboard::kPgUp: return kHeldPgUp;
    case keyboard::kLeft: return kHeldLeft;
    case keyboard::kRight: return kHeldRight;
    case keyboard::kEnd: return kHeldEnd;
    case keyboard::kDown: return kHeldDown;
    case keyboard::kPgDn: return kHeldPgDn;
    default: return -1;
  }
}

}  // namespace

std::int16_t tick_counter = 0;
bool paused = false;
std::array<bool, 9> held_keys{};

void timer_handler() {
  text::step_fade(text::fade_level, text::fade_step);
  // Wraps at 24,576: 24,575 + 1 gives 0.
  if (!paused) tick_counter = static_cast<std::int16_t>((tick_counter + 1) % 24576);
  old_timer();
}

void keyboard_handler() {
  const std::uint8_t s = machine::inp(0x60);
  // Masking bit 7 maps a press and its release to the same slot; bit 7 clear means pressed.
  const int held = held_index(s & 0x7F);
  if (held >= 0) held_keys[held] = (s & 0x80) == 0;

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

  const bool make = (s & 0x80) == 0;
  const bool modifier = s == keyboard::kCtrl || s == keyboard::kLeftShift || s == keyboard::kRightShift ||
                        s == keyboard::kAlt || s == keyboard::kCapsLock || s == keyboard::kNumLock ||
                        s == keyboard::kScrollLock;
  // The first bytes of the Pause sequence are make codes, so they clear paused; only its last
  // byte, the break code C5h, sets it, which leaves it set.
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

}  // namespace input
