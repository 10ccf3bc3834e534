// Items larger than the work buffer: loaded chunk by chunk into the 157 KB
// block of extended memory, scrolled through with lines fetched from there,
// and refused by the builder when even the block cannot hold them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "format/issue_format.h"
#include "issue/container.h"
#include "issue/large_items.h"
#include "platform/dos.h"
#include "platform/private/dos_process.h"
#include "platform/private/xms_device.h"
#include "support/headless.h"
#include "support/issue_fixture.h"

namespace {

// 64001 bytes is one more than the buffer holds, so the load takes the chunked path into the
// reserved block.
TEST(LargeItems, AnItemOf64001BytesLoadsInTwoChunks) {
  test::HeadlessMachine machine;
  issue::work_buffer = dos::allocate(static_cast<std::uint16_t>(issue::kWorkBufferBytes / 16));
  ASSERT_NE(issue::work_buffer, nullptr);
  issue::prepare_large_block();
  issue::reserve_large_block();
  ASSERT_NE(issue::large_block, 0);
  std::vector<std::uint8_t> plain(64001);
  for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<std::uint8_t>(i * 31 + i / 256);
  // content_start is set to 0 below, so the item's offset of 7 is also its file position.
  std::string file(7, 'x');  // the item does not start at the file's start
  // The bytes are scrambled here by XOR with the constant, and the load must undo it.
  for (std::uint8_t b : plain) file.push_back(static_cast<char>(b ^ issue::kScrambleConstant));
  const std::string path = machine.out_dir() + "/item.bin";
  test::write_file(path, file);
  ASSERT_TRUE(dos::open(issue::issue_file, path, dos::Access::kRead));
  issue::content_start = 0;
  issue::MenuRecord record;
  record.offset[1] = 7;
  record.size[1] = 64001;
  issue::load_item_data(record, 1);

  const std::uint8_t* block = xms::block_bytes(issue::large_block);
  EXPECT_TRUE(std::equal(plain.begin(), plain.end(), block)) << "the whole item, descrambled, from offset 0";
  // The odd final byte is moved together with the next buffer byte. By then the buffer holds the
  // item's start again, so block[64001] is plain[1].
  EXPECT_EQ(block[64001], plain[1]) << "the last byte moved as two: the one after it is the buffer's next byte";
  EXPECT_TRUE(std::equal(plain.begin(), plain.begin() + 64000, issue::work_buffer)) << "the start back in the buffer";
  // large_item_byte reads one byte straight from the block, here the one past the buffer's reach.
  EXPECT_EQ(issue::large_item_byte(64000), plain[64000]);

  // Fetches: even counts, the rest cleared past the block's end.
  issue::fetch_large_item(100, 15);
  // A count of 15 is rounded up to 16, so bytes 100 to 115 arrive.
  EXPECT_TRUE(std::equal(plain.begin() + 100, plain.begin() + 116, issue::work_buffer));
  issue::fetch_large_item(issue::kLargeBlockBytes - 6, 16);
  // Only the first 6 bytes lie inside the block; the other 10 are cleared.
  EXPECT_EQ(std::vector<std::uint8_t>(issue::work_buffer + 6, issue::work_buffer + 16), std::vector<std::uint8_t>(10, 0));
  dos::close(issue::issue_file);
  // The exit procedures free the block, so no extended-memory handle stays in use.
  dos::run_exit_procedures();
  EXPECT_EQ(xms::handles_in_use(), 0) << "the block is freed at exit";
  dos::release(issue::work_buffer);
  issue::work_buffer = nullptr;
}

// Builds are cached by line count, so the two tests below share the 1003-line build.
const test::BuiltIssue& issue_with(int lines) {
  static std::map<int, test::BuiltIssue> built;
  if (!built.contains(lines)) {
    built[lines] = test::build_issue({
        {"issue.toml", R"(
[issue]
name = "Large article"

[menus.root]
page = "root.scr"
first_row = 14
left_column = 9
left_width = 30
left = [
  { title = "Long", type = "article", file = "long.txt" },
]
)"},
        {"root.scr", test::menu_page(1, 0)},
        {"long.txt", test::numbered_article(lines)},
    });
  }
  return built[lines];
}

std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

TEST(LargeItems, ALargeArticleScrollsToItsLastLineAndBack) {
  // At 160 bytes a line (80 cells of 2 bytes), 1004 lines make 160,640 bytes.
  const test::BuiltIssue& built = issue_with(1003);  // 1,004 lines with the status line: 160,640 bytes
  ASSERT_FALSE(built.path.empty()) << built.output;
  // The first entry opens the article; End glides to its foot, Home back.
  const test::ProcessResult r = test::run_headless(
      built.path, "wait 2s\nsnap top\ndown End\nwait 60s\nup End\nwait 1s\nsnap bottom\ndown Home\nwait 60s\n"
                  "up Home\nwait 1s\nsnap home\npress Esc\nwait 2s\npress Esc\nwait 2s\npress Esc\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const auto top = test::lines_of(r.out_dir + "/top.txt");
  const auto bottom = test::lines_of(r.out_dir + "/bottom.txt");
  const auto home = test::lines_of(r.out_dir + "/home.txt");
  ASSERT_EQ(top.size(), 25u);
  ASSERT_EQ(bottom.size(), 25u);
  EXPECT_EQ(trimmed(top[0]), "  Press F1 for Options");
  EXPECT_EQ(trimmed(top[1]), " Line 001");
  EXPECT_EQ(trimmed(bottom[24]), " Line 1003") << "the last line, fetched from extended memory";
  // At the foot, all 25 rows show article lines: 979 to 1003 is 25 lines.
  EXPECT_EQ(trimmed(bottom[0]), " Line 979");
  // Going back home must give the first screen exactly, status bar included.
  EXPECT_EQ(home, top) << "line 1 carries the status bar again when fetched from the block";
}

TEST(LargeItems, TheBuilderRefusesWhatTheBlockCannotHold) {
  const test::BuiltIssue& fits = issue_with(1003);
  EXPECT_FALSE(fits.path.empty()) << fits.output;
  // 1005 lines at 160 bytes is 160,800, too much for the block, while 160,640 fits.
  const test::BuiltIssue& too_long = issue_with(1004);  // 160,800 bytes
  EXPECT_TRUE(too_long.path.empty());
  EXPECT_NE(too_long.output.find("long.txt:1004: an article page has at most 1004 lines; this one has 1005"),
            std::string::npos)
      << too_long.output;
}

}  // namespace
