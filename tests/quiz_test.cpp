// The quiz: in-process on the headless host for the scrolling (a recorder
// on the timer interrupt samples the view and the visible text), end to end
// through the reader for what a reader sees (scripted keys, text and
// attribute dumps), damaged quiz data, and the builder's .quiz sources.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "diagnostics.h"
#include "format/issue_format.h"
#include "format/quiz_format.h"
#include "input/handlers.h"
#include "input/mouse.h"
#include "issue/container.h"
#include "pages/quiz.h"
#include "platform/machine.h"
#include "platform/private/video_render.h"
#include "platform/video.h"
#include "quiz.h"
#include "screen/palette.h"
#include "settings/settings.h"
#include "sound/rad_player.h"
#include "support/headless.h"
#include "support/issue_fixture.h"

namespace {

// Virtual time counts nanoseconds, so one millisecond is a million of them; the scroll tests build
// every sampling moment as a multiple of this.
constexpr machine::Nanos kMs = 1'000'000;

// ---------------------------------------------------------------- scrolling

// A hand-made quiz of 175 numbered lines ("Line k" from column 20), box s
// on line 12 + 4(s - 1), question q of height q mod 7 and answer q mod 4 + 1.
std::vector<std::uint8_t> numbered_quiz() {
  // The header is filled by hand rather than compiled from a .quiz source, so the scroll tests set
  // every box line, height and correct answer themselves.
  issue::QuizHeader h;
  h.lines = issue::kQuizMaxLines;
  h.column = 6;
  for (int s = 1; s <= 40; ++s) h.box_line[static_cast<std::size_t>(s)] = static_cast<std::int16_t>(12 + 4 * (s - 1));
  for (int q = 1; q <= 10; ++q) {
    // Heights run 1..6, then 0 for question 7, then 1..3 for questions 8..10; correct answers
    // cycle 2, 3, 4, 1.
    h.height[static_cast<std::size_t>(q)] = static_cast<std::int16_t>(q % 7);
    h.correct[static_cast<std::size_t>(q)] = static_cast<std::int16_t>(q % 4 + 1);
  }
  // Each page line is 80 cells of a character byte and an attribute byte, 160 bytes, stored right
  // after the header.
  std::vector<std::uint8_t> data(issue::kQuizHeaderBytes + 175 * 160);
  issue::encode_quiz_header(h, std::span(data).first<issue::kQuizHeaderBytes>());
  for (int k = 1; k <= 175; ++k) {
    char text[16];
    std::snprintf(text, sizeof text, "Line %03d", k);
    for (int c = 0; c < 80; ++c) {
      const std::size_t at = issue::kQuizHeaderBytes + static_cast<std::size_t>((k - 1) * 160 + c * 2);
      data[at] = c >= 19 && c < 27 ? static_cast<std::uint8_t>(text[c - 19]) : ' ';
      data[at + 1] = 0x07;
    }
  }
  return data;
}

// One reading per timer interrupt: the quiz's own scroll state beside what the display actually
// showed.
struct Sample {
  machine::Nanos at = 0;
  int view_top = 0;
  int cursor_line = 0;
  int top_line = 0;   // the page line the visible numbers put on display line 1
  int numbered = 0;   // rows that show a numbered line
  // Goes false as soon as two numbered rows imply different top lines, which is how a torn or
  // jumped frame shows up.
  bool consecutive = true;
};
// Samples from the current in-process run; run_in_process clears them before each run.
std::vector<Sample> g_samples;
// The timer handler that was installed before record(). It is called first so the machine's own
// timer work goes on.
machine::InterruptHandler g_chained = nullptr;

void record() {
  g_chained();
  Sample s;
  s.at = machine::now();
  s.view_top = pages::quiz.view_top;
  s.cursor_line = pages::quiz.cursor_line;
  const std::uint8_t* mem = video::text_memory();
  const std::size_t start = video::latched().start_address;
  // -1000 marks a frame with no numbered row at all.
  s.top_line = -1000;
  for (int row = 0; row < 25; ++row) {
    std::string text;
    // Each cell is a character byte followed by an attribute byte, so the character of cell n is
    // at byte 2n.
    for (int col = 19; col < 27; ++col) text.push_back(static_cast<char>(mem[((start + static_cast<std::size_t>(row * 80 + col)) % 16384) * 2]));
    if (text.rfind("Line ", 0) != 0) continue;
    const int top = std::stoi(text.substr(5)) - 1 - row;
    if (s.numbered > 0 && top != s.top_line) s.consecutive = false;
    s.top_line = top;
    ++s.numbered;
  }
  g_samples.push_back(s);
}

void run_in_process(const std::vector<std::uint8_t>& data, const std::string& script) {
  test::HeadlessMachine machine(script);
  sound::install_player();
  input::install_timer_handler();
  input::install_keyboard_handler();
  input::mouse = {};
  // The vector is read only after input::install_timer_handler, so record() chains to the input
  // handler and keys and sound go on being served.
  g_chained = machine::get_vector(0x08);
  machine::set_vector(0x08, &record);
  g_samples.clear();
  options::settings.brightness = 7;
  // The quiz gets a full work buffer, zero past the data, and its real size is passed separately.
  std::vector<std::uint8_t> buffer(issue::kWorkBufferBytes, 0);
  std::copy(data.begin(), data.end(), buffer.begin());
  text::fade_level = 2;
  pages::run_quiz(buffer.data(), static_cast<std::int32_t>(data.size()));
  input::restore_keyboard_vector();
}

// The last sample before `t`.
const Sample& at(machine::Nanos t) {
  // Samples are appended in time order, so the loop keeps the latest one before t. When none is
  // earlier, it falls back to the first sample.
  const Sample* found = &g_samples.front();
  for (const Sample& s : g_samples) {
    if (s.at < t) found = &s;
  }
  return *found;
}

TEST(QuizScroll, AnsweringKeepsTheCursorOnLines10To16AndResultsCentreIt) {
  // Down to box 40 and past it, Up back to the top, down again and finish:
  // every question is missed, so all ten "You missed" screens come.
  std::string script = "wait 1s\n";
  std::vector<machine::Nanos> rests;  // moments when the view is at rest while answering
  machine::Nanos t = 1000 * kMs;
  // Each press is charged 100 ms on top of its wait, so t stands at the moment the next key comes.
  auto key = [&](const char* name, int wait_ms) {
    script += std::string("press ") + name + "\nwait " + std::to_string(wait_ms) + "ms\n";
    t += (100 + wait_ms) * kMs;
  };
  for (int i = 0; i < 40; ++i) {
    key("Down", 900);
    // Sampling 50 ms before the next key gives each step 850 ms to settle.
    rests.push_back(t - 50 * kMs);
  }
  for (int i = 0; i < 40; ++i) {
    key("Up", 900);
    rests.push_back(t - 50 * kMs);
  }
  // Taken before the extra Up, so it shows where the forty Ups alone left the view.
  const machine::Nanos back_at_top = t - 50 * kMs;
  key("Up", 400);  // Up at box 0 stays there
  key("F10", 500);
  // F10 ends answering. The Y after it confirms, and the first missed screen comes during its 5 s
  // wait.
  const machine::Nanos answering_until = t;
  key("Y", 5000);
  std::vector<machine::Nanos> missed;
  for (int q = 1; q <= 10; ++q) {
    missed.push_back(t - 50 * kMs);
    key("Space", 5000);
  }
  const machine::Nanos score = t - 50 * kMs;
  key("Space", 500);
  run_in_process(numbered_quiz(), script);

  for (const machine::Nanos r : rests) {
    const Sample& s = at(r);
    const int display = s.cursor_line - s.view_top;
    // cursor_line 1 is box 0, the page top, where the 10..16 band does not apply.
    if (s.cursor_line == 1) continue;  // box 0
    EXPECT_GE(display, 10) << "at " << r / kMs << " ms, line " << s.cursor_line;
    EXPECT_LE(display, 16) << "at " << r / kMs << " ms, line " << s.cursor_line;
    // The view moves in three-line steps, so a view at rest always sits on a multiple of 3.
    EXPECT_EQ(s.view_top % 3, 0) << "at " << r / kMs << " ms, line " << s.cursor_line;
  }
  EXPECT_EQ(at(back_at_top).view_top, 0);
  EXPECT_EQ(at(back_at_top).top_line, 0);
  EXPECT_GT(at(rests[39]).view_top, 140);  // the page really scrolled

  // Results: the cursor line (box line - H + 2) on display line 13 unless
  // the view is at the top.
  const std::vector<std::uint8_t> data = numbered_quiz();
  const issue::QuizHeader h = issue::decode_quiz_header(std::span(data).first<issue::kQuizHeaderBytes>());
  for (int q = 1; q <= 10; ++q) {
    const Sample& s = at(missed[static_cast<std::size_t>(q - 1)]);
    const int y = h.box_line[static_cast<std::size_t>((q - 1) * 4 + 1)] - h.height[static_cast<std::size_t>(q)] + 2;
    EXPECT_EQ(s.cursor_line, 200) << q;  // parked
    EXPECT_TRUE(s.view_top == 0 ? y <= 13 : y - s.view_top == 13) << "question " << q << " view " << s.view_top;
  }
  EXPECT_GT(at(missed[9]).view_top, 120);
  EXPECT_EQ(at(score).cursor_line, 200);

  // No frame ever shows a jump or a tear, answering or in the results.
  int checked = 0;
  for (const Sample& s : g_samples) {
    if (s.at < 1000 * kMs) continue;  // fading in
    ASSERT_TRUE(s.consecutive) << "at " << s.at / kMs << " ms";
    if (s.at < answering_until) {
      // While answering, at least 22 of the 25 rows must show numbered lines. The results panels
      // may cover more rows afterwards, so the rule stops at answering_until.
      EXPECT_GE(s.numbered, 22) << s.at / kMs;
    }
    ++checked;
  }
  // More than 1000 checked samples show that the recorder ran through the whole script.
  EXPECT_GT(checked, 1000);
}

TEST(QuizScroll, AMissedScreenAtThePageEndRestoresThePage) {
  // Question 10's answers on lines 170..173: its view shows lines 160..184,
  // reaching into the save area at lines 176..200.
  std::vector<std::uint8_t> data = numbered_quiz();
  // Header words 38..41 are the box lines of boxes 37..40, which belong to question 10; each is
  // set to 170 + k with a zero high byte.
  for (int k = 0; k < 4; ++k) {
    data[static_cast<std::size_t>((38 + k) * 2)] = static_cast<std::uint8_t>(170 + k);
    data[static_cast<std::size_t>((38 + k) * 2 + 1)] = 0;
  }
  // Word 51 is H[10]. Only its low byte is cleared, because its high byte is already 0 for the
  // height of 3.
  data[51 * 2] = 0;  // H[10] = 0
  std::string script = "wait 1s\npress F10\nwait 500ms\npress Y\n";
  for (int q = 1; q <= 10; ++q) script += "wait 5s\npress Space\n";
  script += "wait 2s\npress Space\n";
  run_in_process(data, script);
  const Sample& missed10 = at((1000 + 100 + 500 + 100 + 9 * 5100 + 5000) * kMs);
  EXPECT_EQ(missed10.view_top, 172 - 13);
  const Sample& score = at((1000 + 100 + 500 + 100 + 10 * 5100 + 1000) * kMs);
  // The score keeps the view of the last missed screen.
  EXPECT_EQ(score.view_top, 172 - 13);
  EXPECT_GE(score.numbered, 11);  // lines 160..175 less the score box
  for (const Sample& s : g_samples) ASSERT_TRUE(s.consecutive) << "at " << s.at / kMs << " ms";
}

TEST(QuizScroll, OneLineScrollsTakeTheirScanLines) {
  // From box 0, Down to box 1 (line 12) and box 2 (line 16): no scroll.
  run_in_process(numbered_quiz(), "wait 1s\npress Down\nwait 1s\npress Down\nwait 1s\npress Down\nwait 1s\n"
                                   "press Esc\nwait 500ms\npress Y\n");
  // Box 3 (line 20) is asked for at 3.2 s: one three-line step leaves it on
  // display line 20 - 3 = 17, so a second step follows. A line of 16 pixel
  // rows takes about 80 ms, so 100 ms later one line has passed.
  EXPECT_EQ(at(3200 * kMs).view_top, 0);
  EXPECT_EQ(at(3300 * kMs).view_top, 1);
  // Both three-line steps, six lines in all, are done by 4.0 s: about 480 ms of scrolling at 80 ms
  // a line.
  EXPECT_EQ(at(4000 * kMs).view_top, 6);
}

// -------------------------------------------------------------- end to end

// Ten questions; question q has answers "Answer q.k" and answer q mod 4 + 1
// is correct.
std::string fixture_quiz() {
  // The title and introduction come first, and each question follows after a blank line.
  std::string s = "title: Test quiz\n\nAn introduction.\n";
  for (int q = 1; q <= 10; ++q) {
    s += "\n? Question number " + std::to_string(q) + "\n";
    for (int k = 1; k <= 4; ++k) {
      // The star marks the correct answer. Question 4 gives 4 mod 4 + 1 = 1, so "Answer 4.1" is
      // starred; it is the "A" of the results screens.
      s += (k == q % 4 + 1 ? "* " : "- ") + std::string("Answer ") + std::to_string(q) + "." + std::to_string(k) + "\n";
    }
  }
  return s;
}

// Item 2 is the quiz that kOpen opens. Item 3, with an unknown type, is what damaged quiz data is
// compared with.
const char* kManifest = R"(
[issue]
name = "Quiz test issue"

[menus.root]
page = "root.scr"
first_row = 14
left_column = 9
left_width = 30
left = [
  { title = "Short", type = "article", file = "short.txt" },
  { title = "Quiz", type = "quiz", file = "test.quiz" },
  { title = "Unlisted", type = 99 },
]
)";

