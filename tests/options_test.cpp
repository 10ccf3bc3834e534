// The options menu end to end: a small issue run on the headless host with
// scripted keys and clicks; checked through the attribute dumps, the
// options record the program writes back into its executable, and the
// configuration folder where the executable cannot be rewritten.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <sstream>

#include "host/png.h"
#include "support/headless.h"
#include "support/issue_fixture.h"

namespace {

namespace fs = std::filesystem;
using Record = std::array<int, 7>;  // music, sound, tune, rotate, mouse, brightness, font

// The options record a fresh copy is expected to hold when no setting changes; the "9 Right Left"
// case compares against it whole, and the other cases spell out the same values with one or two
// fields changed.
const Record kShipped = {12, 12, 5, 0, 0, 7, 10};

// Item 1 (an article) opens by itself at start-up: F1 there has a print
// context; after Esc, F1 in the menu has none.
const test::BuiltIssue& fixture() {
  // Built once per test process by the static and shared by every test, which each first assert
  // the path is non-empty and print the builder's output otherwise; the menu has a single left
  // item, so item 1 is the article.
  static const test::BuiltIssue built = test::build_issue({
      {"issue.toml", R"(
[issue]
name = "Options test issue"

[menus.root]
page = "root.scr"
first_row = 14
left_column = 9
left_width = 30
left = [
  { title = "Article", type = "article", file = "article.txt" },
]
)"},
      {"root.scr", test::menu_page(1, 0)},
      {"article.txt", test::numbered_article(40)},
  });
  return built;
}

// kInArticle stays in the article opened at start-up; kInMenu leaves it with Esc and gives the
// menu 1.5 s; kLeave ends every script with spaced Esc presses so the run finishes, after which
// the tests expect exit code 0.
const char* kInArticle = "wait 2s\n";
const char* kInMenu = "wait 2s\npress Esc\nwait 1500ms\n";
const char* kLeave = "wait 1s\npress Esc\nwait 2s\npress Esc\nwait 2s\npress Esc\nwait 2s\npress Esc\n";

// config is a temporary folder apart from dir, passed as XDG_CONFIG_HOME, so each copy has its own
// configuration folder.
struct Copy {
  std::string dir;
  std::string exe;
  std::string config;
};

// Each case gets its own copy, so settings saved by one run never reach another; the 0755 mode is
// what the persistence test expects to find again after a save.
Copy fresh_copy() {
  Copy c;
  c.dir = test::make_temp_dir();
  c.exe = c.dir + "/ISSUE";
  c.config = test::make_temp_dir();
  fs::copy_file(fixture().path, c.exe);
  ::chmod(c.exe.c_str(), 0755);
  return c;
}

// Where the options record lies in an issue, from the builder's listing.
std::int64_t record_position(const std::string& exe) {
  // Parses lqg-build's listing: substr(13) and substr(14) skip the labels "content start" and
  // "options record", and the file offset is their sum; -1 if either line is missing.
  const test::ProcessResult r = test::run_process(test::binary("lqg-build"), {"inspect", exe}, {});
  std::istringstream in(r.out);
  std::int64_t start = -1, offset = -1;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("content start")) start = std::stoll(line.substr(13));
    if (line.starts_with("options record")) offset = std::stoll(line.substr(14));
  }
  return start < 0 || offset < 0 ? -1 : start + offset;
}

Record record_of(const std::string& exe) {
  const std::string bytes = test::read_file(exe);
  const std::int64_t at = record_position(exe);
  Record r{};
  // Each byte is read as unsigned char so values above 127 stay positive; a position of -1 turns
  // into a huge index, and bytes.at throws instead of reading out of range.
  for (int i = 0; i < 7; ++i) r[static_cast<std::size_t>(i)] = static_cast<unsigned char>(bytes.at(static_cast<std::size_t>(at + i)));
  return r;
}

test::ProcessResult run(const Copy& c, const std::string& script, std::map<std::string, std::string> env = {}) {
  // env is taken by value, so setting the configuration folder here leaves the caller's map as it
  // was.
  env["XDG_CONFIG_HOME"] = c.config;
  return test::run_headless(c.exe, script, {}, env);
}

using test::lines_of;

