// The reader end to end: an issue built by the builder from a small
// fixture, run on the headless host with scripted keys, checked through
// text and attribute dumps, standard output and exit codes.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "format/issue_format.h"
#include "support/headless.h"
#include "support/issue_fixture.h"

namespace {

const char* kManifest = R"(
[issue]
name = "Reader test issue"

[menus.root]
page = "root.scr"
first_row = 14
left_column = 9
left_width = 30
right_column = 47
right_width = 31
left = [
  { title = "Numbered", type = "article", file = "numbered.txt" },
  { title = "Short", type = "article", file = "short.txt" },
  { title = "Sub", type = "submenu", menu = "sub" },
  { title = "Plain", type = "plain", file = "plain.txt" },
  { title = "Unlisted", type = 99 },
  { title = "Thirty", type = "article", file = "thirty.txt" },
  { title = "Unlisted", type = 98 },
  { title = "Unlisted", type = 97 },
  { title = "Unlisted", type = 96 },
]
right = [
  { title = "Exactly 25", type = "article", file = "twentyfive.txt" },
  { title = "Sectioned", type = "sectioned", file = "diary.txt", section = 3 },
  { title = "Unlisted", type = 94 },
  { title = "Unlisted", type = 93 },
  { title = "Unlisted", type = 92 },
]

[menus.sub]
page = "sub.scr"
first_row = 14
left_column = 9
left_width = 30
left = [
  { title = "Short", type = "article", file = "short.txt" },
  { title = "Back", type = "back" },
  { title = "Back too", type = "back_alt" },
  { title = "Quit", type = "quit" },
]
)";

test::BuiltIssue build_fixture(const std::string& manifest) {
  return test::build_issue({
      {"issue.toml", manifest},
      {"root.scr", test::menu_page(9, 5)},
      {"sub.scr", test::menu_page(4, 0)},
      {"numbered.txt", test::numbered_article(300)},
      {"short.txt", test::numbered_article(10)},
      {"diary.txt", test::sectioned_article(10)},
      {"thirty.txt", test::numbered_article(30)},
      {"twentyfive.txt", test::numbered_article(24)},
      {"plain.txt", "\nPlain characters, shown in brown.\n"},
  });
}

const test::BuiltIssue& fixture() {
  static const test::BuiltIssue built = build_fixture(kManifest);
  return built;
}

using test::lines_of;

// Whether row `row` (1-based) carries the highlight over `width` cells from
// `column`. The mouse pointer may stand on it: a cell with the attribute
// inverted (4Fh XOR 77h = 38h).
bool bar_at(const std::vector<std::string>& attrs, int row, int column, int width) {
  const std::string& line = attrs.at(static_cast<std::size_t>(row - 1));
  for (int c = column; c < column + width; ++c) {
    const std::string a = line.substr(static_cast<std::size_t>((c - 1) * 2), 2);
    if (a != "4F" && a != "38") return false;
  }
  return true;
}

// Which item carries the bar in the root menu (L = 9, R = 5), 0 if none.
int bar_item(const std::vector<std::string>& attrs) {
  int found = 0;
  for (int k = 1; k <= 9; ++k) {
    if (bar_at(attrs, 13 + k, 9, 30)) found = found == 0 ? k : -1;
  }
  for (int k = 1; k <= 5; ++k) {
    if (bar_at(attrs, 13 + k, 47, 31)) found = found == 0 ? 9 + k : -1;
  }
  return found;
}

const std::string kFarewell =
    "Thank you for your interest in Lantern Quill Gazette.\nSend comments to letters@lanternquill.example.\n";

TEST(Reader, FixtureBuilds) { ASSERT_FALSE(fixture().path.empty()) << fixture().output; }

