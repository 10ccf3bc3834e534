// Sound effects for the sample bank: WAV files (PCM, 8 or 16 bits, mono or
// stereo, any rate) turned into the signed 8-bit mono samples the card
// plays at 11,111 Hz: channels averaged, resampled by linear interpolation,
// and dithered to 8 bits (triangular dither from a fixed seed, so a build
// is the same every time). Raw files (.raw, .s8) are taken as signed 8-bit
// samples as they are.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace builder {

inline constexpr int kCardRate = 11111;
// What one bank may hold: the block the reader loads it into must fit the
// 197 KB it asks for, with a byte to spare for odd-length moves.
inline constexpr std::size_t kMaxSampleBankSamples = 197 * 1024 - 1;

// The samples of a WAV file, or nothing with the reason in `error`.
std::optional<std::vector<std::int8_t>> decode_wav(std::span<const std::uint8_t> bytes, std::string& error);

}  // namespace builder
