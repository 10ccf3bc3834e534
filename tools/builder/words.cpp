/*
 * Plain string helpers over code page 437 bytes. trim and join_words build one paragraph from
 * source lines, with a single space between words. wrap breaks that paragraph at spaces into lines
 * of a given width. cells turns a line into page cells of one attribute. page_text and page_attr
 * read a laid-out page back, 160 bytes a line, with 1-based line and column.
 */
#include "words.h"

#include <algorithm>

#include "codepage/cp437.h"

namespace builder {

std::string trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t");
  // An all-blank input has already returned empty, so `last` is always at or after `first`.
  return std::string(s.substr(first, last - first + 1));
}

void join_words(std::string& text, std::string_view more) {
  std::size_t at = 0;
  while (at < more.size()) {
    const auto start = more.find_first_not_of(" \t", at);
    if (start == std::string_view::npos) break;
    // find_first_of returns npos for the last word, so the result is clamped to the end of `more`.
    const auto end = std::min(more.find_first_of(" \t", start), more.size());
    // A space is added only between words, so appending to empty text adds no leading space.
    if (!text.empty()) text += ' ';
    text.append(more.substr(start, end - start));
    at = end;
  }
}

std::vector<std::string> wrap(const std::string& text, int width) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t at = 0;
  while (at < text.size()) {
    const auto end = std::min(text.find(' ', at), text.size());
    std::string word = text.substr(at, end - at);
    at = end + 1;
    // With width 5, "abcdefghijk" pushes "abcde" and "fghij", and "k" starts the next line.
    while (static_cast<int>(word.size()) > width) {  // a word longer than the line is cut
      if (!line.empty()) lines.push_back(std::move(line));
      line.clear();
      lines.push_back(word.substr(0, static_cast<std::size_t>(width)));
      word.erase(0, static_cast<std::size_t>(width));
    }
    if (line.empty()) {
      line = word;
    } else if (static_cast<int>(line.size() + 1 + word.size()) <= width) {
      line += ' ';
      line += word;
    } else {
      lines.push_back(std::move(line));
      line = word;
    }
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

std::vector<Cell> cells(std::string_view text, std::uint8_t attr) {
  std::vector<Cell> out;
  for (const char c : text) out.push_back({static_cast<std::uint8_t>(c), attr});
  return out;
}

std::string page_text(std::span<const std::uint8_t> page, int line, int column) {
  std::string out;
  // Columns run from `column` through 80 inclusive, so starting at column 1 reads 80 characters.
  for (int c = column; c <= 80; ++c) {
    const std::uint8_t ch = page[static_cast<std::size_t>((line - 1) * 160 + (c - 1) * 2)];
    out.push_back(static_cast<char>(ch == 0 ? ' ' : ch));
  }
  // On an all-blank line, npos + 1 wraps to 0, so everything is erased.
  out.erase(out.find_last_not_of(' ') + 1);
  return out;
}

std::uint8_t page_attr(std::span<const std::uint8_t> page, int line, int column) {
  return page[static_cast<std::size_t>((line - 1) * 160 + (column - 1) * 2 + 1)];
}

std::string utf8(const std::string& cp) {
  return cp437::to_utf8(std::span(reinterpret_cast<const std::uint8_t*>(cp.data()), cp.size()));
}

}  // namespace builder