TEST(Reader, AutoOpensItemOneOnceThenKeysMoveTheBar) {
  ASSERT_FALSE(fixture().path.empty()) << fixture().output;
  struct Step {
    const char* keys;
    int item;  // where the bar is afterwards
  };
  const Step steps[] = {
      {"", 1},
      {"press Down", 2},
      {"press Up\npress Up", 14},       // item 1 wraps to N
      {"press Down", 1},                // N wraps to 1
      {"press End", 9},                 // L > R
      {"press PgUp", 1},                // s = 9 is not beyond L + 1
      {"press PgDn", 9},
      {"press PgDn", 14},
      {"press PgUp", 10},
      {"press Home", 1},
      {"press 7\npress Right", 1},      // below the last right row
      {"press 7\npress Left", 14},
      {"press Right", 6},               // row 5 + 1
      {"press c", 12},                  // letters are upper-cased
      {"press 0\npress X\npress F\npress z", 12},  // no such items
      {"press 9", 9},
  };
  std::string script = "wait 2s\nsnap article\npress Esc\nwait 2s\n";
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    if (steps[i].keys[0] != '\0') script += std::string(steps[i].keys) + "\nwait 300ms\n";
    script += "snap step" + std::to_string(i) + "\n";
  }
  script += "press Esc\nwait 2s\nsnap end\npress Esc\n";
  const test::ProcessResult r = test::run_headless(fixture().path, script);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, kFarewell);

  const auto article = lines_of(r.out_dir + "/article.txt");
  ASSERT_GE(article.size(), 2u);
  EXPECT_EQ(article[0], "  Press F1 for Options");
  EXPECT_EQ(article[1], " Line 001");
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    const auto attrs = lines_of(r.out_dir + "/step" + std::to_string(i) + ".attr");
    ASSERT_EQ(attrs.size(), 25u) << i;
    EXPECT_EQ(bar_item(attrs), steps[i].item) << "after step " << i << ": " << steps[i].keys;
  }
  // The bar upper-cases the letters it covers.
  const auto menu = lines_of(r.out_dir + "/step0.txt");
  EXPECT_NE(menu.at(13).find("1 LEFT ITEM"), std::string::npos) << menu.at(13);
  EXPECT_NE(menu.at(14).find("2 left item"), std::string::npos) << menu.at(14);
  // Leaving the root shows the end screen in the viewer.
  const std::string end = test::read_file(r.out_dir + "/end.txt");
  EXPECT_NE(end.find("█"), std::string::npos);
}

