// The form editor shared by the three forms: the start of a form page, the
// field editors, the form menu, the save dialog and the form file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "format/form_format.h"
#include "pages/forms.h"

namespace pages {

inline constexpr std::uint8_t kCursorAttribute = 0x0F;
inline constexpr std::uint8_t kEditAttribute = 0x07;
inline constexpr std::uint8_t kPromptAttribute = 0x0C;

// Copies `lines` page lines to the top of the cleared virtual screen, parks
// the cursor and fades in with the view at the top.
void start_form_page(const std::uint8_t* page, int lines);

// The field editors edit the field under the cursor and return the step.
int edit_check_field();
int edit_text_field(int length, bool digits_only);
int pause_field();
// The editor of the field's kind (a pause field for the end of a form).
int edit_field(const issue::FormField& field);

// Where the form menu goes: a framed box 34 wide at column 24 (the ballot)
// or a band across the screen with the text at `text_column`.
struct MenuLayout {
  int top = 12;  // display line of the first of its three lines
  bool framed = false;
  int text_column = 26;
};
enum class MenuChoice : std::uint8_t { kSave, kAbort, kResume };
MenuChoice form_menu(const MenuLayout& layout);

struct SaveLayout {
  int top = 12;                // display line of the band's first line
  std::string_view prompt;     // on the middle line, at prompt_column
  int prompt_column = 19;
  int name_column = 24;
  int name_width = 8;
  std::string_view default_name;
  std::string_view extension;  // added to the name; empty for none
  bool dot_allowed = false;    // "." is a name character
  bool esc_on_empty_ends = false;
};
// Runs the save dialog for a page of `lines` lines; every way out of it
// ends the form.
void save_dialog(const SaveLayout& layout, int lines);

// Writes virtual lines 1..lines as text to `path`: characters only,
// trailing 0 and space bytes removed, CR LF after each line; the file is
// replaced in one step. False on any failure.
bool write_form_file(std::string_view path, int lines);

// Whether `name` may be saved: not empty, not "." or "..", not ending in a
// dot (that would name the folder, the folder above, or a name the file
// system keeps differently from what was typed).
bool acceptable_name(std::string_view name);

}  // namespace pages
