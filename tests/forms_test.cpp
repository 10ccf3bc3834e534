// The forms end to end through the reader on the headless host: what the
// reader fills in, the dialogs, and the saved files byte for byte; saving
// that loses nothing (read-only folders, a kill before the rename, names
// that would leave the folder); and the builder's ballots and form pages.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "codepage/cp437.h"
#include "diagnostics.h"
#include "forms.h"
#include "support/headless.h"
#include "support/issue_fixture.h"

namespace {

// The byte a ticked check box holds in a saved form file; cleared boxes hold a 0 byte instead.
constexpr char kTick = '\xFB';

// ------------------------------------------------------------ the fixtures

// A page as lines of code page 437 text: the source of a .scr page, and
// the saved file's lines after the fields are filled in.
struct Page {
  // Raw code page 437 bytes, not UTF-8; scr() does the conversion.
  std::vector<std::string> lines;
  // `n` empty lines; put() widens them as needed.
  explicit Page(int n) : lines(static_cast<std::size_t>(n)) {}
  // Text from `column` (1-based) on line `line` (1-based).
  Page& put(int column, int line, const std::string& text) {
    std::string& l = lines[static_cast<std::size_t>(line - 1)];
    if (l.size() < static_cast<std::size_t>(column - 1 + text.size())) l.resize(column - 1 + text.size(), ' ');
    l.replace(static_cast<std::size_t>(column - 1), text.size(), text);
    return *this;
  }
  // The builder's input form: each line converted to UTF-8 and ended with a single LF.
  std::string scr() const {
    std::string out;
    for (const std::string& l : lines) {
      out += cp437::to_utf8(std::span(reinterpret_cast<const std::uint8_t*>(l.data()), l.size())) + "\n";
    }
    return out;
  }
  // As the form file: trailing blanks removed, CR LF.
  std::string saved() const {
    std::string out;
    for (std::string l : lines) {
      while (!l.empty() && (l.back() == ' ' || l.back() == '\0')) l.pop_back();
      out += l + "\r\n";
    }
    return out;
  }
};

// The reader form: check boxes in column 10 of lines 34-40, the alias
// field from column 27 of line 42, three lines from column 30 of 44-48,
// the end on line 53.
Page reader_page() {
  Page p(53);
  p.put(3, 2, "Letters to the editor (test page)");
  p.put(3, 20, "Tell us what you think.");
  // The brackets in columns 9 and 11 put the box cell in column 10, the cell that the expected
  // files tick or clear.
  p.put(9, 34, "[ ] I read every issue");
  p.put(9, 36, "[ ] I read some issues");
  p.put(9, 38, "[ ] Send me the news");
  p.put(9, 40, "[ ] Print my letter");
  p.put(3, 42, "Your alias, six cells:");
  p.put(3, 44, "Line one of the letter:");
  p.put(3, 46, "Line two of the letter:");
  p.put(3, 48, "Line three of the letter:");
  p.put(3, 53, "End of the form.");
  return p;
}

// The application form: two text lines, the either/or pair in columns 22
// and 37 of line 11 with number fields below, the grid on lines 16-21, two
// more text lines, the free-text area on line 41 and its three closing
// lines.
Page application_page() {
  Page p(44);
  p.put(3, 1, "Join us (test page)");
  p.put(3, 3, "Your name:");
  p.put(3, 7, "Your town:");
  // A "[ ]" written at column 21 puts the box cell at 22, and one at column 36 puts it at 37;
  // these are the two cells of the either/or pair.
  p.put(3, 11, "Writing for us:").put(21, 11, "[ ] often").put(36, 11, "[ ] now and then");
  p.put(3, 12, "Age, hours:");
  p.put(3, 15, "What you do:").put(34, 15, "ink").put(48, 15, "pixels").put(61, 15, "sound");
  const char* rows[] = {"Articles", "Pictures", "Music", "Programs", "Letters", "Other"};
  for (int row = 1; row <= 6; ++row) {
    // Each grid row has its main box in column 22; rows 1-5 also have sub-option boxes in columns
    // 35, 49 and 62, while the last row has only its main box.
    p.put(3, 15 + row, rows[row - 1]).put(21, 15 + row, "[ ]");
    if (row < 6) p.put(34, 15 + row, "[ ]").put(48, 15 + row, "[ ]").put(61, 15 + row, "[ ]");
  }
  p.put(3, 25, "Why us:");
  p.put(3, 29, "Anything else:");
  p.put(3, 40, "Tell us more:");
  p.put(18, 41, "\xB3");
  p.put(18, 42, "\xC0\xC4\xC4\xC4");
  p.put(3, 43, "End of the application.");
  return p;
}

const std::string kBallot = R"(title: Test ballot
Pick one in each group.

? First group
- One A
- One B
- One C

? Second group
- Two A
- Two B

? Third group
- Three A
- Three B
- Three C
)";

// The page the builder lays the ballot out to, as lines.
Page ballot_page() {
  // The box cells sit in column 6, because each "[ ]" starts at column 5; the expected ballot
  // files tick or clear that column.
  Page p(22);
  p.put(35, 2, "Test ballot").put(2, 4, "Pick one in each group.");
  p.put(2, 6, "1.").put(6, 6, "First group");
  p.put(5, 8, "[ ] One A").put(5, 9, "[ ] One B").put(5, 10, "[ ] One C");
  p.put(2, 12, "2.").put(6, 12, "Second group");
  p.put(5, 14, "[ ] Two A").put(5, 15, "[ ] Two B");
  p.put(2, 17, "3.").put(6, 17, "Third group");
  p.put(5, 19, "[ ] Three A").put(5, 20, "[ ] Three B").put(5, 21, "[ ] Three C");
  return p;
}

// The four root items in this order: 1 article, 2 reader form, 3 ballot, 4 application; the item
// numbers passed to run_form and run_cases refer to this order.
const std::string kManifest = R"(
[issue]
name = "Forms test"

