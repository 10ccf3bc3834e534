// Text pages as the builder makes them: lines of 80 cells of (CP437
// character, attribute), 160 bytes a line, plus for each line the source
// line that produced it so that limits found later (a menu page too long,
// line 1 not empty) can point at the author's line.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace builder {

inline constexpr int kColumns = 80;
inline constexpr int kLineBytes = 160;

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;
};

struct TextPage {
  std::vector<std::uint8_t> bytes;  // a multiple of 160
  std::vector<int> source_lines;    // one per page line; 0 = not known
  // Sections marked in article markup ("@section HEADING"), in page order.
  struct Section {
    std::string heading;  // CP437
    int line = 0;         // 0-based page line of the heading
    int source_line = 0;
  };
  std::vector<Section> sections;

  int lines() const { return static_cast<int>(bytes.size() / kLineBytes); }
  // Appends a line of blanks in `attr`; returns its 0-based index.
  int add_line(std::uint8_t attr, int source_line);
  // Writes cells from 0-based `column` of line `line`; cells past column 80
  // are dropped (callers check widths first).
  void put(int line, int column, std::span<const Cell> cells);
  Cell at(int line, int column) const;
};

// The 0-based index of the first non-blank character (neither space nor
// 00h) among the cells the status bar covers, or -1.
int status_line_mark(const TextPage& page);

}  // namespace builder
