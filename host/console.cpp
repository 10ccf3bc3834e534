// CR LF to LF, one character at a time, with a held CR carried between
// writes.
#include "host/console.h"

namespace host {

void ConsoleText::translate(std::string_view text, std::string& out) {
  for (const char c : text) {
    if (held_cr_) {
      held_cr_ = false;
      if (c != '\n') out += '\r';
    }
    if (c == '\r') {
      held_cr_ = true;
      continue;
    }
    out += c;
  }
}

void ConsoleText::finish(std::string& out) {
  if (held_cr_) out += '\r';
  held_cr_ = false;
}

}  // namespace host
