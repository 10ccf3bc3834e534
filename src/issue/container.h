// The issue inside the program's own executable: the content area behind
// the program image, found from the content length in the issue directory,
// and the reads that bring menus, pages and items into the work buffer.
//
// A read that fails (a seek outside the file, a short read, a record or size
// that cannot be valid) ends the program at once with exit code 0 through
// the normal exit path; no message names the failure.
#pragma once

#include <cstdint>
#include <string>

#include "format/issue_format.h"
#include "platform/dos.h"

namespace issue {

// The issue directory as the program carries it.
extern IssueDirectory directory;

// The executable, open for the whole run, and where its content area starts.
extern dos::File issue_file;
extern std::int32_t content_start;

// 65,536 bytes from DOS, held for the whole run; loads put at most 64,000
// bytes into it at once.
inline constexpr std::size_t kWorkBufferBytes = 65536;
extern std::uint8_t* work_buffer;

// Decodes the directory from the program's data. Called once at start-up.
void load_directory();

// Opens the running executable and computes the content start. False when
// the file cannot be opened or measured, or cannot hold the content area.
bool open_issue();

// The failed-read path: ends the program with exit code 0.
[[noreturn]] void read_failed();

void read_menu_record(std::int32_t offset, MenuRecord& record);
std::string read_content_string(std::int32_t offset, std::int32_t size);
void read_menu_page(const MenuRecord& record);
void load_item_data(const MenuRecord& record, int item);

// Reads sectioned article i (1..4) into the work buffer and descrambles it:
// start[8] bytes of its section table from its offset in the directory.
// Returns that size; 0 (nothing read) for a table that no article fills.
std::int32_t load_sectioned_article(int i);

// Expands n plain characters at the start of the work buffer into n cells
// of attribute 6 (walking from the end, so every character is read before
// its cell overwrites it).
void expand_plain_characters(std::int32_t n);
inline constexpr std::int32_t kMaxPlainCharacters = 32764;

// Whether a record read from the content area can be shown: item counts in
// range and every highlight bar on the screen.
bool menu_record_valid(const MenuRecord& record);

}  // namespace issue
