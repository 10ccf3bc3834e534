// lqg-build: builds an issue executable from a manifest, and inspects,
// extracts from and checks built issues. Exit codes: 0 done, 1 the input has
// mistakes (all of them listed on standard error), 2 a wrong command line.
#include <filesystem>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "ansi.h"
#include "build.h"
#include "commands.h"
#include "files.h"
#include "markup.h"

namespace {

// Printed for every wrong command line. The search DIRs are tried in the order they were given.
constexpr const char* kUsage =
    "usage: lqg-build build MANIFEST --reader READER -o OUTPUT [--search DIR]...\n"
    "         (files missing beside the manifest are looked for in each DIR in turn)\n"
    "       lqg-build inspect ISSUE\n"
    "       lqg-build extract ISSUE PATH -o FILE [--text]   (PATH like 3/2, page, 3/page; -o - for stdout)\n"
    "       lqg-build check ISSUE\n"
    "       lqg-build page FILE -o OUTPUT   (one .txt, .scr or .ans page as a raw text page; .ans art from line 1)\n";

// Exit code 2 marks a wrong command line.
int usage() {
  std::cerr << kUsage;
  return 2;
}

// Positional arguments plus the values of -o/--output and --reader.
struct Args {
  // Options may come before, between or after these arguments.
  std::vector<std::string> positional;
  std::string output;
  std::string reader;
  // --search may repeat, and each DIR is appended in order.
  std::vector<std::filesystem::path> search;
  bool text = false;
  // Set to false by an unknown option, which makes main print the usage.
  bool ok = true;
};

// Parsing starts at argv[2], since argv[1] is the command. An option that needs a value but comes
// last is treated as unknown, so ok becomes false. A lone "-" is positional unless it follows -o,
// as in "-o -".
Args parse(int argc, char** argv) {
  Args a;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if ((arg == "-o" || arg == "--output") && has_value) {
      a.output = argv[++i];
    } else if (arg == "--reader" && has_value) {
      a.reader = argv[++i];
    } else if (arg == "--search" && has_value) {
      a.search.emplace_back(argv[++i]);
    } else if (arg == "--text") {
      a.text = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      a.ok = false;
    } else {
      a.positional.push_back(arg);
    }
  }
  return a;
}

// Any failure is printed as "PATH: error", and the empty optional tells the caller to exit 1.
std::optional<builder::IssueView> open(const std::string& path) {
  std::string error;
  auto issue = builder::open_issue(path, error);
  if (!issue) std::cerr << path << ": " << error << "\n";
  return issue;
}

// Notes are printed even when the build succeeds. The full diagnostics follow only on failure,
// with exit 1.
int build(const Args& a) {
  if (a.positional.size() != 1 || a.reader.empty() || a.output.empty()) return usage();
  builder::Diagnostics diagnostics;
  const bool built = builder::build_issue(a.positional[0], a.reader, a.output, diagnostics, a.search);
  for (const builder::Diagnostic& note : diagnostics.notes()) std::cerr << note.to_string() << "\n";
  if (built) return 0;
  std::cerr << diagnostics.to_string();
  return 1;
}

int inspect(const Args& a) {
  if (a.positional.size() != 1) return usage();
  const auto issue = open(a.positional[0]);
  if (!issue) return 1;
  builder::inspect_issue(*issue, std::cout);
  return 0;
}

int extract(const Args& a) {
  if (a.positional.size() != 2 || a.output.empty()) return usage();
  const auto issue = open(a.positional[0]);
  if (!issue) return 1;
  std::vector<std::uint8_t> bytes;
  std::string error;
  if (!builder::extract_item(*issue, a.positional[1], a.text, bytes, error)) {
    std::cerr << a.positional[0] << ": " << error << "\n";
    return 1;
  }
  // "-" sends the raw bytes to standard output, and no file is written.
  if (a.output == "-") {
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    return 0;
  }
  // The file is written with mode 0644.
  if (!builder::write_file_atomically(a.output, bytes, 0644, error)) {
    std::cerr << a.output << ": " << error << "\n";
    return 1;
  }
  return 0;
}

int check(const Args& a) {
  if (a.positional.size() != 1) return usage();
  const auto issue = open(a.positional[0]);
  if (!issue) return 1;
  // Problems go to standard output, not standard error, and any one of them makes the exit code 1.
  const auto problems = builder::check_issue(*issue);
  for (const std::string& p : problems) std::cout << p << "\n";
  if (!problems.empty()) return 1;
  std::cout << "ok\n";
  return 0;
}

// Turns one page source into the raw text page the reader shows, for the
// program's own screens that live outside any issue.
int page(const Args& a) {
  if (a.positional.size() != 1 || a.output.empty()) return usage();
  const std::string& file = a.positional[0];
  std::vector<std::uint8_t> bytes;
  std::string error;
  if (!builder::read_file(file, bytes, error)) {
    std::cerr << file << ": " << error << "\n";
    return 1;
  }
  builder::Diagnostics diagnostics;
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  builder::TextPage compiled;
  // The extension decides the compiler, and the test is case-sensitive, so "PAGE.TXT" is refused.
  if (file.ends_with(".txt")) {
    compiled = builder::compile_article(text, file, diagnostics);
  } else if (file.ends_with(".scr")) {
    compiled = builder::compile_screen(text, file, diagnostics);
  } else if (file.ends_with(".ans")) {
    // The program's own screens have no status bar: the art stays where it was drawn.
    compiled = builder::compile_ansi(bytes, file, diagnostics, 1);
  } else {
    std::cerr << file << ": a page is a .txt, .scr or .ans file\n";
    return 1;
  }
  // On any error nothing is written, so an existing OUTPUT is left untouched.
  if (!diagnostics.ok()) {
    std::cerr << diagnostics.to_string();
    return 1;
  }
  if (!builder::write_file_atomically(a.output, compiled.bytes, 0644, error)) {
    std::cerr << a.output << ": " << error << "\n";
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string command = argv[1];
  // Options are parsed before the command is checked, so an unknown option gives the usage even
  // for a valid command.
  const Args args = parse(argc, argv);
  if (!args.ok) return usage();
  if (command == "build") return build(args);
  if (command == "inspect") return inspect(args);
  if (command == "extract") return extract(args);
  if (command == "check") return check(args);
  if (command == "page") return page(args);
  return usage();
}
