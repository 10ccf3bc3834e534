// The forms' stored shapes, shared by the reader and the issue builder.
//
// The ballot (voting item): a 228-byte header in front of its page, all
// words little-endian and signed.
//
// | words    | field                                         |
// | 0        | lines N                                       |
// | 1        | box column C                                  |
// | 2        | groups G, 1..10                               |
// | 3..102   | box line R[1..100], 1-based page lines        |
// | 103..113 | E[0..10]: E[g] the last box of group g, E[0]=0 |
//
// N page lines of 160 bytes follow. Group g holds boxes E[g-1]+1 .. E[g].
//
// The reader form and the application form carry their page alone; where
// their fields stand is fixed in the reader (the tables below), so their
// pages are laid out to match.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace issue {

// ------------------------------------------------------------------ ballot

inline constexpr std::size_t kVotingHeaderBytes = 228;
inline constexpr int kVotingMaxBoxes = 100;
inline constexpr int kVotingMaxGroups = 10;
inline constexpr int kFormMaxLines = 175;  // virtual lines 176..200 are save areas

struct VotingHeader {
  std::int16_t lines = 0;                                      // N
  std::int16_t column = 0;                                     // C, 1..80
  std::int16_t groups = 0;                                     // G
  std::array<std::int16_t, kVotingMaxBoxes + 1> box_line{};    // R[1..100]
  std::array<std::int16_t, kVotingMaxGroups + 1> last_box{};   // E[0..10]
};

VotingHeader decode_voting_header(std::span<const std::uint8_t, kVotingHeaderBytes> bytes);
void encode_voting_header(const VotingHeader& header, std::span<std::uint8_t, kVotingHeaderBytes> bytes);

// Empty when a voting item can be shown safely; otherwise the first broken
// rule, in words.
std::string voting_problem(std::span<const std::uint8_t> item);
std::string voting_header_problem(const VotingHeader& header, std::int64_t size);

// ------------------------------------------------- reader and application

enum class FieldKind : std::uint8_t {
  kPause,   // a resting place of the cursor
  kCheck,   // a check box: character 251 or not
  kText,    // `length` characters 32..255
  kNumber,  // `length` digits
  kEnd,     // the end of the reader form: only scrolled to
};

struct FormField {
  int column = 0;  // 1-based, of the field's first cell
  int line = 0;    // 1-based page line
  FieldKind kind = FieldKind::kPause;
  int length = 1;  // cells
};

// The reader form: fields 1..10 (index 0 unused); fields 2 and 3 exclude
// each other.
inline constexpr int kReaderFormFields = 10;
extern const std::array<FormField, kReaderFormFields + 1> kReaderFormTable;
inline constexpr int kReaderFormMinLines = 53;  // the end field's line

// The application form: fields 1..32, then the free-text area, field
// 33 + k on page line 41 + k, one line of 52 characters from column 22
// with a rule (B3h in attribute 08h) in column 18. The area starts with one
// line; the three page lines below its last line move with it.
inline constexpr int kApplicationFixedFields = 32;
inline constexpr int kApplicationFirstFree = 33;
inline constexpr int kApplicationLastFree = 100;
inline constexpr int kApplicationFreeLine = 41;
inline constexpr int kApplicationFreeColumn = 22;
inline constexpr int kApplicationFreeWidth = 52;
inline constexpr int kApplicationRuleColumn = 18;
inline constexpr int kApplicationMaxAdded = kApplicationLastFree - kApplicationFirstFree;  // 67
inline constexpr int kApplicationMinLines = kApplicationFreeLine + 3;                      // 44
inline constexpr int kApplicationMaxLines = kFormMaxLines - kApplicationMaxAdded;          // 108
// Field f (1..100).
FormField application_field(int f);
// The grid: fields 7..30, six rows of four; the first of each row is the
// row's main box.
inline constexpr int kGridFirst = 7;
inline constexpr int kGridLast = 30;
inline int grid_row(int f) { return (f - kGridFirst) / 4 + 1; }
inline bool grid_main(int f) { return (f - kGridFirst) % 4 == 0; }

}  // namespace issue
