// Seeded mutation test: an issue whose content area has been damaged at
// random (menu records, pages, item data) never crashes the reader. Each
// run ends through the failed-read path or shows what it read; the sanitizer
// build turns any out-of-bounds access into a failure here.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <random>

#include "format/issue_format.h"
#include "support/headless.h"
#include "support/issue_fixture.h"

namespace {

// Gives the root menu items of each type, one with an unnamed numeric type, and a submenu that
// leads to a deeper one. Damage to a record can then send the reader into many paths.
const char* kManifest = R"(
[issue]
name = "Mutation test issue"

[menus.root]
page = "root.scr"
first_row = 14
left_column = 9
left_width = 30
right_column = 47
right_width = 31
left = [
  { title = "Article", type = "article", file = "article.txt" },
  { title = "Sub", type = "submenu", menu = "sub" },
  { title = "Plain", type = "plain", file = "plain.txt" },
  { title = "Sectioned", type = "sectioned", file = "diary.txt", section = 2 },
]
right = [ { title = "Other", type = 99 } ]

[menus.sub]
page = "sub.scr"
first_row = 14
left_column = 9
left_width = 30
left = [
  { title = "Article", type = "article", file = "article.txt" },
  { title = "Deeper", type = "submenu", menu = "deeper" },
]

[menus.deeper]
page = "sub.scr"
first_row = 14
left_column = 9
left_width = 30
left = [ { title = "Article", type = "article", file = "article.txt" } ]
)";

// Opens every item, down into the submenus, then leaves through every level.
const char* kTour =
    "wait 1500ms\npress Esc\nwait 1s\n"
    "press 2\npress Enter\nwait 1s\npress Enter\nwait 1s\npress Esc\nwait 1s\n"
    "press Down\npress Enter\nwait 1s\npress Enter\nwait 1s\npress Esc\nwait 1s\npress Esc\nwait 1s\npress Esc\nwait 1s\n"
    "press 3\npress Enter\nwait 1s\npress Esc\nwait 1s\npress 4\npress Enter\nwait 1s\npress Esc\nwait 1s\n"
    "press A\npress Enter\nwait 1s\n"
    "press Esc\nwait 1s\npress Esc\nwait 1s\npress Esc\nwait 1s\npress Esc\nwait 1s\npress Esc\nwait 1s\n"
    "press Esc\nwait 1s\npress Esc\nwait 1s\npress Esc\nwait 1s\npress Esc\n";

// Builds a clean issue, locates its content area, then runs the reader on damaged copies.
TEST(ReaderFuzz, DamagedContentNeverCrashesTheReader) {
  const test::BuiltIssue built = test::build_issue({
      {"issue.toml", kManifest},
      {"root.scr", test::menu_page(4, 1)},
      {"sub.scr", test::menu_page(2, 0)},
      {"article.txt", test::numbered_article(120)},
      {"diary.txt", test::sectioned_article(120)},
      {"plain.txt", "\nsome plain characters\n"},
  });
  ASSERT_FALSE(built.path.empty()) << built.output;
  const std::string original = test::read_file(built.path);
  // The directory starts 16 bytes past the magic string and is decoded to find where the content
  // begins.
  const std::size_t magic = original.find(issue::kDirectoryMagic);
  ASSERT_NE(magic, std::string::npos);
  std::array<std::uint8_t, issue::kDirectoryBytes> dir_bytes{};
  std::copy_n(original.begin() + static_cast<std::ptrdiff_t>(magic + 16), dir_bytes.size(), dir_bytes.begin());
  const issue::IssueDirectory dir = issue::decode_directory(dir_bytes);
  // The content area is the last content_length bytes of the file.
  const std::size_t start = original.size() - static_cast<std::size_t>(dir.content_length);
  // The submenu's record: the most interesting bytes to damage.
  const std::size_t record = start + static_cast<std::size_t>(dir.root.offset[2]);

  // A fixed seed makes every run damage the same bytes on each test run, so a failure can be
  // repeated.
  std::mt19937 random(20261212);
  const std::string dir_path = test::make_temp_dir();
  const int runs = 24;
  for (int run = 0; run < runs; ++run) {
    std::string damaged = original;
    // Even runs damage only the submenu record. Odd runs damage anywhere in the content area.
    const bool in_record = run % 2 == 0;
    // Between 1 and 24 bytes change per run, and the same byte may be hit more than once.
    const int flips = 1 + static_cast<int>(random() % 24);
    for (int i = 0; i < flips; ++i) {
      const std::size_t at = in_record ? record + random() % issue::kMenuRecordBytes
                                       : start + random() % static_cast<std::size_t>(dir.content_length);
      damaged[at] = static_cast<char>(random());
    }
    const std::string path = dir_path + "/RUN" + std::to_string(run);
    test::write_file(path, damaged);
    ::chmod(path.c_str(), 0755);
    const test::ProcessResult r = test::run_headless(path, kTour);
    // Every run, however damaged, must end with exit code 0. The reader's error output is printed
    // on failure.
    EXPECT_EQ(r.exit_code, 0) << "run " << run << " (" << flips << " bytes changed"
                              << (in_record ? " in the submenu record" : "") << ")\n" << r.err;
  }
}

}  // namespace
