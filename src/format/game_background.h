// The run-length coding of the game's playfield: a byte stream that fills a
// 64,000-byte page row by row.
//   0, 4..255     one pixel of that colour
//   1 c n         n pixels of colour c (n one byte)
//   2 c lo hi     n pixels of colour c (n 16-bit, low byte first)
//   3 r           the 320 bytes of row r, already decoded, copied here
// Colours 1, 2 and 3 therefore appear only inside runs.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace issue {

// Decodes into `page` (resized to `expected`). Stops when the page is full
// or when as many source bytes as `expected` have been read; a stream that
// ends early, or a row copy of a row not yet decoded, stops it too. True
// when exactly `expected` bytes were produced.
bool decode_game_background(std::span<const std::uint8_t> source, std::vector<std::uint8_t>& page, std::size_t expected);

// Codes a page of 320-pixel rows: a row equal to one before it becomes a
// row copy, three or more equal pixels (or any pixel of colour 1..3) a run.
std::vector<std::uint8_t> encode_game_background(std::span<const std::uint8_t> page);

}  // namespace issue