// The highlighted option (1..9) in an attribute dump, 0 if none or several.
// The mouse pointer inverts a cell (4Fh XOR 77h = 38h).
int highlighted(const std::vector<std::string>& attrs) {
  int found = 0;
  for (int k = 1; k <= 9; ++k) {
    const std::string& line = attrs.at(static_cast<std::size_t>(7 + k));
    bool on = true;
    for (int c = 24; c <= 28; ++c) {
      const std::string a = line.substr(static_cast<std::size_t>((c - 1) * 2), 2);
      on = on && (a == "4F" || a == "38");
    }
    // The first matching option sets found to k; any later match sets it to -1, which no test
    // expects.
    if (on) found = found == 0 ? k : -1;
  }
  return found;
}

std::string click(int column, int row, const char* button = "left") {
  // Turns a 1-based text cell into driver pixels at 8 per cell: click(30, 15) gives "click 232 112
  // left".
  return "click " + std::to_string((column - 1) * 8) + " " + std::to_string((row - 1) * 8) + " " + button + "\nwait 300ms\n";
}

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

std::string keys(const std::string& names) {
  std::string out;
  std::istringstream in(names);
  // Each whitespace-separated name becomes one press with 150 ms to settle, so "1 Left" is two
  // presses.
  for (std::string k; in >> k;) out += "press " + k + "\nwait 150ms\n";
  return out;
}

TEST(OptionsMenu, KeysChangeTheSettingsWithTheirBoundsAndWraps) {
  ASSERT_FALSE(fixture().path.empty()) << fixture().output;
  struct Case {
    const char* keys;
    Record expected;
  };
  // Worked bounds: music from 12 reaches 16 after four Rights and Enter wraps it to 0; brightness
  // from 7 takes nine Enters to pass 15 and reach 0, while nine Lefts stop at 0; tune from 5
  // reaches 0 after five Lefts and the sixth wraps to 12; font goes 10, 11, then 0.
  const Case cases[] = {
      {"1 Right Right Right Right Enter", {0, 12, 5, 0, 0, 7, 10}},             // 16 + Enter = 0
      {"1 Right Right Right Right Right Right", {16, 12, 5, 0, 0, 7, 10}},      // not above 16
      {"1 Right Right Right Right Enter Left Left", {0, 12, 5, 0, 0, 7, 10}},   // not below 0
      {"7 Enter Enter Enter Enter Enter Enter Enter Enter Enter", {12, 12, 5, 0, 0, 0, 10}},  // 15 -> 0
      {"7 Left Left Left Left Left Left Left Left Left", {12, 12, 5, 0, 0, 0, 10}},
      {"3 Left Left Left Left Left Left", {12, 12, 12, 0, 0, 7, 10}},            // 0 -> 12
      {"3 Left Left Left Left Left Left Right", {12, 12, 0, 0, 0, 7, 10}},       // 12 -> 0
      {"3 Enter", {12, 12, 6, 0, 0, 7, 10}},
      {"8 Right Right", {12, 12, 5, 0, 0, 7, 0}},                               // 11 -> 0
      {"8 Right Right Left", {12, 12, 5, 0, 0, 7, 11}},                          // 0 -> 11
      {"4 Enter 6 Left", {12, 12, 5, 1, 1, 7, 10}},
      {"4 Enter Right 6 Right Left", {12, 12, 5, 0, 0, 7, 10}},
      {"2 Left Right Enter Enter", {12, 12, 5, 0, 0, 7, 10}},                    // disabled: nothing
      {"9 Right Left", kShipped},
  };
  for (const Case& c : cases) {
    const Copy copy = fresh_copy();
    // The snapshot "open" is taken while the dialog is still showing, before kLeave closes
    // everything.
    const test::ProcessResult r =
        run(copy, std::string(kInMenu) + "press F1\nwait 1500ms\n" + keys(c.keys) + "snap open\n" + kLeave);
    ASSERT_EQ(r.exit_code, 0) << c.keys << "\n" << r.err;
    EXPECT_EQ(record_of(copy.exe), c.expected) << c.keys;
    // The arrows act on the option the last digit chose, never moving it.
    const std::string k = c.keys;
    // The last digit in the key string names the option the arrows acted on; the highlight must
    // still be on it.
    const int last_digit = k[k.find_last_of("123456789")] - '0';
    EXPECT_EQ(highlighted(lines_of(r.out_dir + "/open.attr")), last_digit) << c.keys;
  }
}

