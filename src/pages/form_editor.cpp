// The form editor: Start form page, Edit check field, Edit text field, Pause
// field, the form menu, the save dialog and Write form file. Field contents
// live in text memory only; saving reads the page back from there.
#include "pages/form_editor.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "codepage/cp437.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/timer_keyboard.h"
#include "platform/video.h"
#include "screen/palette.h"
#include "screen/text_page.h"

namespace pages {

FormState form;

namespace {

constexpr std::uint8_t kTab = 0x09;
constexpr std::uint8_t kBackspace = 0x08;
constexpr std::uint8_t kShiftTab = 0x0F;  // extended scan codes
constexpr std::uint8_t kF8 = 0x42;
constexpr std::uint8_t kF10 = 0x44;
constexpr std::uint8_t kHidden = 0x00;
constexpr int kMenuSave = 198;  // virtual lines 198..200 keep what the menu and dialog cover
constexpr int kMessageColumn = 35;
constexpr std::string_view kMenuText = "F8-Save  F10-Abort  Esc-Resume";

// A key as typed (letters keep their case), 0 and the scan code for an
// extended key.
input::Key raw_key() {
  while (!input::key_waiting()) machine::wait_for_interrupt();
  input::Key k;
  k.key = keyboard::read_key();
  if (k.key == 0) k.scan = keyboard::read_key();
  return k;
}

// The steps that every editor shares: Tab/Enter/Down on, Shift-Tab/Up back,
// Esc to the menu. False for any other key.
bool moving_key(const input::Key& k, int& step) {
  if (k.key == kTab || k.key == input::kEnter || k.is(keyboard::kDown)) {
    step = +1;
  } else if (k.key == input::kEsc) {
    step = 0;
  } else if (k.is(static_cast<keyboard::Scan>(kShiftTab)) || k.is(keyboard::kUp)) {
    step = -1;
  } else {
    return false;
  }
  return true;
}

void save_band(int top) { copy_lines(display_line(form, top), kMenuSave, 3); }
void restore_band(int top) { copy_lines(kMenuSave, display_line(form, top), 3); }

void draw_band(int top) {
  fill(1, display_line(form, top), 80, kRule, kEditAttribute);
  fill(1, display_line(form, top + 1), 80, ' ', kEditAttribute);
  fill(1, display_line(form, top + 2), 80, kRule, kEditAttribute);
}

// The middle line cleared, `text` at `column`, and the cursor resting on an
// invisible cell right after it.
void band_question(int top, int column, std::string_view text) {
  const int line = display_line(form, top + 1);
  fill(1, line, 80, ' ', kEditAttribute);
  text::write_text(column, line, text, kPromptAttribute);
  const int after = column + static_cast<int>(text.size());
  if (after <= 80) {
    fill(after, line, 1, ' ', kHidden);
    place_cursor(form, after, line);
  } else {
    park_cursor(form);
  }
}

// Upper-cased keys until one of `wanted`; extended keys are ignored.
std::uint8_t ask(std::string_view wanted) {
  for (;;) {
    const input::Key k = wait_key();
    if (k.key != 0 && wanted.find(static_cast<char>(k.key)) != std::string_view::npos) return k.key;
  }
}

bool name_character(std::uint8_t c, bool dot_allowed) {
  if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  if (dot_allowed && c == '.') return true;
  return std::string_view("!#$%&'()-_{}~").find(static_cast<char>(c)) != std::string_view::npos;
}

// Name input: the name and its underscores at the name column, keys until
// Enter (or Esc on an empty name where that ends the input).
void read_name(const SaveLayout& s, std::string& name) {
  const int line = display_line(form, s.top + 1);
  for (;;) {
    std::string shown = name;
    shown.append(static_cast<std::size_t>(s.name_width) - name.size(), '_');
    text::write_text(s.name_column, line, shown, kPromptAttribute);
    place_cursor(form, s.name_column + static_cast<int>(name.size()), line);
    const std::uint8_t c = wait_key().key;
    if (c == kBackspace) {
      if (!name.empty()) name.pop_back();
    } else if (c == input::kEsc) {
      if (name.empty() && s.esc_on_empty_ends) return;
      name.clear();
    } else if (c == input::kEnter) {
      return;
    } else if (c != 0 && name_character(c, s.dot_allowed) && static_cast<int>(name.size()) < s.name_width) {
      name.push_back(static_cast<char>(c));
    }
  }
}

// The folder's name in code page 437 for the band, its start cut off with
// "..." when it is too long for `room` cells.
std::string shown_path(const std::string& path, std::size_t room) {
  std::string text;
  std::size_t bad = 0;
  if (!cp437::from_utf8(path, text, &bad)) text = path;
  if (text.size() > room) text = "..." + text.substr(text.size() - (room - 3));
  return text;
}

// The band with `text`, until a key; then the covered lines come back.
void band_notice(int top, std::string_view text, int column) {
  draw_band(top);
  text::write_text(column, display_line(form, top + 1), text, kPromptAttribute);
  park_cursor(form);
  wait_any_key();
  restore_band(top);
}

}  // namespace

void start_form_page(const std::uint8_t* page, int lines) {
  form = {};
  start_page(form, page, lines);
}

int edit_check_field() {
  std::uint8_t* c = text::text_cell(form.cursor_column, form.cursor_line);
  for (;;) {
    c[1] = kCursorAttribute;
    const input::Key k = wait_key();
    if (k.key == ' ') {
      c[0] = c[0] == kTick ? 0 : kTick;
      return +1;
    }
    int step = 0;
    if (moving_key(k, step)) return step;
  }
}

int edit_text_field(int length, bool digits_only) {
  const int line = form.cursor_line;
  const int x0 = form.cursor_column;
  const int end = x0 + length;  // one past the field
  auto cell = [&](int column) { return text::text_cell(column, line); };
  auto blank = [&](int column) { return cell(column)[0] == 0 || cell(column)[0] == ' '; };
  auto delete_at = [&](int column) {
    for (int x = column; x < end - 1; ++x) {
      cell(x)[0] = cell(x + 1)[0];
      cell(x)[1] = cell(x + 1)[1];
    }
    cell(end - 1)[0] = 0;
    cell(end - 1)[1] = kEditAttribute;
  };
  int x = x0;
  for (;;) {
    place_cursor(form, x, line);
    if (x < end) cell(x)[1] = kEditAttribute;
    const input::Key k = raw_key();
    int step = 0;
    if (moving_key(k, step)) return step;
    const bool accepted = digits_only ? (k.key >= '0' && k.key <= '9') : k.key >= 32;
    if (accepted) {
      if (x < end && blank(end - 1)) {
        for (int at = end - 1; at > x; --at) {
          cell(at)[0] = cell(at - 1)[0];
          cell(at)[1] = cell(at - 1)[1];
        }
        cell(x)[0] = k.key;
        cell(x)[1] = kEditAttribute;
        ++x;
      }
    } else if (k.key == kBackspace) {
      if (x > x0) delete_at(--x);
    } else if (k.is(keyboard::kDel)) {
      if (x < end) delete_at(x);
    } else if (k.is(keyboard::kLeft)) {
      if (x > x0) --x;
    } else if (k.is(keyboard::kRight)) {
      if (x < end) ++x;
    } else if (k.is(keyboard::kHome)) {
      x = x0;
    } else if (k.is(keyboard::kEnd)) {
      x = x0;
      for (int at = end - 1; at >= x0; --at) {
        if (!blank(at)) {
          x = at + 1;
          break;
        }
      }
    }
  }
}

int pause_field() {
  text::text_cell(form.cursor_column, form.cursor_line)[1] = kHidden;
  for (;;) {
    const input::Key k = wait_key();
    if (k.key == ' ') return +1;
    int step = 0;
    if (moving_key(k, step)) return step;
  }
}

int edit_field(const issue::FormField& field) {
  switch (field.kind) {
    case issue::FieldKind::kCheck: return edit_check_field();
    case issue::FieldKind::kText: return edit_text_field(field.length, false);
    case issue::FieldKind::kNumber: return edit_text_field(field.length, true);
    case issue::FieldKind::kPause:
    case issue::FieldKind::kEnd: break;
  }
  return pause_field();
}

MenuChoice form_menu(const MenuLayout& layout) {
  save_band(layout.top);
  if (layout.framed) {
    draw_frame(form, 24, layout.top, 34, 3);
    text::write_text(26, display_line(form, layout.top + 1), kMenuText, kPromptAttribute);
  } else {
    draw_band(layout.top);
    text::write_text(layout.text_column, display_line(form, layout.top + 1), kMenuText, kPromptAttribute);
  }
  park_cursor(form);
  for (;;) {
    const input::Key k = wait_key();
    if (k.is(static_cast<keyboard::Scan>(kF10))) return MenuChoice::kAbort;
    if (k.key == input::kEsc || k.is(static_cast<keyboard::Scan>(kF8))) {
      restore_band(layout.top);
      return k.key == input::kEsc ? MenuChoice::kResume : MenuChoice::kSave;
    }
  }
}

bool acceptable_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.back() != '.';
}

