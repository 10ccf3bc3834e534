// View article and Show view. Speeds follow from the waits: Up and Down
// move one pixel row a loop pass plus 64 horizontal retraces; PgUp, PgDn
// and the mouse one row per 16 horizontal retraces plus the display update;
// Home and End at the speed of the display update alone.
#include "text/viewer.h"

#include <algorithm>
#include <cstring>

#include "issue/container.h"
#include "options/mouse.h"
#include "options/settings.h"
#include "platform/dos.h"
#include "platform/timer_keyboard.h"
#include "platform/video.h"
#include "text/screen.h"

namespace text {

ViewerState viewer;
const char kStatusBar[79] = "  Press F1 for Options                                                        ";
const char kStatusBarSearch[79] = "  Press F1 for Options                                     Press \"S\" to Search";

namespace {

// Text memory holds two halves of 100 lines of 80 cells x 2 bytes: window_base is the article line
// in the first half, so 25 visible lines can start anywhere in it and run on into the second.
constexpr std::int32_t kHalfBytes = 16000;  // 100 lines
constexpr std::int32_t kHalfLines = 100;
constexpr std::uint8_t kKeyEnter = 0x0D;
constexpr std::uint8_t kKeyEsc = 0x1B;
constexpr std::uint8_t kScanF1 = 0x3B;


struct Article {
  std::uint8_t* buffer = nullptr;
  std::int32_t size = 0;
  std::int32_t lines = 0;
  std::int32_t bottom = 0;  // Pmax
};
Article article;

void fetch_lines(std::int32_t first_line, int half) {
  fetch_article_bytes(article.buffer, article.size, first_line * issue::kLineBytes,
                      video::text_memory() + half * kHalfBytes, kHalfBytes);
}

void show_at_window() {
  set_display_start(static_cast<std::uint8_t>(viewer.row_scan),
                    static_cast<std::uint16_t>(viewer.position - 80 * viewer.window_base));
}

// Each call clears both values; small letters become capitals, a key 0 brings its scan code in a
// second read, and a left or right click stands for Enter or F1.
void poll_input() {
  viewer.last_key = 0;
  viewer.last_scan = 0;
  if (keyboard::key_pressed()) {
    std::uint8_t key = keyboard::read_key();
    if (key >= 'a' && key <= 'z') key = static_cast<std::uint8_t>(key - 32);
    viewer.last_key = key;
    if (key == 0) viewer.last_scan = keyboard::read_key();
    keyboard::discard_keys();
  } else if (options::mouse.left_click) {
    viewer.last_key = kKeyEnter;
    options::mouse.left_click = false;
  } else if (options::mouse.right_click) {
    viewer.last_scan = kScanF1;
    options::mouse.right_click = false;
  }
}

void show_view() {
  const std::int32_t top = viewer.position / 80;
  if (top < viewer.window_base) {
    fetch_lines(viewer.window_base, 1);
    viewer.window_base -= kHalfLines;
    show_at_window();
    wait_vertical_retrace();
    fetch_lines(viewer.window_base, 0);
  } else if (top >= viewer.window_base + kHalfLines) {
    viewer.window_base += kHalfLines;
    fetch_lines(viewer.window_base, 0);
    show_at_window();
    wait_vertical_retrace();
    fetch_lines(viewer.window_base + kHalfLines, 1);
  }
  show_at_window();
  poll_input();
}

bool can_step_up() { return viewer.row_scan > 0 || viewer.position > 0; }

// The loop ends before level 64 is written, so one more call puts the full palette on the DAC.
void fade_in_to_full() {
  fade_step = +2;
  while (fade_level != 64) apply_fade_level(fade_level);
  apply_fade_level(fade_level);
}

void open_options() {
  std::uint8_t* saved = save_screen();
  fade_out_discarding_keys();
  set_display_start(0, 0);
  options::centre_pointer();
  const options::PrintContext context{article.buffer, article.lines, article.size};
  options::open_options_menu(&context);
  show_view();
  restore_screen(saved);
  fade_in_to_full();
  // Cleared so the F1 that opened the menu does not open it again on the next pass.
  viewer.last_key = 0;
  viewer.last_scan = 0;
}

}  // namespace

// position moves by whole lines and row_scan 0..15 within one: 160 with row 0 becomes 80 with row
// 15, and 0 with row 0 stays.
void step_up(std::int32_t& position, std::int32_t& row_scan) {
  if (row_scan > 0) {
    --row_scan;
  } else if (position > 0) {
    position -= 80;
    row_scan = 15;
  }
}

void step_down(std::int32_t& position, std::int32_t& row_scan) {
  if (row_scan < 15) {
    ++row_scan;
  } else {
    position += 80;
    row_scan = 0;
  }
}

void fetch_article_bytes(const std::uint8_t* buffer, std::int32_t size, std::int32_t source,
                         std::uint8_t* destination, std::int32_t count) {
  (void)size;  // articles beyond the work buffer arrive with the extended-memory loader
  // Lines beyond the work buffer are never shown; copy what lies inside it
  // and clear the rest rather than read past the block.
  const std::int32_t limit = static_cast<std::int32_t>(issue::kWorkBufferBytes);
  // With source 100 bytes before the limit and count 16000, 100 bytes are copied and 15900
  // cleared.
  const std::int32_t inside = source < 0 || source >= limit ? 0 : std::min(count, limit - source);
  if (inside > 0) std::memmove(destination, buffer + source, static_cast<std::size_t>(inside));
  if (inside < count) std::memset(destination + inside, 0, static_cast<std::size_t>(count - inside));
}

void write_status_bar(std::uint8_t* page, const char* text) {
  for (int i = 0; text[i] != '\0'; ++i) {
    page[i * 2] = static_cast<std::uint8_t>(text[i]);
    page[i * 2 + 1] = 0x07;
  }
}

void fill_cells(std::uint8_t* destination, std::int32_t count, std::uint16_t cell) {
  for (std::int32_t i = 0; i < count; ++i) {
    destination[i * 2] = static_cast<std::uint8_t>(cell & 0xFF);
    destination[i * 2 + 1] = static_cast<std::uint8_t>(cell >> 8);
  }
}

// The block is allocated here and freed by restore_screen, so each save needs one restore.
std::uint8_t* save_screen() {
  auto* block = new std::uint8_t[issue::kScreenBytes];
  std::memcpy(block, video::text_memory(), issue::kScreenBytes);
  return block;
}

void restore_screen(std::uint8_t* block) {
  std::memcpy(video::text_memory(), block, issue::kScreenBytes);
  delete[] block;
}

void view_article(std::uint8_t* buffer, std::int32_t size, const issue::SectionTable* sections) {
  article = {buffer, size, size / issue::kLineBytes, (size / issue::kLineBytes) * 80 - 2000};
  viewer.window_base = 0;
  write_status_bar(buffer, sections != nullptr ? kStatusBarSearch : kStatusBar);
  // 20000 bytes are the first 125 lines: the first half and 25 lines of the second.
  std::memcpy(video::text_memory(), buffer, 20000);
  if (article.lines < 25) {
    std::memset(video::text_memory() + article.lines * issue::kLineBytes, 0,
                static_cast<std::size_t>(25 - article.lines) * issue::kLineBytes);
  }
  viewer.row_scan = 0;
  viewer.position = 0;
  fade_level = 2;
  fade_in_to_full();
  viewer.last_key = 0;
  viewer.last_scan = 0;
  options::clear_events();

  std::int32_t& p = viewer.position;
  std::int32_t& r = viewer.row_scan;
  const std::int32_t pmax = article.bottom;
  for (;;) {
    show_view();
    if (held_keys[kHeldHome]) {
      for (std::int32_t n = p / 5 + r; n > 0; --n) {
        step_up(p, r);
        show_view();
      }
    }
    if (held_keys[kHeldUp]) {
      step_up(p, r);
      wait_horizontal_retraces(64);
    }
    if (held_keys[kHeldPgUp]) {
      // At most 400 pixel rows, 25 lines; once the top is reached the remaining passes do nothing.
      for (std::int32_t n = std::min(p / 5 + r, 400); n > 0; --n) {
        if (!can_step_up()) continue;
        step_up(p, r);
        show_view();
        wait_horizontal_retraces(16);
      }
    }
    if (held_keys[kHeldEnd]) {
      for (std::int32_t n = (pmax - p) / 5 - r; n > 0; --n) {
        if (p < pmax) step_down(p, r);
        show_view();
      }
    }
    if (held_keys[kHeldDown]) {
      if (p < pmax) step_down(p, r);
      wait_horizontal_retraces(64);
    }
    if (held_keys[kHeldPgDn]) {
      for (std::int32_t n = std::min((pmax - p) / 5 - r, 400); n > 0; --n) {
        if (p >= pmax) continue;
        step_down(p, r);
        show_view();
        wait_horizontal_retraces(16);
      }
    }
    // Movement beyond 16 is cut to 16, then each pass moves one pixel row and counts one toward 0:
    // -40 gives 17 rows up.
    std::int16_t& m = options::mouse.vertical_movement;
    if (m < 0) {
      m = m < -16 ? static_cast<std::int16_t>(-16) : static_cast<std::int16_t>(m + 1);
      step_up(p, r);
      wait_horizontal_retraces(16);
    } else if (m > 0) {
      m = m > 16 ? static_cast<std::int16_t>(16) : static_cast<std::int16_t>(m - 1);
      if (p < pmax) step_down(p, r);
      wait_horizontal_retraces(16);
    }
    // "S" with a section table opens the search once it exists.
    if (viewer.last_key == 0 && viewer.last_scan == kScanF1) open_options();
    if (viewer.last_key == kKeyEnter || viewer.last_key == kKeyEsc) break;
  }
  fade_out_discarding_keys();
  // With window_base and position back at 0, show_view sets the display start to 0 for the next
  // screen.
  viewer.window_base = 0;
  viewer.row_scan = 0;
  viewer.position = 0;
  show_view();
  options::centre_pointer();
}

}  // namespace text
