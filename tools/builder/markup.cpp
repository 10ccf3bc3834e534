// Article markup (.txt) and screen markup (.scr) to text pages.
#include "markup.h"

#include <algorithm>

namespace builder {
namespace {

// Body text, subheadings and rules all start at kTextColumn; only `#` headings are placed at a
// computed column.
constexpr std::uint8_t kTextAttr = 0x07;
constexpr std::uint8_t kHeadingAttr = 0x0F;
constexpr std::uint8_t kSubheadingAttr = 0x0E;
constexpr std::uint8_t kRuleAttr = 0x08;
constexpr std::uint8_t kRuleChar = 0xC4;
constexpr int kTextColumn = 1;  // 0-based: column 2

// Returns -1 for anything that is not a hex digit, so a caller can reject a bad pair by testing
// both results for a negative value.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Strips only spaces and tabs; any other trailing character stays part of the line.
std::string_view trim_right(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::string_view trim_left(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
}

// One word of a paragraph, kept with its cells so that colour spans survive wrapping.
struct Word {
  std::vector<Cell> cells;
  Cell space;  // the blank in front of it, in the attribute of the text it replaces
  // Source line of the word; a wrapped row reports the line of its first word.
  int line = 0;
};

// Collects the words of one paragraph and lays them out 78 columns wide.
class Paragraph {
 public:
  // Consecutive spaces collapse: the first blank after a word becomes the next word's separator,
  // and later blanks are skipped. For "{0E:a }  b", b's separator is the blank inside the span, so
  // it keeps attribute 0E. Leading blanks are skipped because in_word_ is false.
  void add(const std::vector<Cell>& cells, int line) {
    // The first word of each added line gets a plain text-attribute blank, because the line break
    // between source lines is not a cell.
    Cell space{' ', kTextAttr};  // the join of two source lines
    for (const Cell& c : cells) {
      if (c.ch == ' ') {
        if (!in_word_) continue;
        in_word_ = false;
        space = c;
        continue;
      }
      if (!in_word_) {
        words_.push_back({{}, space, line});
        in_word_ = true;
      }
      words_.back().cells.push_back(c);
    }
    // Reset so that a word never continues across two calls; each source line starts new words.
    in_word_ = false;
  }

  // Greedy fill: each word joins the current row if it fits, or else starts a new row. Each row
  // becomes one page line at kTextColumn, tagged with the source line of its first word.
  void flush(TextPage& page) {
    std::vector<Cell> row;
    int row_line = 0;
    auto emit = [&] {
      const int at = page.add_line(kTextAttr, row_line);
      page.put(at, kTextColumn, row);
      row.clear();
    };
    for (const Word& w : words_) {
      std::span<const Cell> rest(w.cells);
      // A word wider than the text is cut; URLs and box art must not vanish.
      while (static_cast<int>(rest.size()) > kTextWidth) {
        // An oversized word always starts on a fresh row, and each full kTextWidth chunk takes a
        // row of its own. For a 200-cell word, this gives two rows of 78 cells, and the last 44
        // cells are placed like an ordinary word.
        if (!row.empty()) emit();
        row.assign(rest.begin(), rest.begin() + kTextWidth);
        row_line = w.line;
        emit();
        rest = rest.subspan(kTextWidth);
      }
      if (row.empty()) {
        row.assign(rest.begin(), rest.end());
        row_line = w.line;
      } else if (row.size() + 1 + rest.size() <= static_cast<std::size_t>(kTextWidth)) {
        row.push_back(w.space);
        row.insert(row.end(), rest.begin(), rest.end());
      } else {
        emit();
        row.assign(rest.begin(), rest.end());
        row_line = w.line;
      }
    }
    if (!row.empty()) emit();
    // Cleared so that the next paragraph starts empty; add() then appends to a fresh list.
    words_.clear();
  }

 private:
  std::vector<Word> words_;
  bool in_word_ = false;
};

}  // namespace

TextPage compile_article(std::string_view utf8, const std::string& file, Diagnostics& diagnostics,
                         bool allow_spans) {
  TextPage page;
  page.add_line(kTextAttr, 0);  // the status bar's line
  Paragraph paragraph;
  std::vector<Cell> cells;
  std::string error;
  // On failure the line is reported and the caller drops it. On success, `cells` holds the parsed
  // line for the branch to use.
  auto parse = [&](std::string_view text, std::uint8_t attr, int number) {
    if (parse_cells(text, attr, allow_spans, cells, error)) return true;
    diagnostics.error(file, number, error);
    return false;
  };
  auto too_wide = [&](const char* what, int number) {
    if (static_cast<int>(cells.size()) <= kTextWidth) return false;
    diagnostics.error(file, number,
                      std::string(what) + " is " + std::to_string(cells.size()) + " columns wide; at most " +
                          std::to_string(kTextWidth) + " fit");
    return true;
  };

  // The checks below are tried in order, and the first match decides. Ordinary paragraph text is
  // the fallback for a non-blank line.
  for (const SourceLine& source : split_source_lines(utf8, file, diagnostics)) {
    const int number = source.number;
    const std::string_view text = trim_right(source.text);
    // Each blank source line ends the paragraph and becomes one blank page line, so blank lines in
    // the source keep their count on the page.
    if (trim_left(text).empty()) {
      paragraph.flush(page);
      page.add_line(kTextAttr, number);
    } else if (text.starts_with("    ")) {
      paragraph.flush(page);
      if (parse(text.substr(4), kTextAttr, number) && !too_wide("a preformatted line", number)) {
        page.put(page.add_line(kTextAttr, number), kTextColumn, cells);
      }
    } else if (text == "---") {
      paragraph.flush(page);
      const std::vector<Cell> rule(kTextWidth, Cell{kRuleChar, kRuleAttr});
      page.put(page.add_line(kTextAttr, number), kTextColumn, rule);
    } else if (text.starts_with("@section")) {
      // A section of a sectioned article: its heading shows as a subheading
      // and the section starts on that line.
      paragraph.flush(page);
      const std::string_view rest = text.substr(8);
      const std::string_view heading = trim_left(rest);
      // A blank must follow the keyword, which rejects "@sectionX", and the heading must not be
      // empty.
      if ((!rest.empty() && rest.front() != ' ' && rest.front() != '\t') || heading.empty()) {
        diagnostics.error(file, number, "write a section's heading as @section HEADING");
      } else if (parse(heading, kSubheadingAttr, number)) {
        std::string stored;
        // The name is stored as one byte per cell without attributes, so the length limit counts
        // displayed characters, not markup.
        for (const Cell& c : cells) stored.push_back(static_cast<char>(c.ch));
        if (stored.size() > kMaxSectionHeading) {
          diagnostics.error(file, number, "the section heading '" + std::string(heading) + "' has " +
                                              std::to_string(stored.size()) + " characters; at most " +
                                              std::to_string(kMaxSectionHeading) + " fit");
        } else {
          const int at = page.add_line(kTextAttr, number);
          page.put(at, kTextColumn, cells);
          // Each section records its name, its page line and its source line.
          page.sections.push_back({std::move(stored), at, number});
        }
      }
    } else if (text.starts_with("## ")) {
      paragraph.flush(page);
      if (parse(trim_left(text.substr(3)), kSubheadingAttr, number) && !too_wide("the subheading", number)) {
        page.put(page.add_line(kTextAttr, number), kTextColumn, cells);
      }
    } else if (text.starts_with("# ")) {
      paragraph.flush(page);
      if (parse(trim_left(text.substr(2)), kHeadingAttr, number) && !too_wide("the heading", number)) {
        // Centred within kColumns: a heading w cells wide starts at (kColumns − w) / 2. Rounding
        // down puts any odd leftover column on the right.
        const int column = (kColumns - static_cast<int>(cells.size())) / 2;
        page.put(page.add_line(kTextAttr, number), column, cells);
      }
    } else if (parse(trim_left(text), kTextAttr, number)) {
      paragraph.add(cells, number);
    }
  }
  // Flushes the last paragraph when the file does not end with a blank line.
  paragraph.flush(page);
  return page;
}

TextPage compile_screen(std::string_view utf8, const std::string& file, Diagnostics& diagnostics,
                        bool allow_spans) {
  TextPage page;
  std::vector<SourceLine> lines = split_source_lines(utf8, file, diagnostics);
  std::uint8_t attr = kTextAttr;
  std::size_t first = 0;
  // "@attr" is recognised only on the first line; anywhere else it is screen text.
  if (!lines.empty() && lines[0].text.starts_with("@attr")) {
    const std::string_view rest = std::string_view(lines[0].text).substr(5);
    const std::string_view value = trim_left(trim_right(rest));
    const int high = value.size() == 2 ? hex_value(value[0]) : -1;
    const int low = value.size() == 2 ? hex_value(value[1]) : -1;
    // rest.front() is reached only when two hex digits were found, so rest is not empty there. The
    // check requires a blank after the keyword.
    if (high < 0 || low < 0 || (rest.front() != ' ' && rest.front() != '\t')) {
      diagnostics.error(file, lines[0].number, "write the screen's attribute as @attr XX, XX two hex digits");
    } else {
      // For "@attr 1F": 1 × 16 + 15 = 31.
      attr = static_cast<std::uint8_t>(high * 16 + low);
    }
    // The first line is skipped even when malformed, so a bad directive never shows as screen
    // text.
    first = 1;
  }
  std::vector<Cell> cells;
  std::string error;
  for (std::size_t i = first; i < lines.size(); ++i) {
    const SourceLine& source = lines[i];
    // The page line is added before parsing, so a rejected line still takes its place and the
    // lines after it stay where they are written.
    const int at = page.add_line(attr, source.number);
    if (!parse_cells(trim_right(source.text), attr, allow_spans, cells, error)) {
      diagnostics.error(file, source.number, error);
    } else if (static_cast<int>(cells.size()) > kColumns) {
      diagnostics.error(file, source.number,
                        "the line is " + std::to_string(cells.size()) + " columns wide; a screen line holds 80");
    } else {
      page.put(at, 0, cells);
    }
  }
  return page;
}

}  // namespace builder