void save_dialog(const SaveLayout& s, int lines) {
  save_band(s.top);
  draw_band(s.top);
  const int middle = display_line(form, s.top + 1);
  text::write_text(s.prompt_column, middle, s.prompt, kPromptAttribute);
  // Where the file goes: the current directory, or the user's documents
  // folder when the current one cannot take files.
  std::string folder;
  if (!dos::directory_writable(".")) folder = dos::documents_directory();
  for (;;) {
    std::string name(s.default_name);
    read_name(s, name);
    if (!acceptable_name(name)) {
      band_question(s.top, kMessageColumn, "Abort? [Y/N]");
      if (ask("YN") == 'Y') return;
      fill(1, middle, 80, ' ', kEditAttribute);
      text::write_text(s.prompt_column, middle, s.prompt, kPromptAttribute);
      continue;
    }
    if (!s.extension.empty()) {
      name.resize(std::min<std::size_t>(name.size(), 8));
      name += s.extension;
    }
    const std::string path = folder.empty() ? name : folder + "/" + name;
    if (dos::exists(path)) {
      std::string question = "Overwrite ";
      question += name;
      question += "? [Y/N/Abort]";
      band_question(s.top, 40 - (static_cast<int>(name.size()) + 18) / 2, question);
      const std::uint8_t answer = ask("ANY");
      if (answer == 'A') return;
      if (answer == 'N') {
        fill(1, middle, 80, ' ', kEditAttribute);
        text::write_text(s.prompt_column, middle, s.prompt, kPromptAttribute);
        continue;
      }
    }
    restore_band(s.top);
    if (!write_form_file(path, lines)) {
      band_notice(s.top, "I/O Error !", kMessageColumn);
    } else if (!folder.empty()) {
      const std::string where = "Saved in " + shown_path(folder, 78 - 9);
      band_notice(s.top, where, 41 - static_cast<int>(where.size() + 1) / 2);
    }
    return;
  }
}

bool write_form_file(std::string_view path, int lines) {
  if (lines > kVirtualLines) lines = kVirtualLines;
  std::vector<std::uint8_t> out;
  out.reserve(static_cast<std::size_t>(lines) * 82);
  for (int line = 1; line <= lines; ++line) {
    const std::uint8_t* cells = line_at(line);
    int length = 80;
    while (length > 0 && (cells[(length - 1) * 2] == 0 || cells[(length - 1) * 2] == ' ')) --length;
    for (int i = 0; i < length; ++i) out.push_back(cells[i * 2]);
    out.push_back(0x0D);
    out.push_back(0x0A);
  }
  return dos::replace_file(path, out.data(), static_cast<std::uint16_t>(out.size()));
}

}  // namespace pages
