// Printer destinations: a file that the port's bytes are appended to, or
// a CUPS destination (printer_cups.cpp).
#include "host/printer.h"

#include <cstdio>

#include "codepage/cp437.h"

namespace host {
namespace {

// Each write opens the file for appending and closes it again, so that the
// bytes are on disk at once and a file that goes away or fills up is a
// failed write, as an off-line printer is.
class FilePrinter : public Printer {
 public:
  FilePrinter(std::string path, bool utf8) : path_(std::move(path)), utf8_(utf8) {}

  bool write(std::span<const std::uint8_t> bytes) override {
    std::FILE* f = std::fopen(path_.c_str(), "ab");
    if (f == nullptr) return false;
    bool ok = true;
    if (utf8_) {
      // Line ends and the other control bytes a printer obeys stay as they are.
      const std::string text =
          cp437::console_to_utf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
      ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    } else {
      ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    }
    return std::fclose(f) == 0 && ok;
  }

 private:
  std::string path_;
  bool utf8_;
};

}  // namespace

std::unique_ptr<Printer> open_cups_printer(const std::string& name);  // printer_cups.cpp

std::unique_ptr<Printer> open_printer(const std::string& spec, std::string* why_not) {
  if (spec == "none") return nullptr;
  if (spec.empty()) return open_cups_printer("");
  if (spec.starts_with("file:")) {
    std::string path = spec.substr(5);
    const bool utf8 = path.ends_with(":utf8");
    if (utf8) path.resize(path.size() - 5);
    if (path.empty()) {
      if (why_not != nullptr) *why_not = "file: needs a path";
      return nullptr;
    }
    return std::make_unique<FilePrinter>(path, utf8);
  }
  if (spec.ends_with(".txt") || spec.ends_with(".TXT")) return std::make_unique<FilePrinter>(spec, false);
  (void)why_not;
  return open_cups_printer(spec);
}

}  // namespace host
