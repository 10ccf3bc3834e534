// The thirteen tunes the program carries, in alphabetical order of their
// titles: RAD version 1 module bodies (a module file from its flags byte
// on, without the 16-byte signature and the version byte before it), with
// the title and the author's credit the options menu shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace data {

struct Tune {
  const char* title = "";
  const char* author = "";
  std::span<const std::uint8_t> body;
};

inline constexpr int kTuneCount = 13;

// Tune `index` (0..12).
const Tune& tune(int index);

}  // namespace data