// The brightness is applied to the palette at once, while the dialog is
// open: one step up makes the picture brighter, one step down darker.
TEST(OptionsMenu, BrightnessChangesThePaletteAtOnce) {
  ASSERT_FALSE(fixture().path.empty()) << fixture().output;
  // Brightness as the sum of the red, green and blue bytes over every pixel of a screenshot.
  const auto light = [](const std::string& png) {
    host::Frame f;
    std::string error;
    EXPECT_TRUE(host::read_png(png, f, &error)) << error;
    std::uint64_t sum = 0;
    for (std::uint32_t p : f.pixels) sum += (p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF);
    return sum;
  };
  const Copy copy = fresh_copy();
  // Option 7 starts at 7; Right gives 8, two Lefts give 6, so at8 > at7 > at6 and the saved
  // brightness (field 5) is 6.
  const test::ProcessResult r = run(copy, std::string(kInMenu) + "press F1\nwait 1500ms\npress 7\nwait 300ms\n" +
                                              "snap at7\npress Right\nwait 300ms\nsnap at8\n" +
                                              "press Left\nwait 150ms\npress Left\nwait 300ms\nsnap at6\n" + kLeave);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::uint64_t at6 = light(r.out_dir + "/at6.png");
  const std::uint64_t at7 = light(r.out_dir + "/at7.png");
  const std::uint64_t at8 = light(r.out_dir + "/at8.png");
  EXPECT_GT(at8, at7);
  EXPECT_GT(at7, at6);
  EXPECT_EQ(record_of(copy.exe)[5], 6);
}

TEST(OptionsMenu, ArrowsSkipDisabledOptionsAndTheCurrentOptionIsKept) {
  ASSERT_FALSE(fixture().path.empty()) << fixture().output;
  const Copy copy = fresh_copy();
  // Started in the article, where printing is enabled: 4 Down gives 5 and 3 Up gives 1 because
  // option 2 is skipped; from the menu option 5 is skipped too, so 1 Down gives 3, 4 Down gives 6,
  // 6 Up gives 4, and Up from 1 or Down from 9 wraps.
  const std::string script = std::string(kInArticle) +
                             "press F1\nwait 1500ms\nsnap a_first\n" +  // from the article: printable
                             keys("4 Down") + "snap a_4down\n" + keys("3 Up") + "snap a_3up\n" +
                             keys("7") + "press Esc\nwait 1500ms\npress Esc\nwait 1500ms\n" +  // to the menu
                             "press F1\nwait 1500ms\nsnap m_again\n" +  // kept from the last opening
                             keys("1 Down") + "snap m_1down\n" + keys("4 Down") + "snap m_4down\n" +
                             keys("3 Up") + "snap m_3up\n" + keys("Up") + "snap m_1up\n" + keys("6 Up") +
                             "snap m_6up\n" + keys("PgDn") + "snap m_pgdn\n" + keys("Down") + "snap m_9down\n" +
                             keys("2") + "snap m_2\n" + keys("5") + "snap m_5\n" + keys("Enter") +
                             "wait 1500ms\nsnap m_5enter\n" + kLeave;
  const test::ProcessResult r = run(copy, script);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // Digits still highlight dimmed options (m_2, m_5), and Enter on option 5 leaves the highlight
  // there.
  const std::pair<const char*, int> expected[] = {
      {"a_first", 1}, {"a_4down", 5}, {"a_3up", 1}, {"m_again", 7}, {"m_1down", 3}, {"m_4down", 6},
      {"m_3up", 1},   {"m_1up", 9},   {"m_6up", 4}, {"m_pgdn", 9},  {"m_9down", 1}, {"m_2", 2},
      {"m_5", 5},     {"m_5enter", 5},
  };
  for (const auto& [snap, option] : expected) {
    EXPECT_EQ(highlighted(lines_of(r.out_dir + "/" + snap + ".attr")), option) << snap;
  }
  // Dimmed: option 2 always (no Sound Blaster), option 5 only from a menu.
  const auto article = lines_of(r.out_dir + "/a_first.attr");
  const auto menu = lines_of(r.out_dir + "/m_1down.attr");
  // Offset 25 * 2 is column 26 and 29 * 2 is column 30: option 2's line is dimmed in both dumps,
  // option 5's line only in the menu.
  EXPECT_EQ(article[9].substr(25 * 2, 2), "08");
  EXPECT_EQ(article[12].substr(25 * 2, 2), "0C");
  EXPECT_EQ(article[12].substr(29 * 2, 13 * 2), repeat("06", 13));
  EXPECT_EQ(menu[12].substr(25 * 2, 2), "08");
  EXPECT_EQ(menu[12].substr(29 * 2, 13 * 2), repeat("08", 13));
  EXPECT_EQ(menu[9].substr(29 * 2, 28 * 2), repeat("08", 28));
}

