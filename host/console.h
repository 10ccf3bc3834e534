// The program's console text on a POSIX terminal. The emulated DOS ends
// its lines with CR LF; a terminal or a file on this side wants LF alone,
// so each CR LF pair becomes one LF, also when the pair is split between
// two writes. A CR on its own (a return to the line's start) stays.
#pragma once

#include <string>
#include <string_view>

namespace host {

class ConsoleText {
 public:
  // Appends `text` to `out` with CR LF made LF. A CR at the end of `text`
  // is held back until the next call (or finish) shows what follows it.
  void translate(std::string_view text, std::string& out);
  // Appends a CR still held back.
  void finish(std::string& out);

 private:
  bool held_cr_ = false;
};

}  // namespace host
