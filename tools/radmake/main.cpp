// lqg-radmake: writes RAD version 1 modules from the tune notation, reads
// modules back into it, measures tunes and generates the program's tune
// table. Exit codes: 0 done, 1 the input has mistakes (all of them listed
// on standard error as FILE:LINE: reason), 2 a wrong command line.
#include <cstdio>
#include <iomanip>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "diagnostics.h"
#include "files.h"
#include "module.h"
#include "notation.h"
#include "table.h"

namespace {

constexpr const char* kUsage =
    "usage: lqg-radmake build SOURCE -o MODULE     (tune notation to a RAD module)\n"
    "       lqg-radmake text MODULE -o SOURCE      (a RAD module as notation; -o - for stdout)\n"
    "       lqg-radmake info FILE...               (orders, lines, length and effects of sources or modules)\n"
    "       lqg-radmake table SOURCE MODULE [SOURCE MODULE ...] -o FILE.cpp   (the program's tune table)\n";

// Prints the usage text and returns 2, the exit code for a wrong command line; every command-line
// mismatch in main ends here.
int usage() {
  std::cerr << kUsage;
  return 2;
}

// Prints every diagnostic collected so far, not only the latest, and returns 1, the exit code for
// mistakes in the input.
int fail(const builder::Diagnostics& d) {
  std::cerr << d.to_string();
  return 1;
}

bool read_text(const std::string& path, std::string& text, builder::Diagnostics& d) {
  std::vector<std::uint8_t> bytes;
  std::string error;
  if (!builder::read_file(path, bytes, error)) {
    d.error(path, 0, error);
    return false;
  }
  text.assign(bytes.begin(), bytes.end());
  return true;
}

// The parse runs only if the read succeeded; either failure leaves its reasons in d.
bool load_source(const std::string& path, radmake::Tune& tune, builder::Diagnostics& d) {
  std::string text;
  return read_text(path, text, d) && radmake::parse(text, path, tune, d);
}

bool load_module(const std::string& path, radmake::Module& m, builder::Diagnostics& d) {
  std::vector<std::uint8_t> bytes;
  std::string error;
  if (!builder::read_file(path, bytes, error) || !radmake::decode(bytes, m, error)) {
    d.error(path, 0, error);
    return false;
  }
  return true;
}

// The path "-" sends the text to standard output; any other path is written atomically with mode
// 0644.
bool write(const std::string& path, const std::string& text, builder::Diagnostics& d) {
  if (path == "-") {
    std::cout << text;
    return true;
  }
  std::string error;
  const std::vector<std::uint8_t> bytes(text.begin(), text.end());
  if (!builder::write_file_atomically(path, bytes, 0644, error)) {
    d.error(path, 0, error);
    return false;
  }
  return true;
}

// Decides by content, not by name: only a readable file whose first 16 bytes equal the signature
// counts as a module; an unreadable file counts as a source, so load_source then reports the read
// error.
bool is_module(const std::string& path) {
  std::vector<std::uint8_t> bytes;
  std::string error;
  return builder::read_file(path, bytes, error) && bytes.size() >= 16 &&
         std::equal(radmake::signature().begin(), radmake::signature().end(), bytes.begin());
}

// The set gives each effect once, in ascending order; for example, cells using effects 15 and 1
// give "up, speed". Effect 0 never reaches names, because such cells are skipped.
std::string effects_used(const radmake::Module& m) {
  static const char* names[16] = {"",   "up", "down", "porta", "fx4",   "porta+vol", "fx6", "fx7",
                                  "fx8", "fx9", "vol-slide", "fxB", "vol", "break", "fxE", "speed"};
  std::set<int> used;
  for (const auto& p : m.patterns)
    for (const auto& l : p.lines)
      for (const auto& c : l.cells)
        if (c.effect) used.insert(c.effect);
  std::string out;
  for (int e : used) out += std::string(out.empty() ? "" : ", ") + names[e];
  return out.empty() ? "none" : out;
}

int info(const std::vector<std::string>& files) {
  builder::Diagnostics d;
  for (const std::string& f : files) {
    radmake::Tune tune;
    // For a module only tune.module is filled, so the title stays empty and the title part is left
    // out; a file that fails to load is skipped and its errors are reported at the end.
    if (is_module(f) ? !load_module(f, tune.module, d) : !load_source(f, tune, d)) continue;
    const radmake::Playback pb = radmake::measure(tune.module);
    // Rounded to the nearest second, so 125.6 s becomes 126 and prints as 2:06.
    const int secs = static_cast<int>(pb.seconds + 0.5);
    std::cout << f << ": " << (tune.title.empty() ? "" : radmake::display_string(tune.title, tune.author) + "; ")
              << pb.orders << " orders, " << pb.lines << " lines, " << secs / 60 << ":" << std::setw(2)
              << std::setfill('0') << secs % 60 << " at speed " << tune.module.speed << ", "
              << (tune.module.slow_timer ? "18.2 Hz" : "50 Hz") << (pb.ends_in_jump ? ", ends in a jump" : "")
              << "; effects: " << effects_used(tune.module) << "\n";
    // These problems are printed indented under the file's line; they are not diagnostics and do
    // not change the exit code.
    for (const std::string& p : radmake::playability_problems(tune.module)) std::cout << "  " << p << "\n";
  }
  // Exit code 0 only if every file loaded.
  return d.ok() ? 0 : fail(d);
}

}  // namespace