TEST(OptionsMenu, ClicksSelectAndEnterEnabledOptionsOnly) {
  ASSERT_FALSE(fixture().path.empty()) << fixture().output;
  const Copy copy = fresh_copy();
  // The first five clicks fall on the frame, the now-playing line, two dimmed options and past the
  // columns, so option 1 stays highlighted; row 15 is option 7, whose click raises brightness from
  // 7 to 8; the right click closes the dialog.
  const std::string script = std::string(kInMenu) + "press F1\nwait 1500ms\n" + click(22, 9) +  // the frame
                             click(30, 20) +  // now playing
                             click(30, 10) +  // dimmed Sound Vol
                             click(30, 13) +  // dimmed Print Article
                             click(56, 15) +  // right of the clickable columns
                             "snap unchanged\n" + click(30, 15) +  // Brightness: selected and raised
                             "snap brightness\n" + click(70, 3, "right") + "wait 1500ms\nsnap closed\n" + kLeave;
  const test::ProcessResult r = run(copy, script);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(highlighted(lines_of(r.out_dir + "/unchanged.attr")), 1);
  EXPECT_EQ(highlighted(lines_of(r.out_dir + "/brightness.attr")), 7);
  EXPECT_EQ(lines_of(r.out_dir + "/closed.txt").at(0), "  Press F1 for Options");  // back in the menu
  EXPECT_EQ(record_of(copy.exe), (Record{12, 12, 5, 0, 0, 8, 10}));
}

