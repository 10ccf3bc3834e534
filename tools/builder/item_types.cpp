// The table of item types.
#include "item_types.h"

#include <array>

namespace builder {
namespace {

// Lookups scan this table front to back, so each number and each name must appear only once.
// item_type_names lists the entries in this order. Entry 127 sits after 13 because entries are
// matched by their number, not by their position.
constexpr std::array<ItemTypeInfo, 15> kTypes{{
    {0, "submenu", ItemData::kMenu, 0, false},
    {1, "article", ItemData::kPage, kLargeArticleBytes, true},
    {2, "plain", ItemData::kPlain, kMaxPlainChars, false},
    // The page and its table byte; search reads the page through the
    // 64,000-byte buffer.
    {3, "sectioned", ItemData::kSectioned, kDirectLoadBytes + 1, true},
    {4, "search", ItemData::kNone, 0, false},
    {5, "voting", ItemData::kBallot, kDirectLoadBytes, false},
    {6, "quiz", ItemData::kQuiz, kDirectLoadBytes, false},
    {7, "program", ItemData::kProgram, kDirectLoadBytes, false},
    {8, "game", ItemData::kPassword, kMaxPasswordChars, false},
    {9, "locked", ItemData::kLocked, kMaxPasswordChars, false},
    {10, "application", ItemData::kPage, kDirectLoadBytes, false},
    {11, "reader_form", ItemData::kPage, kDirectLoadBytes, false},
    {12, "quit", ItemData::kNone, 0, false},
    {13, "back", ItemData::kNone, 0, false},
    {127, "back_alt", ItemData::kNone, 0, false},
}};

}  // namespace

// Returns a copy of the entry whose number matches, so a number missing from the table, such as
// 14, gives nothing.
std::optional<ItemTypeInfo> item_type(std::int16_t number) {
  for (const ItemTypeInfo& t : kTypes) {
    if (t.number == number) return t;
  }
  return std::nullopt;
}

std::optional<ItemTypeInfo> item_type(std::string_view name) {
  for (const ItemTypeInfo& t : kTypes) {
    if (t.name == name) return t;
  }
  return std::nullopt;
}

std::string item_type_name(std::int16_t number) {
  if (const auto t = item_type(number)) return std::string(t->name);
  // For example, 42 gives "type 42".
  return "type " + std::to_string(number);
}

std::string item_type_names() {
  std::string out;
  for (const ItemTypeInfo& t : kTypes) {
    if (!out.empty()) out += ", ";
    out += t.name;
  }
  return out;
}

char item_key(int index, int left) {
  // A left item shows its own index, so index 3 with left 5 gives '3'. Past 9 there is no digit,
  // and the key is '-'. A right item counts from A: index 7 with left 5 gives n = 2, which is 'B'.
  // When n is 24 or more, the key is '-'.
  if (index <= left) return index <= 9 ? static_cast<char>('0' + index) : '-';
  const int n = index - left;
  return n <= 23 ? static_cast<char>('A' + n - 1) : '-';
}

}  // namespace builder
