// Stand-in tunes until the real thirteen are generated: each body is one
// pattern in which channel 0 plays a single note for half the pattern, so
// every tune index has a valid, recognisably different RAD body.
#include "data/tunes.h"

#include <array>

namespace data {
namespace {

// A RAD version 1 body (no signature, no version byte): speed 6, one
// instrument, an order list of pattern 0, the pattern table, and pattern 0
// with a note on line 0 and its key off on line 32, the pattern's last line.
constexpr std::size_t kBodyBytes = 88;
constexpr std::uint8_t kPatternOffset = 17 + 80;  // file offset of pattern 0

constexpr std::array<std::uint8_t, kBodyBytes> make_body(std::uint8_t octave, std::uint8_t note) {
  std::array<std::uint8_t, kBodyBytes> b{};
  std::size_t at = 0;
  b[at++] = 0x06;  // flags: speed 6, 50 Hz, no description
  b[at++] = 1;  // instrument 1, carrier first: 20h, 40h, 60h, 80h pairs, C0h, E0h pair
  for (std::uint8_t v : {0x01, 0x01, 0x00, 0x18, 0xF2, 0xF2, 0x54, 0x54, 0x06, 0x00, 0x00}) b[at++] = v;
  b[at++] = 0x00;  // end of the instrument list
  b[at++] = 1;     // order length
  b[at++] = 0;     // order 0: pattern 0
  b[at] = kPatternOffset;  // pattern 0's offset; patterns 1..31 empty
  at += 64;
  // Line 0: channel 0 (last entry), the note, instrument 1, no effect.
  const std::uint8_t note_byte = static_cast<std::uint8_t>(octave << 4 | note);
  for (std::uint8_t v : {std::uint8_t{0x00}, std::uint8_t{0x80}, note_byte, std::uint8_t{0x10}}) b[at++] = v;
  // Line 32, the last: channel 0 key off.
  for (std::uint8_t v : {0xA0, 0x80, 0x0F, 0x00}) b[at++] = v;
  return b;
}

constexpr std::array<std::array<std::uint8_t, kBodyBytes>, kTuneCount> kBodies = {
    make_body(4, 1), make_body(4, 2), make_body(4, 3),  make_body(4, 4),  make_body(4, 5),
    make_body(4, 6), make_body(4, 7), make_body(4, 8),  make_body(4, 9),  make_body(4, 10),
    make_body(4, 11), make_body(4, 12), make_body(5, 1),
};
static_assert(kBodies[0].size() == kBodyBytes);

constexpr const char* kTitles[kTuneCount] = {"Tune A", "Tune B", "Tune C", "Tune D", "Tune E", "Tune F", "Tune G",
                                            "Tune H", "Tune I", "Tune J", "Tune K", "Tune L", "Tune M"};

const std::array<Tune, kTuneCount> kTunes = [] {
  std::array<Tune, kTuneCount> t{};
  for (int i = 0; i < kTuneCount; ++i) {
    t[static_cast<std::size_t>(i)] = {kTitles[i], "Lantern Quill", kBodies[static_cast<std::size_t>(i)]};
  }
  return t;
}();

}  // namespace

const Tune& tune(int index) { return kTunes[static_cast<std::size_t>(index)]; }

}  // namespace data
