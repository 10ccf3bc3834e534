/*
 * Converts the issue's fixed-size stored records (menu, section table, directory and options) to
 * and from their structs, and undoes the XOR scrambling of content bytes. Each decode walks a
 * Reader over a span of exactly the record's size, and each encode walks a Writer, field by field
 * in the same order. Decoding an encoded record therefore gives back the same values, except in
 * the slots that are not stored. The directory nests one menu record and four section tables
 * inside its own layout.
 */
#include "format/issue_format.h"

#include <algorithm>

namespace issue {
namespace {

// Little-endian cursor over a fixed record.
class Reader {
 public:
  // Reads advance a private position and do no bounds check. They rely on callers passing
  // fixed-size spans whose sizes match the fields read.
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint8_t u8() { return bytes_[at_++]; }
  std::int16_t i16() {
    // Two bytes are joined low byte first: 0xFE 0xFF gives 0xFFFE, which is -2 as a signed value.
    const auto v = static_cast<std::uint16_t>(bytes_[at_] | (bytes_[at_ + 1] << 8));
    at_ += 2;
    return static_cast<std::int16_t>(v);
  }
  // Reads the same bytes as i16 but as unsigned: 0xFE 0xFF gives 65534.
  std::uint16_t u16() { return static_cast<std::uint16_t>(i16()); }
  std::int32_t i32() {
    const std::uint32_t v = static_cast<std::uint32_t>(bytes_[at_]) | (static_cast<std::uint32_t>(bytes_[at_ + 1]) << 8) |
                            (static_cast<std::uint32_t>(bytes_[at_ + 2]) << 16) |
                            (static_cast<std::uint32_t>(bytes_[at_ + 3]) << 24);
    at_ += 4;
    return static_cast<std::int32_t>(v);
  }
  // Returns a view into the same buffer and moves the position past it.
  std::span<const std::uint8_t> take(std::size_t n) {
    const auto s = bytes_.subspan(at_, n);
    at_ += n;
    return s;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

// Mirror of Reader: writes little-endian values at a position that advances through the given
// span.
class Writer {
 public:
  explicit Writer(std::span<std::uint8_t> bytes) : bytes_(bytes) {}
  void u8(std::uint8_t v) { bytes_[at_++] = v; }
  void i16(std::int16_t v) {
    const auto u = static_cast<std::uint16_t>(v);
    bytes_[at_++] = static_cast<std::uint8_t>(u & 0xFF);
    bytes_[at_++] = static_cast<std::uint8_t>(u >> 8);
  }
  void i32(std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) bytes_[at_++] = static_cast<std::uint8_t>(u >> (8 * i));
  }
  std::span<std::uint8_t> take(std::size_t n) {
    const auto s = bytes_.subspan(at_, n);
    at_ += n;
    return s;
  }

 private:
  std::span<std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

}  // namespace

void descramble(std::uint8_t* block, std::uint16_t count) {
  // XOR with the same constant twice restores the byte, so this one loop both scrambles and
  // descrambles.
  for (std::uint16_t i = 0; i < count; ++i) block[i] ^= kScrambleConstant;
}

MenuRecord decode_menu_record(std::span<const std::uint8_t, kMenuRecordBytes> bytes) {
  Reader r(bytes);
  MenuRecord m;
  m.left_count = r.i16();
  m.right_count = r.i16();
  m.first_row = r.i16();
  m.left_column = r.i16();
  m.left_width = r.i16();
  m.right_column = r.i16();
  m.right_width = r.i16();
  for (auto& v : m.offset) v = r.i32();
  for (auto& v : m.picture) v = r.i32();
  for (auto& v : m.size) v = r.i32();
  // type[0] is not stored, so it is set to 0 here.
  m.type[0] = 0;
  // The stored sizes add up to 474 bytes: seven words (14 bytes), three arrays of 33 int32 (396)
  // and 32 types (64).
  for (int i = 1; i <= kMaxItems; ++i) m.type[i] = r.i16();
  return m;
}

void encode_menu_record(const MenuRecord& m, std::span<std::uint8_t, kMenuRecordBytes> bytes) {
  Writer w(bytes);
  w.i16(m.left_count);
  w.i16(m.right_count);
  w.i16(m.first_row);
  w.i16(m.left_column);
  w.i16(m.left_width);
  w.i16(m.right_column);
  w.i16(m.right_width);
  for (auto v : m.offset) w.i32(v);
  for (auto v : m.picture) w.i32(v);
  for (auto v : m.size) w.i32(v);
  for (int i = 1; i <= kMaxItems; ++i) w.i16(m.type[i]);
}

SectionTable decode_section_table(std::span<const std::uint8_t, kSectionTableBytes> bytes) {
  Reader r(bytes);
  SectionTable t;
  for (SectionEntry& e : t) {
    const auto heading = r.take(13);
    // The length byte is clamped to 12, the room in the 13-byte slot, so a bad length cannot run
    // into the start field.
    const std::size_t n = std::min<std::size_t>(heading[0], 12);
    e.heading.assign(reinterpret_cast<const char*>(heading.data() + 1), n);
    e.start = r.u16();
  }
  return t;
}

void encode_section_table(const SectionTable& t, std::span<std::uint8_t, kSectionTableBytes> bytes) {
  Writer w(bytes);
  for (const SectionEntry& e : t) {
    const auto heading = w.take(13);
    // Unused heading bytes are zeroed, so the stored bytes depend only on the heading and the
    // start.
    std::fill(heading.begin(), heading.end(), 0);
    const std::size_t n = std::min<std::size_t>(e.heading.size(), 12);
    heading[0] = static_cast<std::uint8_t>(n);
    std::copy_n(e.heading.begin(), n, heading.begin() + 1);
    // The 16-bit pattern is the same whether cast signed or unsigned, so starts above 32767 come
    // back unchanged.
    w.i16(static_cast<std::int16_t>(e.start));
  }
}

IssueDirectory decode_directory(std::span<const std::uint8_t, kDirectoryBytes> bytes) {
  Reader r(bytes);
  IssueDirectory d;
  d.root = decode_menu_record(r.take(kMenuRecordBytes).first<kMenuRecordBytes>());
  for (auto& v : d.well_known) v = r.i32();
  d.content_length = r.i32();
  // Slot 0 of sectioned_offset and of section_table is neither read nor written; the four stored
  // entries fill slots 1..4.
  for (int i = 1; i <= 4; ++i) d.sectioned_offset[i] = r.i32();
  // Each table follows the one before it, for 474 + 28 + 4 + 16 + 4 x 120 = 1002 bytes in all.
  for (int i = 1; i <= 4; ++i) d.section_table[i] = decode_section_table(r.take(kSectionTableBytes).first<kSectionTableBytes>());
  return d;
}

void encode_directory(const IssueDirectory& d, std::span<std::uint8_t, kDirectoryBytes> bytes) {
  Writer w(bytes);
  encode_menu_record(d.root, w.take(kMenuRecordBytes).first<kMenuRecordBytes>());
  for (auto v : d.well_known) w.i32(v);
  w.i32(d.content_length);
  for (int i = 1; i <= 4; ++i) w.i32(d.sectioned_offset[i]);
  for (int i = 1; i <= 4; ++i) encode_section_table(d.section_table[i], w.take(kSectionTableBytes).first<kSectionTableBytes>());
}

OptionsRecord decode_options(std::span<const std::uint8_t, kOptionsRecordBytes> b) {
  // The positional braces follow the struct's field order, which is also the order encode_options
  // writes.
  return {b[0], b[1], b[2], b[3], b[4], b[5], b[6]};
}

void encode_options(const OptionsRecord& o, std::span<std::uint8_t, kOptionsRecordBytes> b) {
  b[0] = o.music_volume;
  b[1] = o.sound_volume;
  b[2] = o.tune;
  b[3] = o.rotate_music;
  b[4] = o.mouse_support;
  b[5] = o.brightness;
  b[6] = o.font;
}

}  // namespace issue