TEST(Reader, SubmenuOpensAtItemOneAndBackRestoresTheSelection) {
  ASSERT_FALSE(fixture().path.empty()) << fixture().output;
  const test::ProcessResult r = test::run_headless(fixture().path,
                                                   "wait 2s\npress Esc\nwait 1s\n"
                                                   "press 3\npress Enter\nwait 1500ms\nsnap sub\n"
                                                   "press 2\npress Enter\nwait 1500ms\nsnap back13\n"
                                                   "press 3\npress Enter\nwait 1500ms\npress 3\npress Enter\n"
                                                   "wait 1500ms\nsnap back127\n"
                                                   "press 5\npress Enter\nwait 1500ms\nsnap unlisted\n"
                                                   "press Esc\nwait 2s\npress Esc\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const auto sub = lines_of(r.out_dir + "/sub.attr");
  // A single-column menu: one bar, on item 1.
  EXPECT_TRUE(bar_at(sub, 14, 9, 30));
  EXPECT_FALSE(bar_at(sub, 15, 9, 30));
  EXPECT_EQ(bar_item(lines_of(r.out_dir + "/back13.attr")), 3);
  EXPECT_EQ(bar_item(lines_of(r.out_dir + "/back127.attr")), 3);
  EXPECT_EQ(bar_item(lines_of(r.out_dir + "/unlisted.attr")), 5);  // redrawn, same selection
}

// Driver coordinates of a text cell (1-based column and row).
std::string click(int column, int row, const char* button = "left") {
  return "click " + std::to_string((column - 1) * 8) + " " + std::to_string((row - 1) * 8) + " " + button + "\n";
}

TEST(Reader, MouseClicks) {
  ASSERT_FALSE(fixture().path.empty()) << fixture().output;
  const std::string script = "wait 2s\npress Esc\nwait 1500ms\n" +
                             click(40, 15) + "wait 1s\nsnap beside\n" +       // between the columns: nothing
                             click(60, 16) + "wait 1500ms\nsnap unlisted\n" +  // right item C, unlisted
                             click(12, 15) + "wait 1500ms\nsnap article\n" +   // left item 2 opens at once
                             click(30, 10) + "wait 1500ms\nsnap back\n" +      // a click leaves the article
                             click(12, 16) + "wait 1500ms\nsnap sub\n" +       // left item 3: the submenu
                             click(20, 20, "right") + "wait 1500ms\nsnap esc\n" +  // right click acts as Esc
                             "press Esc\nwait 2s\npress Esc\n";
  const test::ProcessResult r = test::run_headless(fixture().path, script);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(bar_item(lines_of(r.out_dir + "/beside.attr")), 1);
  EXPECT_EQ(bar_item(lines_of(r.out_dir + "/unlisted.attr")), 12);
  EXPECT_EQ(lines_of(r.out_dir + "/article.txt").at(1), " Line 001");
  EXPECT_EQ(bar_item(lines_of(r.out_dir + "/back.attr")), 2);
  EXPECT_TRUE(bar_at(lines_of(r.out_dir + "/sub.attr"), 14, 9, 30));  // the submenu, item 1
  EXPECT_NE(lines_of(r.out_dir + "/sub.txt").at(13).find("1 LEFT ITEM"), std::string::npos);
  EXPECT_EQ(bar_item(lines_of(r.out_dir + "/esc.attr")), 3);  // back in the root on item 3
}

TEST(Reader, SectionedArticleSelectsItsTableByItsLastByte) {
  ASSERT_FALSE(fixture().path.empty()) << fixture().output;
  const test::ProcessResult r = test::run_headless(
      fixture().path, "wait 2s\npress Esc\nwait 1s\npress b\npress Enter\nwait 1500ms\nsnap sectioned\n"
                      "press Esc\nwait 1500ms\npress Esc\nwait 2s\npress Esc\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const auto lines = lines_of(r.out_dir + "/sectioned.txt");
  ASSERT_GE(lines.size(), 19u);
  // A section table was given: the status bar offers the search.
  EXPECT_EQ(lines[0], "  Press F1 for Options                                     Press \"S\" to Search");
  EXPECT_EQ(lines[10], " Line 010");
  EXPECT_EQ(lines[17], " DAY 7");
  // The table byte behind the page is not shown: the line after the last
  // is empty.
  EXPECT_EQ(lines[18], "");
}

TEST(Reader, QuitItemPrintsOnlyItsMessage) {
  ASSERT_FALSE(fixture().path.empty()) << fixture().output;
  const test::ProcessResult r = test::run_headless(
      fixture().path, "wait 2s\npress Esc\nwait 1s\npress 3\npress Enter\nwait 1500ms\npress 4\npress Enter\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "Null Trap will release a fix.\n");
}

TEST(Reader, DamagedIssuesEndQuietlyWithExitCodeZero) {
  ASSERT_FALSE(fixture().path.empty()) << fixture().output;
  const std::string original = test::read_file(fixture().path);
  const std::size_t magic = original.find(issue::kDirectoryMagic);
  ASSERT_NE(magic, std::string::npos);
  const std::size_t length_at = magic + 16 + issue::kMenuRecordBytes + 7 * 4;
  struct Case {
    const char* what;
    std::string bytes;
    int exit_code;
  };
  std::string longer = original;
  longer[length_at] = static_cast<char>(longer[length_at] + 7);
  std::string shorter = original;
  shorter[length_at + 1] = static_cast<char>(shorter[length_at + 1] - 1);
  std::string huge = original;
  huge[length_at + 3] = 0x7F;
  // A content area that does not fit the file cannot be read: exit code 0.
  // One that fits but puts the options record past the end of the file
  // fails reading the settings, which ends with that read's I/O error (100).
  const Case cases[] = {
      {"truncated", original.substr(0, original.size() - 3000), 0},
      {"content length too long", longer, 0},
      {"content length too short", shorter, 100},
      {"content length beyond the file", huge, 0},
      {"appended bytes", original + std::string(100, 'x'), 0},
  };
  for (const Case& c : cases) {
    const std::string dir = test::make_temp_dir();
    const std::string path = dir + "/DAMAGED";
    test::write_file(path, c.bytes);
    ::chmod(path.c_str(), 0755);
    const test::ProcessResult r =
        test::run_headless(path, "wait 2s\npress Enter\nwait 1s\npress Esc\nwait 1s\npress Esc\nwait 1s\npress Esc\n"
                                 "wait 1s\npress Esc\nwait 1s\npress Esc\n");
    EXPECT_EQ(r.exit_code, c.exit_code) << c.what << "\n" << r.err;
    EXPECT_EQ(r.out, kFarewell) << c.what;
  }
}

// A key pressed while End glides through a long article is not lost: the
// viewer leaves when the glide is over.
TEST(Reader, EscDuringALongEndScrollLeavesTheArticle) {
  ASSERT_FALSE(fixture().path.empty()) << fixture().output;
  const test::ProcessResult r = test::run_headless(
      fixture().path, "wait 1500ms\npress End\nwait 1s\npress Esc\nwait 8s\nsnap after\npress Esc\nwait 2s\npress Esc\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(lines_of(r.out_dir + "/after.txt").at(13).find("1 LEFT ITEM"), std::string::npos)
      << test::read_file(r.out_dir + "/after.txt");
  EXPECT_EQ(bar_item(lines_of(r.out_dir + "/after.attr")), 1);
}

// With mouse support off and a mouse that never moved, the root menu shows
// no pointer after item 1 has opened by itself: the pointer's re-show flag
// was used up on that first pass. The pointer, centred when the article
// closed, would invert the attribute of cell (41, 13) on an empty row.
TEST(Reader, NoPointerAtTheRootAfterAutoOpen) {
  ASSERT_FALSE(fixture().path.empty()) << fixture().output;
  const test::ProcessResult r =
      test::run_headless(fixture().path, "wait 1500ms\npress Esc\nwait 2s\nsnap root\npress Esc\nwait 2s\npress Esc\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string row = lines_of(r.out_dir + "/root.attr").at(12);
  ASSERT_EQ(row.size(), 160u);
  for (std::size_t c = 0; c < 80; ++c) EXPECT_EQ(row.substr(c * 2, 2), row.substr(0, 2)) << "column " << c + 1;
}

// With mouse support on, the root menu shows the pointer on every pass of
// its wait; it must still let time pass (it halts between passes) and take
// keys as usual.
TEST(Reader, RootMenuWithMouseSupportWaitsAndAnswers) {
  std::string manifest = kManifest;
  manifest.replace(manifest.find("[issue]\n"), 8, "[issue]\nmouse_support = true\n");
  const test::BuiltIssue built = build_fixture(manifest);
  ASSERT_FALSE(built.path.empty()) << built.output;
  const test::ProcessResult r = test::run_headless(
      built.path, "wait 1500ms\npress Esc\nwait 5s\npress Down\nwait 500ms\nsnap root\npress Esc\nwait 2s\npress Esc\n",
      {}, {}, 60);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const auto attrs = lines_of(r.out_dir + "/root.attr");
  EXPECT_EQ(bar_item(attrs), 2);
  // The pointer stands where the viewer centred it: cell (41, 13).
  const std::string row = attrs.at(12);
  EXPECT_NE(row.substr(80, 2), row.substr(0, 2));
}

// The same script gives the same pictures and the same words every time:
// nothing in a headless run reads the host's clock.
TEST(Reader, HeadlessRunsAreRepeatable) {
  ASSERT_FALSE(fixture().path.empty()) << fixture().output;
  const std::string script =
      "wait 700ms\nsnap fading\nwait 800ms\npress PgDn\nwait 300ms\nsnap article\npress Esc\nwait 150ms\nsnap menu\n"
      "wait 2s\npress Esc\nwait 2s\npress Esc\n";
  const test::ProcessResult a = test::run_headless(fixture().path, script);
  const test::ProcessResult b = test::run_headless(fixture().path, script);
  ASSERT_EQ(a.exit_code, 0) << a.err;
  ASSERT_EQ(b.exit_code, 0) << b.err;
  EXPECT_EQ(a.out, b.out);
  for (const char* snap : {"fading", "article", "menu"}) {
    for (const char* ext : {".txt", ".attr", ".png"}) {
      const std::string name = std::string(snap) + ext;
      EXPECT_EQ(test::read_file(a.out_dir + "/" + name), test::read_file(b.out_dir + "/" + name)) << name;
    }
  }
}

}  // namespace