[menus.root]
page = "root.scr"
first_row = 14
left_column = 9
left_width = 30
right_column = 47
right_width = 31
left = [
  { title = "Short", type = "article", file = "short.txt" },
  { title = "Reader form", type = "reader_form", file = "reader.scr" },
  { title = "Ballot", type = "voting", file = "test.ballot" },
  { title = "Application", type = "application", file = "apply.scr" },
]
)";

// Built once and shared by every test in the process; a failed build leaves `path` empty, which is
// why the tests assert on it first and print `output`.
const test::BuiltIssue& fixture() {
  static const test::BuiltIssue built = test::build_issue({
      {"issue.toml", kManifest},
      {"root.scr", test::menu_page(4, 0)},
      {"test.ballot", kBallot},
      {"apply.scr", application_page().scr()},
      {"short.txt", test::numbered_article(10)},
      {"reader.scr", reader_page().scr()},
  });
  return built;
}

// ------------------------------------------------------------- the runs

std::string keys(const std::string& name, int times = 1, int wait_ms = 300) {
  // Each key press is followed by a wait, 300 ms unless `wait_ms` says otherwise.
  std::string s;
  for (int i = 0; i < times; ++i) s += "press " + name + "\nwait " + std::to_string(wait_ms) + "ms\n";
  return s;
}
std::string type(const std::string& text) { return "type " + text + "\nwait 300ms\n"; }

// Out of the welcome article, onto item `item` and into it.
std::string open_item(int item) {
  // Esc leaves the welcome article, the digit picks the menu item, and Enter opens it.
  return "wait 2s\npress Esc\nwait 1500ms\npress " + std::to_string(item) + "\npress Enter\nwait 2500ms\n";
}
// The "menu" snapshot is taken after the form has been left, which is how cases show that a form
// ended, for example by finding "Test issue"; the two Esc presses then leave the menu and the
// issue.
const std::string kBackOut = "wait 2s\nsnap menu\npress Esc\nwait 3s\npress Esc\n";

struct FormRun {
  test::ProcessResult result;
  std::string dir;
  // Padded or cut to 25 rows, so display rows such as 24 (index 23) can be read even when the
  // snapshot file is shorter.
  std::vector<std::string> text(const std::string& snap) const {
    std::vector<std::string> out = test::lines_of(result.out_dir + "/" + snap + ".txt");
    out.resize(25);
    return out;
  }
  std::string file(const std::string& name) const { return test::read_file(dir + "/" + name); }
  bool has(const std::string& name) const { return std::filesystem::exists(dir + "/" + name); }
};

// The reader run in a fresh folder (or `dir`) with `script`, then back out
// to the menu and out of the issue.
FormRun run_form(int item, const std::string& script, std::string dir = "",
             const std::map<std::string, std::string>& env = {}) {
  // Each run gets its own folder unless one is given; the saved form files land there, and file()
  // and has() read them back from it.
  if (dir.empty()) dir = test::make_temp_dir();
  FormRun r{test::run_headless(fixture().path, open_item(item) + script + kBackOut, {}, env, 120, dir), dir};
  return r;
}

// A substring match on any row.
bool screen_has(const std::vector<std::string>& screen, const std::string& text) {
  for (const std::string& row : screen) {
    if (row.find(text) != std::string::npos) return true;
  }
  return false;
}

TEST(Forms, FixtureBuilds) { ASSERT_FALSE(fixture().path.empty()) << fixture().output; }

// ------------------------------------------------------------ reader form

// From field 1 to the end of the form and the menu: Tab through every field.
const std::string kReaderFilled = keys("Tab") + "wait 1500ms\n" + keys("Space") + keys("Space") + keys("Tab") +
                                  type("Quill") + keys("Tab") + type("Hello there, editors!") + keys("Tab") +
                                  keys("Tab") + type("Bye") + keys("Tab") + "wait 1500ms\n";

// F8 opens the name input. The typed alias shows upper-cased and padded with underscores to eight
// cells, and Enter then saves it as a .FRM file in the run's folder.
TEST(ReaderForm, FilledFormIsSavedByteForByte) {
  ASSERT_FALSE(fixture().path.empty()) << fixture().output;
  const FormRun r = run_form(2, kReaderFilled + "snap menu_open\n" + keys("F8") + type("anna") + "snap named\n" +
                                keys("Enter") + "wait 1s\n");
  ASSERT_EQ(r.result.exit_code, 0) << r.result.err;
  EXPECT_TRUE(screen_has(r.text("menu_open"), "F8-Save  F10-Abort  Esc-Resume"));
  EXPECT_TRUE(screen_has(r.text("named"), "Save ANNA____.FRM (Please enter your alias)"));
  Page want = reader_page();
  // The ticked boxes in column 10 hold kTick.
  want.put(10, 34, std::string(1, kTick));
  want.put(10, 36, std::string(1, '\0'));  // field 3, cleared by the tick on field 2
  want.put(10, 38, std::string(1, kTick));
  want.put(27, 42, "Quill");
  want.put(30, 44, "Hello there, editors!");
  want.put(30, 48, "Bye");
  EXPECT_EQ(r.file("ANNA.FRM"), want.saved());
}


// A page with some cells changed: (column, line, text).
struct Cell {
  int column;
  int line;
  std::string text;
};
// The page is taken by value, so the base page stays unchanged; the cells are applied in order, so
// a later cell overwrites an earlier one.
std::string with(Page p, const std::vector<Cell>& cells) {
  for (const Cell& c : cells) p.put(c.column, c.line, c.text);
  return p.saved();
}
// A cleared field is saved as 0 bytes rather than blanks, so a box the form has cleared differs
// from one it never touched.
const std::string kZero(1, '\0');
const std::string kMark(1, kTick);

