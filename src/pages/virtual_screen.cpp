// The virtual screen's cursor, smooth scrolling, key waits and drawing.
#include "pages/virtual_screen.h"

#include <cstring>

#include "platform/machine.h"
#include "platform/timer_keyboard.h"
#include "platform/video.h"
#include "screen/display.h"
#include "screen/palette.h"
#include "screen/text_page.h"

namespace pages {

namespace {

// Attribute for every cell that draw_frame writes, both the border and the blanked inside.
constexpr std::uint8_t kFrame = 0x07;

// Scrolls until the cursor line stands between display lines low and high
// (1-based: the view top plus `low` .. plus `high`), `lines` lines a step
// and `wait` scan lines a pixel row.
void scroll_to_cursor(View& v, int lines, int low, int high, int wait) {
  const int y = v.cursor_line;
  int previous = 0;
  do {
    previous = v.view_top;
    if (y < v.view_top + low && v.view_top > 0) {
      for (int n = 0; n < lines && v.view_top > 0; ++n) {
        // Going up, the top line is lowered first and then shown from preset row scan 15 down to
        // 0. The view therefore rises one pixel row at a time until the new line is fully visible.
        --v.view_top;
        for (int row_scan = 15; row_scan >= 0; --row_scan) {
          text::wait_horizontal_retraces(wait);
          set_display_start(v.view_top * 80, row_scan);
        }
      }
    }
    if (y > v.view_top + high) {
      for (int n = 0; n < lines; ++n) {
        for (int j = 1; j <= 16; ++j) {
          text::wait_horizontal_retraces(wait);
          // For j 1..15, j / 16 is 0 and j % 16 is j, so the old top line is shown from scan row 1
          // to 15. At j 16 this becomes the next line at row 0, which matches the view_top
          // increment that follows.
          set_display_start((v.view_top + j / 16) * 80, j % 16);
        }
        ++v.view_top;
      }
    }
  } while (v.view_top != previous);
}

}  // namespace

std::uint8_t* line_at(int line) { return video::text_memory() + static_cast<std::size_t>(line - 1) * kLineBytes; }

// The stored position is virtual and 1-based. The hardware cursor gets the 0-based virtual row and
// column, not the display row.
void place_cursor(View& v, int column, int line) {
  v.cursor_column = column;
  v.cursor_line = line;
  // A results position may lie above the page; the hardware cursor stays on it.
  const int row = line < 1 ? 0 : line - 1;
  video::set_cursor_position(row, column - 1);
}

void park_cursor(View& v) { place_cursor(v, 80, kVirtualLines); }

// Writes colour CRTC registers through index port 3D4h and data port 3D5h: 0Dh and 0Ch take the
// start address low and high bytes, 08h the preset row scan. For example, view_top 3 gives start
// 240, low byte F0h and high byte 00h.
void set_display_start(int start, int row_scan) {
  text::wait_horizontal_retrace();
  machine::outp(0x3D4, 0x0D);
  machine::outp(0x3D5, static_cast<std::uint8_t>(start & 0xFF));
  machine::outp(0x3D4, 0x0C);
  machine::outp(0x3D5, static_cast<std::uint8_t>((start >> 8) & 0xFF));
  machine::outp(0x3D4, 0x08);
  machine::outp(0x3D5, static_cast<std::uint8_t>(row_scan));
}

// The band 10..16 lets the cursor move over seven display lines before any scrolling happens.
void keep_cursor_in_view(View& v) { scroll_to_cursor(v, 3, 10, 16, 128); }
void centre_cursor(View& v) { scroll_to_cursor(v, 1, 13, 13, 64); }

input::Key wait_key() {
  while (!input::key_waiting()) machine::wait_for_interrupt();
  return input::read_key();
}

// The key that ended the wait is discarded along with the rest, so a later wait_key does not see
// it.
void wait_any_key() {
  while (!input::key_waiting()) machine::wait_for_interrupt();
  keyboard::discard_keys();
}

// The palette is blanked before text memory changes, so neither the clearing nor the new page
// shows until the fade. The whole 32,000 bytes are cleared, save areas included, and then lines ×
// 160 bytes are copied from `page`, which must hold that many.
void start_page(View& v, const std::uint8_t* page, int lines) {
  text::blank_palette();
  text::rebuild_palette();
  std::uint8_t* memory = video::text_memory();
  std::memset(memory, 0, kVirtualBytes);
  std::memcpy(memory, page, static_cast<std::size_t>(lines) * kLineBytes);
  set_display_start(0, 0);
  park_cursor(v);
}

bool tick_box_keys(const View& v, int& step, bool* finish) {
  // c[0] is the box's character and c[1] its attribute. The attribute is set to kLitBox on every
  // pass and is not restored on return.
  std::uint8_t* c = text::text_cell(v.cursor_column, v.cursor_line);
  // Keys other than those tested below are ignored, and the loop waits again.
  for (;;) {
    c[1] = kLitBox;
    const input::Key k = wait_key();
    if (k.key == input::kEnter || k.key == ' ') {
      c[0] = kTick;
      step = +1;
      return true;
    }
    if (k.key == input::kEsc || (finish != nullptr && k.is(keyboard::kF10))) {
      step = 0;
      // Esc leaves `finish` untouched. F10 only reaches this point when `finish` is non-null.
      if (k.key != input::kEsc) *finish = true;
      return false;
    }
    if (k.is(keyboard::kUp) || k.is(keyboard::kDown)) {
      step = k.is(keyboard::kUp) ? -1 : +1;
      return false;
    }
  }
}

// Unlike a box, Down here also steps on, and no cell is changed.
void top_keys(int& step, bool* finish) {
  for (;;) {
    const input::Key k = wait_key();
    if (k.is(keyboard::kDown) || k.key == input::kEnter || k.key == ' ') {
      step = +1;
      return;
    }
    if (k.is(keyboard::kUp)) {
      step = -1;
      return;
    }
    if (k.key == input::kEsc || (finish != nullptr && k.is(keyboard::kF10))) {
      step = 0;
      if (k.key != input::kEsc) *finish = true;
      return;
    }
  }
}

void fill(int column, int line, int count, std::uint8_t ch, std::uint8_t attribute) {
  // Character in the low byte and attribute in the high byte. For example, character C4h with
  // attribute 07h gives 07C4h, which lands in memory as the character followed by its attribute.
  text::fill_cells(text::text_cell(column, line), count, static_cast<std::uint16_t>(ch | attribute << 8));
}

void draw_frame(const View& v, int column, int top, int width, int height) {
  // `top` and `height` count display lines, so the frame goes on the virtual lines currently in
  // view.
  const int first = display_line(v, top);
  const int last = display_line(v, top + height - 1);
  fill(column, first, 1, 0xDA, kFrame);
  fill(column + 1, first, width - 2, kRule, kFrame);
  fill(column + width - 1, first, 1, 0xBF, kFrame);
  // With a height of 2 there are no inner lines. With a height of 1, first equals last and the
  // bottom edge overwrites the top one.
  for (int line = first + 1; line < last; ++line) {
    fill(column, line, 1, 0xB3, kFrame);
    fill(column + 1, line, width - 2, ' ', kFrame);
    fill(column + width - 1, line, 1, 0xB3, kFrame);
  }
  fill(column, last, 1, 0xC0, kFrame);
  fill(column + 1, last, width - 2, kRule, kFrame);
  fill(column + width - 1, last, 1, 0xD9, kFrame);
}

void copy_lines(int from, int to, int count) {
  // memmove is used, so overlapping source and destination ranges are copied correctly.
  std::memmove(line_at(to), line_at(from), static_cast<std::size_t>(count) * kLineBytes);
}

}  // namespace pages
