// Pictures: the GIF checks, the PNG reader, the quantiser and the GIF
// encoder.
#include "picture.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "files.h"

namespace builder {

// --- Checks ---

std::string gif_problem(std::span<const std::uint8_t> gif) {
  // The checks follow the file front to back, and the first problem found is returned; an empty
  // string means the file passed.
  const std::size_t n = gif.size();
  if (n < 6 || (std::memcmp(gif.data(), "GIF87a", 6) != 0 && std::memcmp(gif.data(), "GIF89a", 6) != 0)) {
    return "it does not start with GIF87a or GIF89a";
  }
  if (n < 13) return "it is too short for a GIF header";
  const std::uint8_t packed = gif[10];
  // Bit 7 of the logical screen descriptor's packed byte flags a global colour table.
  if ((packed & 0x80) == 0) return "it has no global colour table; the reader takes its palette from there";
  // The table follows the 13-byte header and holds 2^(N+1) RGB triples, where N is the low three
  // bits. For N = 7, that is 256 colours and 768 bytes, so the next block starts at offset 781.
  std::size_t at = 13 + 3 * (std::size_t{2} << (packed & 7));
  if (at >= n) return "the file ends inside the colour table";
  // In the GIF format, 0x21 introduces an extension and 0x2C an image descriptor, so the byte
  // after the table must be 0x2C.
  if (gif[at] == 0x21) {
    return "an extension block (a comment, transparency or animation) stands between the colour table and the "
           "image; the reader expects the image right after the colour table";
  }
  if (gif[at] != 0x2C) return "no image follows the colour table";
  // The 10-byte image descriptor plus the LZW minimum code size byte.
  if (at + 11 > n) return "the file ends inside the image descriptor";
  // Sizes are little-endian 16-bit values at offsets 5 to 8 of the descriptor.
  const int width = gif[at + 5] | gif[at + 6] << 8;
  const int height = gif[at + 7] | gif[at + 8] << 8;
  if (!((width == 320 && height == 200) || (width == 320 && height == 240) || (width == 640 && height == 480))) {
    return "it is " + std::to_string(width) + "x" + std::to_string(height) +
           " pixels; the reader shows 320x200, 320x240 and 640x480";
  }
  const std::uint8_t image_packed = gif[at + 9];
  if (image_packed & 0x40) return "it is interlaced";
  if (image_packed & 0x80) return "it has a local colour table; the reader uses the global one only";
  const int min_code_size = gif[at + 10];
  if (min_code_size < 1 || min_code_size > 11) {
    return "its LZW minimum code size is " + std::to_string(min_code_size) + " (the reader takes 1..11)";
  }
  at += 11;
  // The image data is a chain of length-prefixed sub-blocks ending in a zero-length block. The
  // walk checks only that the chain ends before the file does; bytes after the terminator are not
  // examined.
  for (;;) {  // the image data's sub-blocks, up to the terminator
    if (at >= n) return "the image data ends early (the file is cut short)";
    const std::uint8_t length = gif[at++];
    if (length == 0) return "";
    at += length;
  }
}

// --- The encoder ---

namespace {

// Packs variable-width codes least-significant bit first, the order GIF uses, and wraps the bytes
// in sub-blocks of at most 255 bytes, each preceded by its length.
class BitWriter {
 public:
  explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out) {}
  void put(unsigned code, unsigned size) {
    // Fewer than 8 bits are ever left over and codes are at most 12 bits wide, so at most 19 bits
    // are pending and fit the 32-bit accumulator.
    acc_ |= static_cast<std::uint32_t>(code) << bits_;
    bits_ += size;
    while (bits_ >= 8) {
      byte(static_cast<std::uint8_t>(acc_));
      acc_ >>= 8;
      bits_ -= 8;
    }
  }
  void finish() {
    // Pads the last partial byte with zero bits, writes the short final block, then ends the
    // chain.
    if (bits_ > 0) byte(static_cast<std::uint8_t>(acc_));
    flush_block();
    out_.push_back(0);  // block terminator
  }

