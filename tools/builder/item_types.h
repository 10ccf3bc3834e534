// The item types the builder knows: their names in the manifest, what data
// each carries and the size limits the reader imposes on that data. The
// inspector and the checker use the same table, so a built issue is judged
// by the rules it was built with.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace builder {

enum class ItemData {
  kNone,       // nothing at the offset
  kMenu,       // a menu record
  kPage,       // a text page (file or data)
  kPlain,      // characters one byte each (file or data)
  kSectioned,  // a text page and the section table number
  kRaw,        // bytes the builder passes through (data only)
  kPassword,   // a password string
  kLocked,     // a password string and a menu record behind it
  kQuiz,       // a quiz header and page (a .quiz file, or data)
  kProgram,    // a program image stored as it is (file or data)
  kBallot,     // a voting header and page (a .ballot file, or data)
};

struct ItemTypeInfo {
  std::int16_t number = 0;
  std::string_view name;
  ItemData data = ItemData::kNone;
  std::int32_t max_size = 0;          // largest data the reader handles; 0 = no data
  bool status_line = false;           // line 1 of the page is the status bar
};

// Sizes the reader can hold: direct loads go to a 64,000-byte buffer, longer
// articles to a 160,768-byte block of extended memory.
inline constexpr std::int32_t kDirectLoadBytes = 64000;
inline constexpr std::int32_t kLargeArticleBytes = 160768;
inline constexpr std::int32_t kMaxPlainChars = 32764;
inline constexpr int kMaxPasswordChars = 24;
inline constexpr int kMaxMenuDepth = 16;
inline constexpr int kMaxMenuPageLines = 25;

// The listed types, or nothing for an unlisted number.
std::optional<ItemTypeInfo> item_type(std::int16_t number);
std::optional<ItemTypeInfo> item_type(std::string_view name);
// "article", or "type 42" for an unlisted number.
std::string item_type_name(std::int16_t number);
// All names, comma-separated, for error messages.
std::string item_type_names();

// The key that chooses item `index` (1-based) of a menu with `left` left
// items: 1..9 for left items, A..W for right ones, '-' for none.
char item_key(int index, int left);

}  // namespace builder
