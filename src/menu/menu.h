// Menu navigation: Run menu shows one menu page, moves the highlight bar
// over its items and performs the chosen item's action. A submenu runs
// Run menu again, so the tree is walked by recursion and every level keeps
// its own record and selection.
#pragma once

#include <cstdint>

#include "format/issue_format.h"

namespace issue {

inline constexpr std::uint8_t kHighlight = 0x4F;

// Set at start: the first wait for input ends as if Enter had been pressed,
// so the root menu opens its item 1 by itself exactly once.
extern bool auto_open;
extern std::uint8_t last_applied_fade_level;

void run_menu(MenuRecord& record);

// The key table: the selection after `key` (upper-cased character, 0 for an
// extended key) and `scan` (the extended scan code, else 0), from `sel` in a
// menu of `left` + `right` items.
int navigate(int sel, int left, int right, std::uint8_t key, std::uint8_t scan);

// A left click at driver pixel (x, y) of the text screen (8 x 8 a cell):
// true with the item under it, false beside the columns.
bool mouse_pick(const MenuRecord& record, int x, int y, int& sel);

// Text-memory painting for the bar (1-based column and row).
void paint_attribute(int column, int row, int count, std::uint8_t attribute);
void paint_bar(int column, int row, int count, std::uint8_t attribute);

}  // namespace issue
