// Decode GIF: header and colour table from the first block read, then the
// image data compacted block by block into the stream area and expanded
// through the string table, one string at a time, into video memory: in
// place, last pixel first, where the string fits in the window, else onto
// the output stack and from there into the planes or across a window move.
//
// Broken files never write outside the tables, the stack or video memory:
// a code beyond the next free code, a string longer than the output stack
// or data that ends while pixels are still missing stop the decode with
// result 4; pixels beyond the picture's size are dropped; a full table
// (4,096 codes) without a clear code stays as it is and decoding goes on;
// a data stream that does not begin with a clear code decodes as if it did.
#include "graphics/gif.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <type_traits>

#include "platform/machine.h"
#include "platform/video.h"
#include "screen/display.h"

namespace graphics {

text::Palette picture_palette{};

namespace {

constexpr std::size_t kStreamStart = kReadAreaBytes;
constexpr int kMaxCodes = 4096;
constexpr std::size_t kStackBytes = 1026;

// Decoder state kept in static storage, as the tables are large. Each
// string's prefix code and last pixel share one entry (one load a step of
// the walk); its length lets a string be written straight into its place
// in the output, last pixel first, without the output stack.
struct Tables {
  std::array<std::uint32_t, kMaxCodes> entry;  // prefix code | last pixel << 16
  std::array<std::uint16_t, kMaxCodes> length;
  std::array<std::uint32_t, kMaxCodes> start;  // where the string was last drawn (pixel index)
  std::array<std::uint8_t, kStackBytes> stack;
};
Tables tables;

// --- The byte stream: read area, compaction, stream area ---

class Stream {
 public:
  Stream(const GifSource& source, std::uint8_t* work) : source_(source), buf_(work) {}

  // Step 1: the first block read into the read area.
  void start() {
    pos_ = 0;
    fill_ = read_block();
  }

  // Header bytes, taken from the read area. Past the bytes read, the file
  // ended early: 0 and the error flag.
  std::uint8_t header_byte() {
    if (pos_ >= fill_) {
      io_error = true;
      return 0;
    }
    return buf_[pos_++];
  }
  std::uint16_t header_word() {
    const std::uint8_t lo = header_byte();
    return static_cast<std::uint16_t>(lo | header_byte() << 8);
  }

  // Step 11: from here on bytes come from the stream area.
  void begin_data() {
    compact();
    while (count_ == 0 && !exhausted_) refill();
  }

  // The next image data byte; when the data has ended, 0 and `missing`
  // counts it (the bit window reads ahead, so that is not an error yet).
  std::uint8_t data_byte() {
    if (count_ == 0) {
      ++missing;
      return 0;
    }
    const std::uint8_t b = buf_[pos_++];
    if (--count_ == 0) {
      do refill();
      while (count_ == 0 && !exhausted_);
    }
    return b;
  }

  // The next `k` (0..3) data bytes as bits 24 - 8k.. of a 24-bit window,
  // when more than three bytes stay in the stream area (so that taking
  // them cannot end the area and no refill is due): the fast path of
  // fetching a code.
  // The decoder takes such bytes through a pointer of its own: from
  // fast_begin() while below fast_end(), then hands the pointer back.
  const std::uint8_t* fast_begin() const { return buf_ + pos_; }
  const std::uint8_t* fast_end() const { return count_ > 3 ? buf_ + pos_ + count_ - 3 : buf_ + pos_; }
  // Three bytes into the stream area: a window that ends at or after it
  // lies in the area, so it can be read from there again.
  const std::uint8_t* fast_window_min() const { return buf_ + kStreamStart + 3; }
  void fast_commit(const std::uint8_t* p) {
    const std::size_t taken = static_cast<std::size_t>(p - (buf_ + pos_));
    pos_ += taken;
    count_ -= taken;
  }

  bool io_error = false;
  int missing = 0;

 private:
  std::uint16_t read_block() {
    std::uint16_t done = 0;
    if (!source_.read(source_.context, buf_, static_cast<std::uint16_t>(kReadAreaBytes), done)) io_error = true;
    return std::min<std::uint16_t>(done, static_cast<std::uint16_t>(kReadAreaBytes));
  }