// One case of a form: keys after opening it, the files the folder must
// then hold (an empty text: the file must not exist), and texts that
// snapshots must show on a given display row (1-based; 0 for any row).
struct Shown {
  std::string snap;
  int row;
  std::string text;
};
// `files` with an empty text must be absent, so a case cannot expect an empty file; `before` files
// are written into the folder before the reader starts.
struct FormCase {
  const char* name;
  std::string script;
  std::vector<std::pair<std::string, std::string>> files;
  std::vector<Shown> shown = {};
  std::vector<std::pair<std::string, std::string>> before = {};  // files made first
};

// Each case runs in a new folder, then its files, snapshot rows and the lack of ".new-" names are
// checked; ASSERT failures end the whole loop, not only that case.
void run_cases(int item, const std::vector<FormCase>& cases) {
  ASSERT_FALSE(fixture().path.empty()) << fixture().output;
  for (const FormCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = test::make_temp_dir();
    for (const auto& [name, text] : c.before) test::write_file(dir + "/" + name, text);
    const FormRun r = run_form(item, c.script, dir);
    ASSERT_EQ(r.result.exit_code, 0) << r.result.err;
    for (const auto& [name, text] : c.files) {
      if (text.empty()) {
        EXPECT_FALSE(r.has(name)) << name;
      } else {
        EXPECT_EQ(r.file(name), text) << name;
      }
    }
    for (const Shown& s : c.shown) {
      const auto screen = r.text(s.snap);
      if (s.row == 0) {
        EXPECT_TRUE(screen_has(screen, s.text)) << s.snap << " lacks " << s.text;
      } else {
        // A row of 0 searches the whole screen; any other row indexes the 25-row snapshot at row -
        // 1.
        EXPECT_NE(screen[static_cast<std::size_t>(s.row - 1)].find(s.text), std::string::npos)
            << s.snap << " row " << s.row << ": " << screen[static_cast<std::size_t>(s.row - 1)];
      }
    }
    // Nothing but the form files: no temporary file is left behind.
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      // This runs for every case, including the ones that abort or decline to overwrite.
      EXPECT_EQ(entry.path().filename().string().find(".new-"), std::string::npos) << entry.path();
    }
  }
}

TEST(ReaderForm, EditingAndTheSaveDialog) {
  const std::string to_menu = keys("Esc");
  const std::string save = keys("F8");
  // What an untouched form saves to; the cases that only exercise the name dialog, such as CD.FRM
  // from the typed "C.D", must produce exactly this.
  const std::string blank = reader_page().saved();
  // In the overwrite cases, OLD.FRM is written with the text "old" before the run, and the
  // expected files show whether it survived.
  run_cases(2, {
      {"Space on field 3 ticks it, clears field 2 and moves to field 4",
       keys("Tab") + "wait 1500ms\n" + keys("Space") + keys("Up") + keys("Space") + keys("Space") + to_menu + save +
           type("B") + keys("Enter"),
       {{"B.FRM", with(reader_page(), {{10, 34, kZero}, {10, 36, kMark}, {10, 38, kMark}})}}},
      {"Space on a ticked field 2 removes the tick and moves to field 3",
       keys("Tab") + "wait 1500ms\n" + keys("Space") + keys("Up", 2) + keys("Space") + keys("Space") + to_menu + save +
           type("B") + keys("Enter"),
       {{"B.FRM", with(reader_page(), {{10, 34, kZero}, {10, 36, kMark}})}}},
      {"Up on field 1 stays on field 1",
       keys("Up", 3) + keys("Tab") + "wait 1500ms\n" + keys("Space") + to_menu + save + type("B") + keys("Enter"),
       {{"B.FRM", with(reader_page(), {{10, 34, kMark}, {10, 36, kZero}})}}},
      {"Tab on field 9 scrolls to the end and opens the menu at the bottom; Esc returns to the start of field 9",
       kReaderFilled + "snap end\n" + to_menu + type("!") + keys("Esc") + save + type("B") + keys("Enter"),
       {{"B.FRM", with(reader_page(), {{10, 34, kMark}, {10, 36, kZero}, {10, 38, kMark}, {27, 42, "Quill"},
                                       {30, 44, "Hello there, editors!"}, {30, 48, "!Bye"}})}},
       {{"end", 24, "F8-Save  F10-Abort  Esc-Resume"}, {"end", 0, "End of the form."}}},
      {"Esc in the name input clears the name and stays in the input; a full stop is ignored",
       to_menu + save + type("AB") + keys("Esc") + "snap cleared\n" + type("C.D") + keys("Enter"),
       {{"AB.FRM", ""}, {"CD.FRM", blank}},
       {{"cleared", 24, "Save ________.FRM (Please enter your alias)"}}},
      {"Esc on an empty alias keeps it empty; Enter asks to abort; N returns, Y leaves",
       to_menu + save + keys("Esc") + keys("Enter") + "snap abort\n" + keys("N") + "snap again\n" + keys("Enter") +
           keys("Y"),
       {{".FRM", ""}},
       {{"abort", 24, "Abort? [Y/N]"}, {"again", 24, "Save ________.FRM (Please enter your alias)"}}},
      {"N at the overwrite question returns to the input with the default name",
       to_menu + save + type("OLD") + keys("Enter") + "snap ask\n" + keys("N") + "snap back\n" + type("NEW") +
           keys("Enter"),
       {{"OLD.FRM", "old"}, {"NEW.FRM", blank}},
       {{"ask", 24, "Overwrite OLD.FRM? [Y/N/Abort]"}, {"back", 24, "Save ________.FRM"}},
       {{"OLD.FRM", "old"}}},
      {"Y at the overwrite question replaces the file",
       to_menu + save + type("OLD") + keys("Enter") + keys("Y"), {{"OLD.FRM", blank}}, {}, {{"OLD.FRM", "old"}}},
      {"Abort at the overwrite question ends the form",
       to_menu + save + type("OLD") + keys("Enter") + keys("A") + "snap gone\n", {{"OLD.FRM", "old"}},
       {{"menu", 0, "Test issue"}}, {{"OLD.FRM", "old"}}},
      {"F10 ends the form without saving", to_menu + keys("F10"), {}, {{"menu", 0, "Test issue"}}},
      {"a full field takes nothing more; Home, Del, End, Left and Backspace edit in place",
       keys("Tab") + "wait 1500ms\n" + keys("Tab", 4) + type("ABCDEFG") + keys("Home") + keys("Del") + type("XZ") +
           keys("Tab") + type("ab") + keys("Home") + keys("End") + type("c") + keys("Tab") + type("hello") +
           keys("Left", 2) + keys("Backspace") + to_menu + save + type("B") + keys("Enter"),
       {{"B.FRM", with(reader_page(), {{27, 42, "XBCDEF"}, {30, 44, "abc"}, {30, 46, "helo"}})}}},
  });
}


