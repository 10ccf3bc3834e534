// Laying out and reading RAD version 1 modules, and timing their first pass.
#include "module.h"

#include <algorithm>
#include <set>

namespace radmake {

namespace {

// The 16 signature bytes; the version byte follows at offset 16.
constexpr std::array<std::uint8_t, 16> kSignature = {'R', 'A', 'D', ' ', 'b', 'y', ' ', 'R',
                                                     'E', 'A', 'L', 'i', 'T', 'Y', '!', '!'};

// Stores v little-endian, for example 0x1234 as 0x34 at at and 0x12 at at+1; out must already
// reach at+1.
void put16(std::vector<std::uint8_t>& out, std::size_t at, unsigned v) {
  out[at] = static_cast<std::uint8_t>(v & 0xFF);
  out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// A bounded cursor over the file: every read checks the end first.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  bool byte(std::uint8_t& v) {
    if (pos_ >= bytes_.size()) return false;
    v = bytes_[pos_++];
    return true;
  }
  std::size_t pos() const { return pos_; }
  // No bounds check here: after a seek past the end, the next byte() fails.
  void seek(std::size_t p) { pos_ = p; }
  std::size_t size() const { return bytes_.size(); }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
};

// Error prefix naming the byte offset of the mistake.
std::string at(std::size_t offset) { return "offset " + std::to_string(offset) + ": "; }

// Reads lines until one whose line byte has bit 7 set; within a line, reads cells until one whose
// channel byte has bit 7 set. Line numbers must rise strictly, from 0 to 63.
bool decode_pattern(Reader& r, int number, Pattern& pattern, std::string& error) {
  const std::string where = "pattern " + std::to_string(number);
  int previous = -1;
  for (;;) {
    const std::size_t line_at = r.pos();
    std::uint8_t line_byte = 0;
    if (!r.byte(line_byte)) {
      error = at(line_at) + where + " runs past the end of the file";
      return false;
    }
    Line line;
    // The low 7 bits give the line number; bit 7 marks the pattern's last line.
    line.number = line_byte & 0x7F;
    if (line.number >= kLinesPerPattern || line.number <= previous) {
      error = at(line_at) + where + ": line " + std::to_string(line.number) +
              (line.number >= kLinesPerPattern ? " is past line 63" : " does not follow line " + std::to_string(previous));
      return false;
    }
    previous = line.number;
    for (;;) {
      const std::size_t cell_at = r.pos();
      std::uint8_t channel = 0, note = 0, fx = 0, param = 0;
      // A parameter byte follows only when the effect nibble is nonzero; the check stops at the
      // first missing byte.
      if (!r.byte(channel) || !r.byte(note) || !r.byte(fx) || ((fx & 0x0F) != 0 && !r.byte(param))) {
        error = at(cell_at) + where + " runs past the end of the file";
        return false;
      }
      Cell c;
      c.channel = channel & 0x0F;
      c.note = note & 0x0F;
      c.octave = (note >> 4) & 7;
      // The 5-bit instrument takes its top bit from bit 7 of the note byte and its low four bits
      // from the effect byte's high nibble; for example, note 0x80 and fx 0x3C give instrument 19
      // and effect 12.
      c.instrument = ((note >> 7) << 4) | (fx >> 4);
      c.effect = fx & 0x0F;
      c.param = param;
      const std::string cell = where + " line " + std::to_string(line.number) + ": ";
      // Bits 4 to 6 of the channel byte must be clear, bit 7 is the last-cell flag, and the low
      // nibble must be below kChannels.
      if ((channel & 0x70) != 0 || c.channel >= kChannels) {
        error = at(cell_at) + cell + "channel byte " + std::to_string(channel) + " names no channel 0..8";
        return false;
      }
      // Rejects note nibbles 13 and 14, and note 0 or kKeyOff with any nonzero octave.
      if (c.note == 13 || c.note == 14 || (c.note == 0 && c.octave != 0) || (c.note == kKeyOff && c.octave != 0)) {
        error = at(cell_at) + cell + "note byte " + std::to_string(note) + " is no note";
        return false;
      }
      // Each earlier cell must have a lower channel, so channels rise strictly within a line and a
      // repeated channel is rejected.
      for (const Cell& other : line.cells) {
        if (other.channel >= c.channel) {
          error = at(cell_at) + cell + "channel " + std::to_string(c.channel) + " out of order";
          return false;
        }
      }
      line.cells.push_back(c);
      if (channel & 0x80) break;
    }
    pattern.lines.push_back(std::move(line));
    // Success comes only through the last-line flag; every other exit is an error.
    if (line_byte & 0x80) return true;
  }
}

}  // namespace