  // Step 12.
  void refill() {
    fill_ = read_block();
    pos_ = 0;
    if (fill_ == 0) {
      exhausted_ = true;
      return;
    }
    compact();
  }

  // Copies the rest of the read area into the stream area without the
  // sub-block length bytes; a sub-block cut by the end of the read area
  // continues after the next read.
  void compact() {
    std::size_t out = kStreamStart;
    std::size_t n = pending_;
    pending_ = 0;
    for (;;) {
      if (n != 0) {
        const std::size_t take = std::min<std::size_t>(n, fill_ - pos_);
        std::memcpy(buf_ + out, buf_ + pos_, take);
        out += take;
        pos_ += take;
        pending_ = n - take;
        n = 0;
      }
      if (pos_ >= fill_) break;
      n = buf_[pos_++];
    }
    count_ = out - kStreamStart;
    pos_ = kStreamStart;
  }

  GifSource source_;
  std::uint8_t* buf_;
  std::size_t pos_ = 0;
  std::size_t fill_ = 0;
  std::size_t count_ = 0;
  std::size_t pending_ = 0;
  bool exhausted_ = false;
};

// --- Outputs ---

// A run of bytes: mode 13h and, through the 64 KB window, mode 101h.
struct LinearOutput {
  std::uint8_t* window = video::graphics_window();
  std::uint32_t offset = 0;  // 0..65535
  std::uint16_t window_position = 0;

  // `n` pixels in picture order.
  void put(const std::uint8_t* from, std::size_t n) {
    while (n != 0) {
      const std::size_t room = 65536 - offset;
      const std::size_t take = std::min(n, room);
      std::memcpy(window + offset, from, take);
      from += take;
      n -= take;
      offset += static_cast<std::uint32_t>(take);
      if (offset == 65536) next_window();
    }
  }

  // Where pixels may be written in place, and how many fit there.
  std::uint8_t* cursor() const { return window + offset; }
  const std::uint8_t* begin() const { return window; }
  std::size_t room() const { return 65536 - offset; }
  void advance(std::size_t n) {
    offset += static_cast<std::uint32_t>(n);
    if (offset == 65536) next_window();
  }

  void next_window() {
    offset = 0;
    ++window_position;
    video::vesa_set_window(0, window_position);
    window = video::graphics_window();
  }
};

// The planar 320x240 mode: four pixels a byte column, one plane each,
// 80 columns of a 128-byte row.
struct PlanarOutput {
  std::uint16_t offset = 0;
  int plane = 0;
  int column = 80;

  void put(const std::uint8_t* from, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      machine::outp(0x3C4, 0x02);
      machine::outp(0x3C5, static_cast<std::uint8_t>(1 << plane));
      video::store_planar(offset, from[i]);
      plane = (plane + 1) & 3;
      if (plane == 0) {
        ++offset;
        if (--column == 0) {
          column = 80;
          offset = static_cast<std::uint16_t>(offset + 48);
        }
      }
    }
  }

  // Each pixel goes to its own plane: never in place.
  std::uint8_t* cursor() const { return nullptr; }
  const std::uint8_t* begin() const { return nullptr; }
  std::size_t room() const { return 0; }
  void advance(std::size_t) {}
};

// Collects pixels into a span, for the LZW stage on its own.
struct SpanOutput {
  std::span<std::uint8_t> pixels;
  std::size_t at = 0;
  void put(const std::uint8_t* from, std::size_t n) {
    std::memcpy(pixels.data() + at, from, n);
    at += n;
  }
  std::uint8_t* cursor() const { return pixels.data() + at; }
  const std::uint8_t* begin() const { return pixels.data(); }
  std::size_t room() const { return pixels.size() - at; }
  void advance(std::size_t n) { at += n; }
};

// --- The LZW stage ---

// Copies `n` bytes (n >= 2) that do not overlap, short ones as two
// overlapping fixed-size moves, never touching a byte outside either run.
inline void copy_string(std::uint8_t* to, const std::uint8_t* from, std::size_t n) {
  auto move = [&]<std::size_t W>(std::integral_constant<std::size_t, W>) {
    std::uint8_t head[W], tail[W];
    std::memcpy(head, from, W);
    std::memcpy(tail, from + n - W, W);
    std::memcpy(to, head, W);
    std::memcpy(to + n - W, tail, W);
  };
  if (n <= 4) {
    move(std::integral_constant<std::size_t, 2>{});
  } else if (n <= 8) {
    move(std::integral_constant<std::size_t, 4>{});
  } else if (n <= 16) {
    move(std::integral_constant<std::size_t, 8>{});
  } else {
    std::memcpy(to, from, n);
  }
}

struct Lzw {
  int min_code_size = 0;
  std::uint32_t remaining = 0;  // pixels still to be drawn
  std::uint64_t produced = 0;   // pixels the data produced
  bool broken = false;

