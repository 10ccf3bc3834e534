/*
 * Maps script key names and single characters to PC scan-code set 1 keys. key_by_name lowercases
 * the name, looks it up in the named-key table, then tries the right-hand Ctrl and Alt, and hands
 * any one-character name to key_for_char, whose answer about Shift it drops: the name "!" gives
 * the key of 1 (02h) without Shift.
 */
#include "host/keys.h"

#include <array>
#include <cctype>
#include <string>

namespace host {
namespace {

struct Named {
  const char* name;
  std::uint8_t code;
  bool extended;
};

// Right Ctrl and Right Alt are not in this table; key_by_name builds them from the left keys'
// codes with the E0h prefix.
constexpr std::array<Named, 33> kNamed{{
    {"esc", 0x01, false},      {"enter", 0x1C, false},   {"space", 0x39, false},
    {"tab", 0x0F, false},      {"backspace", 0x0E, false}, {"up", 0x48, true},
    {"down", 0x50, true},      {"left", 0x4B, true},      {"right", 0x4D, true},
    {"home", 0x47, true},      {"end", 0x4F, true},       {"pgup", 0x49, true},
    {"pgdn", 0x51, true},      {"ins", 0x52, true},       {"del", 0x53, true},
    {"f1", 0x3B, false},       {"f2", 0x3C, false},       {"f3", 0x3D, false},
    {"f4", 0x3E, false},       {"f5", 0x3F, false},       {"f6", 0x40, false},
    {"f7", 0x41, false},       {"f8", 0x42, false},       {"f9", 0x43, false},
    {"f10", 0x44, false},      {"f11", 0x57, false},      {"f12", 0x58, false},
    {"pause", kPauseKey, false}, {"lshift", 0x2A, false}, {"rshift", 0x36, false},
    {"lctrl", 0x1D, false},    {"lalt", 0x38, false},     {"capslock", 0x3A, false},
}};

// US layout, scan codes 02h..35h: unshifted and shifted characters.
constexpr const char* kRow = "1234567890-=\0\0qwertyuiop[]\0\0asdfghjkl;'`\0\\zxcvbnm,./";
// Both strings hold one byte per scan code from 02h, so index i is key 02h + i; the embedded zeros
// sit at Backspace, Tab, Enter, LCtrl and LShift, which have no character here and which the !=
// '\0' tests skip. Example: 'q' is at index 14, key 10h.
constexpr const char* kShiftRow = "!@#$%^&*()_+\0\0QWERTYUIOP{}\0\0ASDFGHJKL:\"~\0|ZXCVBNM<>?";
constexpr int kRowLength = 0x35 - 0x02 + 1;

}  // namespace

bool key_by_name(std::string_view name, PcKey& key) {
  std::string lower(name);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const Named& n : kNamed) {
    if (lower == n.name) {
      key = {n.code, n.extended};
      return true;
    }
  }
  if (lower == "rctrl") {
    key = {0x1D, true};
    return true;
  }
  if (lower == "ralt") {
    key = {0x38, true};
    return true;
  }
  if (name.size() == 1) {
    bool shift = false;
    return key_for_char(static_cast<char>(std::tolower(static_cast<unsigned char>(name[0]))), key, shift);
  }
  return false;
}

bool key_for_char(char c, PcKey& key, bool& shift) {
  if (c == ' ') {
    key = {0x39, false};
    shift = false;
    return true;
  }
  for (int i = 0; i < kRowLength; ++i) {
    if (kRow[i] != '\0' && kRow[i] == c) {
      key = {static_cast<std::uint8_t>(0x02 + i), false};
      shift = false;
      return true;
    }
    if (kShiftRow[i] != '\0' && kShiftRow[i] == c) {
      key = {static_cast<std::uint8_t>(0x02 + i), false};
      shift = true;
      return true;
    }
  }
  return false;
}

}  // namespace host
