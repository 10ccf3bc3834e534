// The quiz header: 124 bytes in front of a quiz page, shared by the reader
// and the issue builder. Ten questions of four answers; answer box s =
// (q - 1) x 4 + k of question q and answer k.
//
// | words  | field            |
// | 0      | lines N          |
// | 1      | box column C     |
// | 2..41  | box line R[1..40]|
// | 42..51 | height H[1..10]  |
// | 52..61 | correct K[1..10] |
//
// N page lines of 160 bytes follow. Nothing in the header is trusted until
// quiz_header_problem has found it sound against the item's size.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace issue {

inline constexpr std::size_t kQuizHeaderBytes = 124;
inline constexpr int kQuizQuestions = 10;
inline constexpr int kQuizBoxes = 40;
inline constexpr int kQuizMaxLines = 175;  // virtual lines 176..200 are save areas
inline constexpr int kQuizMaxHeight = 6;   // the lower results panel stays on the display

struct QuizHeader {
  std::int16_t lines = 0;                                  // N
  std::int16_t column = 0;                                 // C, 1..80
  std::array<std::int16_t, kQuizBoxes + 1> box_line{};     // R[1..40], 1-based page lines
  std::array<std::int16_t, kQuizQuestions + 1> height{};   // H[1..10]
  std::array<std::int16_t, kQuizQuestions + 1> correct{};  // K[1..10], 1..4
};

QuizHeader decode_quiz_header(std::span<const std::uint8_t, kQuizHeaderBytes> bytes);
void encode_quiz_header(const QuizHeader& header, std::span<std::uint8_t, kQuizHeaderBytes> bytes);

// Empty when a quiz item of `size` bytes can be shown safely; otherwise the
// first broken rule, in words.
std::string quiz_problem(std::span<const std::uint8_t> item);
std::string quiz_header_problem(const QuizHeader& header, std::int64_t size);

}  // namespace issue
