/*
 * Maps the 62-word quiz header to QuizHeader and back, and checks a decoded header against the
 * item's byte count before any of it is used. quiz_problem decodes the first 124 bytes and passes
 * the header and the size to quiz_header_problem. That function returns the first broken rule as
 * text, or an empty string when all rules hold.
 */
#include "format/quiz_format.h"

#include "format/issue_format.h"

namespace issue {
QuizHeader decode_quiz_header(std::span<const std::uint8_t, kQuizHeaderBytes> bytes) {
  QuizHeader h;
  h.lines = word_at(bytes, 0);
  h.column = word_at(bytes, 1);
  // Box s sits at word 1 + s, so box 1 is word 2 and box 40 is word 41. Heights follow at words
  // 42..51 and right answers at 52..61. Slot 0 of each array is never touched.
  for (std::size_t s = 1; s <= kQuizBoxes; ++s) h.box_line[s] = word_at(bytes, 1 + s);
  for (std::size_t q = 1; q <= kQuizQuestions; ++q) {
    h.height[q] = word_at(bytes, 41 + q);
    h.correct[q] = word_at(bytes, 51 + q);
  }
  return h;
}

void encode_quiz_header(const QuizHeader& h, std::span<std::uint8_t, kQuizHeaderBytes> bytes) {
  put_word(bytes, 0, h.lines);
  put_word(bytes, 1, h.column);
  for (std::size_t s = 1; s <= kQuizBoxes; ++s) put_word(bytes, 1 + s, h.box_line[s]);
  for (std::size_t q = 1; q <= kQuizQuestions; ++q) {
    put_word(bytes, 41 + q, h.height[q]);
    put_word(bytes, 51 + q, h.correct[q]);
  }
}

std::string quiz_header_problem(const QuizHeader& h, std::int64_t size) {
  // The checks run in a fixed order and stop at the first failure: lines, then column, then box
  // lines, then each question, then size. Later checks rely on earlier ones, such as the box lines
  // being compared against an already checked line count.
  if (h.lines < 1 || h.lines > kQuizMaxLines) {
    return "the page has " + std::to_string(h.lines) + " lines, not 1.." + std::to_string(kQuizMaxLines);
  }
  if (h.column < 1 || h.column > 80) return "the answer boxes stand in column " + std::to_string(h.column) + ", not 1..80";
  for (std::size_t s = 1; s <= kQuizBoxes; ++s) {
    if (h.box_line[s] < 1 || h.box_line[s] > h.lines) {
      return "answer box " + std::to_string(s) + " stands on line " + std::to_string(h.box_line[s]) +
             ", outside the page's lines 1.." + std::to_string(h.lines);
    }
  }
  for (std::size_t q = 1; q <= kQuizQuestions; ++q) {
    if (h.height[q] < 0 || h.height[q] > kQuizMaxHeight) {
      return "question " + std::to_string(q) + " has height " + std::to_string(h.height[q]) + ", not 0.." +
             std::to_string(kQuizMaxHeight);
    }
    if (h.correct[q] < 1 || h.correct[q] > 4) {
      return "question " + std::to_string(q) + " names answer " + std::to_string(h.correct[q]) + " as right, not 1..4";
    }
  }
  // The value is widened to 64 bits before multiplying. With 175 lines the item needs 124 + 175 x
  // 160 = 28124 bytes.
  const std::int64_t needed = static_cast<std::int64_t>(kQuizHeaderBytes) + std::int64_t{h.lines} * 160;
  if (size < needed) {
    return "the item has " + std::to_string(size) + " bytes, fewer than the " + std::to_string(needed) +
           " its header and page need";
  }
  return {};
}

std::string quiz_problem(std::span<const std::uint8_t> item) {
  // This check has to come before first<kQuizHeaderBytes>() below, which needs at least 124 bytes.
  if (item.size() < kQuizHeaderBytes) {
    return "the item has " + std::to_string(item.size()) + " bytes, fewer than the " +
           std::to_string(kQuizHeaderBytes) + " of the quiz header";
  }
  const QuizHeader h = decode_quiz_header(item.first<kQuizHeaderBytes>());
  return quiz_header_problem(h, static_cast<std::int64_t>(item.size()));
}

}  // namespace issue
