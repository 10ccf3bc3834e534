// Run quiz and its parts: Mark answer, Keep cursor in view (answering, three
// lines a step, 128 scan lines a pixel row), Centre cursor (results, one
// line a step, 64 scan lines a pixel row), the confirmation box, the "You
// missed" screens and the score box.
#include "pages/quiz.h"

#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "format/quiz_format.h"
#include "input/keys.h"
#include "pages/virtual_screen.h"
#include "platform/machine.h"
#include "platform/timer_keyboard.h"
#include "platform/video.h"
#include "screen/display.h"
#include "screen/palette.h"
#include "screen/text_page.h"

namespace pages {

QuizState quiz;

namespace {

constexpr std::uint8_t kFrame = 0x07;
constexpr std::uint8_t kPrompt = 0x0C;

issue::QuizHeader header;

int display_line(int d) { return pages::display_line(quiz, d); }

std::uint8_t* box_cell(int s) { return text::text_cell(header.column, header.box_line[static_cast<std::size_t>(s)]); }

void place_cursor(int column, int line) { pages::place_cursor(quiz, column, line); }
void park_cursor() { pages::park_cursor(quiz); }
void keep_cursor_in_view() { pages::keep_cursor_in_view(quiz); }
void centre_cursor() { pages::centre_cursor(quiz); }
void draw_frame(int column, int top, int width, int height) { pages::draw_frame(quiz, column, top, width, height); }
void save_lines(int from_line, int to_line, int count) { copy_lines(from_line, to_line, count); }

std::string letter(int k) {
  std::string out = "\"";
  out.push_back(static_cast<char>('A' + k - 1));
  out += "\"  ";
  return out;
}

void show_missed(int q, int given) {
  const auto qi = static_cast<std::size_t>(q);
  const int h = header.height[qi];
  place_cursor(1, header.box_line[static_cast<std::size_t>((q - 1) * 4 + 1)] - h + 2);
  centre_cursor();
  // Near the end of a long page the view reaches into lines 176..200; the
  // screen is then saved beside text memory, so that the panels never land
  // in the copy that restores the page.
  const bool overlap = display_line(25) >= 176;
  std::vector<std::uint8_t> aside;
  if (overlap) {
    aside.assign(line_at(display_line(1)), line_at(display_line(1)) + 25 * kLineBytes);
  } else {
    save_lines(display_line(1), 176, 25);
  }
  fill(1, display_line(6), 80, kRule, kFrame);
  fill(1, display_line(7), 80, ' ', kPrompt);
  std::string title = "        You missed #";
  title += std::to_string(q);
  title += ":       ";
  if (q < 10) title += " ";
  text::write_text(26, display_line(7), title, kPrompt);
  fill(1, display_line(8), 80, kRule, kFrame);

  fill(1, display_line(16 + h), 80, kRule, kFrame);
  fill(1, display_line(17 + h), 80, ' ', kPrompt);
  fill(1, display_line(18 + h), 80, ' ', kPrompt);
  std::string gave = "  You didn't give an answer. ";
  if (given != 0) {
    gave = " The answer you gave was ";
    gave += letter(given);
  }
  text::write_text(26, display_line(17 + h), gave, kPrompt);
  std::string correct = "  The correct answer was ";
  correct += letter(header.correct[qi]);
  text::write_text(26, display_line(18 + h), correct, kPrompt);
  fill(1, display_line(19 + h), 80, kRule, kFrame);

  park_cursor();
  wait_any_key();
  if (overlap) {
    std::memcpy(line_at(display_line(1)), aside.data(), aside.size());
  } else {
    save_lines(176, display_line(1), 25);
    // A later view that reaches below the page shows these lines: blank,
    // not a stale copy of this screen.
    std::memset(line_at(176), 0, 25 * kLineBytes);
  }
}

void show_results() {
  int score = 0;
  for (int q = 1; q <= issue::kQuizQuestions; ++q) {
    const int first = (q - 1) * 4 + 1;
    if (box_cell(first - 1 + header.correct[static_cast<std::size_t>(q)])[0] == kTick) {
      ++score;
      continue;
    }
    int given = 0;
    for (int k = 1; k <= 4 && given == 0; ++k) {
      if (box_cell(first - 1 + k)[0] == kTick) given = k;
    }
    show_missed(q, given);
  }
  save_lines(display_line(11), 196, 5);
  draw_frame(24, 11, 34, 5);
  std::string line = "       You scored ";
  line += std::to_string(score);
  line += "/10.      ";
  if (score < 10) line += " ";
  text::write_text(26, display_line(12), line, kPrompt);
  text::write_text(26, display_line(14), "  Press a key to continue...  ", kPrompt);
  park_cursor();
  wait_any_key();
  save_lines(196, display_line(11), 5);
}

// The confirmation box. True when the quiz ends (an abort, or the results
// have been shown).
bool confirm() {
  const int column = quiz.cursor_column;
  const int line = quiz.cursor_line;
  save_lines(display_line(12), 198, 3);
  const bool done = quiz.finish;
  const int at = done ? 28 : 24;
  const int width = done ? 25 : 33;
  draw_frame(at, 12, width, 3);
  text::write_text(at + 2, display_line(13), done ? " Are you done? (Y/N) " : " Do you want to abort? (Y/N) ", kPrompt);
  park_cursor();
  std::uint8_t key = 0;
  do {
    key = wait_key().key;  // an extended key reads as 0 and its code: ignored
  } while (key != input::kEsc && key != 'N' && key != 'Y');
  if (key == 'Y' && !done) return true;
  save_lines(198, display_line(12), 3);
  place_cursor(column, line);
  quiz.finish = false;
  if (key == 'Y') {
    show_results();
    return true;
  }
  return false;
}

}  // namespace

bool quiz_fits(const std::uint8_t* buffer, std::int32_t size) {
  if (buffer == nullptr || size < 0) return false;
  return issue::quiz_problem(std::span(buffer, static_cast<std::size_t>(size))).empty();
}

void run_quiz(const std::uint8_t* buffer, std::int32_t size) {
  if (!quiz_fits(buffer, size)) return;
  header = issue::decode_quiz_header(std::span(buffer, issue::kQuizHeaderBytes).first<issue::kQuizHeaderBytes>());
  quiz = {};
  start_page(quiz, buffer + issue::kQuizHeaderBytes, header.lines);
  for (int line = 1; line <= header.lines; ++line) fill(1, line, 1, 0, 0);
  for (int s = 1; s <= issue::kQuizBoxes; ++s) {
    box_cell(s)[0] = 0;
    box_cell(s)[1] = kLitBox;
  }
  text::fade_in_and_wait();

  for (;;) {
    if (quiz.box == 0) {
      place_cursor(1, 1);
    } else {
      place_cursor(header.column, header.box_line[static_cast<std::size_t>(quiz.box)]);
    }
    keep_cursor_in_view();
    if (quiz.box > 0) {
      if (tick_box_keys(quiz, quiz.step, &quiz.finish)) {  // Mark answer
        const int p = (quiz.box - 1) % 4 + 1;
        for (int k = 1; k <= 4; ++k) {
          if (k != p) box_cell(quiz.box - p + k)[0] = 0;
        }
        quiz.box = quiz.box - p + 4;
      }
    } else {
      top_keys(quiz.step, &quiz.finish);
    }
    quiz.box += quiz.step;
    if (quiz.box < 0) quiz.box = 0;
    if (quiz.box > issue::kQuizBoxes) {
      quiz.box = issue::kQuizBoxes;
      place_cursor(header.column, header.box_line[issue::kQuizBoxes]);
      keep_cursor_in_view();
      quiz.step = 0;
      quiz.finish = true;
    }
    if (quiz.step != 0) {
      park_cursor();
      continue;
    }
    if (confirm()) return;
  }
}

}  // namespace pages
