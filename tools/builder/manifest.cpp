// Reading issue.toml: the [issue] table and the menus with their items.
#include "manifest.h"

#include <algorithm>

#include "format/sample_bank.h"
#include "item_types.h"
#include "manifest_item.h"
#include "toml_fields.h"

namespace builder {
namespace {

// The screen size is used by the row checks in check_menu and the column checks in check_column.
constexpr int kScreenRows = 25;
constexpr int kScreenColumns = 80;

// Fills m.issue from [issue]. Only the settings that are given overwrite the options, so a missing
// one keeps the OptionsRecord's own value.
void read_issue(const toml::table& table, Manifest& m, Diagnostics& d) {
  TableFields f(table, "[issue]", m.file, d);
  m.issue.name = f.string("name", true).value_or("");
  issue::OptionsRecord& o = m.issue.options;
  // A value is stored only when ranged accepts it within 0..hi; otherwise the option keeps its
  // earlier value.
  auto setting = [&](std::string_view key, std::uint8_t& value, int hi) {
    if (const auto v = f.ranged(key, 0, hi)) value = static_cast<std::uint8_t>(*v);
  };
  setting("music_volume", o.music_volume, 16);
  setting("sound_volume", o.sound_volume, 16);
  setting("tune", o.tune, 12);
  setting("brightness", o.brightness, 15);
  setting("font", o.font, 11);
  // The reader's options hold the flags as bytes 1 and 0.
  if (const auto v = f.boolean("rotate_music")) o.rotate_music = *v ? 1 : 0;
  if (const auto v = f.boolean("mouse_support")) o.mouse_support = *v ? 1 : 0;
  // An empty name is reported but still stored with its line. Its present() is false, so later
  // steps treat it as not given.
  auto path = [&](std::string_view key, PathValue& p) {
    if (const auto s = f.string(key)) {
      p = {*s, f.line(key)};
      if (s->empty()) f.error(p.line, std::string(key) + " must name a file");
    }
  };
  for (std::size_t i = 0; i < kPictureKeys.size(); ++i) path(kPictureKeys[i], m.issue.pictures[i]);
  path("sound_bank", m.issue.sound_bank);
  // The list is still read when its length is wrong, so every bad entry is reported as well. A
  // non-string or empty entry is skipped, so sound_effects can end up shorter than the list.
  if (const toml::node* n = f.node("sound_effects")) {
    const int line = line_of(*n);
    m.issue.sound_effects_line = line;
    const toml::array* list = n->as_array();
    if (list == nullptr) {
      f.error(line, "sound_effects must be a list of 11 file names, effects 1..11 in order");
    } else {
      if (list->size() != issue::kEffects) {
        f.error(line, "sound_effects names " + std::to_string(list->size()) +
                          " files; the bank holds effects 1..11, one file each");
      }
      for (const toml::node& e : *list) {
        // The element's own line is used when the parser knows it, and the list's line otherwise.
        const int at = line_of(e) > 0 ? line_of(e) : line;
        if (!e.is_string() || e.value<std::string>()->empty()) {
          f.error(at, "sound_effects must hold file names");
          continue;
        }
        m.issue.sound_effects.push_back({*e.value<std::string>(), at});
      }
    }
    if (m.issue.sound_bank.present()) f.error(line, "give sound_bank or sound_effects, not both");
  }
  f.finish();
}

// One column's bar must lie on the screen.
void check_column(TableFields& f, const MenuSpec& menu, std::string_view side, int count, int column, int width) {
  const std::string col_key = std::string(side) + "_column";
  const std::string width_key = std::string(side) + "_width";
  const std::string what = "menu '" + menu.name + "'";
  const bool given = column != 0 || width != 0;
  if (count == 0 && !given) return;
  if (column < 1) {
    f.error(f.line(col_key), what + " needs " + col_key + " of at least 1");
  } else if (width < 1) {
    f.error(f.line(width_key), what + " needs " + width_key + " of at least 1");
  } else if (column + width - 1 > kScreenColumns) {
    f.error(f.line(width_key), "the " + std::string(side) + " bar of " + what + " runs to column " +
                                   std::to_string(column + width - 1) + "; the screen ends at column 80");
  }
}

// A menu holds 1 to kMaxItems items. The key limits of 9 left and 23 right items, which item_key
// enforces, apply unless cursor_only_items is set. The taller column decides the last row:
// first_row 20 with 7 items in a column reaches row 26, past 25.
void check_menu(TableFields& f, const MenuSpec& menu, int right_count) {
  const std::string what = "menu '" + menu.name + "'";
  const int left = menu.left_count;
  const int total = left + right_count;
  if (total < 1) f.error(menu.line, what + " has no items; a menu needs at least one");
  if (total > issue::kMaxItems) {
    f.error(menu.line, what + " has " + std::to_string(total) + " items; a menu holds at most 32");
  }
  if (!menu.cursor_only_items && left > 9) {
    f.error(f.line("left"), what + " has " + std::to_string(left) +
                                " left items, but the keys 1-9 choose only 9 (set cursor_only_items = true to "
                                "reach the rest with the cursor keys and the mouse)");
  }
  if (!menu.cursor_only_items && right_count > 23) {
    f.error(f.line("right"), what + " has " + std::to_string(right_count) +
                                 " right items, but the keys A-W choose only 23 (set cursor_only_items = true to "
                                 "reach the rest with the cursor keys and the mouse)");
  }
  const int last_row = menu.first_row + std::max(left, right_count) - 1;
  if (menu.first_row < 1) {
    f.error(f.line("first_row"), what + " needs first_row of at least 1");
  } else if (last_row > kScreenRows) {
    f.error(f.line("first_row"), "the items of " + what + " run to row " + std::to_string(last_row) +
                                     "; the screen ends at row 25");
  }
  check_column(f, menu, "left", left, menu.left_column, menu.left_width);
  check_column(f, menu, "right", right_count, menu.right_column, menu.right_width);
}

// Numbering runs across both columns, so the first right item after 3 left ones is called item 4.
// A non-table element still gets a default ItemSpec, which keeps the numbering and left_count
// matched to the list positions.
void read_items(TableFields& f, std::string_view side, MenuSpec& menu,
                const std::string& file, Diagnostics& d) {
  const toml::node* n = f.node(side);
  if (n == nullptr) return;
  const toml::array* items = n->as_array();
  if (items == nullptr) {
    f.error(line_of(*n), std::string(side) + " must be a list of items");
    return;
  }
  for (const toml::node& element : *items) {
    const int number = static_cast<int>(menu.items.size()) + 1;
    const std::string what = "item " + std::to_string(number) + " of menu '" + menu.name + "'";
    if (const toml::table* t = element.as_table()) {
      menu.items.push_back(read_item(*t, what, file, d));
    } else {
      f.error(line_of(element) > 0 ? line_of(element) : line_of(*n), what + " must be a table { title = ..., type = ... }");
      menu.items.emplace_back();
    }
  }
}

MenuSpec read_menu(const std::string& name, const toml::table& table, const std::string& file, Diagnostics& d) {
  MenuSpec menu;
  menu.name = name;
  TableFields f(table, "menu '" + name + "'", file, d);
  menu.line = f.table_line();
  if (const auto page = f.string("page", true)) menu.page = {*page, f.line("page")};
  // A missing page is reported by the required read. This line adds the error only for a page key
  // that is present but empty or unusable.
  if (menu.page.path.empty() && table.contains("page")) f.error(f.line("page"), "page must name a file");
  menu.art_starts_at_line = read_art_starts_at_line(f, menu.page, "page");
  // The range -999..999 lets check_menu report a bad position with its own message, instead of an
  // overflow.
  auto number = [&](std::string_view key, int& value, bool required) {
    // Wide enough to hold any mistake an author makes, narrow enough for int16 fields.
    if (const auto v = f.ranged(key, -999, 999, required)) value = static_cast<int>(*v);
  };
  number("first_row", menu.first_row, true);
  number("left_column", menu.left_column, false);
  number("left_width", menu.left_width, false);
  number("right_column", menu.right_column, false);
  number("right_width", menu.right_width, false);
  menu.cursor_only_items = f.boolean("cursor_only_items").value_or(false);
  (void)f.string("title");
  read_items(f, "left", menu, file, d);
  // left_count must be taken between the two reads, because items holds the left column and then
  // the right.
  menu.left_count = static_cast<int>(menu.items.size());
  read_items(f, "right", menu, file, d);
  f.finish();
  // The right count is derived here as the items minus the left count.
  check_menu(f, menu, static_cast<int>(menu.items.size()) - menu.left_count);
  return menu;
}

}  // namespace

// Returns the first menu with the name. The pointer points into menus, so it stays valid only
// while menus is not resized; layout keys its maps by these pointers.
const MenuSpec* Manifest::find(std::string_view name) const {
  for (const MenuSpec& m : menus) {
    if (m.name == name) return &m;
  }
  return nullptr;
}

// For example, base "issue" and path "../art/a.ans" show as "art/a.ans".
std::string Manifest::display(const std::string& path) const {
  return (base / path).lexically_normal().string();
}

// Only an unreadable or non-TOML file returns nothing, with the parser's line. Every other mistake
// is recorded in d while reading goes on.
std::optional<Manifest> read_manifest(const std::filesystem::path& path, Diagnostics& d) {
  Manifest m;
  m.file = path.string();
  m.base = path.parent_path();
  toml::table root;
  try {
    root = toml::parse_file(path.string());
  } catch (const toml::parse_error& e) {
    d.error(m.file, static_cast<int>(e.source().begin.line), std::string(e.description()));
    return std::nullopt;
  }

  for (auto&& [key, value] : root) {
    // Any top-level key other than issue and menus is reported, each with its own line.
    if (key != "issue" && key != "menus") {
      d.error(m.file, static_cast<int>(key.source().begin.line),
              "unknown table '" + std::string(key.str()) + "'; the manifest has [issue] and [menus.NAME]");
    }
  }
  if (const toml::table* issue = root["issue"].as_table()) {
    read_issue(*issue, m, d);
  } else {
    d.error(m.file, 1, "the manifest needs an [issue] table");
  }

  const toml::table* menus = root["menus"].as_table();
  // Without menus there is nothing left to read, so reading stops here and skips the root check.
  if (menus == nullptr) {
    d.error(m.file, 1, "the manifest defines no menus; it needs at least [menus.root]");
    return m;
  }
  for (auto&& [key, value] : *menus) {
    const std::string name(key.str());
    if (const toml::table* t = value.as_table()) {
      m.menus.push_back(read_menu(name, *t, m.file, d));
    } else {
      d.error(m.file, static_cast<int>(key.source().begin.line), "menus." + name + " must be a table");
    }
  }
  // The table's iteration order need not be the order in the file, so menus are sorted by their
  // line. The sort is stable, so menus that share a line keep the order they were read in.
  std::stable_sort(m.menus.begin(), m.menus.end(),
                   [](const MenuSpec& a, const MenuSpec& b) { return a.line < b.line; });
  // Checked after sorting, because the root is looked up by name and not by position.
  if (m.find("root") == nullptr) d.error(m.file, 1, "the manifest needs a [menus.root] table: the menu the issue opens with");
  return m;
}

}  // namespace builder
