// The ballot: up to ten groups of tick boxes, one tick a group, ticked like
// the quiz's answers and saved under a typed name ("VOTING.LQG" unless the
// reader types another).
#include <span>

#include "format/form_format.h"
#include "pages/form_editor.h"
#include "screen/palette.h"
#include "screen/text_page.h"

namespace pages {
namespace {

// Decoded once by run_voting_form and then read by the helpers below.
issue::VotingHeader header;

std::uint8_t* box_cell(int b) {
  return text::text_cell(header.column, header.box_line[static_cast<std::size_t>(b)]);
}
// last_box[g] is the last box number of group g and last_box[0] is the boundary before group 1, so
// the final group's entry is the total box count. Field 0 is the place above the first box.
int boxes() { return header.last_box[static_cast<std::size_t>(header.groups)]; }

void place_on_box(int b) {
  if (b == 0) {
    // Field 0 puts the cursor at the top-left cell, which top_keys handles.
    place_cursor(form, 1, 1);
  } else {
    place_cursor(form, header.column, header.box_line[static_cast<std::size_t>(b)]);
  }
}

}  // namespace

bool voting_fits(const std::uint8_t* buffer, std::int32_t size) {
  if (buffer == nullptr || size < 0) return false;
  return issue::voting_problem(std::span(buffer, static_cast<std::size_t>(size))).empty();
}

void run_voting_form(const std::uint8_t* buffer, std::int32_t size) {
  if (!voting_fits(buffer, size)) return;
  header = issue::decode_voting_header(std::span(buffer, issue::kVotingHeaderBytes).first<issue::kVotingHeaderBytes>());
  start_form_page(buffer + issue::kVotingHeaderBytes, header.lines);
  fill(1, 1, 1, 0, 0);
  // All boxes get kCursorAttribute before the fade-in.
  for (int b = 1; b <= boxes(); ++b) box_cell(b)[1] = kCursorAttribute;
  text::fade_in_and_wait();

  for (;;) {
    place_on_box(form.field);
    keep_cursor_in_view(form);
    if (form.field > 0) {
      if (tick_box_keys(form, form.step)) {
        // Finds the smallest g whose last box is at or past the ticked one. With last_box {0, 3,
        // 7} and field 5, g is 2, so boxes 4..7 lose their tick apart from box 5.
        int g = 1;
        while (header.last_box[static_cast<std::size_t>(g)] < form.field) ++g;
        const int first = header.last_box[static_cast<std::size_t>(g - 1)] + 1;
        const int last = header.last_box[static_cast<std::size_t>(g)];
        for (int b = first; b <= last; ++b) {
          if (b != form.field) box_cell(b)[0] = 0;
        }
        // Jumping to the group's last box makes the +1 step land on the first box of the next
        // group.
        form.field = last;
      }
    } else {
      top_keys(form.step);
    }
    form.field += form.step;
    if (form.field < 0) form.field = 0;
    // Stepping past the last box stops on it and falls through to the menu, because step becomes
    // 0.
    if (form.field > boxes()) {
      form.field = boxes();
      place_on_box(form.field);
      keep_cursor_in_view(form);
      form.step = 0;
    }
    if (form.step != 0) {
      park_cursor(form);
      continue;
    }
    // The cursor is saved before the menu runs so it can be put back when the reader returns to
    // the ballot.
    const int column = form.cursor_column;
    const int line = form.cursor_line;
    const MenuChoice choice = form_menu({12, true, 26});
    if (choice == MenuChoice::kAbort) return;
    if (choice == MenuChoice::kSave) {
      save_dialog({12, "Save              (Enter a file name)", 22, 27, 12, "VOTING.LQG", "", true, true},
                  header.lines);
      return;
    }
    place_cursor(form, column, line);
  }
}

}  // namespace pages