  // Where pixels go in place: from `dst` while `room` lasts (the output's
  // contiguous room, at most the pixels still missing). The output between
  // `drawn_begin` and `dst` holds the pixels drawn there, pixel index
  // `drawn_from` onwards; a string drawn there before is copied from it.
  struct Place {
    std::uint8_t* dst = nullptr;
    std::size_t room = 0;
    const std::uint8_t* drawn_begin = nullptr;
    std::uint32_t drawn_from = 0;
  };

  template <typename Output>
  void decode(Stream& in, Output& out) {
    const std::uint32_t total = remaining;
    Place place;
    auto sync = [&] {
      const std::size_t used = static_cast<std::size_t>(place.dst - out.cursor());
      out.advance(used);
      remaining -= static_cast<std::uint32_t>(used);
      produced += used;
    };
    auto resume = [&] {
      place.dst = out.cursor();
      place.room = std::min<std::size_t>(out.room(), remaining);
      place.drawn_begin = out.begin();
      place.drawn_from = total - remaining - static_cast<std::uint32_t>(place.dst - place.drawn_begin);
    };
    // A string in picture order; only as many pixels as the picture still
    // misses are drawn.
    auto emit = [&](const std::uint8_t* from, std::size_t n) {
      sync();
      produced += n;
      const std::size_t shown = std::min<std::size_t>(n, remaining);
      if (shown != 0) {
        out.put(from, shown);
        remaining -= static_cast<std::uint32_t>(shown);
      }
      resume();
    };
    resume();
    const bool data_ended = run(in, place, emit);
    sync();
    // Data that ends before the end code is only wrong while pixels are
    // still missing.
    if (data_ended && remaining != 0) broken = true;
  }

