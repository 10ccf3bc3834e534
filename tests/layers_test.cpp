// The layers as the build and the docs describe them (docs/architecture.md):
// every folder of src/ stands on a floor and includes only folders on the
// floors below it; only host/ knows SDL; only the platform and the hosts see
// each other; the platform's private headers stay inside it. A new folder
// must be given its floor here, and in the docs, before it can be used.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Floor of each folder of src/, bottom up. Folders on one floor do not
// include each other.
const std::map<std::string, int> kFloors = {
    {"codepage", 0},  // code page 437: under everything, the hosts and tools too
    {"embedded", 0},  // generated: the constant data carried in the program
    {"platform", 1},  {"format", 2}, {"data", 3},   {"issue", 4},   {"settings", 5}, {"screen", 6},
    {"input", 7},     {"sound", 7},  {"options", 8}, {"viewer", 9}, {"pages", 9}, {"graphics", 9}, {"game", 10},   {"menu", 11},    {"program", 12},
};

struct Include {
  std::string file;
  int line = 0;
  std::string target;  // as written, "folder/name.h" or <name>
  bool angled = false;
};

std::vector<Include> includes_under(const fs::path& root) {
  std::vector<Include> out;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    const std::string ext = entry.path().extension().string();
    if (ext != ".cpp" && ext != ".h") continue;
    std::ifstream in(entry.path());
    std::string text;
    for (int n = 1; std::getline(in, text); ++n) {
      // #include "folder/name.h" or #include <name>, spaces allowed.
      std::size_t at = text.find_first_not_of(" \t");
      if (at == std::string::npos || text[at] != '#') continue;
      at = text.find_first_not_of(" \t", at + 1);
      if (at == std::string::npos || text.compare(at, 7, "include") != 0) continue;
      at = text.find_first_not_of(" \t", at + 7);
      if (at == std::string::npos || (text[at] != '"' && text[at] != '<')) continue;
      const char close = text[at] == '<' ? '>' : '"';
      const std::size_t end = text.find(close, at + 1);
      if (end == std::string::npos) continue;
      out.push_back({fs::relative(entry.path(), LQG_SOURCE_DIR).string(), n, text.substr(at + 1, end - at - 1),
                     close == '>'});
    }
  }
  return out;
}

std::string first_part(const std::string& path) { return path.substr(0, path.find('/')); }

std::string where(const Include& inc) { return inc.file + ":" + std::to_string(inc.line) + ": " + inc.target; }

TEST(Layers, EveryFolderOfSrcHasAFloor) {
  for (const auto& entry : fs::directory_iterator(fs::path(LQG_SOURCE_DIR) / "src")) {
    if (!entry.is_directory()) continue;
    EXPECT_TRUE(kFloors.count(entry.path().filename().string()))
        << "src/" << entry.path().filename().string() << " has no floor in tests/layers_test.cpp";
  }
}

TEST(Layers, LogicIncludesOnlyTheFloorsBelow) {
  std::vector<std::string> wrong;
  for (const Include& inc : includes_under(fs::path(LQG_SOURCE_DIR) / "src")) {
    if (inc.angled) continue;
    // src/main.cpp stands on the top floor with the program.
    const std::string own_path = inc.file.substr(4);  // without "src/"
    const std::string own = own_path.find('/') == std::string::npos ? "program" : first_part(own_path);
    const std::string target = first_part(inc.target);
    if (target == own && inc.target.rfind("platform/private/", 0) != 0) continue;
    if (target == "host") {
      if (own != "platform") wrong.push_back(where(inc) + " (only the platform talks to the host)");
      continue;
    }
    if (inc.target.rfind("platform/private/", 0) == 0) {
      if (own != "platform") wrong.push_back(where(inc) + " (the platform's private wiring)");
      continue;
    }
    const auto own_floor = kFloors.find(own);
    const auto target_floor = kFloors.find(target);
    if (own_floor == kFloors.end() || target_floor == kFloors.end()) {
      wrong.push_back(where(inc) + " (a folder without a floor)");
    } else if (target_floor->second >= own_floor->second) {
      wrong.push_back(where(inc) + " (" + own + " is on floor " + std::to_string(own_floor->second) + ", " + target +
                      " on floor " + std::to_string(target_floor->second) + ")");
    }
  }
  EXPECT_TRUE(wrong.empty()) << [&] {
    std::string s;
    for (const std::string& w : wrong) s += w + "\n";
    return s;
  }();
}

TEST(Layers, OnlyTheHostsKnowSdlAndTheHostsKnowOnlyTheCodePage) {
  std::vector<std::string> wrong;
  for (const char* folder : {"src", "tools", "bench", "host"}) {
    for (const Include& inc : includes_under(fs::path(LQG_SOURCE_DIR) / folder)) {
      const bool sdl = inc.target.rfind("SDL", 0) == 0;
      if (std::string(folder) == "host") {
        if (!inc.angled && first_part(inc.target) != "host" && first_part(inc.target) != "codepage") {
          wrong.push_back(where(inc) + " (a host sees only host/ and the code page)");
        }
      } else if (sdl) {
        wrong.push_back(where(inc) + " (SDL belongs to host/)");
      }
    }
  }
  EXPECT_TRUE(wrong.empty()) << [&] {
    std::string s;
    for (const std::string& w : wrong) s += w + "\n";
    return s;
  }();
}

}  // namespace
