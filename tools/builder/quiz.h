// Quiz sources (.quiz): a title, an introduction and ten questions of four
// answers, laid out by the builder into the quiz header and page the reader
// shows; and the way back from a built quiz to its source.
//
//   ; a comment
//   title: The Gazette Quiz
//   Introduction paragraphs (joined and word-wrapped; an empty line between
//   paragraphs stays an empty line).
//
//   ? The question, word-wrapped; lines that follow without a marker
//     continue it.
//   > an explanatory line, placed as written
//   - a wrong answer
//   * the correct answer
//   - a wrong answer
//   - a wrong answer
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics.h"

namespace builder {

// The quiz page's columns: the answer boxes stand in column 6, between
// brackets in columns 5 and 7; the answer's letter in column 9; its text
// from column 12.
inline constexpr int kQuizBoxColumn = 6;
inline constexpr int kQuizAnswerColumn = 12;
inline constexpr int kQuizQuestionColumn = 6;
inline constexpr int kQuizAnswerWidth = 80 - kQuizAnswerColumn;      // up to column 79
inline constexpr int kQuizQuestionWidth = 80 - kQuizQuestionColumn;  // up to column 79

// The quiz data (header and page), or nothing after reporting every mistake
// as `file`:LINE.
std::optional<std::vector<std::uint8_t>> compile_quiz(std::string_view utf8, const std::string& file,
                                                      Diagnostics& diagnostics);

// The .quiz source of a built quiz (UTF-8). False with `error` when the data
// breaks the quiz header's rules.
bool quiz_source(std::span<const std::uint8_t> data, std::string& out, std::string& error);

// The quiz header decoded for people, one line each: the page and the boxes'
// column, then per question its box lines, height and correct answer.
std::string describe_quiz(std::span<const std::uint8_t> data);

}  // namespace builder
