/*
 * Converts the ballot's 228-byte header between bytes and VotingHeader, checks a decoded header
 * against its item size, and holds where the fields of the reader and application forms stand.
 * voting_problem is the entry point for raw items: it makes sure there are enough bytes for a
 * header before decoding, then hands over to voting_header_problem, whose checks run in order and
 * stop at the first broken rule.
 */
#include "format/form_format.h"

#include "format/issue_format.h"

namespace issue {
VotingHeader decode_voting_header(std::span<const std::uint8_t, kVotingHeaderBytes> bytes) {
  VotingHeader h;
  h.lines = word_at(bytes, 0);
  h.column = word_at(bytes, 1);
  h.groups = word_at(bytes, 2);
  // Word indexes follow the layout table: box b at word 2 + b (box 1 at 3, box 100 at 102) and
  // E[g] at word 103 + g (E[10] at 113, the last of 114 words). Slot 0 of box_line is never read
  // or written.
  for (std::size_t b = 1; b <= kVotingMaxBoxes; ++b) h.box_line[b] = word_at(bytes, 2 + b);
  for (std::size_t g = 0; g <= kVotingMaxGroups; ++g) h.last_box[g] = word_at(bytes, 103 + g);
  return h;
}

void encode_voting_header(const VotingHeader& h, std::span<std::uint8_t, kVotingHeaderBytes> bytes) {
  put_word(bytes, 0, h.lines);
  put_word(bytes, 1, h.column);
  put_word(bytes, 2, h.groups);
  for (std::size_t b = 1; b <= kVotingMaxBoxes; ++b) put_word(bytes, 2 + b, h.box_line[b]);
  for (std::size_t g = 0; g <= kVotingMaxGroups; ++g) put_word(bytes, 103 + g, h.last_box[g]);
}

std::string voting_header_problem(const VotingHeader& h, std::int64_t size) {
  if (h.lines < 1 || h.lines > kFormMaxLines) {
    return "the page has " + std::to_string(h.lines) + " lines, not 1.." + std::to_string(kFormMaxLines);
  }
  if (h.column < 1 || h.column > 80) return "the tick boxes stand in column " + std::to_string(h.column) + ", not 1..80";
  if (h.groups < 1 || h.groups > kVotingMaxGroups) {
    return "the ballot has " + std::to_string(h.groups) + " groups, not 1.." + std::to_string(kVotingMaxGroups);
  }
  if (h.last_box[0] != 0) return "E[0] is " + std::to_string(h.last_box[0]) + ", not 0";
  // Group ends must rise strictly, so every group holds at least one box, and the last end gives
  // the number of boxes checked below.
  for (std::size_t g = 1; g <= static_cast<std::size_t>(h.groups); ++g) {
    if (h.last_box[g] <= h.last_box[g - 1] || h.last_box[g] > kVotingMaxBoxes) {
      return "group " + std::to_string(g) + " ends at box " + std::to_string(h.last_box[g]) + ", not after box " +
             std::to_string(h.last_box[g - 1]) + " and at most box " + std::to_string(kVotingMaxBoxes);
    }
  }
  const int boxes = h.last_box[static_cast<std::size_t>(h.groups)];
  for (std::size_t b = 1; b <= static_cast<std::size_t>(boxes); ++b) {
    if (h.box_line[b] < 1 || h.box_line[b] > h.lines) {
      return "tick box " + std::to_string(b) + " stands on line " + std::to_string(h.box_line[b]) +
             ", outside the page's lines 1.." + std::to_string(h.lines);
    }
  }
  // Each page line takes 160 bytes, so a 50-line page needs 228 + 50 × 160 = 8228 bytes.
  const std::int64_t needed = static_cast<std::int64_t>(kVotingHeaderBytes) + std::int64_t{h.lines} * 160;
  if (size < needed) {
    return "the item has " + std::to_string(size) + " bytes, fewer than the " + std::to_string(needed) +
           " its header and page need";
  }
  return {};
}

std::string voting_problem(std::span<const std::uint8_t> item) {
  if (item.size() < kVotingHeaderBytes) {
    return "the item has " + std::to_string(item.size()) + " bytes, fewer than the " +
           std::to_string(kVotingHeaderBytes) + " of the voting header";
  }
  const VotingHeader h = decode_voting_header(item.first<kVotingHeaderBytes>());
  return voting_header_problem(h, static_cast<std::int64_t>(item.size()));
}

// Index 0 is empty so a field number indexes the table directly.
const std::array<FormField, kReaderFormFields + 1> kReaderFormTable{{
    {},
    {1, 1, FieldKind::kPause, 1},
    {10, 34, FieldKind::kCheck, 1},
    {10, 36, FieldKind::kCheck, 1},
    {10, 38, FieldKind::kCheck, 1},
    {10, 40, FieldKind::kCheck, 1},
    {27, 42, FieldKind::kText, 6},
    {30, 44, FieldKind::kText, 44},
    {30, 46, FieldKind::kText, 44},
    {30, 48, FieldKind::kText, 44},
    {1, 53, FieldKind::kEnd, 1},
}};

FormField application_field(int f) {
  switch (f) {
    case 1: return {21, 3, FieldKind::kText, 54};
    case 2: return {21, 7, FieldKind::kText, 54};
    case 3: return {22, 11, FieldKind::kCheck, 1};
    case 4: return {37, 11, FieldKind::kCheck, 1};
    case 5: return {22, 12, FieldKind::kNumber, 2};
    case 6: return {37, 12, FieldKind::kNumber, 3};
    case 28: return {35, 21, FieldKind::kNumber, 2};
    case 29: return {49, 21, FieldKind::kNumber, 2};
    case 30: return {62, 21, FieldKind::kNumber, 3};
    case 31: return {21, 25, FieldKind::kText, 57};
    case 32: return {21, 29, FieldKind::kText, 57};
    default: break;
  }
  if (f >= kGridFirst && f <= kGridLast) {
    static constexpr int kColumns[4] = {22, 35, 49, 62};
    return {kColumns[(f - kGridFirst) % 4], 15 + grid_row(f), FieldKind::kCheck, 1};
  }
  return {kApplicationFreeColumn, kApplicationFreeLine + (f - kApplicationFirstFree), FieldKind::kText,
          kApplicationFreeWidth};
}

}  // namespace issue
