// Typed access to manifest tables.
#include "toml_fields.h"

namespace builder {

// The begin line of the node's source region; a node with no position of its own gives 0, which
// the constructor and line() test for.
int line_of(const toml::node& node) { return static_cast<int>(node.source().begin.line); }

TableFields::TableFields(const toml::table& table, std::string what, const std::string& file,
                         Diagnostics& diagnostics)
    : table_(table), what_(std::move(what)), file_(file), diagnostics_(diagnostics) {
  table_line_ = line_of(table);
  // A table made implicitly by a dotted header has no place of its own.
  if (table_line_ == 0) {
    for (auto&& [key, value] : table) {
      const int l = static_cast<int>(key.source().begin.line);
      if (l > 0 && (table_line_ == 0 || l < table_line_)) table_line_ = l;
    }
  }
}

// Marks the key as known even when it is absent, so finish() never reports a key the builder asked
// for; every typed accessor goes through here.
const toml::node* TableFields::node(std::string_view key) {
  known_.emplace(key);
  return table_.get(key);
}

// Does not mark the key as known. A present value of the wrong kind is reported at the value's own
// line and yields nullptr, just as an absent key does.
const toml::node* TableFields::typed(std::string_view key, bool ok, const char* kind) {
  const toml::node* n = table_.get(key);
  if (n != nullptr && !ok) {
    error(line_of(*n), std::string(key) + " must be " + kind);
    return nullptr;
  }
  return n;
}

std::optional<std::string> TableFields::string(std::string_view key, bool required) {
  const toml::node* n = node(key);
  if (n == nullptr) {
    // A missing key has no line of its own, so the table's line is reported.
    if (required) error(table_line_, what_ + " needs " + std::string(key));
    return std::nullopt;
  }
  if (typed(key, n->is_string(), "a string") == nullptr) return std::nullopt;
  return n->value<std::string>();
}

std::optional<std::int64_t> TableFields::integer(std::string_view key, bool required) {
  const toml::node* n = node(key);
  if (n == nullptr) {
    if (required) error(table_line_, what_ + " needs " + std::string(key));
    return std::nullopt;
  }
  if (typed(key, n->is_integer(), "a whole number") == nullptr) return std::nullopt;
  return n->value<std::int64_t>();
}

std::optional<std::int64_t> TableFields::ranged(std::string_view key, std::int64_t lo, std::int64_t hi,
                                                bool required) {
  const auto v = integer(key, required);
  // Absent or wrongly typed values were already reported or skipped inside integer(). For example,
  // lo 1, hi 9 and a value of 12 report "must be 1..9, not 12" at the key's line.
  if (v && (*v < lo || *v > hi)) {
    error(line(key), std::string(key) + " must be " + std::to_string(lo) + ".." + std::to_string(hi) + ", not " +
                         std::to_string(*v));
    return std::nullopt;
  }
  return v;
}

std::optional<bool> TableFields::boolean(std::string_view key) {
  const toml::node* n = node(key);
  // With no required flag, absent and wrongly typed values both come back as nullopt.
  if (n == nullptr || typed(key, n->is_boolean(), "true or false") == nullptr) return std::nullopt;
  return n->value<bool>();
}

int TableFields::line(std::string_view key) const {
  const toml::node* n = table_.get(key);
  // Falls back to the table's line when the value has no position.
  return n != nullptr && line_of(*n) > 0 ? line_of(*n) : table_line_;
}

void TableFields::error(int line, std::string message) const { diagnostics_.error(file_, line, std::move(message)); }

void TableFields::finish() const {
  for (auto&& [key, value] : table_) {
    // Meant to run after every accessor call, since only keys passed through node() count as
    // known.
    if (!known_.contains(key.str())) {
      error(static_cast<int>(key.source().begin.line), "unknown key '" + std::string(key.str()) + "' in " + what_);
    }
  }
}

}  // namespace builder
