// The menu's key table and mouse pick as tables of cases.
#include <gtest/gtest.h>

#include "menu/menu.h"

namespace {

struct KeyCase {
  int left, right, sel;
  std::uint8_t key, scan;
  int expected;
  const char* what;
};

constexpr std::uint8_t kUp = 0x48, kDown = 0x50, kHome = 0x47, kEnd = 0x4F, kPgUp = 0x49, kPgDn = 0x51,
                       kLeft = 0x4B, kRight = 0x4D;

TEST(MenuKeys, KeyTable) {
  const KeyCase cases[] = {
      // Up and Down wrap.
      {9, 9, 1, 0, kUp, 18, "Up on item 1 wraps to N"},
      {9, 9, 5, 0, kUp, 4, "Up"},
      {9, 9, 18, 0, kDown, 1, "Down on item N wraps to 1"},
      {9, 9, 5, 0, kDown, 6, "Down"},
      // Home and End.
      {9, 9, 7, 0, kHome, 1, "Home"},
      {9, 5, 3, 0, kEnd, 9, "End with L > R goes to L"},
      {9, 9, 3, 0, kEnd, 18, "End with L = R goes to N"},
      {3, 9, 1, 0, kEnd, 12, "End with L < R goes to N"},
      // PgUp and PgDn jump between the columns.
      {9, 9, 15, 0, kPgUp, 10, "PgUp deep in the right column goes to L+1"},
      {9, 9, 10, 0, kPgUp, 1, "PgUp on L+1 goes to 1"},
      {9, 9, 4, 0, kPgUp, 1, "PgUp in the left column goes to 1"},
      {9, 9, 4, 0, kPgDn, 9, "PgDn inside the left column goes to L"},
      {9, 9, 9, 0, kPgDn, 18, "PgDn on L goes to N"},
      {9, 9, 12, 0, kPgDn, 18, "PgDn in the right column goes to N"},
      // Left and Right, L = 9, R = 5.
      {9, 5, 7, 0, kRight, 1, "Right on 7 (below the last right row) goes to 1"},
      {9, 5, 7, 0, kLeft, 14, "Left on 7 goes to 14"},
      {9, 5, 14, 0, kRight, 6, "Right on 14 goes to row 5 + 1"},
      {9, 5, 3, 0, kRight, 12, "Right on 3 goes to the right item of row 3"},
      {9, 5, 3, 0, kLeft, 11, "Left on 3 goes to the right item one row up"},
      {9, 5, 1, 0, kLeft, 9, "Left on 1 with L > R goes to L"},
      {9, 9, 1, 0, kLeft, 18, "Left on 1 with L = R goes to N"},
      {9, 5, 12, 0, kLeft, 3, "Left on a right item goes to the left item of its row"},
      {2, 5, 7, 0, kLeft, 2, "Left from a right row below L goes to L"},
      {9, 9, 18, 0, kRight, 1, "Right on the last right item (row 9 = L) goes to 1"},
      // R = 0: Left and Right do nothing.
      {6, 0, 3, 0, kLeft, 3, "Left with R = 0"},
      {6, 0, 3, 0, kRight, 3, "Right with R = 0"},
      // Digits and letters.
      {9, 9, 1, '3', 0, 3, "digit 3"},
      {9, 9, 1, '9', 0, 9, "digit 9 = L"},
      {5, 9, 1, '6', 0, 1, "digit above L"},
      {9, 9, 1, '0', 0, 1, "digit 0"},
      {9, 9, 1, 'A', 0, 10, "letter A"},
      {9, 9, 1, 'I', 0, 18, "letter I = R"},
      {9, 9, 1, 'J', 0, 1, "letter above R"},
      {9, 23, 1, 'W', 0, 32, "letter W"},
      {9, 23, 1, 'X', 0, 1, "X"},
      {9, 23, 1, 'Y', 0, 1, "Y"},
      {9, 23, 1, 'Z', 0, 1, "Z"},
      {9, 9, 4, 'Q', 0, 4, "letter beyond R = 9"},
      {9, 9, 4, 0, 0x3B, 4, "F1 does not move the bar"},
  };
  for (const KeyCase& c : cases) {
    EXPECT_EQ(issue::navigate(c.sel, c.left, c.right, c.key, c.scan), c.expected) << c.what;
  }
}

TEST(MenuKeys, MousePickMapsCellsToItems) {
  issue::MenuRecord r;
  r.left_count = 9;
  r.right_count = 9;
  r.first_row = 14;
  r.left_column = 9;
  r.left_width = 30;
  r.right_column = 47;
  r.right_width = 31;
  struct Case {
    int x, y;
    bool hit;
    int sel;
  };
  // Driver coordinates: 8 x 8 pixels a cell; column = x / 8 + 1, row = y / 8 + 1.
  const Case cases[] = {
      {8 * 8, 13 * 8, true, 1},        // column 9, row 14: left item 1
      {8 * 8 - 1, 13 * 8, false, 0},   // column 8: beside the left column
      {37 * 8 + 7, 21 * 8 + 7, true, 9},  // column 38, row 22: left item 9
      {38 * 8, 13 * 8, false, 0},      // column 39: past the left bar
      {46 * 8, 15 * 8, true, 12},      // column 47, row 16: right item 3
      {76 * 8, 21 * 8, true, 18},      // column 77, row 22: right item 9
      {77 * 8, 21 * 8, false, 0},      // column 78
      {20 * 8, 22 * 8, false, 0},      // row 23: below the items
      {20 * 8, 12 * 8, false, 0},      // row 13: above
  };
  for (const Case& c : cases) {
    int sel = 0;
    EXPECT_EQ(issue::mouse_pick(r, c.x, c.y, sel), c.hit) << c.x << "," << c.y;
    if (c.hit) {
      EXPECT_EQ(sel, c.sel) << c.x << "," << c.y;
    }
  }
}

}  // namespace
