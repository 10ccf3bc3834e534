/*
 * Writes characters and attributes, two bytes a cell, straight into text memory or into a page
 * buffer, and copies the visible screen to and from the heap. save_screen and restore_screen work
 * as a pair: the block one returns is freed by the other.
 */
#include "screen/text_page.h"

#include <cstring>

#include "format/issue_format.h"
#include "platform/video.h"

namespace text {

const char kStatusBar[79] = "  Press F1 for Options                                                        ";
const char kStatusBarSearch[79] = "  Press F1 for Options                                     Press \"S\" to Search";

std::uint8_t* text_cell(int column, int row) {
  // E.g. column 3, row 2 is ((1 x 80) + 2) x 2 = byte 164.
  return video::text_memory() + static_cast<std::size_t>((row - 1) * 80 + (column - 1)) * 2;
}

void write_status_bar(std::uint8_t* page, const char* text) {
  // Writes up to the terminating NUL, so a kStatusBar text fills 78 cells.
  for (int i = 0; text[i] != '\0'; ++i) {
    page[i * 2] = static_cast<std::uint8_t>(text[i]);
    page[i * 2 + 1] = 0x07;
  }
}

void fill_cells(std::uint8_t* destination, std::int32_t count, std::uint16_t cell) {
  for (std::int32_t i = 0; i < count; ++i) {
    // The low byte of `cell` is the character, the high byte the attribute.
    destination[i * 2] = static_cast<std::uint8_t>(cell & 0xFF);
    destination[i * 2 + 1] = static_cast<std::uint8_t>(cell >> 8);
  }
}

void write_text(int column, int row, std::string_view text, std::uint8_t attribute) {
  std::uint8_t* c = text_cell(column, row);
  for (std::size_t i = 0; i < text.size(); ++i) {
    c[i * 2] = static_cast<std::uint8_t>(text[i]);
    c[i * 2 + 1] = attribute;
  }
}

std::uint8_t* save_screen() {
  auto* block = new std::uint8_t[issue::kScreenBytes];
  std::memcpy(block, video::text_memory(), issue::kScreenBytes);
  return block;
}

void restore_screen(std::uint8_t* block) {
  // `block` must come from save_screen and is freed here, so it must not be used or restored
  // again.
  std::memcpy(video::text_memory(), block, issue::kScreenBytes);
  delete[] block;
}

}  // namespace text
