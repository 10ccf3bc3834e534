// Run menu: the outer loop draws the menu afresh after every action; the
// input loop moves the bar until Enter, Esc or F1.
#include "menu/menu.h"

#include <algorithm>
#include <cstring>

#include "graphics/picture.h"
#include "input/keys.h"
#include "input/mouse.h"
#include "issue/container.h"
#include "issue/large_items.h"
#include "issue/program_end.h"
#include "menu/embedded_program.h"
#include "menu/locked.h"
#include "options/options_menu.h"
#include "pages/forms.h"
#include "pages/quiz.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/video.h"
#include "screen/display.h"
#include "screen/palette.h"
#include "screen/text_page.h"
#include "settings/settings.h"
#include "sound/effects.h"
#include "viewer/search.h"
#include "viewer/viewer.h"

namespace issue {

bool auto_open = true;
std::uint8_t last_applied_fade_level = 0;

namespace {

constexpr int kEffectMove = 8;
constexpr int kEffectEnter = 9;

// Screen row of item s.
int item_row(const MenuRecord& r, int s) {
  return s <= r.left_count ? r.first_row + s - 1 : r.first_row + s - r.left_count - 1;
}

void draw_highlight(const MenuRecord& r, int shown) {
  if (r.right_count == 0) {
    paint_bar(r.left_column, r.first_row + shown - 1, r.left_width, kHighlight);
    paint_attribute(r.right_column, r.first_row + shown - 1, r.right_width, kHighlight);
  } else if (shown <= r.left_count) {
    paint_bar(r.left_column, r.first_row + shown - 1, r.left_width, kHighlight);
  } else {
    paint_bar(r.right_column, r.first_row + shown - r.left_count - 1, r.right_width, kHighlight);
  }
}

// Copies the whole screen line of item s back from the page, removing the bar.
void remove_highlight(const MenuRecord& r, int s) {
  const int row = item_row(r, s);
  const std::size_t at = static_cast<std::size_t>(row - 1) * kLineBytes;
  if (at + kLineBytes <= static_cast<std::size_t>(r.size[0])) {
    std::memcpy(video::text_memory() + at, work_buffer + at, kLineBytes);
  } else {
    std::memset(video::text_memory() + at, 0, kLineBytes);  // a row the page does not cover
  }
}

// The end of a quiz or a form: the screen fades out from full brightness,
// the picture (if any) waits for a key, and the text screen comes back.
void after_page(std::int32_t picture = 0) {
  text::fade_level = 64;
  text::fade_out_and_wait();
  if (picture != 0) {
    graphics::show_picture(picture);
    text::set_text_mode();
  }
  text::restore_text_screen();
}

void dispatch(MenuRecord& record, int i, std::uint8_t& key, bool& redraw) {
  const std::int16_t type = record.type[i];
  if (record.picture[i] != 0 && type != kLocked) {
    graphics::flash_picture(record.picture[i]);
    text::set_text_mode();
    text::restore_text_screen();
    text::blank_palette();
  }
  switch (type) {
    case kSubmenu: {
      MenuRecord sub;
      read_menu_record(record.offset[i], sub);
      if (!menu_record_valid(sub)) read_failed();
      run_menu(sub);
      break;
    }
    case kArticle:
      load_item_data(record, i);
      text::view_article(work_buffer, record.size[i], nullptr);
      break;
    case kPlainText: {
      const std::int32_t n = record.size[i];
      if (n < 0 || n > kMaxPlainCharacters) read_failed();
      load_item_data(record, i);
      expand_plain_characters(n);
      text::view_article(work_buffer, 2 * n, nullptr);
      break;
    }
    case kSectioned: {
      const std::int32_t size = record.size[i];
      // A page of 64,000 bytes and its table byte make a large item: the
      // byte is then in extended memory, beyond the work buffer's copy.
      if (size < 1 || size > kMaxDirectLoad + 1) read_failed();
      load_item_data(record, i);
      const std::uint8_t t = size > kMaxDirectLoad ? large_item_byte(size - 1) : work_buffer[size - 1];
      if (t < 1 || t > 4) read_failed();
      text::view_article(work_buffer, size - 1, &directory.section_table[t]);
      break;
    }
    case kSearch:
      // Over the menu still on the screen: after hits the menu fades out
      // and in again, without hits it is redrawn in place.
      redraw = text::search_in_menu();
      break;
    case kQuiz:
      if (record.size[i] > kMaxDirectLoad) break;  // no quiz is that long
      load_item_data(record, i);
      // A quiz whose header breaks its rules is not shown: the menu comes
      // back as for an unlisted type.
      if (!pages::quiz_fits(work_buffer, record.size[i])) break;
      text::show_cursor();
      pages::run_quiz(work_buffer, record.size[i]);
      after_page();
      break;
    case kProgram:
      load_item_data(record, i);
      run_embedded_program(record.size[i]);
      break;
    case kVoting:
      load_item_data(record, i);
      if (!pages::voting_fits(work_buffer, record.size[i])) break;
      text::show_cursor();
      pages::run_voting_form(work_buffer, record.size[i]);
      after_page();
      break;
    case kApplication:
      load_item_data(record, i);
      if (!pages::application_fits(record.size[i] / kLineBytes)) break;
      text::show_cursor();
      pages::run_application_form(work_buffer, record.size[i] / kLineBytes);
      after_page();
      break;
    case kReaderForm:
      load_item_data(record, i);
      if (!pages::reader_form_fits(record.size[i] / kLineBytes)) break;
      text::show_cursor();
      pages::run_reader_form(work_buffer, record.size[i] / kLineBytes);
      after_page(directory.well_known[kAfterFormPicture]);
      break;
    case kGame:
      reveal_password(record, i);
      break;
    case kLocked:
      open_locked_submenu(record, i);
      break;
    case kQuit:
      quit_message = true;
      exit_message = "Null Trap will release a fix.";
      dos::terminate(0);
    case kBack:
    case kBackAlt:
      key = input::kEsc;
      break;
    default:
      break;  // an unlisted type, or one this reader does not show yet
  }
}

}  // namespace

void paint_attribute(int column, int row, int count, std::uint8_t attribute) {
  for (int k = 0; k < count; ++k) {
    if (column + k < 1 || column + k > 80 || row < 1 || row > 200) continue;
    text::text_cell(column + k, row)[1] = attribute;
  }
}

void paint_bar(int column, int row, int count, std::uint8_t attribute) {
  for (int k = 0; k < count; ++k) {
    if (column + k < 1 || column + k > 80 || row < 1 || row > 200) continue;
    std::uint8_t* c = text::text_cell(column + k, row);
    if (c[0] >= 'a' && c[0] <= 'z') c[0] = static_cast<std::uint8_t>(c[0] - 32);
    c[1] = attribute;
  }
}

void run_menu(MenuRecord& record) {
  int sel = 1;
  int shown = 1;
  bool redraw = true;
  std::uint8_t key = 0;
  std::uint8_t scan = 0;
  for (;;) {
    input::clear_events();
    if (redraw) {
      text::fade_out_and_wait();
      text::blank_palette();
      std::memset(video::text_memory(), 0, kScreenBytes);
    }
    read_menu_page(record);
    text::write_status_bar(work_buffer, text::kStatusBar);
    std::memcpy(video::text_memory(), work_buffer, static_cast<std::size_t>(record.size[0]));
    if (redraw) {
      text::rebuild_palette();
      text::fade_step = +2;
      last_applied_fade_level = 2;
    } else {
      redraw = true;
    }
    draw_highlight(record, shown);

    do {
      // Wait for a key, a click or the one automatic Enter, raising the
      // palette while the timer fades it in. The body runs at least once,
      // so the pointer comes back even when the wait ends at once; once the
      // palette is up, the CPU halts between passes until an interrupt.
      for (;;) {
        if (input::mouse.reshow_pointer || options::settings.mouse_support) {
          input::show_pointer();
          input::mouse.reshow_pointer = false;
        }
        if (last_applied_fade_level < 64) {
          last_applied_fade_level = text::fade_level;
          text::apply_fade_level(last_applied_fade_level);
        }
        if (input::key_waiting() || input::mouse.left_click || input::mouse.right_click || auto_open) break;
        // While the palette fades in, each pass waits for a retrace anyway.
        if (last_applied_fade_level >= 64) machine::wait_for_interrupt();
      }
      input::hide_pointer();
      key = 0;
      scan = 0;
      if (auto_open) {
        key = input::kEnter;
      } else if (input::key_waiting()) {
        const input::Key k = input::read_key();
        key = k.key;
        scan = k.scan;
      } else if (input::mouse.left_click) {
        if (mouse_pick(record, input::mouse.left_x, input::mouse.left_y, sel)) key = input::kEnter;
        input::mouse.left_click = false;
        input::mouse.reshow_pointer = true;
      } else if (input::mouse.right_click) {
        key = input::kEsc;
        input::mouse.right_click = false;
        input::mouse.reshow_pointer = true;
      }
      sel = navigate(sel, record.left_count, record.right_count, key, scan);
      if (sel != shown) {
        if (sound::effect_playing(kEffectMove)) sound::stop_effect(kEffectMove);
        sound::play_effect(kEffectMove);
        remove_highlight(record, shown);
        shown = sel;
        draw_highlight(record, shown);
      }
    } while (key != input::kEnter && key != input::kEsc && !(key == 0 && scan == keyboard::kF1));

    if (key == input::kEnter && !auto_open) sound::play_effect(kEffectEnter);
    auto_open = false;
    if (key == input::kEnter && record.type[shown] == kSearch) {
      text::fade_in_and_wait();
      text::load_palette();
    } else {
      text::fade_out_and_wait();
      text::blank_palette();
    }
    if (key == input::kEnter) dispatch(record, shown, key, redraw);
    if (key == 0 && scan == keyboard::kF1) options::open_options_menu(nullptr);
    if (key == input::kEsc) return;
  }
}

}  // namespace issue
