// The issue executable: a reader program file with the directory written
// behind its magic string and the content area appended. Building patches a
// bare reader; inspecting and checking read a built issue back.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "format/issue_format.h"
#include "layout.h"

namespace builder {

// Where the directory starts (right behind the single magic string), or an
// error: "has no issue directory" / "has several issue directories".
std::optional<std::size_t> find_directory(std::span<const std::uint8_t> file, std::string& error);

// The issue executable's bytes: `reader` patched and extended. The reader
// must be bare (its directory still empty).
std::optional<std::vector<std::uint8_t>> assemble_issue(std::span<const std::uint8_t> reader, const IssueImage& image,
                                                        std::string& error);

// A built issue, read back.
struct IssueView {
  std::vector<std::uint8_t> file;
  std::size_t directory_at = 0;
  issue::IssueDirectory directory;

  std::int64_t content_length() const { return directory.content_length; }
  std::int64_t content_start() const { return static_cast<std::int64_t>(file.size()) - content_length(); }
  // Whether [offset, offset + size) lies inside the content area.
  bool inside(std::int64_t offset, std::int64_t size) const;
  // The bytes at a content offset, descrambled if `scrambled`; callers check
  // inside() first.
  std::vector<std::uint8_t> read(std::int64_t offset, std::int64_t size, bool scrambled) const;
  // The content from `offset` to its end, unread; inside() first.
  std::span<const std::uint8_t> rest_from(std::int64_t offset) const;
  // A menu record stored at a content offset (scrambled).
  issue::MenuRecord record_at(std::int64_t offset) const;
  // The sample count of the sound-bank record at `at` in the bank that
  // starts at `bank`; inside(at, 4) first.
  std::uint32_t sample_length_at(std::int64_t bank, std::int64_t at) const;
};

// Reads the file and its directory. Fails when there is not exactly one
// directory or when the content length cannot be right.
std::optional<IssueView> open_issue(const std::string& path, std::string& error);

}  // namespace builder