// ------------------------------------------------------------------ ballot

// Ticks: B on group 1, A on group 2, B on group 3; Down past the last box.
const std::string kBallotTicked = keys("Down", 2) + keys("Space") + keys("Space") + keys("Down") + keys("Space") +
                                  "wait 500ms\n";

// Voting data stored as it is: its first line holds text, which the ballot
// saves with a 0 byte in its first position (the cell the cursor rests on).
TEST(Ballot, AFirstLineWithTextIsSavedWithAZeroByteFirst) {
  builder::Diagnostics d;
  // The compiled voting data; the test then edits its bytes directly, so it reaches the reader
  // without being rebuilt from source.
  auto data = builder::compile_ballot(kBallot, "t.ballot", d);
  ASSERT_TRUE(data.has_value()) << d.to_string();
  const std::string first = "Ballot";
  // Writes the six letters into every second byte from offset 228, which the expected result
  // treats as the cells of the page's first line.
  for (std::size_t k = 0; k < first.size(); ++k) (*data)[228 + k * 2] = static_cast<std::uint8_t>(first[k]);
  // The item gives `data` rather than `file`, so the builder stores raw.vot as it is.
  const std::string manifest = R"(
[issue]
name = "Raw ballot"

[menus.root]
page = "root.scr"
first_row = 14
left_column = 9
left_width = 30
left = [ { title = "Ballot", type = "voting", data = "raw.vot" } ]
)";
  const test::BuiltIssue built = test::build_issue(
      {{"issue.toml", manifest}, {"root.scr", test::menu_page(1, 0)}, {"raw.vot", std::string(data->begin(), data->end())}});
  ASSERT_FALSE(built.path.empty()) << built.output;
  const std::string dir = test::make_temp_dir();
  // The issue opens its only item by itself.
  const test::ProcessResult r = test::run_headless(
      built.path, "wait 3s\n" + keys("Esc") + keys("F8") + keys("Enter") + kBackOut, {}, {}, 120, dir);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The saved first line starts with a 0 byte where the B was, followed by the rest of the word.
  EXPECT_EQ(test::read_file(dir + "/VOTING.LQG"), with(ballot_page(), {{1, 1, kZero + "allot"}}));
}

TEST(Ballot, EditingAndTheSaveDialog) {
  // Every box of a group the reader ticked in is written, 0 for the unticked boxes; this run ticks
  // B in group 1, A in group 2 and B in group 3.
  const std::string ticked = with(ballot_page(), {{6, 8, kZero}, {6, 9, kMark}, {6, 10, kZero}, {6, 14, kMark},
                                                  {6, 15, kZero}, {6, 19, kZero}, {6, 20, kMark}, {6, 21, kZero}});
  const std::string blank = ballot_page().saved();
  const std::string save = keys("F8");
  // Ballot dialogs and menus are checked on display row 13, reader form ones on row 24, and the
  // default name is VOTING.LQG.
  run_cases(3, {
      {"a filled ballot under the default name; the last tick opens the menu", kBallotTicked + "snap menu_open\n" +
           save + "snap dialog\n" + keys("Enter"),
       {{"VOTING.LQG", ticked}},
       {{"menu_open", 13, "\xE2\x94\x82 F8-Save  F10-Abort  Esc-Resume \xE2\x94\x82"},
        {"dialog", 13, "Save VOTING.LQG__ (Enter a file name)"}}},
      {"ticking the second box of a group takes the tick off the first",
       keys("Down") + keys("Space") + keys("Up", 2) + keys("Space") + keys("Esc") + save + keys("Enter"),
       {{"VOTING.LQG", with(ballot_page(), {{6, 8, kZero}, {6, 9, kMark}, {6, 10, kZero}})}}},
      {"Up on box 1 returns to box 0; Enter there moves to box 1",
       keys("Down") + keys("Up") + keys("Up") + keys("Enter") + keys("Space") + keys("Esc") + save + keys("Enter"),
       {{"VOTING.LQG", with(ballot_page(), {{6, 8, kMark}, {6, 9, kZero}, {6, 10, kZero}})}}},
      {"Down on the last box opens the menu; Esc resumes there", keys("Down", 9) + keys("Esc") + keys("Space") + save +
           keys("Enter"),
       {{"VOTING.LQG", with(ballot_page(), {{6, 19, kZero}, {6, 20, kZero}, {6, 21, kMark}})}}},
      {"Esc clears the name; Esc on the empty name asks to abort; Y leaves",
       keys("Esc") + save + keys("Esc") + "snap cleared\n" + keys("Esc") + "snap abort\n" + keys("Y"),
       {{"VOTING.LQG", ""}},
       {{"cleared", 13, "Save ____________ (Enter a file name)"}, {"abort", 13, "Abort? [Y/N]"}}},
      {"a typed name with a dot; names that leave the folder or end in a dot are refused like the empty name",
       keys("Esc") + save + keys("Esc") + type("..") + keys("Enter") + "snap dots\n" + keys("N") + "snap again\n" +
           keys("Esc") + type("NAME.") + keys("Enter") + keys("N") + keys("Esc") + type("my.vot") + keys("Enter"),
       {{"MY.VOT", blank}, {"VOTING.LQG", ""}},
       {{"dots", 13, "Abort? [Y/N]"}, {"again", 13, "Save VOTING.LQG__"}}},
      {"N at the overwrite question returns to the input with the default name",
       keys("Esc") + save + keys("Enter") + "snap ask\n" + keys("N") + "snap back\n" + keys("Enter") + keys("Y"),
       {{"VOTING.LQG", blank}},
       {{"ask", 13, "Overwrite VOTING.LQG? [Y/N/Abort]"}, {"back", 13, "Save VOTING.LQG__"}},
       {{"VOTING.LQG", "an older ballot"}}},
  });
}