const test::BuiltIssue& fixture() {
  static const test::BuiltIssue built = test::build_issue({
      {"issue.toml", kManifest},
      {"root.scr", test::menu_page(3, 0)},
      {"short.txt", test::numbered_article(10)},
      {"test.quiz", fixture_quiz()},
  });
  return built;
}

// A snapshot's 25 rows, the empty ones at the end included.
std::vector<std::string> lines_of(const std::string& path) {
  // Padding to 25 rows lets the tests index any display row, even past the last row the dump
  // holds.
  std::vector<std::string> out = test::lines_of(path);
  while (out.size() < 25) out.emplace_back();
  return out;
}

// Characters c..c+n-1 (1-based columns) of a UTF-8 text row, blanks past its end.
std::string cells(const std::string& row, int c, int n) {
  // Splits the row into UTF-8 characters by lead byte (4, 3, 2 or 1 bytes), so a box-drawing
  // character counts as one column: "┌" is three bytes but one cell.
  std::vector<std::string> chars;
  for (std::size_t i = 0; i < row.size();) {
    std::size_t len = 1;
    const auto b = static_cast<unsigned char>(row[i]);
    if (b >= 0xF0) len = 4;
    else if (b >= 0xE0) len = 3;
    else if (b >= 0xC0) len = 2;
    chars.push_back(row.substr(i, len));
    i += len;
  }
  std::string out;
  // Columns past the row's end read as blanks, so a short row still compares with space-padded
  // text.
  for (int k = c - 1; k < c - 1 + n; ++k) out += k < static_cast<int>(chars.size()) ? chars[static_cast<std::size_t>(k)] : " ";
  return out;
}
// Attribute rows hold two hex digits per cell, so column 26 starts at offset 50.
std::string attr(const std::string& attrs, int c) { return attrs.substr(static_cast<std::size_t>((c - 1) * 2), 2); }

