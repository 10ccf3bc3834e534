// The text screen's hardware side: the video mode and cursor, the retrace
// waits, the display start used for pixel-smooth scrolling, and setting the
// text screen up again after a graphics mode.
#pragma once

#include <cstdint>

namespace text {

bool detect_vga();
void set_text_mode();
void set_graphics_mode();
void show_cursor();
void hide_cursor();

void wait_vertical_retrace();
void wait_horizontal_retrace();
void wait_horizontal_retraces(int n);

// start counts character cells from the start of text memory (line x 80);
// row_scan 0..15 shifts the picture up by that many pixel lines.
void set_display_start(std::uint8_t row_scan, std::uint16_t start);

// The palette rebuilt, the selected font loaded, the cursor hidden and the
// display start at 0: what every text screen expects.
void restore_text_screen();

}  // namespace text