std::span<const std::uint8_t, 16> signature() { return kSignature; }

// Writes the signature, version, flags, description, instrument list ended by 0, the order count
// and entries, then a table of 2-byte pattern offsets, filling each entry as its pattern's bytes
// are appended.
bool encode(const Module& m, std::vector<std::uint8_t>& out, std::string& error) {
  out.assign(kSignature.begin(), kSignature.end());
  out.push_back(kVersion);
  // Speed keeps its low 5 bits, so 33 is stored as 1; bit 6 marks the slow timer and bit 7 a
  // description.
  out.push_back(static_cast<std::uint8_t>((m.speed & 0x1F) | (m.slow_timer ? 0x40 : 0) | (m.description ? 0x80 : 0)));
  if (m.description) {
    out.insert(out.end(), m.description->begin(), m.description->end());
    out.push_back(0);
  }
  for (const Instrument& i : m.instruments) {
    out.push_back(static_cast<std::uint8_t>(i.number));
    out.insert(out.end(), i.bytes.begin(), i.bytes.end());
  }
  out.push_back(0);
  if (m.orders.size() > 255) {
    error = "the order list has " + std::to_string(m.orders.size()) + " entries; at most 255 fit";
    return false;
  }
  out.push_back(static_cast<std::uint8_t>(m.orders.size()));
  out.insert(out.end(), m.orders.begin(), m.orders.end());
  // The table starts zeroed; an empty pattern keeps offset 0, which decode reads as no pattern.
  const std::size_t table = out.size();
  out.resize(out.size() + 2 * kPatterns, 0);
  for (int p = 0; p < kPatterns; ++p) {
    const Pattern& pattern = m.patterns[static_cast<std::size_t>(p)];
    if (pattern.lines.empty()) continue;
    // Offsets are 16-bit, so only the start of each pattern must lie within 0xFFFF; its body may
    // run further.
    if (out.size() > 0xFFFF) {
      error = "pattern " + std::to_string(p) + " starts past 64 KB, where no offset reaches";
      return false;
    }
    put16(out, table + 2 * static_cast<std::size_t>(p), static_cast<unsigned>(out.size()));
    for (std::size_t l = 0; l < pattern.lines.size(); ++l) {
      const Line& line = pattern.lines[l];
      // Bit 7 marks the last line of a pattern, and on the channel byte the last cell of a line,
      // as decode_pattern expects.
      out.push_back(static_cast<std::uint8_t>(line.number | (l + 1 == pattern.lines.size() ? 0x80 : 0)));
      for (std::size_t k = 0; k < line.cells.size(); ++k) {
        const Cell& c = line.cells[k];
        out.push_back(static_cast<std::uint8_t>(c.channel | (k + 1 == line.cells.size() ? 0x80 : 0)));
        out.push_back(static_cast<std::uint8_t>(c.note | (c.octave << 4) | ((c.instrument >> 4) << 7)));
        out.push_back(static_cast<std::uint8_t>(((c.instrument & 0x0F) << 4) | c.effect));
        // The parameter byte is written only for a nonzero effect, matching the read in
        // decode_pattern.
        if (c.effect != 0) out.push_back(static_cast<std::uint8_t>(c.param));
      }
    }
  }
  return true;
}