  // Decodes codes up to the end code or a fault; true when the data ended
  // before the end code.
  template <typename Emit>
  bool run(Stream& in, Place& place, Emit& emit) {
    const unsigned clear = 1u << min_code_size;
    const unsigned end = clear + 1;
    const unsigned first_free = clear + 2;
    const unsigned initial_size = static_cast<unsigned>(min_code_size) + 1;
    unsigned size = initial_size;
    unsigned limit = 1u << size;
    unsigned mask = limit - 1;
    unsigned next_free = first_free;
    unsigned old_code = 0;
    std::uint32_t old_start = 0;  // where the old code's string was drawn
    std::size_t old_length = 1;   // and its length
    std::uint8_t first_pixel = 0;
    bool need_first = true;  // after a clear code, and at the start
    std::uint32_t window = 0;
    unsigned bit = 24;
    std::uint8_t* const stack = tables.stack.data();
    std::uint32_t* const entry = tables.entry.data();
    std::uint16_t* const length = tables.length.data();
    std::uint32_t* const start = tables.start.data();
    if (in.io_error) return false;  // the first block read failed
    std::fill(length, length + clear, std::uint16_t{1});  // the literals

    // The stream bytes and the place in the output, in locals: stores of
    // pixels may alias anything, so members would be reloaded after each.
    // The fast path also needs the window's three bytes to lie in the
    // stream area: not so for the first bytes after a refill.
    const std::uint8_t* const sp_min = in.fast_window_min();
    const std::uint8_t* sp = in.fast_begin();
    const std::uint8_t* sp_end = sp >= sp_min ? in.fast_end() : sp;
    std::uint8_t* dst = place.dst;
    std::size_t room = place.room;
    const std::uint8_t* drawn_begin = place.drawn_begin;
    std::uint32_t drawn_from = place.drawn_from;
    auto save = [&] {
      in.fast_commit(sp);
      place.dst = dst;
      place.room = room;
    };
    auto load = [&] {
      sp = in.fast_begin();
      sp_end = sp >= sp_min ? in.fast_end() : sp;
      dst = place.dst;
      room = place.room;
      drawn_begin = place.drawn_begin;
      drawn_from = place.drawn_from;
    };

    for (;;) {
      // Fetching a code: the bit window holds the next three stream bytes.
      const unsigned k = bit >> 3;
      unsigned code;
      if (sp < sp_end) {
        // More than three bytes stay in the stream area: no refill and no
        // end of data can come from these, and the window's three bytes
        // are the three before the stream position.
        sp += std::min(k, 3u);
        std::uint32_t w;
        std::memcpy(&w, sp - 3, 4);
        window = w & 0xFFFFFF;
        bit &= 7;
        code = (window >> bit) & mask;
        bit += size;
      } else {
        save();
        if (k == 1) {
          window = (window >> 8) | static_cast<std::uint32_t>(in.data_byte()) << 16;
        } else if (k == 2) {
          window >>= 16;
          window |= static_cast<std::uint32_t>(in.data_byte()) << 8;
          window |= static_cast<std::uint32_t>(in.data_byte()) << 16;
        } else if (k >= 3) {
          window = in.data_byte();
          window |= static_cast<std::uint32_t>(in.data_byte()) << 8;
          window |= static_cast<std::uint32_t>(in.data_byte()) << 16;
        }
        bit &= 7;
        code = (window >> bit) & mask;
        // The code's bits must lie in bytes the data really holds.
        if (in.missing > 0 && bit + size > 24u - 8u * static_cast<unsigned>(std::min(in.missing, 3))) {
          return true;
        }
        bit += size;
        if (in.io_error) return false;
        load();
      }
      if (code - clear < 2) {  // the clear code or the end code
        if (code == end) {
          save();
          return false;
        }
        size = initial_size;
        limit = 1u << size;
        mask = limit - 1;
        next_free = first_free;
        need_first = true;
        continue;
      }
      const std::uint32_t at = drawn_from + static_cast<std::uint32_t>(dst - drawn_begin);
      if (need_first) {
        // The first code after a clear code is a single pixel.
        if (code >= clear) {
          broken = true;
          save();
          return false;
        }
        need_first = false;
        old_code = code;
        old_start = at;
        old_length = 1;
        first_pixel = static_cast<std::uint8_t>(code);
        if (room != 0) {
          *dst++ = first_pixel;
          --room;
        } else {
          save();
          emit(&first_pixel, 1);
          load();
        }
        continue;
      }
      const unsigned incoming = code;
      unsigned c = code;
      // A code equal to the next free code is the old string and its
      // first pixel.
      const bool own_first = c >= next_free;
      if (own_first) {
        if (c > next_free) {  // a code that is not defined yet
          broken = true;
          save();
          return false;
        }
        c = old_code;
      }
      const std::size_t n = length[c] + (own_first ? 1u : 0u);
      if (n > kStackBytes) {  // longer than the output stack holds
        broken = true;
        save();
        return false;
      }
      if (n <= room) {
        std::uint8_t* const to = dst;
        if (c < clear) {
          to[0] = static_cast<std::uint8_t>(c);
        } else if (start[c] >= drawn_from) {
          // Drawn before where it can still be read: copied from there.
          copy_string(to, drawn_begin + (start[c] - drawn_from), length[c]);
        } else {
          std::uint8_t* top = to + length[c];
          while (c >= clear) {
            const std::uint32_t e = entry[c];
            *--top = static_cast<std::uint8_t>(e >> 16);
            c = e & 0xFFFF;
          }
          *--top = static_cast<std::uint8_t>(c);
        }
        if (own_first) to[n - 1] = first_pixel;
        first_pixel = to[0];
        dst += n;
        room -= n;
      } else {
        std::uint8_t* top = stack + n;
        if (own_first) *--top = first_pixel;
        while (c >= clear) {
          const std::uint32_t e = entry[c];
          *--top = static_cast<std::uint8_t>(e >> 16);
          c = e & 0xFFFF;
        }
        first_pixel = static_cast<std::uint8_t>(c);
        *--top = first_pixel;
        save();
        emit(stack, n);  // cut by the window's end or the picture's
        load();
      }
      if (next_free < kMaxCodes) {
        entry[next_free] = static_cast<std::uint32_t>(old_code) | static_cast<std::uint32_t>(first_pixel) << 16;
        length[next_free] = static_cast<std::uint16_t>(old_length + 1);
        start[next_free] = old_start;
        ++next_free;
        if (next_free >= limit && size < 12) {
          ++size;
          limit <<= 1;
          mask = limit - 1;
        }
      }
      old_code = incoming;
      old_start = at;
      old_length = n;
    }
  }
};

// --- Modes ---

void clear_planar_memory() {
  machine::outp(0x3C4, 0x02);
  machine::outp(0x3C5, 0x0F);
  for (std::uint32_t offset = 0; offset < 65536; ++offset) video::store_planar(static_cast<std::uint16_t>(offset), 0);
}

void write_crtc(std::uint8_t index, std::uint8_t value) {
  machine::outp(0x3D4, index);
  machine::outp(0x3D5, value);
}

void set_planar_mode() {
  video::set_mode(video::kModeGraphics);
  machine::outp(0x3C4, 0x04);
  machine::outp(0x3C5, 0x06);  // chain 4 off
  machine::outp(0x3C4, 0x00);
  machine::outp(0x3C5, 0x01);  // synchronous reset
  machine::outp(0x3C2, 0xE3);  // 480-line timing, negative syncs
  machine::outp(0x3C4, 0x00);
  machine::outp(0x3C5, 0x03);  // restart
  machine::outp(0x3D4, 0x11);
  write_crtc(0x11, static_cast<std::uint8_t>(machine::inp(0x3D5) & 0x7F));  // unlock registers 0..7
  static constexpr std::uint8_t kTiming[][2] = {
      {0x06, 0x0D}, {0x07, 0x3E}, {0x09, 0x41}, {0x10, 0xEA}, {0x11, 0xAC},
      {0x12, 0xDF}, {0x14, 0x00}, {0x15, 0xE7}, {0x16, 0x06}, {0x17, 0xE3},
  };
  for (const auto& pair : kTiming) write_crtc(pair[0], pair[1]);
  write_crtc(0x13, 0x40);  // 128 bytes a row in each plane
  clear_planar_memory();
}

bool mode_listed(const std::array<std::uint8_t, 256>& info, std::uint16_t mode) {
  // The far pointer at byte 14; the list stands in the block (segment 0).
  const std::uint16_t list = static_cast<std::uint16_t>(info[14] | info[15] << 8);
  const std::uint16_t segment = static_cast<std::uint16_t>(info[16] | info[17] << 8);
  if (segment != 0) return false;
  for (std::size_t at = list; at + 1 < info.size(); at += 2) {
    const std::uint16_t m = static_cast<std::uint16_t>(info[at] | info[at + 1] << 8);
    if (m == 0xFFFF) return false;
    if (m == mode) return true;
  }
  return false;
}

// Select picture mode: 0, or the result 2 or 3. `planar` tells the layout.
std::uint8_t select_picture_mode(std::uint16_t width, std::uint16_t height, bool& planar) {
  planar = false;
  if (width == 320 && height == 200) {
    video::set_mode(video::kModeGraphics);
    return kGifDrawn;
  }
  if (width == 320 && height == 240) {
    planar = true;
    set_planar_mode();
    return kGifDrawn;
  }
  if (width == 640 && height == 480) {
    std::array<std::uint8_t, 256> info{};
    if (video::vesa_controller_info(info) != 0x004F) return kGifNoVesa;
    if (!mode_listed(info, video::kVesaMode640x480)) return kGifNoVesa;
    if (video::vesa_set_mode(video::kVesaMode640x480) != 0x004F) return kGifNoVesa;
    if (video::vesa_set_window(0, 0) != 0x004F) return kGifNoVesa;
    return kGifDrawn;
  }
  return kGifBadSize;
}

// All 256 entries after the start of a vertical retrace.
void load_dac(const std::uint8_t* colours) {
  text::wait_vertical_retrace();
  machine::outp(0x3C8, 0);
  for (std::size_t i = 0; i < 768; ++i) machine::outp(0x3C9, colours[i]);
}

bool file_read(void* context, std::uint8_t* buffer, std::uint16_t count, std::uint16_t& done) {
  auto& file = *static_cast<dos::File*>(context);
  done = 0;
  const bool ok = dos::read(file, buffer, count, &done);
  return dos::io_result() == 0 && ok;
}

// Reads sub-blocks out of a span, for decode_lzw.
struct SpanReader {
  std::span<const std::uint8_t> bytes;
  std::size_t at = 0;
};
bool span_read(void* context, std::uint8_t* buffer, std::uint16_t count, std::uint16_t& done) {
  auto& r = *static_cast<SpanReader*>(context);
  const std::size_t n = std::min<std::size_t>(count, r.bytes.size() - r.at);
  if (n != 0) std::memcpy(buffer, r.bytes.data() + r.at, n);
  r.at += n;
  done = static_cast<std::uint16_t>(n);
  return true;
}

}  // namespace