// Leaves the first article with Esc, picks the quiz with "2", opens it with Enter and waits 2.5 s
// for it to appear.
const std::string kOpen = "wait 2s\npress Esc\nwait 1500ms\npress 2\npress Enter\nwait 2500ms\n";
// Leaving the quiz from answering, and from an open confirmation box.
const std::string kLeave = "press Esc\nwait 800ms\npress Y\nwait 2s\n";
// N first closes the box that is open; kLeave then asks about aborting and confirms.
const std::string kLeaveBox = "press N\nwait 500ms\n" + kLeave;

// Keys to tick answer k of the question whose first box has the cursor.
std::string tick(int k) {
  std::string s;
  // A tick moves the cursor to the next question's first box, so chained tick() calls walk through
  // the questions in order.
  for (int i = 1; i < k; ++i) s += "press Down\nwait 400ms\n";
  return s + "press Space\nwait 600ms\n";
}
std::string keys(const char* name, int times = 1, int wait_ms = 500) {
  std::string s;
  for (int i = 0; i < times; ++i) s += std::string("press ") + name + "\nwait " + std::to_string(wait_ms) + "ms\n";
  return s;
}

// The page line of answer k of question q in the fixture, and whether a
// visible screen dump shows it ticked ("[√]").
bool ticked(const std::vector<std::string>& screen, int q, int k) {
  // Only the first row naming the answer is checked. An answer that is not on screen counts as a
  // test failure, not as unticked.
  const std::string want = "Answer " + std::to_string(q) + "." + std::to_string(k);
  for (const std::string& row : screen) {
    if (row.find(want) != std::string::npos) return row.find("[√]") != std::string::npos;
  }
  ADD_FAILURE() << want << " is not on the screen";
  return false;
}

