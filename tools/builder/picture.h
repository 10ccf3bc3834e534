// Pictures for the issue: GIF files checked against what the reader's
// decoder accepts, and PNG files turned into such GIFs (one image, a global
// colour table, not interlaced, no extension blocks, 320x200, 320x240 or
// 640x480 pixels).
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace builder {

// An image of palette indices with its palette (8-bit red, green, blue).
struct IndexedImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // width x height, row by row
  std::vector<std::uint8_t> palette;  // 3 bytes an entry, 1..256 entries
};

// Why the reader could not show `gif`, or "" when it can. Trailing bytes
// after the picture (the rest of a content area) do not matter.
std::string gif_problem(std::span<const std::uint8_t> gif);

// A GIF87a file of the image: the smallest power-of-two colour table that
// holds the palette (at least 2 entries), LZW data with a clear code first
// and whenever the string table is full, 255-byte sub-blocks.
std::vector<std::uint8_t> encode_gif(const IndexedImage& image);

// Up to 256 colours: the exact colours, in the order of their first
// appearance; more: a median-cut palette of 256 and each pixel the nearest
// of its colours. `rgb` holds width x height x 3 bytes.
IndexedImage quantise(int width, int height, std::span<const std::uint8_t> rgb);

// Reads a PNG: an indexed PNG keeps its palette and indices as they are;
// any other is read as 8-bit RGB (alpha dropped) and quantised. False and
// `error` on a file libpng cannot read.
bool read_png_image(const std::filesystem::path& path, IndexedImage& image, std::string& error);

// Writes an 8-bit indexed PNG of the image (for the picture generators and
// the tests).
bool write_indexed_png(const std::filesystem::path& path, const IndexedImage& image, std::string& error);

// A PNG or GIF picture file as the issue stores it: a GIF as it is, a PNG
// converted. False and `error` (the reason, without the file name) when
// the reader could not show it.
bool picture_for_issue(const std::filesystem::path& path, std::vector<std::uint8_t>& gif, std::string& error);

}  // namespace builder