 private:
  void byte(std::uint8_t b) {
    block_[fill_++] = b;
    if (fill_ == 255) flush_block();
  }
  void flush_block() {
    if (fill_ == 0) return;
    out_.push_back(static_cast<std::uint8_t>(fill_));
    out_.insert(out_.end(), block_.begin(), block_.begin() + fill_);
    fill_ = 0;
  }
  std::vector<std::uint8_t>& out_;
  std::array<std::uint8_t, 255> block_{};
  std::size_t fill_ = 0;
  std::uint32_t acc_ = 0;
  unsigned bits_ = 0;
};

void put_word(std::vector<std::uint8_t>& out, int v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// The LZW data of `pixels` (each below 2^min_code_size). The string table
// holds each string as (prefix code, pixel) -> code; entries carry the
// generation of the table, so a clear code costs nothing to apply.
void encode_lzw(std::span<const std::uint8_t> pixels, unsigned min_code_size, std::vector<std::uint8_t>& out) {
  constexpr unsigned kLastCode = 4095;
  const unsigned clear = 1u << min_code_size;
  const unsigned end = clear + 1;
  // The table is indexed by (prefix code << 8 | pixel): 4096 prefixes times 256 pixels. Each slot
  // holds generation << 12 | code, and a slot from an older generation counts as empty.
  std::vector<std::uint32_t> table(4096 * 256, 0);
  std::uint32_t generation = 1;
  unsigned size = min_code_size + 1;
  unsigned next = clear + 2;
  BitWriter bits(out);
  // The stream opens with a clear code, as GIF decoders expect.
  bits.put(clear, size);
  if (pixels.empty()) {
    bits.put(end, size);
    bits.finish();
    return;
  }
  unsigned current = pixels[0];
  for (std::size_t i = 1; i < pixels.size(); ++i) {
    const std::uint8_t p = pixels[i];
    std::uint32_t& slot = table[current << 8 | p];
    // The string extended by p is already known, so matching continues with a longer string.
    if ((slot >> 12) == generation) {
      current = slot & 0xFFF;
      continue;
    }
    bits.put(current, size);
    // The decoder learns a string one code later than the encoder: the
    // sizes grow at the same code on both sides.
    if (next >= (1u << size) && size < 12) ++size;
    // When codes run out, a clear code resets the width and the next free code. Bumping the
    // generation empties the whole table without touching it.
    if (next >= kLastCode) {
      bits.put(clear, size);
      ++generation;
      size = min_code_size + 1;
      next = clear + 2;
    } else {
      slot = generation << 12 | next;
      ++next;
    }
    current = p;
  }
  // The pending string is flushed, and the same growth test runs before the end code, so the end
  // code follows the width rule of every other code.
  bits.put(current, size);
  if (next >= (1u << size) && size < 12) ++size;
  bits.put(end, size);
  bits.finish();
}

}  // namespace

std::vector<std::uint8_t> encode_gif(const IndexedImage& image) {
  // The palette is treated as at least one colour, so an empty palette still gets a valid colour
  // table.
  const std::size_t colours = std::max<std::size_t>(image.palette.size() / 3, 1);
  unsigned bits = 1;
  while ((std::size_t{1} << bits) < colours) ++bits;
  std::vector<std::uint8_t> out = {'G', 'I', 'F', '8', '7', 'a'};
  put_word(out, image.width);
  put_word(out, image.height);
  // Sets the global-table flag, the colour resolution and the table size field; the last two are
  // stored as bits − 1.
  out.push_back(static_cast<std::uint8_t>(0x80 | (bits - 1) << 4 | (bits - 1)));
  out.push_back(0);  // background colour
  out.push_back(0);  // aspect ratio
  std::vector<std::uint8_t> table(3 * (std::size_t{1} << bits), 0);
  std::copy(image.palette.begin(), image.palette.begin() + static_cast<std::ptrdiff_t>(std::min(image.palette.size(), table.size())),
            table.begin());
  out.insert(out.end(), table.begin(), table.end());
  out.push_back(0x2C);
  // The image is placed at the origin and fills the whole logical screen.
  put_word(out, 0);
  put_word(out, 0);
  put_word(out, image.width);
  put_word(out, image.height);
  out.push_back(0);  // no local table, not interlaced
  // GIF's LZW minimum code size is at least 2, even for a two-colour palette.
  const unsigned min_code_size = std::max(2u, bits);
  out.push_back(static_cast<std::uint8_t>(min_code_size));
  encode_lzw(image.pixels, min_code_size, out);
  // The 0x3B trailer ends the file.
  out.push_back(0x3B);
  return out;
}

// --- The quantiser ---

namespace {

// Packs pixel i as 0xRRGGBB, used both as a map key and for channel extraction.
std::uint32_t rgb_at(std::span<const std::uint8_t> rgb, std::size_t i) {
  return static_cast<std::uint32_t>(rgb[3 * i]) << 16 | static_cast<std::uint32_t>(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
}

// Axis 0 is red, 1 green and 2 blue, matching rgb_at's packing.
int channel(std::uint32_t c, int axis) { return static_cast<int>(c >> (16 - 8 * axis) & 0xFF); }

struct Entry {
  std::uint32_t colour;
  std::uint32_t count;
};

// A run [begin, end) of the sorted colour entries, with its pixel count and its widest channel
// (axis) and width (range).
struct Box {
  std::size_t begin, end;
  std::uint64_t count;
  int axis, range;
};

Box make_box(std::vector<Entry>& entries, std::size_t begin, std::size_t end) {
  // range starts at -1, so any box with entries takes at least axis 0 with range 0.
  Box box{begin, end, 0, 0, -1};
  std::array<int, 3> lo{255, 255, 255}, hi{0, 0, 0};
  for (std::size_t i = begin; i < end; ++i) {
    box.count += entries[i].count;
    for (int a = 0; a < 3; ++a) {
      lo[static_cast<std::size_t>(a)] = std::min(lo[static_cast<std::size_t>(a)], channel(entries[i].colour, a));
      hi[static_cast<std::size_t>(a)] = std::max(hi[static_cast<std::size_t>(a)], channel(entries[i].colour, a));
    }
  }
  for (int a = 0; a < 3; ++a) {
    const int r = hi[static_cast<std::size_t>(a)] - lo[static_cast<std::size_t>(a)];
    if (r > box.range) {
      box.range = r;
      box.axis = a;
    }
  }
  return box;
}

// Median cut: the box whose longest side weighs most is cut at the median
// pixel along that side, until there are 256 boxes.
std::vector<std::uint8_t> median_cut(std::vector<Entry>& entries) {
  std::vector<Box> boxes{make_box(entries, 0, entries.size())};
  while (boxes.size() < 256) {
    std::size_t pick = boxes.size();
    double best = 0;
    // Entries are distinct colours, so a box of two or more entries has range at least 1. Only
    // such boxes can score above 0 and be picked.
    for (std::size_t b = 0; b < boxes.size(); ++b) {
      const double score = static_cast<double>(boxes[b].range) * static_cast<double>(boxes[b].count);
      if (boxes[b].end - boxes[b].begin > 1 && score > best) {
        best = score;
        pick = b;
      }
    }
    // No box can be split any more, so the palette ends with fewer than 256 colours.
    if (pick == boxes.size()) break;
    const Box box = boxes[pick];
    const auto first = entries.begin() + static_cast<std::ptrdiff_t>(box.begin);
    const auto last = entries.begin() + static_cast<std::ptrdiff_t>(box.end);
    std::sort(first, last, [&](const Entry& a, const Entry& b) { return channel(a.colour, box.axis) < channel(b.colour, box.axis); });
    std::uint64_t sum = 0;
    std::size_t cut = box.begin;
    while (cut < box.end - 1 && (sum += entries[cut].count) * 2 < box.count) ++cut;
    // Clamped so that both halves keep at least one entry.
    cut = std::clamp(cut + 1, box.begin + 1, box.end - 1);
    boxes[pick] = make_box(entries, box.begin, cut);
    boxes.push_back(make_box(entries, cut, box.end));
  }
  std::vector<std::uint8_t> palette;
  for (const Box& box : boxes) {
    std::array<std::uint64_t, 3> sum{};
    for (std::size_t i = box.begin; i < box.end; ++i) {
      for (int a = 0; a < 3; ++a) sum[static_cast<std::size_t>(a)] += static_cast<std::uint64_t>(channel(entries[i].colour, a)) * entries[i].count;
    }
    // Each palette colour is the pixel-weighted mean of its box, rounded to nearest. box.count is
    // at least 1, since every entry counts at least one pixel.
    for (int a = 0; a < 3; ++a) palette.push_back(static_cast<std::uint8_t>((sum[static_cast<std::size_t>(a)] + box.count / 2) / box.count));
  }
  return palette;
}

}  // namespace

IndexedImage quantise(int width, int height, std::span<const std::uint8_t> rgb) {
  IndexedImage image{width, height, {}, {}};
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  image.pixels.resize(count);
  // Up to 256 colours are kept exactly; the 257th sends the image through
  // median cut, which redoes the pixels and the palette.
  std::unordered_map<std::uint32_t, std::uint32_t> seen;  // colour -> index
  for (std::size_t i = 0; i < count; ++i) {
    // The new index is the map size before insertion, so palette indices follow the order of first
    // appearance.
    const auto [it, fresh] = seen.try_emplace(rgb_at(rgb, i), static_cast<std::uint32_t>(seen.size()));
    if (seen.size() > 256) break;
    if (fresh) {
      for (int a = 0; a < 3; ++a) image.palette.push_back(static_cast<std::uint8_t>(channel(it->first, a)));
    }
    image.pixels[i] = static_cast<std::uint8_t>(it->second);
  }
  // At most 256 distinct colours means the exact palette and pixels are final. Otherwise the
  // pixels written so far are overwritten below.
  if (seen.size() <= 256) return image;

  std::unordered_map<std::uint32_t, std::uint32_t> counts;
  for (std::size_t i = 0; i < count; ++i) ++counts[rgb_at(rgb, i)];
  std::vector<Entry> entries;
  entries.reserve(counts.size());
  for (const auto& [colour, n] : counts) entries.push_back({colour, n});
  // Sorting makes the result independent of the unordered_map's iteration order, so the same
  // picture always gives the same palette.
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.colour < b.colour; });
  image.palette = median_cut(entries);
  const std::size_t colours = image.palette.size() / 3;
  std::unordered_map<std::uint32_t, std::uint8_t> nearest;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t c = rgb_at(rgb, i);
    auto it = nearest.find(c);
    if (it == nearest.end()) {
      int best = 1 << 30;
      std::uint8_t index = 0;
      // Nearest palette colour by squared RGB distance; with the strict comparison, a tie keeps
      // the lower index. Results are cached per colour, so each distinct colour is searched once.
      for (std::size_t k = 0; k < colours; ++k) {
        int d = 0;
        for (int a = 0; a < 3; ++a) {
          const int e = channel(c, a) - image.palette[3 * k + static_cast<std::size_t>(a)];
          d += e * e;
        }
        if (d < best) {
          best = d;
          index = static_cast<std::uint8_t>(k);
        }
      }
      it = nearest.emplace(c, index).first;
    }
    image.pixels[i] = it->second;
  }
  return image;
}

