// The builder's two text sources, both UTF-8 with inline colour spans:
//  * article markup (.txt): flowing paragraphs word-wrapped to 78 columns
//    from column 2, headings, preformatted lines and rules, with line 1 left
//    blank for the reader's status bar;
//  * screen markup (.scr): every source line is one page line, placed from
//    column 1 as written; an optional first line "@attr XX" sets the
//    attribute of the whole screen.
// Mistakes are reported against the source file's lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "diagnostics.h"
#include "text_page.h"

namespace builder {

inline constexpr int kTextWidth = 78;  // columns 2..79 of an article
// A section heading is stored as a length byte and at most 12 characters.
inline constexpr std::size_t kMaxSectionHeading = 12;
// A sectioned article has exactly this many sections.
inline constexpr int kSectionCount = 7;

// `allow_spans` is false for plain-text items, which the reader shows in a
// single colour: a colour span there is a mistake, not a no-op.
TextPage compile_article(std::string_view utf8, const std::string& file, Diagnostics& diagnostics,
                         bool allow_spans = true);
TextPage compile_screen(std::string_view utf8, const std::string& file, Diagnostics& diagnostics,
                        bool allow_spans = true);

// Shared by both sources (markup_lines.cpp).
struct SourceLine {
  int number = 0;    // 1-based
  std::string text;  // CP437, trailing CR removed
};
// Splits UTF-8 text into CP437 lines; a line that cannot be converted is
// reported and comes back empty. A final line end does not start a line.
std::vector<SourceLine> split_source_lines(std::string_view utf8, const std::string& file,
                                           Diagnostics& diagnostics);
// Turns one CP437 line into cells: "{XX:text}" spans in attribute XX, "{{"
// and "}}" as literal braces, tabs to the next multiple of 8 cells. Returns
// false and sets `error` on a malformed span.
bool parse_cells(std::string_view line, std::uint8_t attr, bool allow_spans, std::vector<Cell>& out,
                 std::string& error);

}  // namespace builder
