// The stored formats of an issue, shared by the reader and the issue
// builder: the menu record, the section table, the issue directory, the
// options record, and the byte-wise scrambling of the content area.
//
// All numbers are little-endian and signed unless noted. Decoding never
// fails: every field is read from a fixed-size record, and the reader checks
// what it uses.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace issue {

// Every scrambled byte is the plain byte XOR this constant.
inline constexpr std::uint8_t kScrambleConstant = 0xA7;

// Descramble (and, XOR being its own inverse, scramble) `count` bytes in place.
void descramble(std::uint8_t* block, std::uint16_t count);

inline constexpr int kMaxItems = 32;
inline constexpr std::size_t kMenuRecordBytes = 474;

enum ItemType : std::int16_t {
  kSubmenu = 0,
  kArticle = 1,
  kPlainText = 2,
  kSectioned = 3,
  kSearch = 4,
  kVoting = 5,
  kQuiz = 6,
  kProgram = 7,
  kGame = 8,
  kLocked = 9,
  kApplication = 10,
  kReaderForm = 11,
  kQuit = 12,
  kBack = 13,
  kBackAlt = 127,
};

// One menu (474 bytes stored). Index 0 of offset and size is the menu page;
// indices 1..32 are the items; picture[0] and type[0] are unused.
struct MenuRecord {
  std::int16_t left_count = 0;
  std::int16_t right_count = 0;
  std::int16_t first_row = 0;
  std::int16_t left_column = 0;
  std::int16_t left_width = 0;
  std::int16_t right_column = 0;
  std::int16_t right_width = 0;
  std::array<std::int32_t, kMaxItems + 1> offset{};
  std::array<std::int32_t, kMaxItems + 1> picture{};
  std::array<std::int32_t, kMaxItems + 1> size{};
  std::array<std::int16_t, kMaxItems + 1> type{};
};

MenuRecord decode_menu_record(std::span<const std::uint8_t, kMenuRecordBytes> bytes);
void encode_menu_record(const MenuRecord& record, std::span<std::uint8_t, kMenuRecordBytes> bytes);

// Section table: 8 entries of a heading (length byte + 12 characters) and an
// unsigned 16-bit start (byte offset of the section's first line). Entry 8
// has an empty heading and the article's size as its start.
inline constexpr int kSections = 8;
inline constexpr std::size_t kSectionTableBytes = 120;
struct SectionEntry {
  std::string heading;  // at most 12 characters
  std::uint16_t start = 0;
};
using SectionTable = std::array<SectionEntry, kSections>;
SectionTable decode_section_table(std::span<const std::uint8_t, kSectionTableBytes> bytes);
void encode_section_table(const SectionTable& table, std::span<std::uint8_t, kSectionTableBytes> bytes);

// The seven well-known content offsets of the issue directory.
enum WellKnown : int {
  kAfterFormPicture = 0,
  kTitlePicture = 1,
  kEndPicture = 2,
  kIntroPicture = 3,
  kReserved = 4,
  kSoundBank = 5,
  kOptionsRecord = 6,
};

// The issue directory: plain, in the reader's initialised data, behind a
// 16-byte magic string that the builder looks for.
inline constexpr std::size_t kDirectoryBytes = kMenuRecordBytes + 7 * 4 + 4 + 4 * 4 + 4 * kSectionTableBytes;
inline constexpr char kDirectoryMagic[17] = "LQG-ISSUE-DIR-01";

struct IssueDirectory {
  MenuRecord root;
  std::array<std::int32_t, 7> well_known{};
  std::int32_t content_length = 0;
  std::array<std::int32_t, 5> sectioned_offset{};  // [1..4]
  std::array<SectionTable, 5> section_table{};     // [1..4]
};

IssueDirectory decode_directory(std::span<const std::uint8_t, kDirectoryBytes> bytes);
void encode_directory(const IssueDirectory& directory, std::span<std::uint8_t, kDirectoryBytes> bytes);

// The 7-byte options record (stored plain).
inline constexpr std::size_t kOptionsRecordBytes = 7;
struct OptionsRecord {
  std::uint8_t music_volume = 12;
  std::uint8_t sound_volume = 12;
  std::uint8_t tune = 5;
  std::uint8_t rotate_music = 0;
  std::uint8_t mouse_support = 0;
  std::uint8_t brightness = 7;
  std::uint8_t font = 10;
};
OptionsRecord decode_options(std::span<const std::uint8_t, kOptionsRecordBytes> bytes);
void encode_options(const OptionsRecord& options, std::span<std::uint8_t, kOptionsRecordBytes> bytes);

// Text pages: 80 cells of (character, attribute) a line.
inline constexpr int kLineBytes = 160;
inline constexpr int kScreenBytes = 4000;
inline constexpr std::int32_t kMaxDirectLoad = 64000;

// Word `index` (16-bit, little-endian, signed) of a record of words, as
// the quiz and voting headers are.
inline std::int16_t word_at(std::span<const std::uint8_t> bytes, std::size_t index) {
  return static_cast<std::int16_t>(bytes[index * 2] | (bytes[index * 2 + 1] << 8));
}
inline void put_word(std::span<std::uint8_t> bytes, std::size_t index, std::int16_t value) {
  const auto u = static_cast<std::uint16_t>(value);
  bytes[index * 2] = static_cast<std::uint8_t>(u & 0xFF);
  bytes[index * 2 + 1] = static_cast<std::uint8_t>(u >> 8);
}

}  // namespace issue
