// Error reporting for the issue builder. Authors get every mistake of a run
// at once, each as "FILE:LINE: reason" pointing at the manifest line or the
// line of the content file that holds it, so one build shows all there is
// to fix.
#pragma once

#include <string>
#include <vector>

namespace builder {

struct Diagnostic {
  std::string file;
  int line = 0;  // 0 when the mistake concerns the whole file
  std::string message;

  std::string to_string() const;
};

class Diagnostics {
 public:
  void error(std::string file, int line, std::string message);
  // Worth knowing, but no mistake: the build goes on.
  void note(std::string file, std::string message);
  bool ok() const { return list_.empty(); }
  const std::vector<Diagnostic>& notes() const { return notes_; }
  const std::vector<Diagnostic>& all() const { return list_; }
  // Every message, one a line, in the order found.
  std::string to_string() const;

 private:
  std::vector<Diagnostic> list_;
  std::vector<Diagnostic> notes_;
};

}  // namespace builder
