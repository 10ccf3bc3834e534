// The issue manifest: what the author wrote in issue.toml, read into plain
// records that remember the line of every value. Reading checks the shape
// (keys, types, ranges, what each item type needs); the menu graph and the
// content files are checked by later steps, which fill in the bytes.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "diagnostics.h"
#include "format/issue_format.h"

namespace builder {

// The page line that the first line of ANSI art (.ans) lands on unless the
// manifest sets art_starts_at_line = 1: line 2, so that art drawn from the
// top of the screen is not covered by the reader's status bar on line 1.
inline constexpr int kDefaultArtStartsAtLine = 2;

struct PathValue {
  std::string path;  // as written, relative to the manifest's folder
  int line = 0;
  bool present() const { return !path.empty(); }
};

struct ItemSpec {
  int line = 0;  // the item's table
  std::string title;
  std::int16_t type = 0;
  PathValue file;
  PathValue data;
  PathValue picture;
  std::string menu;
  int menu_line = 0;
  std::optional<std::string> password;  // UTF-8 as written
  int password_line = 0;
  int section = 0;
  int art_starts_at_line = kDefaultArtStartsAtLine;  // when `file` is .ans

  std::vector<std::uint8_t> bytes;  // the item's data, plain, once compiled
  issue::SectionTable sections{};   // a sectioned item's table, once compiled
};

struct MenuSpec {
  std::string name;
  int line = 0;
  PathValue page;
  int art_starts_at_line = kDefaultArtStartsAtLine;  // when `page` is .ans
  int first_row = 0;
  int left_column = 0;
  int left_width = 0;
  int right_column = 0;
  int right_width = 0;
  bool cursor_only_items = false;
  int left_count = 0;
  std::vector<ItemSpec> items;  // the left column, then the right

  std::vector<std::uint8_t> page_bytes;  // once compiled
};

// The indices of the picture settings follow issue::WellKnown.
inline constexpr std::array<const char*, 4> kPictureKeys{"after_form_picture", "title_picture", "end_picture",
                                                        "intro_picture"};

struct IssueSpec {
  std::string name;
  issue::OptionsRecord options;
  std::array<PathValue, 4> pictures;
  PathValue sound_bank;
  // Effects 1..11, packed by the builder into the sample bank.
  std::vector<PathValue> sound_effects;
  int sound_effects_line = 0;
  std::vector<std::uint8_t> packed_sound_bank;  // once compiled
};

struct Manifest {
  std::string file;            // the manifest's path, for messages
  std::filesystem::path base;  // the folder that paths are relative to
  std::vector<std::filesystem::path> search;  // where else they are looked for
  IssueSpec issue;
  std::vector<MenuSpec> menus;  // in the order they appear in the file

  // Bytes of every file read once: pictures by path, and the sound bank.
  std::map<std::string, std::vector<std::uint8_t>> files;

  const MenuSpec* find(std::string_view name) const;
  // The path of a manifest value as a message shows it: base/path.
  std::string display(const std::string& path) const;
};

// Reads and shape-checks the manifest. Nothing comes back only when the file
// cannot be read or is not TOML; shape mistakes are reported and reading
// goes on so that one run lists them all.
std::optional<Manifest> read_manifest(const std::filesystem::path& path, Diagnostics& diagnostics);

// Every menu named is defined, every menu but the root is reached, no menu
// reaches itself, and nothing nests deeper than the reader follows.
void check_menu_graph(const Manifest& manifest, Diagnostics& diagnostics);

}  // namespace builder
