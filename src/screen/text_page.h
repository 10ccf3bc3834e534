// Text pages in memory: lines of 80 cells of (character, attribute), 160
// bytes a line. The status bar of line 1, cell filling, and saving the
// visible screen around a dialog.
#pragma once

#include <cstdint>
#include <string_view>

namespace text {

// Cell (column, row) of text memory, both 1-based; rows run 1..200 over
// the whole 32,000 bytes used.
std::uint8_t* text_cell(int column, int row);

// The status bar of line 1: "  Press F1 for Options" padded to 78
// characters, and the variant with "Press "S" to Search" in columns 60..78.
extern const char kStatusBar[79];
extern const char kStatusBarSearch[79];

// Cells of (character, attribute 7) from `text` into the start of `page`.
void write_status_bar(std::uint8_t* page, const char* text);
void fill_cells(std::uint8_t* destination, std::int32_t count, std::uint16_t cell);
// `text` (code page 437) in `attribute` from cell (column, row) on.
void write_text(int column, int row, std::string_view text, std::uint8_t attribute);

// The first 4,000 bytes of text memory, saved to and restored from the heap.
std::uint8_t* save_screen();
void restore_screen(std::uint8_t* block);

}  // namespace text
