// Items: their type, their target and what each type needs. An item that
// carries something its type ignores is an error, because the author
// expected it to matter.
#include "manifest_item.h"

#include "files.h"
#include "item_types.h"
#include "codepage/cp437.h"
#include "toml_fields.h"

namespace builder {
namespace {

// A name must be listed. A number only has to fit in 16 bits, so 42 is taken and later shown as
// "type 42". Requiring is_integer means only an integer node counts as a number, and booleans,
// floats and other kinds fall through to the last error.
std::optional<std::int16_t> read_type(TableFields& fields) {
  const toml::node* n = fields.node("type");
  if (n == nullptr) {
    fields.error(fields.table_line(), "the item needs a type (" + item_type_names() + ", or a number)");
    return std::nullopt;
  }
  if (const auto name = n->value<std::string>()) {
    if (const auto info = item_type(*name)) return info->number;
    fields.error(line_of(*n), "unknown item type '" + *name + "'; use one of " + item_type_names() + ", or a number");
    return std::nullopt;
  }
  if (const auto number = n->value<std::int64_t>(); number && n->is_integer()) {
    if (*number >= -32768 && *number <= 32767) return static_cast<std::int16_t>(*number);
    fields.error(line_of(*n), "item type " + std::to_string(*number) + " does not fit in 16 bits");
    return std::nullopt;
  }
  fields.error(line_of(*n), "type must be a name or a number");
  return std::nullopt;
}

// line is set only when the key is present. An empty string is reported but kept empty, so
// present() stays false.
PathValue read_path(TableFields& fields, std::string_view key) {
  PathValue p;
  if (const auto s = fields.string(key)) {
    p.line = fields.line(key);
    p.path = *s;
    if (p.path.empty()) fields.error(p.line, std::string(key) + " must name a file");
  }
  return p;
}

// The reader upper-cases typed letters and takes characters from 20h up, so
// a password with anything else could never be entered.
void read_password(TableFields& fields, ItemSpec& item) {
  const auto text = fields.string("password");
  if (!text) return;
  item.password = *text;
  item.password_line = fields.line("password");
  std::string cp;
  std::size_t bad = 0;
  if (!cp437::from_utf8(*text, cp, &bad)) {
    fields.error(item.password_line, "the password holds a character that code page 437 does not have");
    return;
  }
  if (cp.empty() || cp.size() > static_cast<std::size_t>(kMaxPasswordChars)) {
    fields.error(item.password_line, "a password has 1 to 24 characters, not " + std::to_string(cp.size()));
  }
  for (const char c : cp) {
    const auto b = static_cast<std::uint8_t>(c);
    if (b < 0x20 || (b >= 'a' && b <= 'z')) {
      fields.error(item.password_line, "the password must be in upper case without control characters: the "
                                       "reader upper-cases what is typed");
      break;
    }
  }
  item.bytes.assign(cp.begin(), cp.end());
}

}  // namespace

// The ranged read comes first so that a bad value is reported even when the key is then refused.
// An absent key gives 2, and so does a key beside a file that is not .ans, after reporting an
// error.
int read_art_starts_at_line(TableFields& fields, const PathValue& file, std::string_view file_key) {
  constexpr std::string_view kKey = "art_starts_at_line";
  const auto line = fields.ranged(kKey, 1, 2);
  if (fields.node(kKey) == nullptr) return kDefaultArtStartsAtLine;
  if (lower_extension(file.path) != ".ans") {
    fields.error(fields.line(kKey), std::string(kKey) + " places ANSI art, but " +
                                        (file.present() ? std::string(file_key) + " '" + file.path + "' is no .ans file"
                                                        : "there is no " + std::string(file_key)));
    return kDefaultArtStartsAtLine;
  }
  return static_cast<int>(line.value_or(kDefaultArtStartsAtLine));
}

// Every field is read before the type is used, so one run reports every mistake in the table. If
// the type is missing or bad, the item comes back with type 0 once those mistakes are listed.
ItemSpec read_item(const toml::table& table, const std::string& what, const std::string& file,
                   Diagnostics& diagnostics) {
  TableFields fields(table, what, file, diagnostics);
  ItemSpec item;
  item.line = fields.table_line();
  item.title = fields.string("title").value_or("");
  const auto type = read_type(fields);
  item.file = read_path(fields, "file");
  item.data = read_path(fields, "data");
  item.picture = read_path(fields, "picture");
  item.art_starts_at_line = read_art_starts_at_line(fields, item.file, "file");
  if (const auto menu = fields.string("menu")) {
    item.menu = *menu;
    item.menu_line = fields.line("menu");
  }
  read_password(fields, item);
  item.section = static_cast<int>(fields.ranged("section", 1, 4).value_or(0));
  fields.finish();
  if (!type) return item;
  item.type = *type;

  const auto info = item_type(item.type);
  const ItemData data = info ? info->data : ItemData::kNone;
  const std::string name = info ? std::string(info->name) : "";
  const bool vowel = !name.empty() && std::string_view("aeiou").find(name[0]) != std::string_view::npos;
  // The result reads, for example, "an article item", "a quiz item" or "an item of unlisted type
  // 42".
  const std::string kind = info ? (vowel ? "an " : "a ") + name + " item" : "an item of unlisted " + item_type_name(item.type);
  const bool takes_menu = data == ItemData::kMenu || data == ItemData::kLocked;
  const bool takes_password = data == ItemData::kPassword || data == ItemData::kLocked;
  const bool takes_file =
      data == ItemData::kPage || data == ItemData::kPlain || data == ItemData::kSectioned || data == ItemData::kQuiz ||
      data == ItemData::kProgram || data == ItemData::kBallot;
  const bool takes_data = takes_file || data == ItemData::kRaw;
  const bool takes_section = data == ItemData::kSectioned;

  // Reports a key that is given for a type which ignores it.
  auto refuse = [&](bool present, bool takes, std::string_view key) {
    if (present && !takes) fields.error(fields.line(key), kind + " takes no " + std::string(key));
  };
  refuse(item.file.present(), takes_file, "file");
  refuse(item.data.present(), takes_data, "data");
  refuse(!item.menu.empty(), takes_menu, "menu");
  refuse(item.password.has_value(), takes_password, "password");
  // table.contains is used because a section out of range reads as 0, and an item would otherwise
  // escape this check.
  refuse(table.contains("section"), takes_section, "section");

  // The table.contains tests avoid a second error for a key that is present but empty or mistyped,
  // which was already reported where it was read.
  if (takes_menu && item.menu.empty() && !table.contains("menu")) {
    fields.error(item.line, kind + " needs menu = \"NAME\"");
  }
  if (takes_password && !table.contains("password")) fields.error(item.line, kind + " needs a password");
  if (takes_section && !table.contains("section")) fields.error(item.line, kind + " needs section = 1..4");
  if (takes_file && !item.file.present() && !item.data.present() && !table.contains("file") &&
      !table.contains("data")) {
    fields.error(item.line, kind + " needs file = \"...\" or data = \"...\"");
  }
  // Both file and data are present here, so the error points at the data line.
  if (takes_file && item.file.present() && item.data.present()) {
    fields.error(item.data.line, kind + " takes file or data, not both");
  }
  if (data == ItemData::kRaw && !item.data.present() && !table.contains("data")) {
    fields.error(item.line, kind + " needs data = \"...\" (a file stored as it is)");
  }
  return item;
}

}  // namespace builder
