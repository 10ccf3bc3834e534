/*
 * Builds small test issues and generates their article and menu text. build_issue writes the given
 * sources into a new temporary folder, which may include subfolders. It then runs lqg-build on
 * issue.toml there, capturing everything the builder prints. The text helpers produce numbered
 * article lines and a 24-line menu page.
 */
#include "support/issue_fixture.h"

#include <cstdio>
#include <filesystem>

#include "support/headless.h"

namespace test {

BuiltIssue build_issue(const std::map<std::string, std::string>& files) {
  BuiltIssue built;
  built.dir = make_temp_dir();
  for (const auto& [name, text] : files) {
    const std::string path = built.dir + "/" + name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    write_file(path, text);
  }
  const std::string out = built.dir + "/ISSUE";
  const std::string command = binary("lqg-build") + " build " + built.dir + "/issue.toml --reader " +
                              binary("lqg") + " -o " + out + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) built.output.append(buffer, n);
  // path is set only for a zero exit status; output is kept in every case.
  if (::pclose(pipe) == 0) built.path = out;
  return built;
}

std::string numbered_article(int lines) {
  std::string text;
  char line[32];
  for (int i = 1; i <= lines; ++i) {
    std::snprintf(line, sizeof line, "    Line %03d\n", i);
    text += line;
  }
  return text;
}

std::string sectioned_article(int lines) {
  std::string text = numbered_article(lines);
  for (int k = 1; k <= 7; ++k) text += "@section DAY " + std::to_string(k) + "\n";
  return text;
}

std::string menu_page(int left, int right) {
  std::string page = "\n  Test issue\n";
  for (int row = 3; row < 14; ++row) page += "\n";
  for (int k = 1; k <= 9; ++k) {
    std::string line(80, ' ');
    // Built by appending: GCC 12 warns, wrongly (-Wrestrict, at -O3), about
    // "literal" + std::string.
    std::string left_title(" ");
    left_title += std::to_string(k);
    left_title += " left item";
    std::string right_title(" ");
    right_title += static_cast<char>('A' + k - 1);
    right_title += " right item";
    // Each title exactly fills the span it replaces (12 and 13 characters), so the line stays 80
    // wide until it is trimmed.
    if (k <= left) line.replace(8, 12, left_title);
    if (k <= right) line.replace(46, 13, right_title);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    page += line + "\n";
  }
  page += "\n  footer\n";
  return page;
}

}  // namespace test
