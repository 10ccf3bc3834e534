/*
 * Drives the VGA text screen through the BIOS and the CRT controller: mode and cursor changes,
 * retrace waits on the input status bits, and the CRTC start address with preset row scan for
 * smooth scrolling. restore_text_screen chains the palette, font, cursor and start-address steps.
 */
#include "screen/display.h"

#include "platform/machine.h"
#include "platform/video.h"
#include "platform/video_timing.h"
#include "screen/fonts.h"
#include "screen/palette.h"

namespace text {

bool detect_vga() {
  const video::DisplayCombination dc = video::read_display_combination();
  // AL 1Ah means the BIOS display-combination call is supported; BL 07h or 08h is a VGA with a
  // mono or a colour display.
  return dc.al == 0x1A && (dc.bl == 0x07 || dc.bl == 0x08);
}

void set_text_mode() { video::set_mode(video::kModeText); }
void set_graphics_mode() { video::set_mode(video::kModeGraphics); }
void show_cursor() { video::set_cursor_shape(0x0D0E); }
void hide_cursor() { video::set_cursor_shape(0x2000); }

void wait_vertical_retrace() {
  // Waiting for the bit to clear and then to set catches the start of a retrace, not the middle of
  // one already running.
  video::wait_status(video::kStatusVerticalRetrace, false);
  video::wait_status(video::kStatusVerticalRetrace, true);
}

void wait_horizontal_retrace() {
  video::wait_status(video::kStatusDisplayDisabled, false);
  video::wait_status(video::kStatusDisplayDisabled, true);
}

void wait_horizontal_retraces(int n) {
  for (int i = 0; i < n; ++i) wait_horizontal_retrace();
}

void set_display_start(std::uint8_t row_scan, std::uint16_t start) {
  wait_horizontal_retraces(32);
  machine::outp(0x3D4, 0x0D);
  machine::outp(0x3D5, static_cast<std::uint8_t>(start & 0xFF));
  machine::outp(0x3D4, 0x0C);
  machine::outp(0x3D5, static_cast<std::uint8_t>(start >> 8));
  machine::outp(0x3D4, 0x08);
  machine::outp(0x3D5, row_scan);
}

void restore_text_screen() {
  rebuild_palette();
  load_font();
  hide_cursor();
  set_display_start(0, 0);
}

}  // namespace text