// -------------------------------------------------------------- application

// The page grown by `added` free-text lines after line 41: the new lines
// (00h throughout, the rule in column 18), then the three closing lines.
Page grown(int added) {
  const Page p = application_page();
  Page out(44 + added);
  for (int line = 1; line <= 41; ++line) out.lines[static_cast<std::size_t>(line - 1)] = p.lines[static_cast<std::size_t>(line - 1)];
  // 80 zero bytes with 0xB3 at index 17, the rule in column 18.
  std::string fresh(80, '\0');
  fresh[17] = '\xB3';
  for (int k = 1; k <= added; ++k) out.lines[static_cast<std::size_t>(40 + k)] = fresh;
  for (int k = 0; k < 3; ++k) out.lines[static_cast<std::size_t>(41 + added + k)] = p.lines[static_cast<std::size_t>(41 + k)];
  return out;
}

// The sub-option cells of grid row r that leaving an unticked row clears.
std::vector<Cell> cleared_row(int row) {
  // Only the first cell of each sub-option field becomes 0; the case that types numbers and then
  // unticks lists the full runs of zeros itself.
  return {{35, 15 + row, kZero}, {49, 15 + row, kZero}, {62, 15 + row, kZero}};
}

// Appends `b` to a copy of `a`, so lists of expected cells can be joined in one expression.
std::vector<Cell> operator+(std::vector<Cell> a, const std::vector<Cell>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(ApplicationForm, FilledFormIsSavedByteForByte) {
  const std::string script =
      type("Ada Quill") + keys("Tab") + type("Lanternton") + keys("Tab") + keys("Space") + type("42") + keys("Tab") +
      type("12") + keys("Tab") + keys("Space") + keys("Space") + keys("Tab", 2) + "wait 500ms\n" +
      keys("Tab") +                                             // row 2 unticked: on to row 3
      keys("Space") + keys("Tab") + keys("Space") + keys("Tab") +  // row 3 and its middle option
      keys("Tab", 2) + "wait 500ms\n" +                        // rows 4 and 5 unticked
      keys("Space") + type("12") + keys("Tab") + type("34") + keys("Tab") + type("567") + keys("Tab") +
      type("Because the lamps are lit") + keys("Tab", 2) + "wait 1s\n" + type("First line") + keys("Tab") +
      type("Second") + keys("Tab") + type("Third") + keys("Tab") + "wait 500ms\n" + "snap grown\n" + keys("Esc") +
      "snap menu_open\n" + keys("F8") + type("ada") + "snap named\n" + keys("Enter");
  // Rows 1, 3 and 5 are ticked, with row 3's middle option and row 5's numbers 12, 34 and 567;
  // rows 2 and 4 are unticked and row 5's cleared cells are then overwritten by its numbers; the
  // three free-text lines sit on 41-43 of the grown page.
  const std::string want =
      with(grown(3), std::vector<Cell>{{21, 3, "Ada Quill"},
                                       {21, 7, "Lanternton"},
                                       {22, 11, kMark},
                                       {37, 11, kZero},
                                       {22, 12, "42"},
                                       {37, 12, "12"},
                                       {22, 16, kMark},
                                       {35, 16, kMark},
                                       {22, 18, kMark},
                                       {49, 18, kMark},
                                       {22, 21, kMark},
                                       {35, 21, "12"},
                                       {49, 21, "34"},
                                       {62, 21, "567"},
                                       {21, 25, "Because the lamps are lit"},
                                       {22, 41, "First line"},
                                       {22, 42, "Second"},
                                       {22, 43, "Third"}} +
                         cleared_row(2) + cleared_row(4) + cleared_row(5));
  // Only the application item is run here, so its dialog rows (13) are checked with the same
  // helper as the ballot's.
  run_cases(4, {{"every kind of field, the grid with and without main boxes, three lines grown", script,
                 {{"ADA.APP", want}},
                 {{"menu_open", 13, "F8-Save  F10-Abort  Esc-Resume"},
                  {"named", 13, "Save ADA_____.APP (Please enter your alias)"}}}});
}

TEST(ApplicationForm, GridAndFreeText) {
  const std::string to_11 = keys("Tab", 7) + "wait 1s\n";  // 1..7, then past row 1
  const std::string to_33 = keys("Tab", 14) + "wait 1500ms\n";
  const std::string save = keys("Esc") + keys("F8") + type("T") + keys("Enter");
  std::string to_100;
  for (int k = 0; k < 67; ++k) to_100 += keys("Tab", 1, 400);
  std::vector<Cell> full;
  // Every grid row with its sub-option cells cleared, because each case that reaches field 33
  // first passes all five rows while they are unticked.
  for (int row = 1; row <= 5; ++row) full = full + cleared_row(row);
  run_cases(4, {
      {"Down from an unticked main box skips its row; a ticked one leads into it",
       to_11 + keys("Down") + keys("Space") + keys("Space") + save,
       {{"T.APP", with(application_page(), std::vector<Cell>{{22, 18, kMark}, {35, 18, kMark}} + cleared_row(1) +
                                               cleared_row(2))}}},
      {"ticking a main box moves into its row",
       to_11 + keys("Space") + keys("Space") + save,
       {{"T.APP", with(application_page(), std::vector<Cell>{{22, 17, kMark}, {35, 17, kMark}} + cleared_row(1))}}},
      {"unticking a main box clears the marks and numbers of its row and skips it",
       to_33 + keys("Up", 3) + "wait 1s\n" + keys("Space") + type("12") + keys("Tab") + type("34") + keys("Tab") +
           type("567") + keys("Up", 3) + keys("Space") + type("x") + save,
       {{"T.APP", with(application_page(),
                       full + std::vector<Cell>{{21, 25, "x"}, {22, 21, kZero}, {35, 21, kZero + kZero}, {49, 21, kZero + kZero},
                                                {62, 21, kZero + kZero + kZero}})}}},
      {"Up from a main box goes to the main box above; from field 7 to field 3",
       to_11 + keys("Down") + keys("Up", 3) + keys("Space") + save,
       {{"T.APP", with(application_page(), std::vector<Cell>{{22, 11, kMark}, {37, 11, kZero}} + cleared_row(1) +
                                               cleared_row(2) + cleared_row(3))}}},
      {"Space on field 3 ticks it, clears field 4 and moves to field 5",
       keys("Tab", 3) + keys("Space") + keys("Up", 2) + keys("Space") + type("7") + save,
       {{"T.APP", with(application_page(), {{22, 11, kMark}, {37, 11, kZero}, {22, 12, "7"}})}}},
      {"Tab on the last free-text line adds a line; Up from it while empty removes it",
       to_33 + type("x") + keys("Tab") + keys("Up") + save,
       {{"T.APP", with(application_page(), full + std::vector<Cell>{{22, 41, "x"}})}}},
      {"a free-text line that holds a character stays when the reader moves up",
       to_33 + type("a") + keys("Tab") + type("b") + keys("Up") + keys("Up") + save,
       {{"T.APP", with(grown(1), full + std::vector<Cell>{{22, 41, "a"}, {22, 42, "b"}})}}},
      {"with field 100 the last line, Tab adds nothing and stays on field 100",
       to_33 + to_100 + "wait 2s\n" + keys("Tab") + type("z") + save,
       {{"T.APP", with(grown(67), full + std::vector<Cell>{{22, 108, "z"}})}}},
  });
}


// ------------------------------------------------------------ safe saving

// The reader run with the current directory read-only: by a read-only bind
// mount in a private mount namespace for root, by permissions for a user.
FormRun run_read_only(const std::string& dir, const std::string& script, const std::map<std::string, std::string>& env,
                      bool& skipped) {
  skipped = false;
  const std::string full = open_item(2) + script + kBackOut;
  // A non-root user is stopped by the permission bits alone, and 0755 is restored afterwards so
  // the folder can still be written and removed.
  if (::geteuid() != 0) {
    ::chmod(dir.c_str(), 0555);
    FormRun r{test::run_headless(fixture().path, full, {}, env, 120, dir), dir};
    ::chmod(dir.c_str(), 0755);
    return r;
  }
  // Root ignores permission bits, so this first checks that unshare can bind-mount inside a
  // private mount namespace; if it cannot, the caller is told to skip.
  const test::ProcessResult probe =
      test::run_process("/usr/bin/unshare", {"-m", "sh", "-c", "mount --bind " + dir + " " + dir}, {});
  if (probe.exit_code != 0) {
    skipped = true;
    return {};
  }
  const std::string out_dir = test::make_temp_dir();
  test::write_file(out_dir + "/script.txt", full);
  // The shell inside the namespace starts the reader itself, so the headless host, the script file
  // and the output folder are handed over through these variables.
  std::map<std::string, std::string> all = env;
  all["LQG_HOST"] = "headless";
  all["LQG_SCRIPT"] = out_dir + "/script.txt";
  all["LQG_OUT"] = out_dir;
  FormRun r{test::run_process("/usr/bin/unshare",
                              {"-m", "sh", "-c",
                               "mount --bind " + dir + " " + dir + " && mount -o remount,ro,bind " + dir + " " + dir +
                                   " && cd " + dir + " && exec " + fixture().path},
                              all),
            dir};
  // Points text() at the folder that holds this run's snapshots.
  r.result.out_dir = out_dir;
  return r;
}

// The notice after the save waits for a key.
const std::string kSaveAs = keys("Esc") + keys("F8") + type("KEPT") + keys("Enter") + "snap after\n" + keys("Space");

TEST(FormSaving, AReadOnlyFolderSendsTheFileToTheDocumentsFolderOrReportsAnError) {
  ASSERT_FALSE(fixture().path.empty()) << fixture().output;
  const std::string blank = reader_page().saved();
  {
    SCOPED_TRACE("a documents folder to fall back on");
    const std::string dir = test::make_temp_dir();
    const std::string documents = test::make_temp_dir() + "/Documents";
    bool skipped = false;
    // XDG_DOCUMENTS_DIR names a folder that does not exist yet, under a fresh temporary folder;
    // the file must end up there and not in the read-only folder, with a notice on display row 24
    // that names it.
    const FormRun r = run_read_only(dir, kSaveAs, {{"XDG_DOCUMENTS_DIR", documents}}, skipped);
    if (skipped) GTEST_SKIP() << "no way to make a folder read-only for root here";
    ASSERT_EQ(r.result.exit_code, 0) << r.result.err;
    EXPECT_EQ(test::read_file(documents + "/KEPT.FRM"), blank);
    EXPECT_FALSE(r.has("KEPT.FRM"));
    const auto screen = r.text("after");
    EXPECT_NE(screen[23].find("Saved in " + documents), std::string::npos) << screen[23];
  }
  {
    SCOPED_TRACE("no documents folder either");
    const std::string dir = test::make_temp_dir();
    bool skipped = false;
    // A documents folder under /proc cannot be created, so saving must fail with the I/O error
    // notice and leave the read-only folder empty.
    const FormRun r = run_read_only(dir, kSaveAs, {{"XDG_DOCUMENTS_DIR", "/proc/no-such-folder"}}, skipped);
    ASSERT_EQ(r.result.exit_code, 0) << r.result.err;
    EXPECT_NE(r.text("after")[23].find("I/O Error !"), std::string::npos) << r.text("after")[23];
    EXPECT_TRUE(std::filesystem::is_empty(dir));
  }
}

TEST(FormSaving, AKillBetweenWriteAndRenameLeavesTheOldFile) {
  ASSERT_FALSE(fixture().path.empty()) << fixture().output;
  const std::string dir = test::make_temp_dir();
  test::write_file(dir + "/KEPT.FRM", "the letter from last month");
  // LQG_FAULT_BEFORE_RENAME is set and "Y" confirms the overwrite, so the new text is written but
  // never renamed over KEPT.FRM.
  const test::ProcessResult r =
      test::run_headless(fixture().path, open_item(2) + keys("Esc") + keys("F8") + type("KEPT") + keys("Enter") +
                                             keys("Y") + kBackOut,
                         {}, {{"LQG_FAULT_BEFORE_RENAME", "1"}}, 120, dir);
  // 128 + 9 is the exit code the run reports for a process ended by signal 9.
  EXPECT_EQ(r.exit_code, 128 + 9) << r.err;  // killed
  EXPECT_EQ(test::read_file(dir + "/KEPT.FRM"), "the letter from last month");
}

TEST(FormSaving, WhateverGoesByTheNameCountsAsExisting) {
  const std::string blank = reader_page().saved();
  const std::string ask = keys("Esc") + keys("F8") + type("X") + keys("Enter") + "snap ask\n" + keys("Y") +
                          "snap after\n" + keys("Space");
  struct Case {
    const char* name;
    std::function<void(const std::string&)> make;
    bool saved;
  };
  // Both entries must bring up the overwrite question; the dangling link must be replaced by a
  // regular file holding the form, while the folder must stay a folder and the save must report an
  // error.
  const std::vector<Case> cases = {
      {"a file we may not read (a dangling link)",
       [](const std::string& d) { ASSERT_EQ(::symlink("/nonexistent/target", (d + "/X.FRM").c_str()), 0); }, true},
      {"a folder: the overwrite question, then an error and the folder stays",
       [](const std::string& d) { std::filesystem::create_directory(d + "/X.FRM"); }, false},
  };
  ASSERT_FALSE(fixture().path.empty()) << fixture().output;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = test::make_temp_dir();
    c.make(dir);
    const FormRun r = run_form(2, ask, dir);
    ASSERT_EQ(r.result.exit_code, 0) << r.result.err;
    EXPECT_NE(r.text("ask")[23].find("Overwrite X.FRM? [Y/N/Abort]"), std::string::npos) << r.text("ask")[23];
    if (c.saved) {
      EXPECT_FALSE(std::filesystem::is_symlink(dir + "/X.FRM"));
      EXPECT_EQ(r.file("X.FRM"), blank);
    } else {
      EXPECT_NE(r.text("after")[23].find("I/O Error !"), std::string::npos) << r.text("after")[23];
      EXPECT_TRUE(std::filesystem::is_directory(dir + "/X.FRM"));
      // A single entry means the failed save left nothing beside the folder, not even a temporary
      // file.
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
    }
  }
}


