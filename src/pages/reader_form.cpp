// The reader form: a questionnaire page with four check boxes (the first
// two exclude each other), a short and three long text fields, saved under
// the reader's alias with ".FRM". The fields stand where the fixed table of
// format/form_format.h puts them.
#include "format/form_format.h"
#include "pages/form_editor.h"
#include "screen/palette.h"
#include "screen/text_page.h"

namespace pages {

using issue::kReaderFormTable;

bool reader_form_fits(std::int32_t lines) { return lines >= 1 && lines <= issue::kFormMaxLines; }

void run_reader_form(const std::uint8_t* buffer, std::int32_t lines) {
  if (buffer == nullptr || !reader_form_fits(lines)) return;
  start_form_page(buffer, lines);
  text::fade_in_and_wait();
  form.field = 1;
  for (;;) {
    const issue::FormField& field = kReaderFormTable[static_cast<std::size_t>(form.field)];
    if (parked(form)) place_cursor(form, field.column, field.line);
    keep_cursor_in_view(form);
    form.step = edit_field(field);
    if ((form.field == 2 || form.field == 3) && form.step == +1 && text::text_cell(field.column, field.line)[0] == kTick) {
      const issue::FormField& other = kReaderFormTable[static_cast<std::size_t>(5 - form.field)];
      text::text_cell(other.column, other.line)[0] = 0;
      if (form.field == 2) form.step = +2;
    }
    form.field += form.step;
    if (form.field < 1) form.field = 1;
    if (form.field >= issue::kReaderFormFields) {
      const issue::FormField& end = kReaderFormTable[issue::kReaderFormFields];
      park_cursor(form);
      place_cursor(form, end.column, end.line);
      keep_cursor_in_view(form);
      form.step = 0;
      form.field = issue::kReaderFormFields - 1;
    }
    if (form.step != 0) {
      park_cursor(form);
      continue;
    }
    const MenuChoice choice = form_menu({23, false, 26});
    if (choice == MenuChoice::kAbort) return;
    if (choice == MenuChoice::kSave) {
      save_dialog({23, "Save ________.FRM (Please enter your alias)", 19, 24, 8, "", ".FRM", false, false}, lines);
      return;
    }
    park_cursor(form);
  }
}

}  // namespace pages
