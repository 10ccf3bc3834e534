// A RAD version 1 module as the tune tool sees it: flags, description,
// instruments, order list and the 32 patterns, with the byte layout that
// the reader's player walks. `encode` lays a module out the way the tracker
// saves it (description, instruments in their order, the order list, the
// offset table, then the patterns by number), so a module read with
// `decode` and encoded again gives the same bytes when it was laid out that
// way. `decode` never reads outside the bytes it is given.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace radmake {

inline constexpr int kChannels = 9;
inline constexpr int kPatterns = 32;
inline constexpr int kLinesPerPattern = 64;
inline constexpr int kMaxInstrument = 31;
inline constexpr std::size_t kHeaderSize = 17;  // signature and version byte
inline constexpr std::uint8_t kVersion = 0x10;
inline constexpr std::uint8_t kJump = 0x80;  // order entry 80h + n: go to order position n
inline constexpr int kKeyOff = 15;

// The 16 bytes every RAD module starts with.
std::span<const std::uint8_t, 16> signature();

// Effects of the format (the low nibble of a cell's instrument/effect byte).
enum Effect : std::uint8_t {
  kNoEffect = 0,
  kSlideUp = 1,
  kSlideDown = 2,
  kPortamento = 3,
  kPortamentoVolumeSlide = 5,
  kVolumeSlide = 0xA,
  kSetVolume = 0xC,
  kPatternBreak = 0xD,
  kSetSpeed = 0xF,
};

// Register bytes of an instrument in stored order: 20h carrier, 20h
// modulator, 40h carrier, 40h modulator, 60h carrier, 60h modulator, 80h
// carrier, 80h modulator, C0h, E0h carrier, E0h modulator.
using InstrumentBytes = std::array<std::uint8_t, 11>;

struct Instrument {
  int number = 0;  // 1..31
  std::string name;
  InstrumentBytes bytes{};
};

// One channel's entry on a line, as stored.
struct Cell {
  int channel = 0;     // 0..8
  int note = 0;        // 0 none, 1..12 = C# .. B, C (the C above the B), 15 key off
  int octave = 0;      // 0..7
  int instrument = 0;  // 0 none, 1..31
  int effect = 0;      // 0..15
  int param = 0;       // 0..255, stored only when effect != 0
};

struct Line {
  int number = 0;  // 0..63
  std::vector<Cell> cells;  // by channel, at least one
};

struct Pattern {
  std::vector<Line> lines;  // ascending numbers; empty = no pattern (offset 0)
};

struct Module {
  int speed = 6;  // ticks per line, 0..31 (0 counts as 256)
  bool slow_timer = false;  // 18.2 Hz instead of 50 Hz
  std::optional<std::vector<std::uint8_t>> description;  // without its 0 byte
  std::vector<Instrument> instruments;
  std::vector<std::uint8_t> orders;  // pattern numbers and jump entries
  std::array<Pattern, kPatterns> patterns;
};

// The whole file, signature included. Fails (with `error`) when the module
// does not fit the format: more than 255 orders, offsets past 64 KB.
bool encode(const Module& module, std::vector<std::uint8_t>& out, std::string& error);

// Reads a whole file. On failure `error` names the offset and what is wrong.
bool decode(std::span<const std::uint8_t> file, Module& module, std::string& error);

// Where the first pass through the order list ends: when the list wraps or
// a jump entry is taken, as the player steps through it.
struct Playback {
  int orders = 0;         // order entries played
  int lines = 0;          // lines played
  long long ticks = 0;    // timer ticks
  double seconds = 0;     // at 50 Hz or 18.2 Hz
  bool ends_in_jump = false;
};
Playback measure(const Module& module);

// Ticks per second of a fast tune and of a slow-timer tune.
double tick_rate(bool slow_timer);

// Mistakes that the format can store but that would make the player go
// wrong or play nothing: an empty order list, a first entry that jumps, a
// jump past the list or onto another jump, an order naming an empty
// pattern, a note naming an instrument the module does not define. One
// message each.
std::vector<std::string> playability_problems(const Module& module);

}  // namespace radmake