TEST(OptionsMenu, SettingsPersistAndOnlyTheRecordChanges) {
  ASSERT_FALSE(fixture().path.empty()) << fixture().output;
  const Copy copy = fresh_copy();
  const std::string original = test::read_file(copy.exe);
  // 1 Left makes music 11, 3 Right tune 6, 4 and 6 Enter turn both toggles on, 7 Left brightness
  // 6, 8 Left font 9.
  test::ProcessResult r = run(copy, std::string(kInMenu) + "press F1\nwait 1500ms\n" +
                                        keys("1 Left 3 Right 4 Enter 6 Enter 7 Left 8 Left") + kLeave);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const Record changed = {11, 12, 6, 1, 1, 6, 9};
  EXPECT_EQ(record_of(copy.exe), changed);
  const std::string saved = test::read_file(copy.exe);
  ASSERT_EQ(saved.size(), original.size());
  // Only the seven record bytes may differ: everything before and after them must match the
  // original copy byte for byte.
  const auto at = static_cast<std::size_t>(record_position(copy.exe));
  EXPECT_EQ(saved.substr(0, at), original.substr(0, at));
  EXPECT_EQ(saved.substr(at + 7), original.substr(at + 7));
  // The saved executable must keep its 0755 mode.
  struct stat st {};
  ASSERT_EQ(::stat(copy.exe.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);

  // The next run starts with them and shows them.
  r = run(copy, std::string(kInMenu) + "press F1\nwait 1500ms\nsnap next\n" + kLeave);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const auto next = lines_of(r.out_dir + "/next.txt");
  EXPECT_NE(next.at(8).find("[███████████·····]"), std::string::npos) << next.at(8);
  EXPECT_NE(next.at(11).find("[off/ON]"), std::string::npos) << next.at(11);
  EXPECT_NE(next.at(14).find("[██████·········]"), std::string::npos) << next.at(14);
  EXPECT_EQ(record_of(copy.exe), changed);
}

TEST(OptionsMenu, ACrashBeforeTheRenameLeavesTheOldExecutable) {
  ASSERT_FALSE(fixture().path.empty()) << fixture().output;
  const Copy copy = fresh_copy();
  const std::string original = test::read_file(copy.exe);
  test::ProcessResult r = run(copy, std::string(kInMenu) + "press F1\nwait 1500ms\n" + keys("1 Left Esc") + kLeave,
                              {{"LQG_FAULT_BEFORE_RENAME", "1"}});
  // LQG_FAULT_BEFORE_RENAME makes the run fail; the executable's bytes must be unchanged.
  EXPECT_NE(r.exit_code, 0);
  EXPECT_EQ(test::read_file(copy.exe), original);
  // Still a working issue, which saves normally.
  r = run(copy, std::string(kInMenu) + "press F1\nwait 1500ms\n" + keys("1 Left") + kLeave);
  // The next normal run still saves: 1 Left makes music 11.
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(record_of(copy.exe), (Record{11, 12, 5, 0, 0, 7, 10}));
}

// Runs the copy with its folder read-only: by permissions for a user, by a
// read-only bind mount in a private mount namespace for root.
test::ProcessResult run_read_only(const Copy& c, const std::string& script, bool& skipped) {
  skipped = false;
  // A user's writes are stopped by permissions; the folder is restored to 0755 afterwards, while
  // the executable keeps 0555.
  if (::geteuid() != 0) {
    ::chmod(c.exe.c_str(), 0555);
    ::chmod(c.dir.c_str(), 0555);
    test::ProcessResult r = run(c, script);
    ::chmod(c.dir.c_str(), 0755);
    return r;
  }
  // For root the folder is bind-mounted over itself in a private mount namespace; if even that
  // fails here the test is skipped.
  const test::ProcessResult probe =
      test::run_process("/usr/bin/unshare", {"-m", "sh", "-c", "mount --bind " + c.dir + " " + c.dir}, {});
  if (probe.exit_code != 0) {
    skipped = true;
    return {};
  }
  const std::string out_dir = test::make_temp_dir();
  test::write_file(out_dir + "/script.txt", script);
  // The bind mount is remounted read-only and the issue exec'd inside the same namespace, with the
  // headless host variables set by hand and the script in a fresh output folder.
  return test::run_process("/usr/bin/unshare",
                           {"-m", "sh", "-c",
                            "mount --bind " + c.dir + " " + c.dir + " && mount -o remount,ro,bind " + c.dir + " " +
                                c.dir + " && exec " + c.exe},
                           {{"LQG_HOST", "headless"},
                            {"LQG_SCRIPT", out_dir + "/script.txt"},
                            {"LQG_OUT", out_dir},
                            {"XDG_CONFIG_HOME", c.config}});
}

TEST(OptionsMenu, ReadOnlyIssueKeepsItsSettingsInTheConfigurationFolder) {
  ASSERT_FALSE(fixture().path.empty()) << fixture().output;
  const Copy copy = fresh_copy();
  const std::string original = test::read_file(copy.exe);
  bool skipped = false;
  test::ProcessResult r =
      run_read_only(copy, std::string(kInMenu) + "press F1\nwait 1500ms\n" + keys("7 Left 8 Right") + kLeave, skipped);
  if (skipped) GTEST_SKIP() << "no way to make a folder read-only for root here";
  // 7 Left makes brightness 6 and 8 Right font 11; the executable must stay untouched and the
  // settings land in the configuration folder.
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(test::read_file(copy.exe), original);
  // Exactly one regular file anywhere under the copy's configuration folder.
  int copies = 0;
  for (const auto& entry : fs::recursive_directory_iterator(copy.config)) copies += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(copies, 1);

  // The next read-only run starts with the kept settings and saves them again.
  r = run_read_only(copy, std::string(kInMenu) + "press F1\nwait 1500ms\n" + keys("Esc") + kLeave, skipped);
  // A second read-only run starts from the kept settings and again leaves the executable as it
  // was.
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(test::read_file(copy.exe), original);
  // Writable again: the kept settings move into the executable.
  r = run(copy, std::string(kInMenu) + "press F1\nwait 1500ms\n" + keys("Esc") + kLeave);
  // Once the folder is writable, a run that changes nothing writes the kept brightness 6 and font
  // 11 into the record.
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(record_of(copy.exe), (Record{12, 12, 5, 0, 0, 6, 11}));
}

}  // namespace