// m is reset first, so after a failure it holds only what was read before the error.
bool decode(std::span<const std::uint8_t> file, Module& m, std::string& error) {
  m = Module{};
  if (file.size() < kHeaderSize || !std::equal(kSignature.begin(), kSignature.end(), file.begin())) {
    error = "not a RAD module (no RAD signature)";
    return false;
  }
  if (file[16] != kVersion) {
    error = at(16) + "version byte " + std::to_string(file[16]) + " is not version 1 (16)";
    return false;
  }
  Reader r(file);
  r.seek(kHeaderSize);
  std::uint8_t flags = 0;
  if (!r.byte(flags)) {
    error = at(r.pos()) + "the file ends before the flags byte";
    return false;
  }
  // Bit 5 of the flags byte is rejected; the low 5 bits give the speed.
  if (flags & 0x20) {
    error = at(kHeaderSize) + "flags bit 5 is set, which version 1 does not use";
    return false;
  }
  m.speed = flags & 0x1F;
  m.slow_timer = (flags & 0x40) != 0;
  if (flags & 0x80) {
    std::vector<std::uint8_t> text;
    // Reads byte by byte up to a 0 byte, which is not kept.
    for (std::uint8_t b = 0;;) {
      if (!r.byte(b)) {
        error = at(r.pos()) + "the description has no end (0 byte)";
        return false;
      }
      if (b == 0) break;
      text.push_back(b);
    }
    m.description = std::move(text);
  }
  // Each instrument number must lie between 1 and kMaxInstrument and appear once; a 0 byte ends
  // the list.
  std::set<int> numbers;
  for (;;) {
    const std::size_t inst_at = r.pos();
    std::uint8_t number = 0;
    if (!r.byte(number)) {
      error = at(inst_at) + "the instrument list has no end (0 byte)";
      return false;
    }
    if (number == 0) break;
    if (number > kMaxInstrument || !numbers.insert(number).second) {
      error = at(inst_at) + "instrument number " + std::to_string(number) +
              (number > kMaxInstrument ? " is past 31" : " comes twice");
      return false;
    }
    Instrument inst;
    inst.number = number;
    // Decoded instruments are named "i" plus their number, for example i7.
    inst.name = "i";  // (not "i" + ...: GCC 12 warns wrongly about that at -O3)
    inst.name += std::to_string(number);
    for (std::uint8_t& b : inst.bytes) {
      if (!r.byte(b)) {
        error = at(inst_at) + "instrument " + std::to_string(number) + " runs past the end of the file";
        return false;
      }
    }
    m.instruments.push_back(inst);
  }
  std::uint8_t length = 0;
  if (!r.byte(length)) {
    error = at(r.pos()) + "the file ends before the order list";
    return false;
  }
  for (int i = 0; i < length; ++i) {
    std::uint8_t entry = 0;
    if (!r.byte(entry)) {
      error = at(r.pos()) + "the order list runs past the end of the file";
      return false;
    }
    // Entries of kJump and above are jumps and pass; pattern entries must be below kPatterns.
    if (entry < kJump && entry >= kPatterns) {
      // r.pos() - 1 points at the entry byte itself.
      error = at(r.pos() - 1) + "order " + std::to_string(i) + " names pattern " + std::to_string(entry) +
              "; there are 32 (0..31)";
      return false;
    }
    m.orders.push_back(entry);
  }
  std::array<unsigned, kPatterns> offsets{};
  for (unsigned& o : offsets) {
    std::uint8_t lo = 0, hi = 0;
    if (!r.byte(lo) || !r.byte(hi)) {
      error = at(r.pos()) + "the pattern offset table runs past the end of the file";
      return false;
    }
    // Little-endian, matching put16.
    o = lo | (hi << 8);
  }
  for (int p = 0; p < kPatterns; ++p) {
    const unsigned offset = offsets[static_cast<std::size_t>(p)];
    if (offset == 0) continue;
    // Offset 0 means no pattern; any other offset must lie past the offset table and inside the
    // file. Each pattern is read with its own Reader, so patterns may appear in any order.
    if (offset < r.pos() || offset >= file.size()) {
      error = "pattern " + std::to_string(p) + " at offset " + std::to_string(offset) +
              (offset >= file.size() ? " lies past the end of the file" : " lies inside the module's header");
      return false;
    }
    Reader pr(file);
    pr.seek(offset);
    if (!decode_pattern(pr, p, m.patterns[static_cast<std::size_t>(p)], error)) return false;
  }
  return true;
}

