// View article and Show view. Speeds follow from the waits: Up and Down
// move one pixel row a loop pass plus 64 horizontal retraces; PgUp, PgDn
// and the mouse one row per 16 horizontal retraces plus the display update;
// Home and End at the speed of the display update alone.
#include "viewer/viewer.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "input/handlers.h"
#include "input/keys.h"
#include "input/mouse.h"
#include "issue/container.h"
#include "issue/large_items.h"
#include "options/options_menu.h"
#include "platform/machine.h"
#include "platform/timer_keyboard.h"
#include "platform/video.h"
#include "screen/display.h"
#include "screen/palette.h"
#include "screen/text_page.h"
#include "viewer/search.h"

namespace text {

ViewerState viewer;

namespace {

constexpr std::int32_t kHalfBytes = 16000;  // 100 lines
constexpr std::int32_t kHalfLines = 100;

struct Article {
  std::uint8_t* buffer = nullptr;
  std::int32_t size = 0;
  std::int32_t lines = 0;
  std::int32_t bottom = 0;  // Pmax
  const char* status_bar = kStatusBar;
  const issue::SectionTable* sections = nullptr;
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

// The last key and scan code change only when there is input, so a key
// pressed during a long scroll (many Show views) still acts when it ends.
void poll_input() {
  if (input::key_waiting()) {
    const input::Key k = input::read_key();
    viewer.last_key = k.key;
    viewer.last_scan = k.scan;
    keyboard::discard_keys();
  } else if (input::mouse.left_click) {
    viewer.last_key = input::kEnter;
    viewer.last_scan = 0;
    input::mouse.left_click = false;
  } else if (input::mouse.right_click) {
    viewer.last_key = 0;
    viewer.last_scan = keyboard::kF1;
    input::mouse.right_click = false;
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

bool nothing_to_scroll() {
  const auto& held = input::held_keys;
  return !held[input::kHeldHome] && !held[input::kHeldUp] && !held[input::kHeldPgUp] && !held[input::kHeldEnd] &&
         !held[input::kHeldDown] && !held[input::kHeldPgDn] && input::mouse.vertical_movement == 0;
}

bool can_step_up() { return viewer.row_scan > 0 || viewer.position > 0; }

void fade_in_to_full() {
  fade_step = +2;
  while (fade_level != 64) apply_fade_level(fade_level);
  apply_fade_level(fade_level);
}

void open_options() {
  std::uint8_t* saved = save_screen();
  fade_out_discarding_keys();
  set_display_start(0, 0);
  input::centre_pointer();
  const options::PrintContext context{article.buffer, article.lines, article.size};
  options::open_options_menu(&context);
  show_view();
  restore_screen(saved);
  fade_in_to_full();
  viewer.last_key = 0;
  viewer.last_scan = 0;
}

// "S": the search over this article. The prompt band goes on display lines
// 12-14 of the view; those lines are put back afterwards as well as the
// first 25 lines of text memory, which a hit page covers, so the view comes
// back as it was wherever it stands.
void search_here() {
  std::uint8_t* saved = save_screen();
  const int first_line = viewer.position / 80 - viewer.window_base;
  std::uint8_t* band = video::text_memory() + (first_line + 11) * issue::kLineBytes;
  std::array<std::uint8_t, 3 * issue::kLineBytes> under{};
  std::memcpy(under.data(), band, under.size());
  const std::string t = read_search_text(first_line);
  const bool hit = !t.empty() && search_article(t, article.buffer, article.size, *article.sections) != kNoHit;
  std::memcpy(band, under.data(), under.size());
  if (hit) {
    blank_palette();
    show_view();
  }
  restore_screen(saved);
  if (hit) load_palette();
  viewer.last_key = 0;
  viewer.last_scan = 0;
}

}  // namespace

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
  if (size > issue::kMaxDirectLoad) {
    // A large article lies whole in extended memory: its lines come through
    // the work buffer, line 1 with the status bar as in any article.
    issue::fetch_large_item(source, count);
    if (source == 0) write_status_bar(issue::work_buffer, article.status_bar);
    std::memmove(destination, issue::work_buffer, static_cast<std::size_t>(count));
    return;
  }
  // Lines beyond the work buffer are never shown; copy what lies inside it
  // and clear the rest rather than read past the block.
  const std::int32_t limit = static_cast<std::int32_t>(issue::kWorkBufferBytes);
  const std::int32_t inside = source < 0 || source >= limit ? 0 : std::min(count, limit - source);
  if (inside > 0) std::memmove(destination, buffer + source, static_cast<std::size_t>(inside));
  if (inside < count) std::memset(destination + inside, 0, static_cast<std::size_t>(count - inside));
}

void view_article(std::uint8_t* buffer, std::int32_t size, const issue::SectionTable* sections) {
  article = {buffer, size, size / issue::kLineBytes, (size / issue::kLineBytes) * 80 - 2000,
             sections != nullptr ? kStatusBarSearch : kStatusBar, sections};
  viewer.window_base = 0;
  write_status_bar(buffer, article.status_bar);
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
  input::clear_events();

  std::int32_t& p = viewer.position;
  std::int32_t& r = viewer.row_scan;
  const std::int32_t pmax = article.bottom;
  for (;;) {
    show_view();
    if (input::held_keys[input::kHeldHome]) {
      for (std::int32_t n = p / 5 + r; n > 0; --n) {
        step_up(p, r);
        show_view();
      }
    }
    if (input::held_keys[input::kHeldUp]) {
      step_up(p, r);
      wait_horizontal_retraces(64);
    }
    if (input::held_keys[input::kHeldPgUp]) {
      for (std::int32_t n = std::min(p / 5 + r, 400); n > 0; --n) {
        if (!can_step_up()) continue;
        step_up(p, r);
        show_view();
        wait_horizontal_retraces(16);
      }
    }
    if (input::held_keys[input::kHeldEnd]) {
      for (std::int32_t n = (pmax - p) / 5 - r; n > 0; --n) {
        if (p < pmax) step_down(p, r);
        show_view();
      }
    }
    if (input::held_keys[input::kHeldDown]) {
      if (p < pmax) step_down(p, r);
      wait_horizontal_retraces(64);
    }
    if (input::held_keys[input::kHeldPgDn]) {
      for (std::int32_t n = std::min((pmax - p) / 5 - r, 400); n > 0; --n) {
        if (p >= pmax) continue;
        step_down(p, r);
        show_view();
        wait_horizontal_retraces(16);
      }
    }
    std::int16_t& m = input::mouse.vertical_movement;
    if (m < 0) {
      m = m < -16 ? static_cast<std::int16_t>(-16) : static_cast<std::int16_t>(m + 1);
      step_up(p, r);
      wait_horizontal_retraces(16);
    } else if (m > 0) {
      m = m > 16 ? static_cast<std::int16_t>(16) : static_cast<std::int16_t>(m - 1);
      if (p < pmax) step_down(p, r);
      wait_horizontal_retraces(16);
    }
    if (viewer.last_key == 'S' && article.sections != nullptr) search_here();
    if (viewer.last_key == 0 && viewer.last_scan == keyboard::kF1) open_options();
    if (viewer.last_key == input::kEnter || viewer.last_key == input::kEsc) break;
    // Nothing held and no movement: the view stays as it is until an
    // interrupt brings a key, a click or a held key (the HLT instruction).
    if (nothing_to_scroll()) machine::wait_for_interrupt();
  }
  fade_out_discarding_keys();
  viewer.window_base = 0;
  viewer.row_scan = 0;
  viewer.position = 0;
  show_view();
  input::centre_pointer();
}

}  // namespace text
