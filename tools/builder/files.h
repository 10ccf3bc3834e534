// Whole-file reads and all-or-nothing writes for the builder's tools.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace builder {

// The extension in lower case, with its dot (".ans"); the kind of a content
// file goes by it.
std::string lower_extension(const std::filesystem::path& path);

// On failure `error` says why ("No such file or directory").
bool read_file(const std::filesystem::path& path, std::vector<std::uint8_t>& out, std::string& error);

// Writes a temporary file beside `path`, gives it `mode`, then renames it
// over `path`: readers of `path` see the old file or the whole new one,
// never a part, and a failure leaves nothing behind.
bool write_file_atomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes, unsigned mode,
                           std::string& error);

}  // namespace builder