struct ReaderRun {
  test::ProcessResult result;
  std::vector<std::string> text(const std::string& snap) const { return lines_of(result.out_dir + "/" + snap + ".txt"); }
  std::vector<std::string> attrs(const std::string& snap) const { return lines_of(result.out_dir + "/" + snap + ".attr"); }
};

ReaderRun run_reader(const std::string& issue, const std::string& script) {
  // Every run ends the same way: a "menu" snap 2 s after the case's keys, then Esc twice to leave
  // the reader. A non-zero exit fails the case.
  ReaderRun r{test::run_headless(issue, script + "wait 2s\nsnap menu\npress Esc\nwait 3s\npress Esc\n")};
  EXPECT_EQ(r.result.exit_code, 0) << r.result.err;
  return r;
}

// The confirmation box on display lines 12-14: its column and text.
void expect_box(const ReaderRun& r, const std::string& snap, int column, const std::string& text) {
  const auto t = r.text(snap);
  const auto a = r.attrs(snap);
  // The text carries its own spaces, and the box adds a border and a space on each side. " Are you
  // done? (Y/N) " is 21 characters, so the box spans 25 columns, from 28 to 52.
  const int width = static_cast<int>(text.size()) + 4;
  EXPECT_EQ(cells(t[11], column, 1), "┌") << snap << ": " << t[11];
  EXPECT_EQ(cells(t[11], column + width - 1, 1), "┐") << snap;
  EXPECT_EQ(cells(t[12], column, width), "│ " + text + " │") << snap;
  EXPECT_EQ(cells(t[13], column, 1), "└") << snap;
  // Border cells have attribute 07 and the text between them 0C.
  EXPECT_EQ(attr(a[11], column), "07");
  EXPECT_EQ(attr(a[12], column + 2), "0C");
  EXPECT_EQ(attr(a[12], column + width - 3), "0C");
  EXPECT_EQ(attr(a[12], column + width - 1), "07");
}