// ---------------------------------------------------------------- builder

// Source line `n` (1-based) of `text` replaced by `line`.
std::string with_line(const std::string& text, int n, const std::string& line) {
  // Splits at each LF, replaces line `n` (1-based) and joins the lines again with an LF after each
  // one.
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  lines[static_cast<std::size_t>(n - 1)] = line;
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

TEST(FormBuilder, BallotMistakesNameTheirLine) {
  std::string eleven = kBallot;
  for (int g = 4; g <= 11; ++g) eleven += "\n? Group " + std::to_string(g) + "\n- yes\n- no\n";
  std::string hundred_one = "title: t\n";
  for (int g = 1; g <= 10; ++g) {
    hundred_one += "? Group " + std::to_string(g) + "\n";
    for (int k = 0; k < (g == 10 ? 11 : 10); ++k) hundred_one += "- a choice\n";
  }
  std::string long_page = "title: t\n";
  // Two source lines per paragraph, so the limit of 175 page lines is passed inside the
  // paragraphs, and the expected error line falls there.
  for (int k = 1; k <= 90; ++k) long_page += "Paragraph " + std::to_string(k) + ".\n\n";
  long_page += "? Q\n- a\n- b\n";
  struct Case {
    const char* name;
    std::string source;
    int line;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"no title", kBallot.substr(kBallot.find('\n') + 1), 1, "the ballot needs a title"},
      {"eleven groups", eleven, 46, "group 11: a ballot has at most 10 groups"},
      {"one choice", with_line(kBallot, 11, ""), 9, "group 2 offers 1 choice; a group needs at least two"},
      {"a choice too long", with_line(kBallot, 5, "- " + std::string(72, 'x')), 5, "a choice has 72 characters; at most 71 fit"},
      {"a choice before the first group", with_line(kBallot, 3, "- early"), 3, "a choice before the first group's question"},
      {"text between groups", with_line(kBallot, 12, "stray words"), 12, "text between groups"},
      {"101 choices", hundred_one, 112, "choice 101: a ballot has at most 100 choices"},
      {"a page over 175 lines", long_page, 174, "the ballot page has at most 175 lines"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    builder::Diagnostics d;
    // Only the first diagnostic is checked; it must name the file and the source line given to
    // compile_ballot.
    EXPECT_FALSE(builder::compile_ballot(c.source, "b.ballot", d).has_value());
    ASSERT_FALSE(d.all().empty());
    EXPECT_EQ(d.all()[0].file, "b.ballot");
    EXPECT_EQ(d.all()[0].line, c.line) << d.to_string();
    EXPECT_NE(d.all()[0].message.find(c.reason), std::string::npos) << d.to_string();
  }
}

TEST(FormBuilder, FormPagesAreCheckedAgainstTheFieldTables) {
  struct Case {
    const char* name;
    std::string file;  // reader.scr or apply.scr
    std::string page;
    std::string message;  // "FILE:LINE: reason", a part of it
  };
  // Each case changes a copy of the default page, so the other form pages in the build stay valid
  // and the one error expected is the first one reported.
  const auto reader = [](const std::function<void(Page&)>& change) {
    Page p = reader_page();
    change(p);
    return p.scr();
  };
  const auto apply = [](const std::function<void(Page&)>& change) {
    Page p = application_page();
    change(p);
    return p.scr();
  };
  Page short_reader = reader_page();
  short_reader.lines.resize(50);
  // Two lines past the 44 of the application page, with text on the last one.
  Page long_apply = application_page();
  long_apply.lines.resize(46);
  long_apply.lines[45] = "  more text";
  const std::vector<Case> cases = {
      {"a box without its brackets", "reader.scr", reader([](Page& p) { p.put(9, 36, " "); }),
       "reader.scr:36: field 3 (a check box in column 10 of line 36) needs '[' in column 9 and ']' in column 11"},
      {"a box that holds a letter", "reader.scr", reader([](Page& p) { p.put(10, 38, "x"); }),
       "reader.scr:38: field 4 (a check box in column 10 of line 38) holds 'x'"},
      {"text inside a text field", "reader.scr", reader([](Page& p) { p.put(40, 46, "oops"); }),
       "reader.scr:46: field 8 (a text field of 44 cells from column 30 of line 46) holds 'o' in column 40"},
      {"a reader form without its end line", "reader.scr", short_reader.scr(),
       "issue.toml:14: 'reader.scr': a reader form page has 53..175 lines"},
      {"the free-text area without its rule", "apply.scr", apply([](Page& p) { p.put(18, 41, " "); }),
       "apply.scr:41: the free-text area's line 41 needs '│' in column 18"},
      {"a grid box out of place", "apply.scr", apply([](Page& p) { p.put(47, 18, "   [ ]"); }),
       "apply.scr:18: field 17 (a check box in column 49 of line 18) needs '['"},
      {"a number field taken by a label", "apply.scr", apply([](Page& p) { p.put(33, 12, "Hours:"); }),
       "apply.scr:12: field 6 (a number field of 3 digits from column 37 of line 12) holds 's' in column 37"},
      {"text below the free-text area", "apply.scr", long_apply.scr(),
       "apply.scr:46: line 46 holds text; the free-text area grows over the lines below line 44"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::map<std::string, std::string> files = {
        {"issue.toml", kManifest},         {"root.scr", test::menu_page(4, 0)},
        {"short.txt", test::numbered_article(10)}, {"test.ballot", kBallot},
        {"reader.scr", reader_page().scr()}, {"apply.scr", application_page().scr()}};
    // Replaces only the file this case breaks; the build must then fail with no path and print the
    // expected "FILE:LINE: reason" text.
    files[c.file] = c.page;
    const test::BuiltIssue built = test::build_issue(files);
    EXPECT_TRUE(built.path.empty());
    EXPECT_NE(built.output.find(c.message), std::string::npos) << built.output;
  }
}

TEST(FormBuilder, UnderscoresMarkFieldsAndBecomeBlanks) {
  Page marked = reader_page();
  // The alias field and the first letter line filled with underscores across their full widths.
  marked.put(27, 42, "______").put(30, 44, std::string(44, '_'));
  const test::BuiltIssue built = test::build_issue({{"issue.toml", kManifest},
                                                    {"root.scr", test::menu_page(4, 0)},
                                                    {"short.txt", test::numbered_article(10)},
                                                    {"test.ballot", kBallot},
                                                    {"reader.scr", marked.scr()},
                                                    {"apply.scr", application_page().scr()}});
  ASSERT_FALSE(built.path.empty()) << built.output;
  // Extracts item 2 as text; no underscore may survive, which shows the marked field cells are
  // stored as blanks.
  const test::ProcessResult r =
      test::run_process(test::binary("lqg-build"), {"extract", built.path, "2", "--text", "-o", "-"}, {});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out.find('_'), std::string::npos) << r.out;
}

TEST(FormBuilder, ExtractAndInspectAllThree) {
  ASSERT_FALSE(fixture().path.empty()) << fixture().output;
  const auto extract = [](const std::string& item) {
    return test::run_process(test::binary("lqg-build"), {"extract", fixture().path, item, "--text", "-o", "-"}, {});
  };
  // The ballot extracts back to exactly its source, while the two form pages are only checked for
  // text they must contain.
  const test::ProcessResult ballot = extract("3");
  ASSERT_EQ(ballot.exit_code, 0) << ballot.err;
  EXPECT_EQ(ballot.out, kBallot);
  const test::ProcessResult reader = extract("2");
  ASSERT_EQ(reader.exit_code, 0) << reader.err;
  EXPECT_NE(reader.out.find("[ ] I read every issue"), std::string::npos) << reader.out;
  const test::ProcessResult application = extract("4");
  ASSERT_EQ(application.exit_code, 0) << application.err;
  EXPECT_NE(application.out.find("│"), std::string::npos) << application.out;

  const test::ProcessResult r = test::run_process(test::binary("lqg-build"), {"inspect", fixture().path}, {});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("ballot: 22 lines, boxes in column 6, 3 groups, 8 boxes"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("group 2: boxes on lines 14 15"), std::string::npos) << r.out;
  std::size_t fields = 0;
  // Counts every occurrence of the phrase in the inspect output; the test expects exactly two.
  for (std::size_t at = r.out.find("fields: every field"); at != std::string::npos; at = r.out.find("fields: every field", at + 1)) {
    ++fields;
  }
  EXPECT_EQ(fields, 2u) << r.out;
}

}  // namespace