// --- PNG ---

namespace {

// Stores libpng's message in the string passed as the error pointer, then jumps back to the active
// setjmp. The caller therefore sees a false return with `error` set.
void png_error_to_string(png_structp png, png_const_charp message) {
  *static_cast<std::string*>(png_get_error_ptr(png)) = message;
  png_longjmp(png, 1);
}
void png_warning_ignored(png_structp, png_const_charp) {}

struct PngReader {
  std::FILE* file = nullptr;
  png_structp png = nullptr;
  png_infop info = nullptr;
  // Runs on every return path, releasing the libpng structures and closing the file.
  ~PngReader() {
    if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    if (file) std::fclose(file);
  }
};

// Rows of the decoded image, after the transforms set up. Kept apart from
// read_png_image so that no object with a destructor lives across setjmp.
bool read_rows(PngReader& r, std::vector<std::uint8_t>& out, std::size_t row_bytes, int height) {
  // Each row pointer aims into `out`, so png_read_image decodes straight into one contiguous
  // buffer.
  std::vector<png_bytep> rows(static_cast<std::size_t>(height));
  out.assign(row_bytes * static_cast<std::size_t>(height), 0);
  for (int y = 0; y < height; ++y) rows[static_cast<std::size_t>(y)] = out.data() + row_bytes * static_cast<std::size_t>(y);
  if (setjmp(png_jmpbuf(r.png))) return false;
  png_read_image(r.png, rows.data());
  png_read_end(r.png, nullptr);
  return true;
}

}  // namespace