std::uint8_t decode_gif(dos::File& file, std::uint8_t* work, std::uint8_t palette_mode) {
  return decode_gif(GifSource{&file_read, &file}, work, palette_mode);
}

std::uint8_t decode_gif(const GifSource& source, std::uint8_t* work, std::uint8_t palette_mode) {
  Stream in(source, work);
  in.start();

  // "GIF87a" or "GIF89a", compared as it arrives.
  static constexpr char kSignature[] = "GIF8?a";
  bool signature_ok = true;
  for (int i = 0; i < 6; ++i) {
    const std::uint8_t c = in.header_byte();
    const bool version = i == 4 && (c == '7' || c == '9');
    signature_ok = signature_ok && (version || c == static_cast<std::uint8_t>(kSignature[i]));
  }
  if (!signature_ok) return kGifNotSupported;
  in.header_word();  // logical screen width and height
  in.header_word();
  const std::uint8_t packed = in.header_byte();
  if ((packed & 0x80) == 0) return kGifNotSupported;
  const unsigned colour_count = 2u << (packed & 7);
  in.header_byte();  // background colour, aspect ratio
  in.header_byte();
  for (unsigned i = 0; i < colour_count * 3; ++i) picture_palette[i] = static_cast<std::uint8_t>(in.header_byte() >> 2);
  in.header_byte();  // image separator (not examined)
  in.header_word();  // left, top
  in.header_word();
  const std::uint16_t width = in.header_word();
  const std::uint16_t height = in.header_word();
  if (width > 640 || height > 480) return kGifBadSize;
  const std::uint8_t image_packed = in.header_byte();
  if ((image_packed & 0x40) != 0) return kGifNotSupported;
  const int min_code_size = in.header_byte();
  if (in.io_error) return kGifReadError;  // the file ended inside the header
  if (min_code_size < 1 || min_code_size > 11) return kGifNotSupported;

  bool planar = false;
  const std::uint8_t mode = select_picture_mode(width, height, planar);
  if (mode != kGifDrawn) return mode;

  static constexpr std::array<std::uint8_t, 768> kBlack{};
  load_dac(palette_mode == kPaletteBefore ? picture_palette.data() : kBlack.data());

  in.begin_data();
  Lzw lzw;
  lzw.min_code_size = min_code_size;
  lzw.remaining = static_cast<std::uint32_t>(width) * height;
  if (planar) {
    PlanarOutput out;
    lzw.decode(in, out);
  } else {
    LinearOutput out;
    lzw.decode(in, out);
  }

  if (palette_mode == kPaletteAfter) load_dac(picture_palette.data());
  return in.io_error || lzw.broken ? kGifReadError : kGifDrawn;
}

long decode_lzw(std::span<const std::uint8_t> blocks, int min_code_size, std::span<std::uint8_t> pixels) {
  if (min_code_size < 1 || min_code_size > 11) return -1;
  static std::array<std::uint8_t, kGifWorkBytes> work;
  SpanReader reader{blocks};
  Stream in(GifSource{&span_read, &reader}, work.data());
  in.start();
  in.begin_data();
  Lzw lzw;
  lzw.min_code_size = min_code_size;
  lzw.remaining = static_cast<std::uint32_t>(pixels.size());
  SpanOutput out{pixels};
  lzw.decode(in, out);
  if (in.io_error || lzw.broken) return -1;
  return static_cast<long>(lzw.produced);
}

}  // namespace graphics
