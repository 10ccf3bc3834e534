#include "issue/container.h"

#include <algorithm>

#include "data/issue_directory.h"
#include "issue/large_items.h"

namespace issue {

IssueDirectory directory;
dos::File issue_file;
std::int32_t content_start = 0;
std::uint8_t* work_buffer = nullptr;

namespace {

// Seeks to content start + offset, or fails.
void seek_content(std::int32_t offset) {
  const std::int64_t position = static_cast<std::int64_t>(content_start) + offset;
  if (offset < 0 || position < 0 || position > INT32_MAX) read_failed();
  if (!dos::seek(issue_file, static_cast<std::int32_t>(position))) read_failed();
}

// Seeks to content start + offset and reads `count` bytes, or fails.
void read_content(std::int32_t offset, void* into, std::uint16_t count) {
  seek_content(offset);
  if (!dos::read(issue_file, into, count)) read_failed();
}

}  // namespace

void load_directory() {
  const auto bytes = data::issue_directory_bytes();
  directory = decode_directory(bytes);
}

bool open_issue() {
  if (!dos::open(issue_file, dos::program_path(), dos::Access::kReadWrite)) {
    dos::io_result();
    return false;
  }
  const std::int32_t size = dos::file_size(issue_file);
  if (size < 0 || dos::io_result() != 0) return false;
  // A content area longer than the file (or of negative length) cannot be
  // this file's: nothing in it could be read.
  if (directory.content_length < 0 || directory.content_length > size) return false;
  content_start = static_cast<std::int32_t>(static_cast<std::uint32_t>(size) -
                                            static_cast<std::uint32_t>(directory.content_length));
  return true;
}

void read_failed() { dos::terminate(0); }

void read_menu_record(std::int32_t offset, MenuRecord& record) {
  std::array<std::uint8_t, kMenuRecordBytes> bytes{};
  read_content(offset, bytes.data(), static_cast<std::uint16_t>(bytes.size()));
  descramble(bytes.data(), static_cast<std::uint16_t>(bytes.size()));
  record = decode_menu_record(bytes);
}

std::string read_content_string(std::int32_t offset, std::int32_t size) {
  std::array<std::uint8_t, 255> bytes{};
  const auto n = static_cast<std::uint16_t>(size & 0xFF);
  read_content(offset, bytes.data(), n);
  descramble(bytes.data(), n);
  return std::string(reinterpret_cast<const char*>(bytes.data()), n);
}

void read_menu_page(const MenuRecord& record) {
  // A page is at most one screen; anything else cannot be a menu page.
  if (record.size[0] < 0 || record.size[0] > kScreenBytes) read_failed();
  const auto n = static_cast<std::uint16_t>(record.size[0]);
  read_content(record.offset[0], work_buffer, n);
  descramble(work_buffer, n);
}

void load_item_data(const MenuRecord& record, int item) {
  const std::int32_t size = record.size[item];
  // Items beyond the extended-memory block cannot be held anywhere: they
  // end like any other failed read.
  if (size < 0 || size > kLargeBlockBytes) read_failed();
  if (size > kMaxDirectLoad) {
    seek_content(record.offset[item]);
    load_large_item(size);
    return;
  }
  const auto n = static_cast<std::uint16_t>(size);
  read_content(record.offset[item], work_buffer, n);
  descramble(work_buffer, n);
}

std::int32_t load_sectioned_article(int i) {
  const SectionTable& table = directory.section_table[static_cast<std::size_t>(i)];
  const std::int32_t size = table[kSections - 1].start;
  // A table no article fills leaves nothing to search; one that claims more
  // than the work buffer takes cannot be read whole.
  if (size == 0) return 0;
  if (size > kMaxDirectLoad) read_failed();
  const auto n = static_cast<std::uint16_t>(size);
  read_content(directory.sectioned_offset[static_cast<std::size_t>(i)], work_buffer, n);
  descramble(work_buffer, n);
  return size;
}

void expand_plain_characters(std::int32_t n) {
  for (std::int32_t k = n - 1; k >= 0; --k) {
    const std::uint8_t ch = work_buffer[k];
    work_buffer[2 * k] = ch;
    work_buffer[2 * k + 1] = 6;
  }
}

bool menu_record_valid(const MenuRecord& r) {
  const int left = r.left_count;
  const int right = r.right_count;
  if (left < 0 || right < 0 || left + right < 1 || left + right > kMaxItems) return false;
  auto column_fits = [&](int count, int column, int width) {
    if (count == 0) return true;
    return r.first_row >= 1 && r.first_row + count - 1 <= 25 && column >= 1 && width >= 1 && column + width - 1 <= 80;
  };
  // A single-column menu also paints the right stretch of each row (colour
  // only); an empty stretch paints nothing.
  const bool right_ok = right > 0 ? column_fits(right, r.right_column, r.right_width)
                                  : r.right_width == 0 || column_fits(left, r.right_column, r.right_width);
  return column_fits(left, r.left_column, r.left_width) && right_ok;
}

}  // namespace issue
