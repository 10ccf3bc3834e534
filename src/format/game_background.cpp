/*
 * Turns a page of one-byte pixels into the run-length stream described in the header, and turns
 * that stream back into a page. The encoder works one 320-byte row at a time. It uses a copy of an
 * identical earlier row if there is one, otherwise runs and literal bytes. The decoder replays
 * those codes into a zero-filled page.
 */
#include "format/game_background.h"

#include <algorithm>
#include <cstring>

namespace issue {

namespace {
constexpr std::size_t kRow = 320;
}

bool decode_game_background(std::span<const std::uint8_t> source, std::vector<std::uint8_t>& page,
                            std::size_t expected) {
  // The page is zero-filled first, so any bytes left after an early stop read as colour 0.
  page.assign(expected, 0);
  std::size_t in = 0, out = 0;
  const std::size_t limit = std::min(source.size(), expected);
  auto run = [&](std::uint8_t colour, std::size_t n) {
    // The count is clamped so a run never writes past the page: with 10 bytes left, a run of 255
    // writes only 10.
    n = std::min(n, expected - out);
    std::memset(page.data() + out, colour, n);
    out += n;
  };
  while (out < expected && in < limit) {
    const std::uint8_t b = source[in++];
    if (b == 1) {
      if (in + 2 > source.size()) break;
      run(source[in], source[in + 1]);
      in += 2;
    } else if (b == 2) {
      if (in + 3 > source.size()) break;
      // The count is two bytes, low first: the bytes 2 c 0x40 0x01 give 0x140 = 320 pixels.
      run(source[in], static_cast<std::size_t>(source[in + 1] | source[in + 2] << 8));
      in += 3;
    } else if (b == 3) {
      if (in + 1 > source.size()) break;
      const std::size_t from = source[in++] * kRow;
      // Row r is complete only once out reaches (r + 1) x 320. For r = 2 that is 960, so the
      // copied row and the place it goes to cannot overlap.
      if (from + kRow > out) break;  // not decoded yet
      const std::size_t n = std::min(kRow, expected - out);
      std::memmove(page.data() + out, page.data() + from, n);
      out += n;
    } else {
      page[out++] = b;
    }
  }
  return out == expected;
}

std::vector<std::uint8_t> encode_game_background(std::span<const std::uint8_t> page) {
  std::vector<std::uint8_t> out;
  const std::size_t rows = page.size() / kRow;
  for (std::size_t r = 0; r < rows; ++r) {
    const std::uint8_t* row = page.data() + r * kRow;
    bool copied = false;
    // A one-byte index can name only rows 0..255.
    for (std::size_t earlier = 0; earlier < r && earlier < 256; ++earlier) {
      if (std::memcmp(row, page.data() + earlier * kRow, kRow) == 0) {
        out.push_back(3);
        out.push_back(static_cast<std::uint8_t>(earlier));
        copied = true;
        break;
      }
    }
    if (copied) continue;
    for (std::size_t x = 0; x < kRow;) {
      const std::uint8_t c = row[x];
      std::size_t n = 1;
      while (x + n < kRow && row[x + n] == c && n < 255) ++n;
      // Colours 1..3 always go into a run, even a run of one, so literal bytes are only 0 or
      // 4..255 and are never read as codes. Runs stop at 255 so the count fits its byte.
      if (n >= 3 || (c >= 1 && c <= 3)) {
        out.insert(out.end(), {1, c, static_cast<std::uint8_t>(n)});
      } else {
        for (std::size_t k = 0; k < n; ++k) out.push_back(c);
      }
      x += n;
    }
  }
  return out;
}

}  // namespace issue
