// The head of a page that the builder lays out from a source of its own
// (quizzes, ballots): the source read line by line in code page 437, the
// "title: ..." line, the introduction's paragraphs, and the page's first
// lines made of them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "diagnostics.h"
#include "text_page.h"

namespace builder {

class SourceHead {
 public:
  // `what` names the source in messages: "quiz", "ballot".
  SourceHead(const std::string& file, Diagnostics& d, std::string what) : file_(file), d_(d), what_(std::move(what)) {}

  // Calls `take` with each line (CP437, line end removed) and its number; a
  // line with a character that CP437 lacks is reported instead. Returns the
  // number of the last line.
  int read(std::string_view utf8, const std::function<void(const std::string&, int)>& take);
  // A "title: ..." line: true when `line` is one (then it is taken).
  // `body_started`: whether the body's first item came already.
  bool title(const std::string& line, int number, bool body_started);
  // Before the body: an empty line ends a paragraph, text continues it.
  void blank(int number);
  void text(const std::string& line, int number);
  // After the source: a missing title is reported, trailing empty lines go.
  void finish();

  // Line 1 empty, the title centred in `title_attr` on line 2, an empty
  // line, the introduction word-wrapped to 78 columns from column 2.
  void lay_out(TextPage& page, std::uint8_t text_attr, std::uint8_t title_attr) const;
  // Whether a laid-out page of `lines` lines fits in `max_lines`; if not,
  // reports the source line of the first line too many (`page_source` holds
  // each page line's source line; 0 stands for `last_line`).
  bool page_fits(int lines, int max_lines, const std::vector<int>& page_source, int last_line) const;

 private:
  const std::string& file_;
  Diagnostics& d_;
  std::string what_;
  std::string title_;
  int title_line_ = 0;
  bool continuing_ = false;
  std::vector<std::pair<std::string, int>> intro_;  // paragraphs ("" = an empty line) and their lines
};

}  // namespace builder
