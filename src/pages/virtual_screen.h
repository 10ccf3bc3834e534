// The virtual screen of the interactive pages (the quiz and the forms):
// colour text memory used as 200 lines of 80 cells, of which 25 are shown.
// The view glides by pixel rows through the CRTC start address and preset
// row scan; the hardware cursor may stand on any of the 200 lines. Virtual
// lines 176..200 serve as save areas under boxes and bands.
#pragma once

#include <cstdint>
#include <string_view>

#include "input/keys.h"

namespace pages {

inline constexpr int kVirtualLines = 200;
inline constexpr std::size_t kLineBytes = 160;
inline constexpr std::size_t kVirtualBytes = kLineBytes * kVirtualLines;  // 32,000
inline constexpr int kMaxPageLines = 175;  // lines 176..200 are save areas
inline constexpr std::uint8_t kTick = 251;  // a check mark in code page 437
inline constexpr std::uint8_t kRule = 0xC4;  // a horizontal line
inline constexpr std::uint8_t kLitBox = 0x0F;  // the tick box under the cursor

// The view and the cursor of one page: the virtual line (0-based) on
// display line 1 and the cursor cell (1-based, on the virtual screen).
struct View {
  int view_top = 0;
  int cursor_column = 1;
  int cursor_line = 1;
};

// Virtual line `line` (1-based) of text memory.
std::uint8_t* line_at(int line);
// The virtual line on display line d (1-based) of the view.
inline int display_line(const View& v, int d) { return v.view_top + d; }

void place_cursor(View& v, int column, int line);
// Off the display: column 80, line 200.
void park_cursor(View& v);
inline bool parked(const View& v) { return v.cursor_line == kVirtualLines; }

// One horizontal retrace, then the start address (in cells) and the preset
// row scan.
void set_display_start(int start, int row_scan);

// Answering and editing: the cursor is kept on display lines 10..16, three
// lines a step, 128 scan lines a pixel row.
void keep_cursor_in_view(View& v);
// Results: the cursor line is brought to display line 13, one line a step,
// 64 scan lines a pixel row.
void centre_cursor(View& v);

// A key, halting until an interrupt between polls.
input::Key wait_key();
// Waits for a key, then drops it and every other waiting key.
void wait_any_key();

// A page's first `lines` lines into a cleared virtual screen, under a black
// palette that is rebuilt for the fade in; the view at the top and the
// cursor parked.
void start_page(View& v, const std::uint8_t* page, int lines);

// The keys on the tick box under the cursor (lit in kLitBox): Enter
// or Space ticks it and steps on (true), Up and Down step, Esc stops with
// step 0. With `finish`, F10 also stops and sets it.
bool tick_box_keys(const View& v, int& step, bool* finish = nullptr);
// The keys above the first box: Down, Enter and Space step on, Up steps
// back, Esc stops; F10 as on a box.
void top_keys(int& step, bool* finish = nullptr);

void fill(int column, int line, int count, std::uint8_t ch, std::uint8_t attribute);
// A single-line frame `width` cells wide from `column` over `height` display
// lines from display line `top`, its inside blank, in attribute 07h.
void draw_frame(const View& v, int column, int top, int width, int height);
// Copies `count` virtual lines from line `from` to line `to`.
void copy_lines(int from, int to, int count);

}  // namespace pages