bool read_png_image(const std::filesystem::path& path, IndexedImage& image, std::string& error) {
  PngReader r;
  r.file = std::fopen(path.c_str(), "rb");
  if (!r.file) {
    error = "cannot open it";
    return false;
  }
  std::array<std::uint8_t, 8> signature{};
  // The 8 signature bytes read here are announced to libpng by png_set_sig_bytes before it reads
  // the rest.
  if (std::fread(signature.data(), 1, 8, r.file) != 8 || png_sig_cmp(signature.data(), 0, 8) != 0) {
    error = "it is not a PNG file";
    return false;
  }
  r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, &png_error_to_string, &png_warning_ignored);
  if (!r.png) {
    error = "libpng could not start";
    return false;
  }
  r.info = png_create_info_struct(r.png);
  png_uint_32 width = 0, height = 0;
  int depth = 0, colour_type = 0;
  // Any libpng error from here on lands back here. A null info struct takes the same path with no
  // message.
  if (!r.info || setjmp(png_jmpbuf(r.png))) {
    if (error.empty()) error = "libpng could not start";
    error = "libpng cannot read it: " + error;
    return false;
  }
  png_init_io(r.png, r.file);
  png_set_sig_bytes(r.png, 8);
  png_read_info(r.png, r.info);
  png_get_IHDR(r.png, r.info, &width, &height, &depth, &colour_type, nullptr, nullptr, nullptr);
  // Caps the size before decoding to bound memory; the exact sizes the reader shows are checked
  // later by gif_problem.
  if (width > 4096 || height > 4096) {
    error = "it is " + std::to_string(width) + "x" + std::to_string(height) + " pixels; the reader shows 320x200, 320x240 and 640x480";
    return false;
  }
  const bool indexed = colour_type == PNG_COLOR_TYPE_PALETTE;
  png_colorp plte = nullptr;
  int plte_count = 0;
  if (indexed) {
    png_get_PLTE(r.png, r.info, &plte, &plte_count);
    // Packing gives one byte per pixel for bit depths below 8, so each row copies directly into
    // pixel indices.
    png_set_packing(r.png);
  } else {
    // Together these transforms turn any non-palette PNG into 8-bit RGB, 3 bytes per pixel, which
    // the row copy below relies on.
    png_set_strip_16(r.png);
    png_set_strip_alpha(r.png);
    png_set_expand(r.png);
    png_set_gray_to_rgb(r.png);
  }
  png_set_interlace_handling(r.png);
  // Applies the transforms so that png_get_rowbytes reports the size of the transformed rows.
  png_read_update_info(r.png, r.info);
  const std::size_t row_bytes = png_get_rowbytes(r.png, r.info);
  std::vector<std::uint8_t> data;
  const int w = static_cast<int>(width), h = static_cast<int>(height);
  if (!read_rows(r, data, row_bytes, h)) {
    error = "libpng cannot read it: " + error;
    return false;
  }
  if (indexed) {
    image = IndexedImage{w, h, {}, {}};
    image.pixels.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y) {
      std::memcpy(image.pixels.data() + static_cast<std::size_t>(y * w), data.data() + row_bytes * static_cast<std::size_t>(y),
                  static_cast<std::size_t>(w));
    }
    for (int i = 0; i < plte_count; ++i) {
      image.palette.insert(image.palette.end(), {plte[i].red, plte[i].green, plte[i].blue});
    }
    // An index beyond the PNG's own palette has no colour to map to, so the image is rejected.
    for (const std::uint8_t p : image.pixels) {
      if (p >= plte_count) {
        error = "a pixel uses colour " + std::to_string(p) + ", beyond its palette of " + std::to_string(plte_count);
        return false;
      }
    }
    return true;
  }
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3);
  for (int y = 0; y < h; ++y) {
    std::memcpy(rgb.data() + static_cast<std::size_t>(y * w) * 3, data.data() + row_bytes * static_cast<std::size_t>(y),
                static_cast<std::size_t>(w) * 3);
  }
  image = quantise(w, h, rgb);
  return true;
}

