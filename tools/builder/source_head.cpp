/*
 * Handles the head every source shares. read splits the UTF-8 text into lines, converts each to
 * CP437 and passes it with its 1-based number to the caller, which hands title, blank and
 * introduction lines back to title, blank and text. finish checks for a title and trims the
 * introduction. lay_out then puts an empty line, the centred title, an empty line and the wrapped
 * introduction on the page, and page_fits checks the page's length.
 */
#include "source_head.h"

#include <algorithm>

#include "codepage/cp437.h"
#include "words.h"

namespace builder {

int SourceHead::read(std::string_view utf8, const std::function<void(const std::string&, int)>& take) {
  std::size_t at = 0;
  int number = 0;
  while (at < utf8.size()) {
    // The last line needs no newline, and a final newline adds no empty line; a CR before a
    // newline is dropped.
    const auto end = std::min(utf8.find('\n', at), utf8.size());
    std::string_view raw = utf8.substr(at, end - at);
    at = end + 1;
    ++number;
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    std::string line;
    std::size_t bad = 0;
    if (!cp437::from_utf8(raw, line, &bad)) {
      d_.error(file_, number, "a character that code page 437 does not have (byte " + std::to_string(bad + 1) + ")");
      // A line that fails conversion is reported with its 1-based byte and not passed on, but it
      // still counts in the numbering.
      continue;
    }
    take(line, number);
  }
  return number;
}

bool SourceHead::title(const std::string& line, int number, bool body_started) {
  if (line.rfind("title:", 0) != 0) return false;
  if (title_line_ != 0) {
    // Returning true keeps the caller from taking a second title as text.
    d_.error(file_, number, "a second title; the " + what_ + " has one (line " + std::to_string(title_line_) + ")");
    return true;
  }
  if (body_started || !intro_.empty()) d_.error(file_, number, "the title comes first, before the introduction");
  title_ = trim(line.substr(6));
  title_line_ = number;
  if (title_.empty()) d_.error(file_, number, "the title is empty");
  if (title_.size() > 78) d_.error(file_, number, "the title has " + std::to_string(title_.size()) + " characters; at most 78 fit");
  return true;
}

void SourceHead::blank(int number) {
  continuing_ = false;
  if (!intro_.empty()) intro_.push_back({"", number});
}

void SourceHead::text(const std::string& line, int number) {
  // intro_ holds paragraphs and one empty entry per blank line, so a new paragraph starts after an
  // empty entry or a broken continuation.
  if (intro_.empty() || intro_.back().first.empty() || !continuing_) intro_.push_back({"", number});
  join_words(intro_.back().first, line);
  continuing_ = true;
}

// Trailing empty entries are dropped so that no empty lines follow the introduction on the page.
void SourceHead::finish() {
  if (title_line_ == 0) d_.error(file_, 1, "the " + what_ + " needs a title ('title: ...')");
  while (!intro_.empty() && intro_.back().first.empty()) intro_.pop_back();
}

void SourceHead::lay_out(TextPage& page, std::uint8_t text_attr, std::uint8_t title_attr) const {
  page.add_line(text_attr, 0);
  const int title = page.add_line(text_attr, title_line_);
  // A 20-character title, for example, gets indent (80 - 20) / 2 = 30.
  const int indent = std::max(0, (80 - static_cast<int>(title_.size())) / 2);
  page.put(title, indent, cells(title_, title_attr));
  page.add_line(text_attr, 0);
  for (const auto& [text, source] : intro_) {
    if (text.empty()) {
      page.add_line(text_attr, source);
      continue;
    }
    for (const std::string& l : wrap(text, 78)) page.put(page.add_line(text_attr, source), 1, cells(l, text_attr));
  }
}

bool SourceHead::page_fits(int lines, int max_lines, const std::vector<int>& page_source, int last_line) const {
  if (lines <= max_lines) return true;
  // Index max_lines is the first line that does not fit; a line with no source line (0) is
  // reported at the file's last line.
  const int at = page_source[static_cast<std::size_t>(max_lines)];
  d_.error(file_, at > 0 ? at : last_line,
           "the " + what_ + " page has at most " + std::to_string(max_lines) + " lines; this one has " +
               std::to_string(lines) + " (line " + std::to_string(max_lines + 1) + " comes from here)");
  return false;
}

}  // namespace builder
