// Read search text, Search article and Search in menu. The scan compares
// character bytes cell by cell, so a phrase runs on from the end of one line
// into the start of the next.
#include "viewer/search.h"

#include <algorithm>
#include <cstring>

#include "input/keys.h"
#include "issue/container.h"
#include "platform/video.h"
#include "screen/display.h"
#include "screen/palette.h"
#include "screen/text_page.h"

namespace text {
namespace {

constexpr std::uint8_t kLineChar = 0xC4;
constexpr std::uint8_t kNormal = 0x07;
constexpr std::uint8_t kBright = 0x0F;
constexpr std::uint8_t kHighlight = 0x1F;
constexpr int kPromptColumn = 9;  // after "Search: "
constexpr int kBackspace = 0x08;

void fill_line(int row, std::uint8_t ch, std::uint8_t attribute) {
  fill_cells(text_cell(1, row), 80, static_cast<std::uint16_t>(ch | attribute << 8));
}

// Waits for "N" or Esc; other keys, extended ones as their two codes, are
// read and ignored.
std::uint8_t next_or_abort() {
  for (;;) {
    const input::Key k = input::read_key();
    if (k.key == input::kEsc || k.key == 'N') return k.key;
  }
}

// Draws the page of the hit at cell c (n cells long) and names its section.
void show_hit(const std::uint8_t* article, std::int32_t size, std::int32_t c, std::size_t n,
              const issue::SectionTable& sections) {
  blank_palette();
  set_display_start(0, 0);
  const std::int32_t top = c <= 880 ? 0 : (c / 80) * 80 - 880;
  std::uint8_t* screen = video::text_memory();
  constexpr std::int32_t kPageBytes = 23 * issue::kLineBytes;
  const std::int32_t from = 2 * top;
  const std::int32_t copied = std::clamp(size - from, 0, kPageBytes);
  std::memcpy(screen, article + from, static_cast<std::size_t>(copied));
  std::memset(screen + copied, 0, static_cast<std::size_t>(kPageBytes - copied));
  fill_line(24, kLineChar, kNormal);
  fill_line(25, 0, 0);
  for (std::size_t j = 0; j < n; ++j) {
    const std::size_t at = 2 * (static_cast<std::size_t>(c - top) + j);
    screen[at] = article[2 * (static_cast<std::size_t>(c) + j)];
    screen[at + 1] = kHighlight;
  }
  // A hit exactly at a section's first byte counts to the section before.
  std::size_t k = 0;
  while (k < 6 && sections[k + 1].start < 2 * c) ++k;
  write_text(23, 25, sections[k].heading + ":   N - Next   Esc - Abort", kBright);
  load_palette();
}

}  // namespace

std::string read_search_text(int first_line) {
  const int row = first_line + 13;
  fill_line(row - 1, kLineChar, kNormal);
  fill_line(row, ' ', kNormal);
  fill_line(row + 1, kLineChar, kNormal);
  write_text(1, row, "Search: ", kBright);
  std::string text;
  auto place_cursor = [&] {
    video::set_cursor_position(row - 1, kPromptColumn - 1 + static_cast<int>(text.size()));
  };
  auto erase_last = [&] {
    text.pop_back();
    write_text(kPromptColumn + static_cast<int>(text.size()), row, " ", kNormal);
  };
  place_cursor();
  show_cursor();
  for (;;) {
    const input::Key k = input::read_key();
    if (k.key == 0) continue;  // an extended key
    if (k.key == input::kEnter) break;
    if (k.key == input::kEsc) {
      if (text.empty()) break;
      while (!text.empty()) erase_last();
    } else if (k.key == kBackspace) {
      if (!text.empty()) erase_last();
    } else if (k.key >= 32 && text.size() < kMaxSearchText) {
      text.push_back(static_cast<char>(k.key));
      write_text(kPromptColumn + static_cast<int>(text.size()) - 1, row, text.substr(text.size() - 1), kNormal);
    }
    place_cursor();
  }
  hide_cursor();
  return text;
}

std::uint8_t search_article(const std::string& text, const std::uint8_t* article, std::int32_t size,
                            const issue::SectionTable& sections) {
  const std::size_t n = text.size();
  if (n == 0) return kNoHit;
  hide_cursor();
  std::string t = text;
  for (char& ch : t) ch = static_cast<char>(input::upper_case(static_cast<std::uint8_t>(ch)));
  const std::int32_t cells = std::max(size, 0) / 2;
  const auto first = static_cast<std::uint8_t>(t[0]);
  bool shown = false;
  std::int32_t c = 0;
  while (c + static_cast<std::int32_t>(n) <= cells) {
    // The first character decides most cells; the rest only on a candidate.
    if (input::upper_case(article[2 * c]) != first) {
      ++c;
      continue;
    }
    std::size_t j = 1;
    while (j < n && input::upper_case(article[2 * (static_cast<std::size_t>(c) + j)]) == static_cast<std::uint8_t>(t[j])) ++j;
    if (j < n) {
      ++c;
      continue;
    }
    show_hit(article, size, c, n, sections);
    shown = true;
    if (next_or_abort() == input::kEsc) return kSearchAborted;
    c = (c / 80 + 1) * 80 + 1;
  }
  return shown ? kSearchFinished : kNoHit;
}

bool search_in_menu() {
  const std::string t = read_search_text();
  bool redraw = false;
  if (t.empty()) return redraw;
  for (int i = 1; i <= 4; ++i) {
    const std::int32_t size = issue::load_sectioned_article(i);
    const std::uint8_t result = search_article(t, issue::work_buffer, size, issue::directory.section_table[static_cast<std::size_t>(i)]);
    redraw = redraw || result != kNoHit;
    if (result == kSearchAborted) break;
  }
  return redraw;
}

}  // namespace text
