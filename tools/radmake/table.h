// The program's tune table as C++: the thirteen module bodies with their
// titles and credits, in alphabetical order of title, implementing
// data::tune() (src/data/tunes.h). The build generates it from the tune
// sources in data/tunes/ and the modules made from them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "diagnostics.h"

namespace radmake {

inline constexpr int kTableSize = 13;
inline constexpr std::size_t kDisplayMax = 30;  // "Title (c) Author"

struct TableEntry {
  std::string source;  // the tune source, for messages
  std::string title;
  std::string author;
  std::vector<std::uint8_t> module;  // the whole module file
};

// The display string the options menu shows.
std::string display_string(const std::string& title, const std::string& author);

// Checks the entries (13 of them, titles and credits present, plain ASCII,
// display strings of at most 30 characters, no title twice, every module a
// RAD version 1 file) and writes the C++ source. False with the mistakes
// in `diagnostics`.
bool tune_table_source(std::vector<TableEntry> entries, std::string& out, builder::Diagnostics& diagnostics);

}  // namespace radmake
