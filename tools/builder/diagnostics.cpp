// Formatting of builder errors.
#include "diagnostics.h"

namespace builder {

// A line of 0 or less leaves the number out, giving "FILE: reason" for a mistake that concerns the
// whole file.
std::string Diagnostic::to_string() const {
  if (line <= 0) return file + ": " + message;
  return file + ":" + std::to_string(line) + ": " + message;
}

void Diagnostics::error(std::string file, int line, std::string message) {
  list_.push_back({std::move(file), line, std::move(message)});
}

// Notes go to their own list, so they never make ok() false and to_string() leaves them out.
void Diagnostics::note(std::string file, std::string message) {
  notes_.push_back({std::move(file), 0, "note: " + std::move(message)});
}

std::string Diagnostics::to_string() const {
  std::string out;
  for (const Diagnostic& d : list_) out += d.to_string() + "\n";
  return out;
}

}  // namespace builder
