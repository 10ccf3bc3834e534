// The commands that read a built issue back: inspect (the directory and the
// menu tree for people), extract (one item's data, descrambled) and check
// (every offset, size and record sound).
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "issue_file.h"

namespace builder {

void inspect_issue(const IssueView& issue, std::ostream& out);

// `path` names an item by its numbers down the tree ("3/2"), or a menu page
// ("page", "0", "3/page"). With `as_text` text pages and plain characters
// come out as UTF-8 lines without trailing blanks.
bool extract_item(const IssueView& issue, std::string_view path, bool as_text, std::vector<std::uint8_t>& out,
                  std::string& error);

// Every problem found, or nothing when the issue is sound.
std::vector<std::string> check_issue(const IssueView& issue);

// The menu record an item of type 0 or 9 opens lies at this offset.
std::int64_t submenu_record_offset(const issue::MenuRecord& record, int item);

// 80-column text as UTF-8 lines, each ending in a line feed, trailing
// blanks removed. `with_attributes`: the bytes are (character, attribute)
// cells of a text page; otherwise plain characters.
std::string page_to_text(std::span<const std::uint8_t> bytes, bool with_attributes);

}  // namespace builder
