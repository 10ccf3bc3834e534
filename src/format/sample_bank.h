// The sample bank: eleven sound effects, one record per effect number 1..11
// in order, each a 4-byte scrambled length and that many signed 8-bit mono
// samples for about 11 kHz. Stored plain, apart from the lengths.
//
// A length field at byte position p of the bank (0 for the first) holds s
// with length = rotate16(s XOR p) XOR key, rotate16 swapping the two
// 16-bit halves and key the 16-bit constant below in both halves. The
// issue builder writes lengths with scramble_sample_length, the reader
// reads them with unscramble_sample_length.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace issue {

inline constexpr int kEffects = 11;
inline constexpr std::uint16_t kSampleLengthKey = 0x5C3A;

std::uint32_t unscramble_sample_length(std::uint32_t stored, std::uint32_t position);
std::uint32_t scramble_sample_length(std::uint32_t length, std::uint32_t position);

// A bank of the given samples (effects 1..11 in order).
std::vector<std::uint8_t> pack_sample_bank(std::span<const std::vector<std::int8_t>> samples);

}  // namespace issue