// Divides the PC timer's input clock by the divisor: 65536 gives about 18.2 Hz; 1193080 / 50
// truncates to 23861, giving about 50.006 Hz.
double tick_rate(bool slow_timer) {
  constexpr double kInput = 1193182.0;
  return slow_timer ? kInput / 65536.0 : kInput / (1193080 / 50);
}

// Walks the order list once from position 0, counting orders, lines and ticks, until the list ends
// or the first jump; jump targets are not followed, so only the first pass is timed.
Playback measure(const Module& m) {
  Playback pb;
  // An empty order list, or one starting with a jump, gives an all-zero result.
  if (m.orders.empty() || m.orders[0] >= kJump) return pb;
  int speed = m.speed;
  std::size_t position = 0;
  int start_line = 0;
  for (;;) {
    const Pattern& pattern = m.patterns[m.orders[position] & 0x1F];
    ++pb.orders;
    int next_line = 0;
    bool broke = false;
    // Each line costs the current speed in ticks, including lines absent from the pattern.
    for (int n = start_line; n < kLinesPerPattern && !broke; ++n) {
      ++pb.lines;
      auto line = std::find_if(pattern.lines.begin(), pattern.lines.end(), [n](const Line& l) { return l.number == n; });
      if (line != pattern.lines.end()) {
        for (const Cell& c : line->cells) {
          // A speed change counts from the line it is on; cells after a break in the same line are
          // not scanned.
          if (c.effect == kSetSpeed) speed = c.param;
          // A break with a parameter below 64 ends the pattern after this line, and the next
          // pattern starts at that line; a larger parameter is ignored.
          if (c.effect == kPatternBreak && c.param < kLinesPerPattern) {
            broke = true;
            next_line = c.param;
            break;
          }
        }
      }
      // Speed 0 counts as 256 ticks.
      const int ticks = speed == 0 ? 256 : speed;
      pb.ticks += ticks + (broke ? 1 : 0);
    }
    start_line = next_line;
    ++position;
    if (position >= m.orders.size()) break;
    if (m.orders[position] >= kJump) {
      pb.ends_in_jump = true;
      break;
    }
  }
  // For example, 3000 ticks at about 50 Hz come to roughly 60 seconds.
  pb.seconds = static_cast<double>(pb.ticks) / tick_rate(m.slow_timer);
  return pb;
}

// Collects every problem, in readable form, instead of stopping at the first; an empty result
// means none were found.
std::vector<std::string> playability_problems(const Module& m) {
  std::vector<std::string> out;
  if (m.orders.empty()) out.push_back("the order list is empty");
  std::set<int> defined;
  for (const Instrument& i : m.instruments) defined.insert(i.number);
  for (std::size_t i = 0; i < m.orders.size(); ++i) {
    const int e = m.orders[i];
    const std::string order = "order " + std::to_string(i) + ": ";
    if (e >= kJump) {
      // A jump entry encodes its target position as the entry minus kJump.
      const std::size_t target = static_cast<std::size_t>(e - kJump);
      if (i == 0) out.push_back(order + "the order list may not start with a jump");
      if (target >= m.orders.size())
        out.push_back(order + "jump to position " + std::to_string(target) + ", past the end of the list");
      else if (m.orders[target] >= kJump)
        out.push_back(order + "jump to position " + std::to_string(target) + ", which is a jump itself");
    } else if (m.patterns[static_cast<std::size_t>(e)].lines.empty()) {
      out.push_back(order + "pattern " + std::to_string(e) + " is empty");
    }
  }
  // Each undefined instrument is reported once, at its first use, scanning patterns in order and
  // lines within each pattern.
  std::set<int> reported;
  for (int p = 0; p < kPatterns; ++p) {
    for (const Line& line : m.patterns[static_cast<std::size_t>(p)].lines) {
      for (const Cell& c : line.cells) {
        // Instrument 0 means no instrument and is never reported.
        if (c.instrument != 0 && defined.count(c.instrument) == 0 && reported.insert(c.instrument).second) {
          out.push_back("pattern " + std::to_string(p) + " line " + std::to_string(line.number) + ": instrument " +
                        std::to_string(c.instrument) + " is not defined (first use)");
        }
      }
    }
  }
  return out;
}

}  // namespace radmake
