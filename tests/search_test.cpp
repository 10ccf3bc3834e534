// Search end to end: four small sectioned articles built by the builder,
// searched from the menu item and with "S" in the viewer, checked through
// text and attribute dumps of the hit pages.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>

#include "support/headless.h"
#include "support/issue_fixture.h"

namespace {

const char* kManifest = R"(
[issue]
name = "Search test issue"

[menus.root]
page = "root.scr"
first_row = 14
left_column = 9
left_width = 30
right_column = 47
right_width = 31
left = [
  { title = "One", type = "sectioned", file = "one.txt", section = 1 },
  { title = "Two", type = "sectioned", file = "two.txt", section = 2 },
  { title = "Three", type = "sectioned", file = "three.txt", section = 3 },
  { title = "Four", type = "sectioned", file = "four.txt", section = 4 },
]
right = [ { title = "Search", type = "search" } ]
)";

// Page line k (0-based) holds " Lkkk" and `extra` where given; sections
// DAY 1 (line 1), DAY 2 (line 30), DAY 3 (line 70) and DAY 4..7 (71..74).
std::string article(const std::map<int, std::string>& extra) {
  std::string text;
  for (int k = 1; k <= 74; ++k) {
    if (k == 1 || k == 30 || k >= 70) {
      text += "@section DAY " + std::to_string(k == 1 ? 1 : k == 30 ? 2 : k - 67) + "\n";
      continue;
    }
    char line[16];
    std::snprintf(line, sizeof line, "    L%03d", k);
    const auto it = extra.find(k);
    text += std::string(line) + (it == extra.end() ? "" : " " + it->second) + "\n";
  }
  return text;
}

const test::BuiltIssue& fixture() {
  static const test::BuiltIssue built = test::build_issue({
      {"issue.toml", kManifest},
      {"root.scr", test::menu_page(4, 1)},
      // Line 60 ends in "EDGE" at columns 76-79; line 61 starts " L061".
      {"one.txt", article({{5, "Apple tree"},
                           {7, "{{[x] @home}}"},
                           {50, "the zebra and another zebra"},
                           {52, "ZeBrA"},
                           {60, std::string(69, '.') + "EDGE"},
                           {61, "more"}})},
      {"two.txt", article({{3, "zebra crossing"}})},
      {"three.txt", article({{3, "zebra three"}})},
      {"four.txt", article({{3, "zebra four"}})},
  });
  return built;
}

// Opens the search item after the first automatic article.
constexpr const char* kOpenSearch = "wait 2s\npress Esc\nwait 1s\npress A\npress Enter\nwait 500ms\n";
constexpr const char* kLeave = "press Esc\nwait 1s\npress Esc\nwait 1s\npress Esc\nwait 1s\npress Esc\n";

struct Snap {
  std::vector<std::string> text;
  std::vector<std::string> attr;
};

Snap snap(const test::ProcessResult& r, const std::string& name) {
  return {test::lines_of(r.out_dir + "/" + name + ".txt"), test::lines_of(r.out_dir + "/" + name + ".attr")};
}

// Attribute of cell (column, row), both 1-based.
std::string attr_at(const Snap& s, int column, int row) {
  if (row > static_cast<int>(s.attr.size())) return "";
  return s.attr[static_cast<std::size_t>(row - 1)].substr(static_cast<std::size_t>(column - 1) * 2, 2);
}

// 80 horizontal lines (C4h).
std::string rule() {
  std::string s;
  for (int i = 0; i < 80; ++i) s += "\u2500";
  return s;
}

std::string row(const Snap& s, int r) {
  return r <= static_cast<int>(s.text.size()) ? s.text[static_cast<std::size_t>(r - 1)] : "";
}

TEST(Search, MenuSearchShowsEachHitWithItsSection) {
  ASSERT_FALSE(fixture().path.empty()) << fixture().output;
  struct Case {
    const char* name;
    const char* keys;  // typed at the prompt, then Enter
    int top_row_line;  // the article line on display line 1 (-1: no hit page)
    int hit_row;       // display line of the hit
    int hit_column;    // and its first column
    int hit_cells;
    const char* section;
  };
  const Case cases[] = {
      // A hit in the first eleven lines shows the article from its first line.
      {"small letters find mixed case", "type apple\n", 0, 6, 7, 5, "DAY 1"},
      // Line 50 shows lines 39..61, the hit on display line 12.
      {"a hit on line 50", "type zebra\n", 39, 12, 11, 5, "DAY 2"},
      // Only a-z are upper-cased: "[" is not "{", and "@" is not "`".
      {"other characters compare exactly", "type {[x] @home}\n", 0, 8, 7, 11, "DAY 1"},
      {"no hit for a changed bracket", "type [[x] @home]\n", -1, 0, 0, 0, ""},
      // A hit at a section's first byte counts to the section before.
      {"section start", "press Space\ntype day 3\n", 59, 12, 1, 6, "DAY 2"},
      // A phrase over a line end: columns 76-80 of line 60, 1-5 of line 61.
      {"across a line end", "type edge  l061\n", 49, 12, 76, 10, "DAY 2"},
  };
  for (const Case& c : cases) {
    const std::string script = std::string(kOpenSearch) + c.keys + "press Enter\nwait 500ms\nsnap hit\n" + kLeave;
    const test::ProcessResult r = test::run_headless(fixture().path, script);
    ASSERT_EQ(r.exit_code, 0) << c.name << r.err;
    const Snap s = snap(r, "hit");
    if (c.top_row_line < 0) {
      // Nothing found: no message; the menu is drawn again in place.
      EXPECT_EQ(row(s, 2), "  Test issue") << c.name;
      EXPECT_EQ(row(s, 25), "") << c.name;
      continue;
    }
    char top[16];
    std::snprintf(top, sizeof top, " L%03d", c.top_row_line);
    if (c.top_row_line > 0) {
      EXPECT_TRUE(row(s, 1).starts_with(top) || row(s, 1).starts_with(" DAY")) << c.name << ": " << row(s, 1);
    } else {
      EXPECT_EQ(row(s, 1), "") << c.name;
      EXPECT_EQ(row(s, 2), " DAY 1") << c.name;
    }
    EXPECT_EQ(row(s, 25), std::string(22, ' ') + c.section + ":   N - Next   Esc - Abort") << c.name;
    EXPECT_EQ(attr_at(s, 23, 25), "0F") << c.name;
    const int cells = c.hit_cells;
    for (int j = 0; j < cells; ++j) {
      const int cell = (c.hit_column - 1) + j;
      EXPECT_EQ(attr_at(s, cell % 80 + 1, c.hit_row + cell / 80), "1F") << c.name << " cell " << j;
    }
    // Not a cell more.
    const int after = (c.hit_column - 1) + cells;
    EXPECT_NE(attr_at(s, after % 80 + 1, c.hit_row + after / 80), "1F") << c.name;
    EXPECT_EQ(row(s, 24), rule()) << c.name;
  }
}

