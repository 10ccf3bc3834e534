// Test support: RAD version 1 module bodies built from a few readable
// cells, with the pattern offsets worked out.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace test::rad {

// One channel entry on a line. `instrument` is the full number 1..31 (its
// bit 4 goes into bit 7 of the note byte); `note` is the note byte's low
// seven bits (or a raw byte).
struct Cell {
  int line = 0;
  int channel = 0;
  std::uint8_t note = 0;
  int instrument = 0;
  int effect = 0;
  int parameter = 0;
};

inline std::uint8_t note(int octave, int n) { return static_cast<std::uint8_t>(octave << 4 | n); }

// The pattern's bytes: cells grouped by line in the order given, the last
// entry of each line and the line `last_line` marked. No cells: an empty
// pattern (offset 0).
inline std::vector<std::uint8_t> pattern(const std::vector<Cell>& cells, int last_line) {
  std::vector<std::uint8_t> out;
  if (cells.empty()) return out;
  for (int line = 0; line <= last_line; ++line) {
    std::vector<const Cell*> on_line;
    for (const Cell& c : cells) {
      if (c.line == line) on_line.push_back(&c);
    }
    if (on_line.empty() && line == last_line) {
      static const Cell kQuiet{line, 8};
      on_line.push_back(&kQuiet);
    }
    if (on_line.empty()) continue;
    out.push_back(static_cast<std::uint8_t>(line | (line == last_line ? 0x80 : 0)));
    for (std::size_t i = 0; i < on_line.size(); ++i) {
      const Cell& c = *on_line[i];
      out.push_back(static_cast<std::uint8_t>(c.channel | (i + 1 == on_line.size() ? 0x80 : 0)));
      out.push_back(static_cast<std::uint8_t>(c.note | ((c.instrument & 0x10) << 3)));
      out.push_back(static_cast<std::uint8_t>((c.instrument & 0x0F) << 4 | c.effect));
      if (c.effect != 0) out.push_back(static_cast<std::uint8_t>(c.parameter));
    }
  }
  return out;
}

struct Module {
  std::uint8_t flags = 6;  // speed 6, 50 Hz
  std::string description;  // written when flags bit 7 is set
  std::vector<std::pair<int, std::array<std::uint8_t, 11>>> instruments = {
      {1, {0x01, 0x01, 0x00, 0x10, 0xF0, 0xF0, 0x77, 0x77, 0x00, 0x00, 0x00}}};
  std::vector<std::uint8_t> orders = {0};
  std::vector<std::vector<std::uint8_t>> patterns;

  std::size_t pattern_table_index() const {
    std::size_t at = 1 + ((flags & 0x80) != 0 ? description.size() + 1 : 0);
    return at + instruments.size() * 12 + 1 + 1 + orders.size();
  }

  // The body: the file from its flags byte on.
  std::vector<std::uint8_t> body() const {
    std::vector<std::uint8_t> b;
    b.reserve(1024);
    b.push_back(flags);
    if ((flags & 0x80) != 0) {
      for (char c : description) b.push_back(static_cast<std::uint8_t>(c));
      b.push_back(0);
    }
    for (const auto& [number, bytes] : instruments) {
      b.push_back(static_cast<std::uint8_t>(number));
      b.insert(b.end(), bytes.begin(), bytes.end());
    }
    b.push_back(0);
    b.push_back(static_cast<std::uint8_t>(orders.size()));
    b.insert(b.end(), orders.begin(), orders.end());
    const std::size_t table = b.size();
    b.resize(table + 64, 0);
    for (std::size_t p = 0; p < patterns.size(); ++p) {
      if (patterns[p].empty()) continue;
      const std::size_t offset = b.size() + 17;  // file offsets count the header
      b[table + p * 2] = static_cast<std::uint8_t>(offset & 0xFF);
      b[table + p * 2 + 1] = static_cast<std::uint8_t>(offset >> 8);
      b.insert(b.end(), patterns[p].begin(), patterns[p].end());
    }
    return b;
  }

  // The whole file: signature, version 1.0, body.
  std::vector<std::uint8_t> file() const {
    const std::string signature = "RAD by REALiTY!!";
    std::vector<std::uint8_t> f(signature.begin(), signature.end());
    f.push_back(0x10);
    const std::vector<std::uint8_t> b = body();
    f.insert(f.end(), b.begin(), b.end());
    return f;
  }
};

}  // namespace test::rad
