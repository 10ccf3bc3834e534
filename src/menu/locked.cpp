/*
 * Guards a submenu with a password. The item's stored string is read from the content area, and
 * the reader types against it on a screen that fades in. Only a match opens the submenu that
 * follows the string. The same string can also be revealed through the game screen.
 */
#include "menu/locked.h"

#include <string>

#include "game/screens.h"
#include "graphics/picture.h"
#include "input/keys.h"
#include "issue/container.h"
#include "menu/menu.h"
#include "platform/machine.h"
#include "platform/timer_keyboard.h"
#include "platform/video.h"
#include "screen/display.h"
#include "screen/palette.h"
#include "screen/text_page.h"

namespace issue {

namespace {

constexpr std::uint8_t kBackspace = 0x08;
constexpr int kFieldColumn = 29, kFieldRow = 13;

void draw_password_screen() {
  for (int row = 1; row <= 25; ++row) text::write_text(1, row, std::string(80, ' '), 0x07);
  text::write_text(34, 11, "Enter Password", 0x07);
  // A 28-column frame line from column 27 to 54, with its two ends replaced by corner characters;
  // the row between holds the 26-column field.
  std::string line(28, '\xC4');
  line.front() = '\xDA';
  line.back() = '\xBF';
  text::write_text(27, 12, line, 0x08);
  text::write_text(27, 13, "\xB3", 0x08);
  text::write_text(28, 13, std::string(26, ' '), 0x07);
  text::write_text(54, 13, "\xB3", 0x08);
  line.front() = '\xC0';
  line.back() = '\xD9';
  text::write_text(27, 14, line, 0x08);
  text::write_text(19, 15, "( Hint : Get 1000 points in Girder Hoppers )", 0x07);
}

void show_typed(const std::string& typed) {
  // What the typing prints: the characters, then the cursor after them.
  text::write_text(kFieldColumn, kFieldRow, typed + std::string(kPasswordLength - typed.size(), ' '), 0x07);
  // BIOS cursor positions count from 0: row 12, column 28 plus the typed length.
  video::set_cursor_position(kFieldRow - 1, kFieldColumn - 1 + static_cast<int>(typed.size()));
}

}  // namespace

bool ask_password(std::int32_t offset, std::int32_t size) {
  // Only size & 0xFF bytes are read, and the result is then cut to kPasswordLength.
  std::string stored = read_content_string(offset, size);
  if (stored.size() > kPasswordLength) stored.resize(kPasswordLength);

  draw_password_screen();
  text::show_cursor();
  text::rebuild_palette();
  std::string typed;
  std::uint8_t last_applied = 0;
  show_typed(typed);
  text::fade_step = +2;
  for (;;) {
    while (!input::key_waiting()) {
      // The timer handler moves fade_level; this loop applies each new level and otherwise sleeps
      // until the next interrupt.
      if (text::fade_level != last_applied) {
        last_applied = text::fade_level;
        text::apply_fade_level(last_applied);
      } else {
        machine::wait_for_interrupt();
      }
    }
    const input::Key key = input::read_key();
    if (key.key == 0) continue;  // an extended key: its scan code is read and ignored
    if (key.key == input::kEnter) break;
    if (key.key == kBackspace) {
      if (!typed.empty()) typed.pop_back();
    } else if (key.key == input::kEsc) {
      if (typed.empty()) break;  // ends the entry with nothing typed
      typed.clear();
    } else if (key.key >= 0x20 && typed.size() < kPasswordLength) {
      typed += static_cast<char>(key.key);
    }
    show_typed(typed);
  }
  keyboard::discard_keys();
  text::fade_out_and_wait();
  text::hide_cursor();
  return typed == stored;
}

void open_locked_submenu(const MenuRecord& record, int item) {
  if (!ask_password(record.offset[item], record.size[item])) return;
  if (record.picture[item] != 0) {
    graphics::show_picture(record.picture[item]);
    text::set_text_mode();
    text::restore_text_screen();
    text::blank_palette();
  }
  MenuRecord sub;
  // The submenu record follows the password string, at the same size & 0xFF that the string's read
  // used.
  read_menu_record(record.offset[item] + (record.size[item] & 0xFF), sub);
  if (!menu_record_valid(sub)) read_failed();
  run_menu(sub);
}

void reveal_password(const MenuRecord& record, int item) {
  // Wraps the password in double quotes for the game's message.
  std::string password = "\"";
  password += read_content_string(record.offset[item], record.size[item]);
  password += '"';
  game::play_game("The password is", password);
  text::restore_text_screen();
}

}  // namespace issue