TEST(QuizReader, FixtureBuilds) { ASSERT_FALSE(fixture().path.empty()) << fixture().output; }

TEST(QuizReader, AnsweringAndConfirmations) {
  ASSERT_FALSE(fixture().path.empty()) << fixture().output;
  const std::string done = " Are you done? (Y/N) ";
  const std::string abort = " Do you want to abort? (Y/N) ";
  struct Case {
    const char* name;
    std::string keys;
    std::function<void(const ReaderRun&)> check;
  };
  const std::vector<Case> cases = {
      {"Up from the first box goes to box 0 and the top; Up at box 0 stays",
       keys("Down", 14) + keys("Up", 14) + "snap top\n" + keys("Up") + keys("Down") + tick(1) + "snap ticked\n" + kLeave,
       [](const ReaderRun& r) {
         EXPECT_EQ(r.text("top")[1].find("Test quiz") != std::string::npos, true) << r.text("top")[1];
         EXPECT_TRUE(ticked(r.text("ticked"), 1, 1));
       }},
      {"ticking an answer of question 10 asks whether the reader is done",
       keys("Down", 38) + "press Space\nwait 1s\nsnap box\n" + kLeaveBox,
       [&](const ReaderRun& r) {
         expect_box(r, "box", 28, done);
         EXPECT_TRUE(ticked(r.text("box"), 10, 2));
       }},
      {"Down on box 40 asks whether the reader is done", keys("Down", 41, 400) + "wait 1s\nsnap box\n" + kLeaveBox,
       [&](const ReaderRun& r) { expect_box(r, "box", 28, done); }},
      {"Esc asks about aborting; Y leaves without results", keys("Down") + tick(2) + keys("Esc") + "snap box\npress Y\nwait 2s\nsnap after\n",
       [&](const ReaderRun& r) {
         expect_box(r, "box", 24, abort);
         EXPECT_NE(r.text("after")[13].find("1 left item"), std::string::npos) << r.text("after")[13];
       }},
      {"N or Esc to the abort box keep the ticks", keys("Down") + tick(2) + keys("Esc") + keys("N") + "snap n\n" + keys("Esc") + keys("Esc") + "snap esc\n" + kLeave,
       [&](const ReaderRun& r) {
         for (const char* s : {"n", "esc"}) {
           EXPECT_TRUE(ticked(r.text(s), 1, 2)) << s;
           EXPECT_EQ(r.text(s)[12].find("(Y/N)"), std::string::npos) << s;
         }
       }},
      {"N to the done box, then Esc asks about aborting", keys("F10") + "snap f10\n" + keys("N") + keys("Esc") + "snap esc\n" + kLeaveBox,
       [&](const ReaderRun& r) {
         expect_box(r, "f10", 28, done);
         expect_box(r, "esc", 24, abort);
       }},
      {"ticking answer 2, then 4, leaves only 4 and moves on both times",
       keys("Down") + tick(2) + tick(1) + keys("Up", 5) + "press Space\nwait 600ms\n" + keys("Down") +
           "press Space\nwait 600ms\n" + keys("Up", 6) + "snap q12\n" + kLeave,
       [](const ReaderRun& r) {
         // Trace: Down reaches 1.1. tick(2) ticks 1.2 and moves to 2.1, then tick(1) ticks 2.1 and
         // moves to 3.1. Five Ups reach 1.4, and Space ticks it in place of 1.2 and moves to 2.1.
         // Down and Space then tick 2.2 in place of 2.1.
         const auto t = r.text("q12");
         EXPECT_FALSE(ticked(t, 1, 2));
         EXPECT_TRUE(ticked(t, 1, 4));
         EXPECT_FALSE(ticked(t, 2, 1));  // the cursor stood on 2.1 after each tick: Down ticked 2.2
         EXPECT_TRUE(ticked(t, 2, 2));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from the opened quiz after a Down and an Up, so the cursor is back at box 0
    // when its own keys begin.
    const ReaderRun r = run_reader(fixture().path, kOpen + "press Down\nwait 500ms\npress Up\nwait 500ms\n" + c.keys);
    c.check(r);
  }
}

TEST(QuizReader, AllRightShowsOnlyTheScore) {
  ASSERT_FALSE(fixture().path.empty()) << fixture().output;
  std::string script = kOpen + keys("Down");
  // Starting on box 1, tick(q mod 4 + 1) reaches each question's correct answer in turn. The last
  // tick brings up the done box, which Y answers.
  for (int q = 1; q <= 10; ++q) script += tick(q % 4 + 1);
  script += "snap done\npress Y\nwait 3s\nsnap score\npress Space\nwait 1s\n";
  const ReaderRun r = run_reader(fixture().path, script);
  const auto t = r.text("score");
  const auto a = r.attrs("score");
  // The score text spans columns 26..55, inside borders at 24 and 57.
  EXPECT_EQ(cells(t[11], 26, 30), "       You scored 10/10.      ");
  EXPECT_EQ(cells(t[13], 26, 30), "  Press a key to continue...  ");
  EXPECT_EQ(attr(a[11], 26), "0C");
  EXPECT_EQ(attr(a[10], 24), "07");
  EXPECT_EQ(cells(t[10], 24, 1), "┌");
  EXPECT_EQ(cells(t[11], 24, 1), "│");
  EXPECT_EQ(cells(t[11], 57, 1), "│");
  for (const auto& row : t) EXPECT_EQ(row.find("You missed"), std::string::npos);
  EXPECT_NE(r.text("menu")[13].find("1 left item"), std::string::npos);  // one key leaves the score
}

TEST(QuizReader, MissedScreensAndAMixedScore) {
  ASSERT_FALSE(fixture().path.empty()) << fixture().output;
  // Questions 1-3 right, 4 wrong (answer A, B is right... q 4 mod 4 + 1 = 1, so tick B), 5-10 left open.
  std::string script = kOpen + keys("Down") + tick(2) + tick(3) + tick(4) + tick(2) + keys("F10") + "press Y\nwait 3s\n";
  // Seven missed screens, for questions 4 through 10, each left with Space.
  for (int q = 4; q <= 10; ++q) script += "snap missed" + std::to_string(q) + "\npress Space\nwait 3s\n";
  script += "snap score\npress Space\nwait 1s\n";
  const ReaderRun r = run_reader(fixture().path, script);
  const auto four = r.text("missed4");
  const auto four_attrs = r.attrs("missed4");
  EXPECT_EQ(cells(four[6], 26, 30), "        You missed #4:        ");
  EXPECT_EQ(four[5].find("────────"), 0u);
  EXPECT_EQ(four[8].find("4."), 1u) << four[8];  // the question stands under the panel (H = 0)
  EXPECT_EQ(cells(four[16], 26, 30), " The answer you gave was \"B\"  ");
  EXPECT_EQ(cells(four[17], 26, 30), "  The correct answer was \"A\"  ");
  EXPECT_EQ(attr(four_attrs[6], 1), "0C");
  EXPECT_EQ(attr(four_attrs[5], 1), "07");
  EXPECT_EQ(attr(four_attrs[16], 40), "0C");
  EXPECT_EQ(four[18].find("────────"), 0u);
  const auto ten = r.text("missed10");
  EXPECT_EQ(cells(ten[6], 26, 30), "        You missed #10:       ");
  // Question 10 was left open, and its correct answer is 10 mod 4 + 1 = 3, shown as "C".
  EXPECT_EQ(cells(ten[16], 26, 29), "  You didn't give an answer. ");
  EXPECT_EQ(cells(ten[17], 26, 30), "  The correct answer was \"C\"  ");
  EXPECT_EQ(cells(r.text("score")[11], 26, 30), "       You scored 3/10.       ");
}

// ------------------------------------------------------------ damaged data

// The built issue with the quiz item's stored bytes changed by `patch`
// (plain header words), written beside it.
std::string damaged_issue(const std::string& name, const std::function<void(std::vector<std::uint8_t>&)>& patch) {
  // Asks lqg-build inspect for the issue's layout and reads two numbers from its text: the content
  // start, and the offset after the "@" on the quiz item's line.
  const std::string inspect = [] {
    const test::ProcessResult r = test::run_process(test::binary("lqg-build"), {"inspect", fixture().path}, {});
    return r.out;
  }();
  auto number_after = [&](const std::string& key) {
    const std::size_t at = inspect.find(key);
    return std::stoll(inspect.substr(at + key.size()));
  };
  const long long start = number_after("content start");
  const std::size_t quiz_at = inspect.find(" quiz ");
  const long long offset = std::stoll(inspect.substr(inspect.find('@', quiz_at) + 1));
  std::string bytes = test::read_file(fixture().path);
  std::vector<std::uint8_t> header(issue::kQuizHeaderBytes);
  // Stored header bytes are XORed with kScrambleConstant, so they are XORed again after patching
  // to store them the same way. Only the header changes; the item keeps its length.
  for (std::size_t i = 0; i < header.size(); ++i) header[i] = static_cast<std::uint8_t>(bytes[static_cast<std::size_t>(start + offset) + i]) ^ issue::kScrambleConstant;
  patch(header);
  for (std::size_t i = 0; i < header.size(); ++i) bytes[static_cast<std::size_t>(start + offset) + i] = static_cast<char>(header[i] ^ issue::kScrambleConstant);
  const std::string path = fixture().dir + "/damaged-" + name;
  test::write_file(path, bytes);
  // The issue file is what the reader runs, so the copy gets execute permission like the built
  // one.
  chmod(path.c_str(), 0755);
  return path;
}

// Words are little-endian 16-bit: -1 stores FF FF and 176 stores B0 00.
void set_word(std::vector<std::uint8_t>& h, int word, int value) {
  h[static_cast<std::size_t>(word * 2)] = static_cast<std::uint8_t>(value & 0xFF);
  h[static_cast<std::size_t>(word * 2 + 1)] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

TEST(QuizReader, DamagedHeadersAreNotShown) {
  ASSERT_FALSE(fixture().path.empty()) << fixture().output;
  struct Case {
    const char* name;
    int word;
    int value;
  };
  // Words: 0 N, 1 C, 2..41 R, 42..51 H, 52..61 K. The fixture's page has
  // fewer than 100 lines, so N = 175 runs past the item (a truncated item).
  const Case cases[] = {
      {"K0", 52, 0},          {"K5", 61, 5},       {"R0", 2, 0},        {"R-past-N", 41, 176},
      {"C0", 1, 0},           {"C81", 1, 81},      {"N176", 0, 176},    {"N-negative", 0, -1},
      {"H7", 42, 7},          {"H-negative", 51, -1}, {"truncated", 0, 175},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case changes one header word and writes its own file.
    const std::string issue = damaged_issue(c.name, [&](std::vector<std::uint8_t>& h) { set_word(h, c.word, c.value); });
    const ReaderRun r = run_reader(issue, kOpen + "snap after\n");
    // The menu is back at once with the bar on the quiz item, as for an unlisted type.
    EXPECT_NE(r.text("after")[13].find("1 left item"), std::string::npos) << r.text("after")[13];
    // Index 14 is menu item 2, because the menu's first row is 14. Column 9, the left column, is
    // offset 16 in the attribute row, and 4F there is the bar.
    EXPECT_EQ(r.attrs("after")[14].substr(16, 2), "4F");
  }
}

TEST(QuizFormat, HeaderRulesAgainstTheItemSize) {
  std::vector<std::uint8_t> good = numbered_quiz();
  // quiz_fits accepts the exact size of the header plus 175 lines, and rejects anything shorter or
  // negative.
  EXPECT_TRUE(pages::quiz_fits(good.data(), static_cast<std::int32_t>(good.size())));
  EXPECT_FALSE(pages::quiz_fits(good.data(), static_cast<std::int32_t>(good.size()) - 1));
  EXPECT_FALSE(pages::quiz_fits(good.data(), 123));
  EXPECT_FALSE(pages::quiz_fits(good.data(), -1));
  // H[1] = 6 is within the six lines that the builder allows, so quiz_problem finds nothing.
  set_word(good, 42, 6);
  EXPECT_EQ(issue::quiz_problem(good), "");
}

// ----------------------------------------------------------------- builder

std::string replace_line(std::string text, const std::string& from, const std::string& to) {
  // Replaces only the first occurrence. A text that is not found fails the test.
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return text.replace(at, from.size(), to);
}

// The line of the first occurrence of `needle` in `text`, 1-based.
int line_of_text(const std::string& text, const std::string& needle) {
  const std::size_t at = text.find(needle);
  // Counts the newlines before the match, so a needle on the first line gives 1.
  return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
}

TEST(QuizBuilder, MistakesNameTheirLine) {
  const std::string good = fixture_quiz();
  // An eleventh question with its first answer starred, so only the question count is wrong.
  std::string eleven = good + "\n? Question number 11\n* a\n- b\n- c\n- d\n";
  std::string long_question = good;
  long_question = replace_line(long_question, "? Question number 5\n",
                               "? Question number 5\n> one\n> two\n> three\n> four\n> five\n> six\n> seven\n");
  std::string long_page = good;
  long_page = replace_line(long_page, "An introduction.\n", std::string("An introduction.\n") + [] {
    std::string s;
    for (int i = 0; i < 101; ++i) s += "\n";  // the page's line 176 is then answer 10.4
    return s + "More.\n";
  }());
  struct Case {
    const char* name;
    std::string source;
    int line;
    const char* reason;
  };
  // The nine-question error is reported on the last question read, question 9; the page-length
  // error is reported on the line that goes past 175.
  const std::vector<Case> cases = {
      {"nine questions", replace_line(good, "\n? Question number 10\n- Answer 10.1\n- Answer 10.2\n* Answer 10.3\n- Answer 10.4\n", ""),
       line_of_text(good, "? Question number 9"), "the quiz has 9 questions; it needs exactly 10"},
      {"eleven questions", eleven, line_of_text(eleven, "? Question number 11"), "a quiz has exactly 10 questions"},
      {"three answers", replace_line(good, "- Answer 3.1\n", ""), line_of_text(good, "? Question number 3"),
       "question 3 has 3 answers"},
      {"no correct answer", replace_line(good, "* Answer 2.3\n", "- Answer 2.3\n"), line_of_text(good, "? Question number 2"),
       "question 2 marks 0 answers as correct"},
      {"two correct answers", replace_line(good, "- Answer 2.1\n", "* Answer 2.1\n"), line_of_text(good, "? Question number 2"),
       "question 2 marks 2 answers as correct"},
      {"H over 6", long_question, line_of_text(long_question, "? Question number 5"),
       "question 5 takes 8 lines of question and explanation; the results view has room for 7"},
      {"page over 175 lines", long_page, line_of_text(long_page, "- Answer 10.4"),
       "the quiz page has at most 175 lines"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    builder::Diagnostics d;
    // Only the first diagnostic is checked: its file, line and message.
    const auto data = builder::compile_quiz(c.source, "q.quiz", d);
    EXPECT_FALSE(data.has_value());
    ASSERT_FALSE(d.all().empty());
    EXPECT_EQ(d.all()[0].file, "q.quiz");
    EXPECT_EQ(d.all()[0].line, c.line) << d.to_string();
    EXPECT_NE(d.all()[0].message.find(c.reason), std::string::npos) << d.to_string();
  }
}

TEST(QuizBuilder, SourceToIssueToSourceRoundTrip) {
  ASSERT_FALSE(fixture().path.empty()) << fixture().output;
  const std::string out = fixture().dir + "/extracted.quiz";
  const test::ProcessResult r =
      test::run_process(test::binary("lqg-build"), {"extract", fixture().path, "2", "--text", "-o", out}, {});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The extracted text must equal the fixture's source byte for byte.
  EXPECT_EQ(test::read_file(out), fixture_quiz());
  // And the sample issue's own quiz, through the builder's functions.
  const std::string sample = test::read_file(test::source("sample/quiz/gazette.quiz"));
  builder::Diagnostics d;
  const auto data = builder::compile_quiz(sample, "gazette.quiz", d);
  ASSERT_TRUE(data.has_value()) << d.to_string();
  std::string source;
  std::string error;
  ASSERT_TRUE(builder::quiz_source(*data, source, error)) << error;
  // Compiling the regenerated source must give exactly the data of the sample's own compile.
  const auto again = builder::compile_quiz(source, "again.quiz", d);
  ASSERT_TRUE(again.has_value()) << d.to_string() << source;
  EXPECT_EQ(*again, *data);
}

TEST(QuizBuilder, InspectDecodesTheHeader) {
  ASSERT_FALSE(fixture().path.empty()) << fixture().output;
  const test::ProcessResult r = test::run_process(test::binary("lqg-build"), {"inspect", fixture().path}, {});
  EXPECT_NE(r.out.find("quiz: "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("question  4: boxes on lines"), std::string::npos) << r.out;
  // Question 4 has no explanation lines and its correct answer is 1, shown as height 0 and "A".
  EXPECT_NE(r.out.find("height 0, correct A"), std::string::npos) << r.out;
}

}  // namespace
