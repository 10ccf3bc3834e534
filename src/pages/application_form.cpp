// The application form: two long text lines, an either/or pair with two
// number fields, a grid of six option rows whose sub-options count only
// under a ticked main box, two more text lines and a free-text area that
// grows a line whenever the reader moves on from its last line. Saved under
// the reader's alias with ".APP".
#include <cstring>

#include "format/form_format.h"
#include "pages/form_editor.h"
#include "screen/palette.h"
#include "screen/text_page.h"

namespace pages {

using issue::application_field;

bool application_fits(std::int32_t lines) { return lines >= 1 && lines <= issue::kApplicationMaxLines; }

namespace {

constexpr std::uint8_t kRuleAttribute = 0x08;
constexpr std::uint8_t kBar = 0xB3;

int free_line(int f) { return issue::kApplicationFreeLine + f - issue::kApplicationFirstFree; }

bool ticked(int f) {
  const issue::FormField at = application_field(f);
  return text::text_cell(at.column, at.line)[0] == kTick;
}

// The main box of field f's grid row.
int main_box(int f) { return issue::kGridFirst + (issue::grid_row(f) - 1) * 4; }

bool line_blank(int line) {
  for (int x = issue::kApplicationFreeColumn; x < issue::kApplicationFreeColumn + issue::kApplicationFreeWidth; ++x) {
    const std::uint8_t c = text::text_cell(x, line)[0];
    if (c != 0 && c != ' ') return false;
  }
  return true;
}

// The free-text area after the editor of field f returned `step`: an empty
// last line left upwards goes, moving on from the last line adds one.
void free_text(int f, int step) {
  if (step == -1 && f > issue::kApplicationFirstFree && f == form.last_free && line_blank(free_line(f))) {
    copy_lines(free_line(f) + 1, free_line(f), 4);
    --form.last_free;
  }
  while (f + step > form.last_free) {
    const int position = f + step;
    if (position > issue::kApplicationLastFree) break;
    const int line = free_line(position);
    copy_lines(line, line + 1, 3);
    fill(1, line, 80, 0, kEditAttribute);
    fill(issue::kApplicationRuleColumn, line, 1, kBar, kRuleAttribute);
    ++form.last_free;
  }
}

void clear_row(int f) {
  const int row = issue::grid_row(f);
  const int line = application_field(main_box(f)).line;
  for (int column : {35, 49, 62}) text::text_cell(column, line)[0] = 0;
  if (row == 6) {
    for (int column : {36, 50, 63, 64}) text::text_cell(column, line)[0] = 0;
  }
}

}  // namespace

void run_application_form(const std::uint8_t* buffer, std::int32_t lines) {
  if (buffer == nullptr || !application_fits(lines)) return;
  start_form_page(buffer, lines);
  text::fade_in_and_wait();
  form.field = 1;
  form.last_free = issue::kApplicationFirstFree;
  for (;;) {
    const issue::FormField field = application_field(form.field);
    if (parked(form)) place_cursor(form, field.column, field.line);
    keep_cursor_in_view(form);
    form.step = edit_field(field);
    int& f = form.field;
    if ((f == 3 || f == 4) && form.step == +1 && ticked(f)) {
      const issue::FormField other = application_field(7 - f);
      text::text_cell(other.column, other.line)[0] = 0;
      if (f == 3) form.step = +2;
    }
    if (f >= issue::kApplicationFirstFree) free_text(f, form.step);
    if (f >= issue::kGridFirst && f <= issue::kGridLast && !ticked(main_box(f))) clear_row(f);
    if (form.step == -1 && (f == 7 || f == 11 || f == 15 || f == 19 || f == 23 || f == 27 || f == 31)) f -= 3;
    f += form.step;
    while (form.step != 0 && f >= issue::kGridFirst + 1 && f <= issue::kGridLast && !issue::grid_main(f) && !ticked(main_box(f))) {
      f += form.step;
    }
    if (f < 1) f = 1;
    if (f > issue::kApplicationLastFree) f = issue::kApplicationLastFree;
    if (form.step != 0) {
      park_cursor(form);
      continue;
    }
    const int column = form.cursor_column;
    const int line = form.cursor_line;
    const MenuChoice choice = form_menu({12, false, 26});
    if (choice == MenuChoice::kAbort) return;
    if (choice == MenuChoice::kSave) {
      save_dialog({12, "Save ________.APP (Please enter your alias)", 19, 24, 8, "", ".APP", false, false},
                  lines + form.last_free - issue::kApplicationFirstFree);
      return;
    }
    place_cursor(form, column, line);
  }
}

}  // namespace pages
