// The system timer and the keyboard: PIT channel 0 on IRQ0 (INT 08h), the
// keyboard controller on IRQ1 (INT 09h), and the BIOS services on top of
// them (the 18.2 Hz tick count, the key buffer, INT 16h key reading).
//
// The program takes these over as on DOS: it programs the PIT through ports
// 43h and 40h, installs handlers with machine::set_vector, chains to the
// handler it found there, and reads scan codes from port 60h inside its
// INT 09h handler. The BIOS handlers are the initial vectors: the timer one
// counts ticks and ends the interrupt; the keyboard one turns scan codes
// into the key buffer and holds the main flow in its Pause state.
#pragma once

#include <cstdint>

#include "platform/machine.h"

namespace timer {

inline constexpr std::int64_t kPitClockHz = 1'193'182;

// The BIOS timer handler (the initial INT 08h vector): counts the ticks at
// 0040:006Ch, calls INT 1Ch and ends the interrupt.
void bios_timer_handler();

}  // namespace timer

namespace keyboard {

// Scan codes of set 1 (make codes) that the program's handlers look for.
enum Scan : std::uint8_t {
  kEsc = 0x01,
  kBackspace = 0x0E,
  kTab = 0x0F,
  kEnter = 0x1C,
  kCtrl = 0x1D,
  kLeftShift = 0x2A,
  kRightShift = 0x36,
  kAlt = 0x38,
  kSpace = 0x39,
  kCapsLock = 0x3A,
  kF1 = 0x3B,
  kF10 = 0x44,
  kNumLock = 0x45,
  kScrollLock = 0x46,
  kHome = 0x47,
  kUp = 0x48,
  kPgUp = 0x49,
  kLeft = 0x4B,
  kRight = 0x4D,
  kEnd = 0x4F,
  kDown = 0x50,
  kPgDn = 0x51,
  kIns = 0x52,
  kDel = 0x53,
  kF11 = 0x57,
  kF12 = 0x58,
};

// The BIOS keyboard handler (the initial INT 09h vector).
void bios_keyboard_handler();

// INT 16h AH=01h: whether a key waits in the BIOS buffer (does not remove it).
bool bios_key_available();
// INT 16h AH=00h: waits for a key and removes it: scan code << 8 | character.
std::uint16_t bios_read_key();
// INT 16h AH=02h: the shift flags byte (0040:0017h).
std::uint8_t bios_shift_flags();

// Key waiting and read key as DOS programs use them: an extended key reads
// as 0 followed by its scan code on the next call.
bool key_pressed();
std::uint8_t read_key();
// Removes every key that is waiting.
void discard_keys();

}  // namespace keyboard
