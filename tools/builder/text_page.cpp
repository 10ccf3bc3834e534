// Text page building blocks.
#include "text_page.h"

namespace builder {

namespace {
// The status bar covers the first 78 cells of line 1; cells 79 and 80 show
// the page's own contents.
constexpr int kStatusBarCells = 78;
}  // namespace

int TextPage::add_line(std::uint8_t attr, int source_line) {
  for (int i = 0; i < kColumns; ++i) {
    bytes.push_back(' ');
    bytes.push_back(attr);
  }
  source_lines.push_back(source_line);
  return lines() - 1;
}

void TextPage::put(int line, int column, std::span<const Cell> cells) {
  for (const Cell& c : cells) {
    if (column >= kColumns) break;
    const std::size_t at = static_cast<std::size_t>(line) * kLineBytes + static_cast<std::size_t>(column) * 2;
    bytes[at] = c.ch;
    bytes[at + 1] = c.attr;
    ++column;
  }
}

Cell TextPage::at(int line, int column) const {
  const std::size_t at = static_cast<std::size_t>(line) * kLineBytes + static_cast<std::size_t>(column) * 2;
  return {bytes[at], bytes[at + 1]};
}

int status_line_mark(const TextPage& page) {
  if (page.lines() < 1) return -1;
  for (int c = 0; c < kStatusBarCells; ++c) {
    const std::uint8_t ch = page.bytes[static_cast<std::size_t>(c) * 2];
    if (ch != ' ' && ch != 0) return c;
  }
  return -1;
}

}  // namespace builder
