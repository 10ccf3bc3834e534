// Test support: small issues built by the issue builder from sources that a
// test writes, so end-to-end tests run the real reader on a real issue.
#pragma once

#include <map>
#include <string>

namespace test {

struct BuiltIssue {
  std::string path;    // the issue executable, empty when the build failed
  std::string dir;     // the folder of its sources
  std::string output;  // what the builder printed
};

// Writes `files` (name -> text) into a new folder and builds `issue.toml`
// there against build/lqg.
BuiltIssue build_issue(const std::map<std::string, std::string>& files);

// Lines "Line 001" .. "Line NNN" as preformatted article markup, so that
// page line k + 1 holds "Line k".
std::string numbered_article(int lines);

// numbered_article(lines) followed by the seven section headings a
// sectioned article needs ("DAY 1" .. "DAY 7", on page lines lines + 2 ..
// lines + 8).
std::string sectioned_article(int lines);

// A 24-line menu page whose rows 14.. name `left` and `right` items.
std::string menu_page(int left, int right);

}  // namespace test
