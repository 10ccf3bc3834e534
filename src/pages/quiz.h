// The quiz: ten questions of four answers on one page of up to 175 lines.
// The page lies in colour text memory, used as a virtual screen of 200
// lines of which 25 are shown; the view glides by pixel rows through the
// CRTC display start and preset row scan. The reader ticks one answer a
// question with a check mark (character 251) in its answer box; the marks
// live only in text memory, and the results are read back from there.
// Virtual lines 176..200 are save areas for the boxes and panels.
#pragma once

#include <cstdint>

#include "pages/virtual_screen.h"

namespace pages {

// Whether `size` bytes of quiz data at `buffer` keep every rule of the quiz
// header (format/quiz_format.h); a quiz that breaks one is not shown.
bool quiz_fits(const std::uint8_t* buffer, std::int32_t size);

// Run quiz: shows the quiz in `buffer` (the work buffer) and returns when
// the reader aborts or after the results. The palette, display start and
// cursor are left as they are; the caller restores the text screen. Data
// that does not fit returns at once, showing nothing.
void run_quiz(const std::uint8_t* buffer, std::int32_t size);

// The state of the running quiz, global so that tests can watch it.
struct QuizState : View {
  int box = 0;   // 0 (top left of the page) or 1..40
  int step = 0;  // -1, 0 or +1
  bool finish = false;
};
extern QuizState quiz;

}  // namespace pages
