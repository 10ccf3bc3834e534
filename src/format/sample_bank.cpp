/*
 * Scrambles and unscrambles each sound effect's stored length, and packs the samples into a bank
 * of records that each start with a length.
 */
#include "format/sample_bank.h"

namespace issue {
namespace {

// 0x5C3A x 0x10001 puts the 16-bit key in both halves, giving 0x5C3A5C3A.
constexpr std::uint32_t kKey = static_cast<std::uint32_t>(kSampleLengthKey) * 0x10001u;

std::uint32_t swap_halves(std::uint32_t v) { return (v >> 16) | (v << 16); }

}  // namespace

std::uint32_t unscramble_sample_length(std::uint32_t stored, std::uint32_t position) {
  // Undoes scramble_sample_length: the XORs with the key and the position cancel around the half
  // swap.
  return swap_halves(stored ^ position) ^ kKey;
}

std::uint32_t scramble_sample_length(std::uint32_t length, std::uint32_t position) {
  return swap_halves(length ^ kKey) ^ position;
}

std::vector<std::uint8_t> pack_sample_bank(std::span<const std::vector<std::int8_t>> samples) {
  std::vector<std::uint8_t> bank;
  for (const std::vector<std::int8_t>& s : samples) {
    // The position is the bank's size so far: 0 for the first record, and 4 + its sample count for
    // the second.
    const std::uint32_t field =
        scramble_sample_length(static_cast<std::uint32_t>(s.size()), static_cast<std::uint32_t>(bank.size()));
    for (int i = 0; i < 4; ++i) bank.push_back(static_cast<std::uint8_t>(field >> (8 * i)));
    for (const std::int8_t v : s) bank.push_back(static_cast<std::uint8_t>(v));
  }
  return bank;
}

}  // namespace issue
