/*
 * Turns a PCM WAV file into signed 8-bit samples at kCardRate. The RIFF chunks are walked to find
 * the format and the data, and every frame is averaged to one value in -1..1. The result is
 * resampled by linear interpolation, scaled to 8 bits with triangular dither and clamped. The
 * dither comes from a fixed-seed xorshift generator, so equal input always gives equal output.
 */
#include "samples.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace builder {
namespace {

// Little-endian reads, as RIFF stores its numbers; the caller must have four (or two) readable
// bytes at p.
std::uint32_t le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

// A small generator of its own, so that dither is the same on every host.
struct Dither {
  // A nonzero seed keeps xorshift from ever reaching zero, where it would stay for good.
  std::uint32_t state = 0x2545F491u;
  double next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    // Dividing by 2^32 gives a value in [0, 1).
    return static_cast<double>(state) / 4294967296.0;
  }
  double triangular() { return next() - next(); }  // -1..1, peaked at 0
};

}  // namespace

std::optional<std::vector<std::int8_t>> decode_wav(std::span<const std::uint8_t> bytes, std::string& error) {
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
    error = "not a WAV file (no RIFF/WAVE header)";
    return std::nullopt;
  }
  int channels = 0, bits = 0;
  std::uint32_t rate = 0;
  std::span<const std::uint8_t> data;
  bool have_format = false, have_data = false;
  // Each chunk is an id, a 32-bit size and its body; the loop stops once fewer than eight bytes
  // remain, so a short tail is ignored.
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    const std::uint32_t size = le32(&bytes[at + 4]);
    const std::size_t body = at + 8;
    // Compared with the bytes left rather than computing body + size, which could overflow for a
    // huge size.
    if (size > bytes.size() - body) {
      error = "a chunk runs past the end of the file";
      return std::nullopt;
    }
    // A fmt chunk shorter than 16 bytes is passed over like an unknown chunk; a later fmt or data
    // chunk replaces an earlier one.
    if (std::memcmp(&bytes[at], "fmt ", 4) == 0 && size >= 16) {
      const std::uint16_t format = le16(&bytes[body]);
      if (format != 1) {
        error = "only PCM WAV files can be converted (format " + std::to_string(format) + ")";
        return std::nullopt;
      }
      channels = le16(&bytes[body + 2]);
      rate = le32(&bytes[body + 4]);
      bits = le16(&bytes[body + 14]);
      have_format = true;
    } else if (std::memcmp(&bytes[at], "data", 4) == 0) {
      data = bytes.subspan(body, size);
      have_data = true;
    }
    // A chunk of odd size is followed by one pad byte.
    at = body + size + (size & 1);
  }
  if (!have_format || !have_data) {
    error = have_format ? "the WAV file has no data chunk" : "the WAV file has no fmt chunk";
    return std::nullopt;
  }
  if ((bits != 8 && bits != 16) || channels < 1 || channels > 2 || rate < 1000 || rate > 192000) {
    error = "only 8- or 16-bit mono or stereo WAV files at 1,000..192,000 Hz can be converted (this one: " +
            std::to_string(bits) + " bits, " + std::to_string(channels) + " channels, " + std::to_string(rate) + " Hz)";
    return std::nullopt;
  }
  // Mono, -1..1.
  const std::size_t frame = static_cast<std::size_t>(channels * bits / 8);
  // A partial frame at the end is dropped; 16-bit stereo, for example, makes a frame 4 bytes.
  const std::size_t frames = data.size() / frame;
  std::vector<double> mono(frames);
  for (std::size_t i = 0; i < frames; ++i) {
    double sum = 0;
    for (int c = 0; c < channels; ++c) {
      const std::uint8_t* p = &data[i * frame + static_cast<std::size_t>(c * bits / 8)];
      // 8-bit WAV samples are unsigned around 128, while 16-bit ones are signed.
      sum += bits == 8 ? (p[0] - 128) / 128.0 : static_cast<std::int16_t>(le16(p)) / 32768.0;
    }
    mono[i] = sum / channels;
  }
  if (frames == 0) {
    error = "the WAV file holds no samples";
    return std::nullopt;
  }
  // Resampled to the card's rate.
  const std::size_t count =
      std::max<std::size_t>(1, static_cast<std::size_t>(std::llround(static_cast<double>(frames) * kCardRate / rate)));
  // count = frames x kCardRate / rate, rounded, at least 1: 22,050 frames at 22,050 Hz give 11,111
  // samples.
  std::vector<std::int8_t> out(count);
  Dither dither;
  for (std::size_t k = 0; k < count; ++k) {
    const double x = static_cast<double>(k) * rate / kCardRate;
    // x is the source position of output sample k; the last frame interpolates with itself.
    const std::size_t i = std::min(static_cast<std::size_t>(x), frames - 1);
    const double frac = x - static_cast<double>(i);
    const double next = i + 1 < frames ? mono[i + 1] : mono[i];
    const double v = (mono[i] + (next - mono[i]) * frac) * 128.0 + dither.triangular();
    // Full scale plus dither can reach about ±129, hence the clamp to the int8 range.
    out[k] = static_cast<std::int8_t>(std::clamp(std::lround(v), -128L, 127L));
  }
  return out;
}

}  // namespace builder
