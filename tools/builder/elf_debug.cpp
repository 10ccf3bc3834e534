// Reading the ELF64 section header table, every field bounds-checked: the
// reader file comes from the command line and may be anything.
#include "elf_debug.h"

#include <cstring>
#include <string_view>

namespace builder {
namespace {

constexpr std::size_t kHeaderBytes = 64;
constexpr std::size_t kSectionHeaderBytes = 64;
constexpr std::uint32_t kNoBits = 8;         // SHT_NOBITS: occupies no file bytes
constexpr std::uint16_t kExtendedIndex = 0xFFFF;  // SHN_XINDEX

std::uint64_t le(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t width) {
  std::uint64_t v = 0;
  for (std::size_t i = width; i-- > 0;) v = (v << 8) | bytes[at + i];
  return v;
}

}  // namespace

std::uint64_t debug_section_bytes(std::span<const std::uint8_t> file) {
  if (file.size() < kHeaderBytes || std::memcmp(file.data(), "\x7f" "ELF", 4) != 0 || file[4] != 2 || file[5] != 1) {
    return 0;
  }
  const std::uint64_t table = le(file, 0x28, 8);
  if (le(file, 0x3A, 2) != kSectionHeaderBytes || table < kHeaderBytes || table > file.size() - kSectionHeaderBytes) {
    return 0;
  }
  const auto header = [&](std::uint64_t i) { return file.subspan(static_cast<std::size_t>(table + i * kSectionHeaderBytes)); };
  // With 65,280 sections or more the count and the name table's index move
  // into section 0.
  std::uint64_t count = le(file, 0x3C, 2);
  if (count == 0) count = le(header(0), 32, 8);
  std::uint64_t names_index = le(file, 0x3E, 2);
  if (names_index == kExtendedIndex) names_index = le(header(0), 40, 4);
  if (count > (file.size() - table) / kSectionHeaderBytes || names_index >= count) return 0;

  const std::uint64_t names_at = le(header(names_index), 24, 8);
  const std::uint64_t names_size = le(header(names_index), 32, 8);
  if (names_at > file.size() || names_size > file.size() - names_at) return 0;
  const std::string_view names(reinterpret_cast<const char*>(file.data() + names_at), names_size);

  std::uint64_t total = 0;
  for (std::uint64_t i = 1; i < count; ++i) {
    const auto h = header(i);
    const std::uint64_t name_at = le(h, 0, 4);
    if (name_at >= names.size()) continue;
    const std::string_view name = names.substr(name_at, names.find('\0', name_at) - name_at);
    if ((name.starts_with(".debug_") || name.starts_with(".zdebug_")) && le(h, 4, 4) != kNoBits) total += le(h, 32, 8);
  }
  return total;
}

}  // namespace builder
