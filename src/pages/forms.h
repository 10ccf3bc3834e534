// The three forms: the ballot (voting form), the reader form and the
// application form. Each shows its page on the virtual screen, lets the
// reader fill it in place in text memory, and saves the filled page as a
// text file in the current directory (or, when that cannot take files, in
// the user's documents folder).
#pragma once

#include <cstdint>

#include "pages/virtual_screen.h"

namespace pages {

// Whether the item data can be shown: a sound voting header and page, or a
// reader/application page whose lines fit the virtual screen with room for
// what the form adds. A form that does not fit is not shown.
bool voting_fits(const std::uint8_t* buffer, std::int32_t size);
bool reader_form_fits(std::int32_t lines);
bool application_fits(std::int32_t lines);

// Each returns when the form has ended (saved, aborted or after an error).
// The palette, display start and cursor are left as they are; the caller
// restores the text screen.
void run_voting_form(const std::uint8_t* buffer, std::int32_t size);
void run_reader_form(const std::uint8_t* buffer, std::int32_t lines);
void run_application_form(const std::uint8_t* buffer, std::int32_t lines);

// The state of the running form, global so that tests can watch it.
struct FormState : View {
  int field = 0;  // the ballot's current box (0 = top left), or the field
  int step = 0;   // -1, 0 or +1 (+2 past an excluded box)
  int last_free = 0;  // the application form's last free-text field L
};
extern FormState form;

}  // namespace pages
