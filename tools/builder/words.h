// Words for the pages the builder lays out itself (quizzes, ballots):
// trimming, joining source lines into a paragraph, word-wrapping, and text
// as cells of one attribute. Text here is already code page 437.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "text_page.h"

namespace builder {

// Without leading and trailing spaces and tabs.
std::string trim(std::string_view s);
// Appends the words of `more` to `text`, one space between words.
void join_words(std::string& text, std::string_view more);
// The text in lines of at most `width` characters; a longer word is cut.
std::vector<std::string> wrap(const std::string& text, int width);
std::vector<Cell> cells(std::string_view text, std::uint8_t attr);

// Reading a laid-out page (160 bytes a line) back: the characters of line
// `line` (1-based) from 1-based `column` on, 00h as a space, trailing
// blanks removed; and the attribute of one cell.
std::string page_text(std::span<const std::uint8_t> page, int line, int column);
std::uint8_t page_attr(std::span<const std::uint8_t> page, int line, int column);
// Code page 437 text as UTF-8.
std::string utf8(const std::string& cp);

}  // namespace builder