namespace {

bool write_rows(png_structp png, png_infop info, const IndexedImage& image, std::vector<png_color>& plte,
                std::vector<png_bytep>& rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, plte.data(), static_cast<int>(plte.size()));
  png_write_info(png, info);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

bool write_indexed_png(const std::filesystem::path& path, const IndexedImage& image, std::string& error) {
  std::vector<png_color> plte;
  for (std::size_t i = 0; i + 2 < image.palette.size() && plte.size() < 256; i += 3) {
    plte.push_back({image.palette[i], image.palette[i + 1], image.palette[i + 2]});
  }
  std::vector<png_bytep> rows(static_cast<std::size_t>(image.height));
  // The pixels are copied because libpng takes non-const row pointers.
  std::vector<std::uint8_t> pixels = image.pixels;
  for (int y = 0; y < image.height; ++y) rows[static_cast<std::size_t>(y)] = pixels.data() + static_cast<std::size_t>(y * image.width);
  // Encoded in memory, then written whole: a failure leaves no part file.
  std::vector<std::uint8_t> encoded;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, &png_error_to_string, &png_warning_ignored);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = png && info;
  if (ok) {
    png_set_write_fn(
        png, &encoded,
        [](png_structp p, png_bytep data, png_size_t length) {
          auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(p));
          out->insert(out->end(), data, data + length);
        },
        [](png_structp) {});
    ok = write_rows(png, info, image, plte, rows);
  }
  // The libpng structures are freed on both success and failure, before the result is checked.
  if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
  if (!ok) {
    // A message set by libpng is kept; only when creation failed with no message is a generic one
    // used.
    if (error.empty()) error = "cannot write " + path.string();
    return false;
  }
  return write_file_atomically(path, encoded, 0644, error);
}

bool picture_for_issue(const std::filesystem::path& path, std::vector<std::uint8_t>& gif, std::string& error) {
  // Only a .png is converted, and any other file is taken as GIF bytes. Both then pass through
  // gif_problem, so a converted PNG of the wrong size fails there.
  if (lower_extension(path) == ".png") {
    IndexedImage image;
    if (!read_png_image(path, image, error)) return false;
    gif = encode_gif(image);
  } else if (!read_file(path, gif, error)) {
    error = "cannot read it: " + error;
    return false;
  }
  error = gif_problem(gif);
  return error.empty();
}

}  // namespace builder
