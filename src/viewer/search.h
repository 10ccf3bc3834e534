// Search over the sectioned articles: a word or phrase typed on a prompt
// band, every hit shown as a page of its article with the match in white on
// blue and the heading of the section it lies in; "N" steps to the next
// hit, Esc stops.
#pragma once

#include <cstdint>
#include <string>

#include "format/issue_format.h"

namespace text {

inline constexpr std::size_t kMaxSearchText = 71;

// Search article's results.
inline constexpr std::uint8_t kNoHit = 0;
inline constexpr std::uint8_t kSearchAborted = 27;   // Esc on a hit
inline constexpr std::uint8_t kSearchFinished = 255;  // hits shown, article searched to its end

// Read search text: draws the band on virtual lines first_line + 12 .. + 14
// (display lines 12..14 of a view starting at virtual line first_line) and
// reads at most 71 characters, as typed (the search compares small letters
// as capitals). Empty when the reader gave none.
std::string read_search_text(int first_line = 0);

// Search article: shows every hit of `text` in the article of `size` bytes
// and returns kNoHit, kSearchAborted or kSearchFinished. Hit pages are drawn
// at the top of text memory with the display start at 0.
std::uint8_t search_article(const std::string& text, const std::uint8_t* article, std::int32_t size,
                            const issue::SectionTable& sections);

// Search in menu (item type 4): reads a text and searches the four sectioned
// articles in turn, stopping after an Esc on a hit. Returns whether any hit
// was shown (the menu's redraw flag).
bool search_in_menu();

}  // namespace text
