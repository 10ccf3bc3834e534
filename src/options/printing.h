// Printing an article on LPT1, offered by the options menu when it is
// opened from an article: one printer line per article line, 79 characters
// and CR LF, no page layout of its own.
#pragma once

#include <cstdint>

#include "platform/dos.h"

namespace options {

// The DOS device LPT1, opened at start-up and switched to raw mode.
extern dos::File printer;

// Opens LPT1 for writing and sets raw mode (IOCTL 4400h, then 4401h with
// bit 5 set). A printer that cannot be opened leaves the device closed, and
// every print then fails.
void open_printer();

// Print (article address, article size in bytes): asks "Are you sure?",
// prints on "Y", shows "Print error !" when a line could not be written.
void print(const std::uint8_t* article, std::int32_t size);

// Print article: writes every line; false after the first failed write.
// An article over 64,000 bytes is read from the extended-memory block of
// large items, 100 lines at a time.
bool print_article(const std::uint8_t* article, std::int32_t size);

// The printer line of one 160-byte article line: the characters of cells
// 1..79, those below 32 as spaces, then CR LF (81 bytes).
void printer_line(const std::uint8_t* line, std::uint8_t* out);

}  // namespace options
