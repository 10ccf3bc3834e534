// Typed, line-aware access to one TOML table of the manifest. Every key the
// builder asks for is marked as known; finish() reports the rest, so a
// misspelt key is an error instead of a silently missing setting.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <toml++/toml.h>

#include "diagnostics.h"

namespace builder {

int line_of(const toml::node& node);

class TableFields {
 public:
  // `what` names the table in messages, e.g. "menu 'root'".
  TableFields(const toml::table& table, std::string what, const std::string& file, Diagnostics& diagnostics);

  const toml::node* node(std::string_view key);
  std::optional<std::string> string(std::string_view key, bool required = false);
  std::optional<std::int64_t> integer(std::string_view key, bool required = false);
  // An integer in lo..hi; out-of-range values are reported and not returned.
  std::optional<std::int64_t> ranged(std::string_view key, std::int64_t lo, std::int64_t hi,
                                     bool required = false);
  std::optional<bool> boolean(std::string_view key);

  // The line of a key's value, or of the table.
  int line(std::string_view key) const;
  int table_line() const { return table_line_; }
  void error(int line, std::string message) const;
  void finish() const;

 private:
  const toml::node* typed(std::string_view key, bool ok, const char* kind);

  const toml::table& table_;
  std::string what_;
  const std::string& file_;
  Diagnostics& diagnostics_;
  std::set<std::string, std::less<>> known_;
  int table_line_ = 0;
};

}  // namespace builder