TEST(Search, NextSkipsTheRestOfTheLineAndEscStopsTheMenuSearch) {
  ASSERT_FALSE(fixture().path.empty()) << fixture().output;
  // zebra: line 50 of article 1, then (N) line 52 - the second zebra on
  // line 50 is not shown - then (N) article 2; Esc there ends the search
  // without articles 3 and 4, and the menu comes back.
  const test::ProcessResult r = test::run_headless(
      fixture().path, std::string(kOpenSearch) +
                          "type zebra\npress Enter\nwait 500ms\nsnap first\npress N\nwait 300ms\nsnap second\n"
                          "press Q\npress F1\nwait 300ms\nsnap still\n"
                          "press N\nwait 300ms\nsnap third\npress Esc\nwait 1500ms\nsnap menu\n" + kLeave);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const Snap first = snap(r, "first");
  EXPECT_EQ(row(first, 12), " L050 the zebra and another zebra");
  const Snap second = snap(r, "second");
  EXPECT_EQ(row(second, 12), " L052 ZeBrA");
  EXPECT_EQ(attr_at(second, 7, 12), "1F");
  // Other keys, extended ones too, are ignored on a hit.
  EXPECT_EQ(snap(r, "still").text, second.text);
  const Snap third = snap(r, "third");
  EXPECT_EQ(row(third, 4), " L003 zebra crossing");
  EXPECT_TRUE(row(third, 25).find("DAY 1:") != std::string::npos) << row(third, 25);
  const Snap menu = snap(r, "menu");
  EXPECT_EQ(row(menu, 2), "  Test issue");
}

TEST(Search, EscInThePromptClearsTheTextThenEndsThePrompt) {
  ASSERT_FALSE(fixture().path.empty()) << fixture().output;
  const test::ProcessResult r = test::run_headless(
      fixture().path, std::string(kOpenSearch) +
                          "type abc\nwait 200ms\nsnap typed\npress Esc\nwait 200ms\nsnap cleared\n"
                          "type x\npress Backspace\ntype yz\nsnap edited\npress Esc\npress Esc\nwait 1s\nsnap menu\n" +
                          kLeave);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const Snap typed = snap(r, "typed");
  EXPECT_EQ(row(typed, 13), "Search: ABC");
  EXPECT_EQ(attr_at(typed, 1, 13), "0F");
  EXPECT_EQ(attr_at(typed, 9, 13), "07");
  EXPECT_EQ(row(typed, 12), rule());
  EXPECT_EQ(row(typed, 14), rule());
  EXPECT_EQ(row(snap(r, "cleared"), 13), "Search:");
  EXPECT_EQ(row(snap(r, "edited"), 13), "Search: YZ");
  // Nothing searched: the menu is drawn again in place, the band gone.
  const Snap menu = snap(r, "menu");
  EXPECT_EQ(row(menu, 2), "  Test issue");
  EXPECT_TRUE(row(menu, 13).find("Search") == std::string::npos) << row(menu, 13);
}

TEST(Search, TheViewerSearchesItsArticleAndComesBackWhereItWas) {
  ASSERT_FALSE(fixture().path.empty()) << fixture().output;
  // Item 1 opens by itself; scroll into it, then search with "S".
  const test::ProcessResult r = test::run_headless(
      fixture().path,
      "wait 2s\ndown PgDn\nwait 600ms\nup PgDn\nwait 300ms\nsnap before\n"
      "press S\nwait 200ms\nsnap prompt\ntype zebra\npress Enter\nwait 500ms\nsnap hit\npress Esc\nwait 500ms\n"
      "snap after\npress S\ntype nowhere\npress Enter\nwait 500ms\nsnap nothing\n"
      "press S\npress Esc\nwait 300ms\nsnap empty\n" +
          std::string(kLeave));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const Snap before = snap(r, "before");
  ASSERT_NE(row(before, 1), "") << "the view did not move";
  const Snap prompt = snap(r, "prompt");
  EXPECT_EQ(row(prompt, 13), "Search:");
  EXPECT_EQ(row(prompt, 11), row(before, 11));
  const Snap hit = snap(r, "hit");
  EXPECT_EQ(row(hit, 12), " L050 the zebra and another zebra");
  for (const char* name : {"after", "nothing", "empty"}) {
    const Snap s = snap(r, name);
    EXPECT_EQ(s.text, before.text) << name;
    EXPECT_EQ(s.attr, before.attr) << name;
  }
}

}  // namespace
