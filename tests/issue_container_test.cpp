// The issue container: descrambling, the content start, item loads and the
// expansion of plain characters, on a small issue file made here.
#include <gtest/gtest.h>

#include <vector>

#include "issue/container.h"
#include "platform/dos.h"
#include "support/headless.h"
#include "platform/private/dos_process.h"

namespace {

// Running descramble twice gives the input back, so one call serves both to scramble and to
// descramble; a count of zero must leave every byte as it was.
TEST(Descramble, RoundTripAndCountZero) {
  std::vector<std::uint8_t> bytes = {0x00, 0x41, 0xFF, 0xA7, 0x10};
  const auto plain = bytes;
  issue::descramble(bytes.data(), 0);
  EXPECT_EQ(bytes, plain);
  issue::descramble(bytes.data(), static_cast<std::uint16_t>(bytes.size()));
  EXPECT_NE(bytes, plain);
  EXPECT_EQ(bytes[3], 0x00);  // a byte equal to the constant scrambles to 0
  issue::descramble(bytes.data(), static_cast<std::uint16_t>(bytes.size()));
  EXPECT_EQ(bytes, plain);
}

// Values are picked to need the full field widths: negative counts, offsets and pictures, and
// sizes above 65535. The byte checks fix where fields sit in the encoded record, not only that a
// round trip works.
TEST(MenuRecordFormat, EncodeDecodeKeepsEveryField) {
  issue::MenuRecord r;
  r.left_count = 9;
  r.right_count = -2;
  r.first_row = 14;
  r.left_column = 9;
  r.left_width = 30;
  r.right_column = 47;
  r.right_width = 31;
  // The loop runs to kMaxItems inclusive, so each per-item array holds kMaxItems + 1 entries;
  // type[0] keeps its default.
  for (int i = 0; i <= issue::kMaxItems; ++i) {
    r.offset[i] = 1000 * i - 7;
    r.picture[i] = -i;
    r.size[i] = 70000 + i;
    if (i > 0) r.type[i] = static_cast<std::int16_t>(i == 32 ? 127 : i);
  }
  std::array<std::uint8_t, issue::kMenuRecordBytes> bytes{};
  issue::encode_menu_record(r, bytes);
  // picture[0] is -0, which is simply 0.
  EXPECT_EQ(bytes[146], static_cast<std::uint8_t>(-0));           // picture[0] at 146
  // size[0] is 70000, and its low byte is stored at 278, the field's first byte, so the low byte
  // comes first.
  EXPECT_EQ(bytes[278], static_cast<std::uint8_t>(70000 & 0xFF));  // size[0] at 278
  EXPECT_EQ(bytes[410], 1);                                        // type[1] at 410
  const issue::MenuRecord d = issue::decode_menu_record(bytes);
  EXPECT_EQ(d.right_count, -2);
  EXPECT_EQ(d.offset, r.offset);
  EXPECT_EQ(d.picture, r.picture);
  EXPECT_EQ(d.size, r.size);
  EXPECT_EQ(d.type, r.type);
}

// A small issue file: `prefix` bytes of program image, then the content.
class Container : public ::testing::Test {
 protected:
  // open_issue finds the file through the process's program path. It also uses
  // directory.content_length, so both must be set first. The prefix stands in for the program
  // image placed before the content.
  void make_issue(const std::vector<std::uint8_t>& content, std::size_t prefix = 1234) {
    path_ = machine_.out_dir() + "/issue.exe";
    std::string bytes(prefix, 'P');
    bytes.append(content.begin(), content.end());
    test::write_file(path_, bytes);
    dos::ProcessInfo info;
    info.program_path = path_;
    dos::set_process_info(info);
    // The directory is cleared so nothing from an earlier test carries over.
    issue::directory = {};
    issue::directory.content_length = static_cast<std::int32_t>(content.size());
    issue::work_buffer = buffer_.data();
    ASSERT_TRUE(issue::open_issue());
  }
  // The fixture's buffer dies with the test, so the global pointer to it is cleared.
  void TearDown() override {
    dos::close(issue::issue_file);
    issue::work_buffer = nullptr;
  }
  // Because descramble is its own inverse, it also scrambles content before it is written to the
  // file.
  static std::vector<std::uint8_t> scrambled(std::vector<std::uint8_t> v) {
    issue::descramble(v.data(), static_cast<std::uint16_t>(v.size()));
    return v;
  }
  test::HeadlessMachine machine_;
  std::string path_;
  std::vector<std::uint8_t> buffer_ = std::vector<std::uint8_t>(issue::kWorkBufferBytes);
};

TEST_F(Container, ContentStartFollowsTheFileSize) {
  make_issue(scrambled({'a', 'b', 'c'}), 500);
  // The content start is the file size minus content_length: 500 + 3 - 3 = 500.
  EXPECT_EQ(issue::content_start, 500);
  EXPECT_EQ(issue::read_content_string(0, 3), "abc");
  // Appending bytes moves the content start and breaks every offset.
  dos::close(issue::issue_file);
  test::write_file(path_, test::read_file(path_) + "XY");
  ASSERT_TRUE(issue::open_issue());
  // After the append: 505 + 2 - 3 = 502. Offset 0 now points two bytes into the scrambled content.
  EXPECT_EQ(issue::content_start, 502);
  EXPECT_NE(issue::read_content_string(0, 3), "abc");
}

// 64000 bytes is the largest size still read into the work buffer; one more byte goes through
// extended memory.
TEST_F(Container, ItemOfExactly64000BytesLoadsDirectly) {
  std::vector<std::uint8_t> content(64000 + 10);
  // The multiplier gives neighbouring bytes different values, so a shifted or dropped byte shows
  // up.
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<std::uint8_t>(i * 31);
  const auto plain = content;
  make_issue(scrambled(content));
  issue::MenuRecord r;
  r.offset[1] = 10;
  r.size[1] = 64000;
  issue::load_item_data(r, 1);
  EXPECT_TRUE(std::equal(plain.begin() + 10, plain.end(), buffer_.begin()));
}

TEST_F(Container, PlainCharactersExpandToCellsOfAttribute6) {
  const std::string text = "Plain text, one byte a character.";
  make_issue(scrambled(std::vector<std::uint8_t>(text.begin(), text.end())));
  issue::MenuRecord r;
  r.size[1] = static_cast<std::int32_t>(text.size());
  issue::load_item_data(r, 1);
  // Expansion works in the buffer itself: byte k moves to cell 2k and gets attribute 6 at 2k + 1.
  issue::expand_plain_characters(r.size[1]);
  for (std::size_t k = 0; k < text.size(); ++k) {
    ASSERT_EQ(buffer_[2 * k], static_cast<std::uint8_t>(text[k])) << k;
    ASSERT_EQ(buffer_[2 * k + 1], 6) << k;
  }
}

TEST_F(Container, LockedRecordFollowsItsPassword) {
  // A type-9 item: the password, then the submenu's record at offset + n.
  issue::MenuRecord sub;
  sub.left_count = 2;
  sub.first_row = 5;
  sub.left_column = 10;
  sub.left_width = 20;
  std::vector<std::uint8_t> content = {'O', 'P', 'E', 'N'};
  std::array<std::uint8_t, issue::kMenuRecordBytes> record{};
  issue::encode_menu_record(sub, record);
  content.insert(content.end(), record.begin(), record.end());
  make_issue(scrambled(content));
  // Only the length's low byte counts: 0x104 & 0xFF is 4, so four bytes are read.
  EXPECT_EQ(issue::read_content_string(0, 0x104), "OPEN");  // low byte of the size
  issue::MenuRecord read;
  // The record starts right after the four-byte password.
  issue::read_menu_record(4, read);
  EXPECT_EQ(read.left_count, 2);
  EXPECT_EQ(read.first_row, 5);
  EXPECT_TRUE(issue::menu_record_valid(read));
}

// The base has 18 items on rows 14 to 22, a left bar on columns 9 to 38 and a right bar on columns
// 47 to 77.
TEST(MenuRecordValidity, RejectsRecordsThatCannotBeShown) {
  issue::MenuRecord base;
  base.left_count = 9;
  base.right_count = 9;
  base.first_row = 14;
  base.left_column = 9;
  base.left_width = 30;
  base.right_column = 47;
  base.right_width = 31;
  EXPECT_TRUE(issue::menu_record_valid(base));
  struct Case {
    const char* what;
    void (*change)(issue::MenuRecord&);
  };
  const Case cases[] = {
      {"no items", [](issue::MenuRecord& r) { r.left_count = r.right_count = 0; }},
      {"33 items", [](issue::MenuRecord& r) { r.right_count = 24; }},
      {"negative count", [](issue::MenuRecord& r) { r.left_count = -1; }},
      {"rows past 25", [](issue::MenuRecord& r) { r.first_row = 18; }},
      {"bar past column 80", [](issue::MenuRecord& r) { r.right_width = 40; }},
      {"column 0", [](issue::MenuRecord& r) { r.left_column = 0; }},
  };
  // Each case starts from a copy of the valid base, so a rejection comes from that case's single
  // change.
  for (const Case& c : cases) {
    issue::MenuRecord r = base;
    c.change(r);
    EXPECT_FALSE(issue::menu_record_valid(r)) << c.what;
  }
}

}  // namespace
