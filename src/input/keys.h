// Reading a key as every input loop of the program does: the character
// upper-cased, and for an extended key a 0 followed by its scan code.
#pragma once

#include <cstdint>

#include "platform/timer_keyboard.h"

namespace input {

inline constexpr std::uint8_t kEnter = 0x0D;
inline constexpr std::uint8_t kEsc = 0x1B;

// One key: `key` is the upper-cased character, 0 for an extended key;
// `scan` is the extended key's scan code, 0 for a character.
struct Key {
  std::uint8_t key = 0;
  std::uint8_t scan = 0;

  bool is(keyboard::Scan s) const { return key == 0 && scan == s; }
  bool operator==(const Key&) const = default;
};

// Whether a key is waiting in the BIOS buffer.
bool key_waiting();
// Reads the waiting key (waits for one if none is).
Key read_key();

// An ASCII letter in upper case; everything else as it is.
constexpr std::uint8_t upper_case(std::uint8_t c) {
  return c >= 'a' && c <= 'z' ? static_cast<std::uint8_t>(c - 32) : c;
}

}  // namespace input