// The first argument is the command; -o or --output takes the next argument, the last one wins,
// and any other argument starting with a dash is a usage error, except a lone "-", which counts as
// positional.
int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string command = argv[1];
  std::vector<std::string> positional;
  std::string output;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if ((arg == "-o" || arg == "--output") && i + 1 < argc) {
      output = argv[++i];
    } else if (arg.size() > 1 && arg[0] == '-') {
      return usage();
    } else {
      positional.push_back(arg);
    }
  }
  builder::Diagnostics d;
  if (command == "build" && positional.size() == 1 && !output.empty()) {
    radmake::Tune tune;
    if (!load_source(positional[0], tune, d)) return fail(d);
    std::vector<std::uint8_t> bytes;
    std::string error;
    if (!radmake::encode(tune.module, bytes, error)) {
      d.error(positional[0], 0, error);
      return fail(d);
    }
    // A module cannot go to standard output; since this check comes after the parse and the
    // encode, mistakes in the source are still reported first.
    if (output == "-") return usage();
    if (!builder::write_file_atomically(output, bytes, 0644, error)) {
      d.error(output, 0, error);
      return fail(d);
    }
    return 0;
  }
  if (command == "text" && positional.size() == 1 && !output.empty()) {
    radmake::Tune tune;
    if (!load_module(positional[0], tune.module, d)) return fail(d);
    return write(output, radmake::print(tune), d) ? 0 : fail(d);
  }
  // info writes only to standard output, so it accepts no -o.
  if (command == "info" && !positional.empty() && output.empty()) return info(positional);
  // Arguments come in SOURCE MODULE pairs, so their count must be even.
  if (command == "table" && !positional.empty() && positional.size() % 2 == 0 && !output.empty()) {
    std::vector<radmake::TableEntry> entries;
    for (std::size_t i = 0; i < positional.size(); i += 2) {
      radmake::TableEntry e;
      radmake::Tune tune;
      std::string error;
      e.source = positional[i];
      // A failed pair is skipped so that the errors of every pair get collected; no table is
      // generated if any pair failed.
      if (!load_source(positional[i], tune, d)) continue;
      // The module is kept as raw bytes, without decoding; the title and author come from the
      // source.
      if (!builder::read_file(positional[i + 1], e.module, error)) {
        d.error(positional[i + 1], 0, error);
        continue;
      }
      e.title = tune.title;
      e.author = tune.author;
      entries.push_back(std::move(e));
    }
    std::string source;
    if (!d.ok() || !radmake::tune_table_source(std::move(entries), source, d)) return fail(d);
    return write(output, source, d) ? 0 : fail(d);
  }
  return usage();
}
