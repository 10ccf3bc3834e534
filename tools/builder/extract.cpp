// Extracting one item of a built issue by its path in the menu tree.
#include <charconv>

#include "commands.h"
#include "item_types.h"
#include "forms.h"
#include "quiz.h"
#include "codepage/cp437.h"

namespace builder {
namespace {

// How --text renders the bytes that a path leads to; the menu-tree data kinds map onto these in
// locate().
enum class Kind { kPage, kPlain, kSectioned, kRecord, kPassword, kRaw, kQuiz, kBallot };

struct Location {
  std::int64_t offset = 0;
  std::int64_t size = 0;
  Kind kind = Kind::kRaw;
};

// The whole segment must be a decimal int, so "", "3x" or " 3" give nothing; "-1" parses but is
// then refused as an item number.
std::optional<int> parse_number(std::string_view s) {
  int n = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return n;
}

// Walks the path one '/'-separated segment at a time from the root record: every segment but the
// last must name an item that opens a menu, whose record becomes the current one; the last picks
// the data. For "2/3", item 2 of the root must be a menu or locked item, and item 3 of its menu is
// returned. "page" or "0" names the current menu's own page, kept at index 0 of the record's
// arrays.
std::optional<Location> locate(const IssueView& issue, std::string_view path, std::string& error) {
  issue::MenuRecord record = issue.directory.root;
  std::string where = "the root menu";
  while (true) {
    const std::size_t slash = path.find('/');
    const std::string_view segment = path.substr(0, slash);
    const bool last = slash == std::string_view::npos;
    if (segment == "page" || segment == "0") {
      if (!last) {
        error = "'page' ends a path";
        return std::nullopt;
      }
      return Location{record.offset[0], record.size[0], Kind::kPage};
    }
    const auto k = parse_number(segment);
    const int count = record.left_count + record.right_count;
    // Items are numbered from 1 because index 0 is the page; the kMaxItems bound keeps the index
    // inside the record's arrays even when the counts read from the issue are larger.
    if (!k || *k < 1 || *k > count || *k > issue::kMaxItems) {
      error = "'" + std::string(segment) + "' is not an item of " + where + " (items 1.." + std::to_string(count) + ")";
      return std::nullopt;
    }
    const int i = *k;
    const std::int16_t type = record.type[static_cast<std::size_t>(i)];
    const std::int32_t offset = record.offset[static_cast<std::size_t>(i)];
    const std::int32_t size = record.size[static_cast<std::size_t>(i)];
    const auto info = item_type(type);
    const ItemData data = info ? info->data : ItemData::kNone;
    if (!last) {
      if (data != ItemData::kMenu && data != ItemData::kLocked) {
        error = "item " + std::to_string(i) + " of " + where + " (" + item_type_name(type) + ") opens no menu";
        return std::nullopt;
      }
      // The record's place is checked against the content area before it is decoded, since the
      // offset comes from the issue file.
      const std::int64_t at = submenu_record_offset(record, i);
      if (!issue.inside(at, issue::kMenuRecordBytes)) {
        error = "the menu of item " + std::to_string(i) + " lies outside the content area";
        return std::nullopt;
      }
      record = issue.record_at(at);
      where = "the menu at item " + std::to_string(i);
      path.remove_prefix(slash + 1);
      continue;
    }
    switch (data) {
      case ItemData::kMenu: return Location{offset, issue::kMenuRecordBytes, Kind::kRecord};
      case ItemData::kPage: return Location{offset, size, Kind::kPage};
      case ItemData::kPlain: return Location{offset, size, Kind::kPlain};
      case ItemData::kSectioned: return Location{offset, size, Kind::kSectioned};
      case ItemData::kRaw:
      case ItemData::kProgram: return Location{offset, size, Kind::kRaw};
      case ItemData::kQuiz: return Location{offset, size, Kind::kQuiz};
      case ItemData::kBallot: return Location{offset, size, Kind::kBallot};
      case ItemData::kPassword:
      // Only the low byte of a password or locked item's size is the password's length.
      case ItemData::kLocked: return Location{offset, size & 0xFF, Kind::kPassword};
      case ItemData::kNone: break;
    }
    error = "item " + std::to_string(i) + " of " + where + " (" + item_type_name(type) + ") carries no data";
    return std::nullopt;
  }
}

}  // namespace

// A locked item's menu record follows its password, so the low size byte is added: offset 1000
// with size 0x0105 gives 1005.
std::int64_t submenu_record_offset(const issue::MenuRecord& record, int item) {
  const auto i = static_cast<std::size_t>(item);
  if (record.type[i] == issue::kLocked) return std::int64_t{record.offset[i]} + (record.size[i] & 0xFF);
  return record.offset[i];
}

// Pages are rows of 80 cells; with attributes each cell is a character byte followed by an
// attribute byte (160 bytes a row) and only the characters are kept. Each row is converted from
// CP437 and stripped of trailing spaces, and a short last row still becomes a line.
std::string page_to_text(std::span<const std::uint8_t> bytes, bool with_attributes) {
  const std::size_t stride = with_attributes ? 2 : 1;
  const std::size_t line_bytes = 80 * stride;
  std::string out;
  std::vector<std::uint8_t> chars;
  for (std::size_t at = 0; at < bytes.size(); at += line_bytes) {
    chars.clear();
    for (std::size_t i = at; i < std::min(bytes.size(), at + line_bytes); i += stride) chars.push_back(bytes[i]);
    std::string line = cp437::to_utf8(chars);
    // On an all-blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole row
    // is erased.
    line.erase(line.find_last_not_of(' ') + 1);
    out += line + "\n";
  }
  return out;
}

bool extract_item(const IssueView& issue, std::string_view path, bool as_text, std::vector<std::uint8_t>& out,
                  std::string& error) {
  const auto location = locate(issue, path, error);
  if (!location) return false;
  // The range is checked before reading, because offset and size come from the issue file.
  if (!issue.inside(location->offset, location->size)) {
    error = "the item's data (offset " + std::to_string(location->offset) + ", " + std::to_string(location->size) +
            " bytes) lies outside the content area";
    return false;
  }
  out = issue.read(location->offset, location->size, true);
  if (!as_text) return true;
  std::string text;
  switch (location->kind) {
    case Kind::kPage: text = page_to_text(out, true); break;
    // The last byte of sectioned data is left out before rendering; empty data stays empty rather
    // than underflowing the size.
    case Kind::kSectioned: text = page_to_text(std::span(out).first(out.empty() ? 0 : out.size() - 1), true); break;
    case Kind::kPlain: text = page_to_text(out, false); break;
    case Kind::kPassword: text = cp437::to_utf8(out) + "\n"; break;
    case Kind::kQuiz:
      if (!quiz_source(out, text, error)) return false;
      break;
    case Kind::kBallot:
      if (!ballot_source(out, text, error)) return false;
      break;
    // Menu records, raw data and programs have no text form.
    default: error = "--text takes text pages, plain text, quizzes, ballots and passwords"; return false;
  }
  out.assign(text.begin(), text.end());
  return true;
}

}  // namespace builder
