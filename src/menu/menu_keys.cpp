// The menu's pure decisions: the key table and the mouse pick.
#include "menu/menu.h"

namespace issue {

// Items 1..left form the left column and left+1..n the right one; any key the table does not name
// keeps s.
int navigate(int s, int left, int right, std::uint8_t key, std::uint8_t scan) {
  const int n = left + right;
  if (key == 0) {
    switch (scan) {
      // Up and Down wrap: with n = 5, Up from 1 gives (1+5-2)%5+1 = 5, and Down from 5 gives 1.
      case 0x48: return ((s + n - 2) % n) + 1;  // Up
      case 0x50: return (s % n) + 1;            // Down
      case 0x47: return 1;                      // Home
      case 0x4F: return left > right ? left : n;                 // End
      case 0x49: return s > left + 1 ? left + 1 : 1;             // PgUp
      case 0x51: return s < left ? left : n;                     // PgDn
      case 0x4B:                                                 // Left
        if (right == 0) return s;
        if (s > left) {
          const int r = s - left;
          return r <= left ? r : left;
        }
        // Left from item 1 jumps to the last item; other left items step to the right column one
        // row up.
        if (s == 1) return left > right ? left : n;
        return s <= right ? left + s - 1 : n;
      case 0x4D:  // Right
        if (right == 0) return s;
        if (s > left) {
          const int r = s - left;
          return r < left ? r + 1 : 1;
        }
        return s <= right ? left + s : 1;
      default: return s;
    }
  }
  // Digits pick a left item and letters A..W a right item; numbers past the column's count leave s
  // unchanged.
  if (key >= '1' && key <= '9') {
    const int d = key - '0';
    return d <= left ? d : s;
  }
  if (key >= 'A' && key <= 'W') {
    const int d = key - 'A' + 1;
    return d <= right ? left + d : s;
  }
  return s;
}

bool mouse_pick(const MenuRecord& r, int x, int y, int& sel) {
  // Pixels become 1-based cells, 8 pixels to a cell: x = 100 gives column 13.
  const int column = x / 8 + 1;
  const int row = y / 8 + 1;
  if (column >= r.left_column && column < r.left_column + r.left_width && row >= r.first_row &&
      row < r.first_row + r.left_count) {
    sel = row - r.first_row + 1;
    return true;
  }
  if (column >= r.right_column && column < r.right_column + r.right_width && row >= r.first_row &&
      row < r.first_row + r.right_count) {
    sel = row - r.first_row + 1 + r.left_count;
    return true;
  }
  return false;
}

}  // namespace issue
