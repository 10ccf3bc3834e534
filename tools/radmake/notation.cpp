// Reading and writing the tune notation (see notation.h and docs/tunes.md).
#include "notation.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace radmake {

namespace {

// Names of the notes of an octave as people count them, from C. The file
// stores C# .. B as notes 1..11 of an octave and the C above the B as note
// 12 of the same octave, so C-4 is stored as note 12 of octave 3.
constexpr std::array<const char*, 12> kNoteNames = {"C-", "C#", "D-", "D#", "E-", "F-",
                                                    "F#", "G-", "G#", "A-", "A#", "B-"};

// A stored entry that does nothing (no note, no instrument, no effect).
constexpr std::string_view kStoredEmpty = "(empty)";

// Splits at runs of whitespace, so leading, trailing or doubled blanks give no empty words, and an
// empty or all-blank string gives an empty vector.
std::vector<std::string_view> split_words(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    const std::size_t start = i;
    while (i < s.size() && !std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    // The skip loop above can stop at the end of the string, leaving i equal to start; this guard
    // keeps that from adding an empty word.
    if (i > start) out.push_back(s.substr(start, i - start));
  }
  return out;
}

// A '#' at the start of a line or after a blank starts a comment (a '#'
// inside a word, as in C#4, does not).
std::string_view strip_comment(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Example: in "C#4 piano # lead", the '#' of C#4 follows 'C' and is kept, while the one after
    // the blank cuts the text to "C#4 piano ".
    if (s[i] == '#' && (i == 0 || std::isspace(static_cast<unsigned char>(s[i - 1])))) return s.substr(0, i);
  }
  return s;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// Accepts only a plain non-negative decimal. The six-character cap keeps the value at most 999999,
// so from_chars never overflows an int. A sign, blanks or trailing letters give nullopt: "-3"
// parses but fails v < 0, and "4x" fails the end check.
std::optional<int> number(std::string_view s) {
  int v = 0;
  if (s.empty() || s.size() > 6) return std::nullopt;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc{} || end != s.data() + s.size() || v < 0) return std::nullopt;
  return v;
}

// A name starts with a letter or '_' and goes on with letters, digits or '_'. Note words such as
// "C-4" or "F#2" fail because of '-' or '#', but "off" and "porta" pass, so callers must test
// those first.
bool is_name(std::string_view s) {
  if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// Parses "C-4", "F#2", "off"; false with `error` when it is a note-like
// word that names no playable note.
bool parse_note(std::string_view w, int& note, int& octave, std::string& error) {
  // A key off carries no octave; note 15 is stored with octave 0.
  if (w == "off") {
    note = kKeyOff;
    octave = 0;
    return true;
  }
  if (w.size() != 3) {
    error = "'" + std::string(w) + "' is no note (write C-4, F#2 or off)";
    return false;
  }
  // Only the letter is uppercased, so "c#4" is read like "C#4"; the second character must be '-'
  // or '#' as written.
  const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(w[0])));
  const std::string head = std::string(1, letter) + w[1];
  int index = -1;
  // Finds the letter and accidental in kNoteNames, e.g. "F#" gives index 6. A pair such as "E#"
  // matches nothing and keeps index -1.
  for (int i = 0; i < 12; ++i) {
    if (head == kNoteNames[static_cast<std::size_t>(i)]) index = i;
  }
  // A non-digit third character gives a value outside 0..9, which the check below rejects.
  const int oct = w[2] - '0';
  if (index < 0 || oct < 0 || oct > 9) {
    error = "'" + std::string(w) + "' is no note (write C-4, F#2 or off)";
    return false;
  }
  // Example: "C-4" gives note 12 of octave 3. "C-0" would need octave -1, so octaves 1..8 are the
  // only ones allowed for C.
  if (index == 0) {  // a C is note 12 of the octave below
    if (oct < 1 || oct > 8) {
      error = "note " + std::string(w) + " is out of range (C#0 .. C-8)";
      return false;
    }
    note = 12;
    octave = oct - 1;
  } else {
    // Other notes keep their own octave, 0..7. For example "F#2" gives note 6, octave 2, and "B-7"
    // is the highest, note 11 of octave 7.
    if (oct > 7) {
      error = "note " + std::string(w) + " is out of range (C#0 .. C-8)";
      return false;
    }
    note = index;
    octave = oct;
  }
  return true;
}

// A shape test only (letter A..G, then '-' or '#'), so a malformed note such as "C#" or "G-x"
// still goes to parse_note and gets its precise error instead of being read as an instrument name.
bool looks_like_note(std::string_view w) {
  return w == "off" || (w.size() >= 2 && std::strchr("ABCDEFGabcdefg", w[0]) != nullptr && (w[1] == '-' || w[1] == '#'));
}

// Effects by name: the effect number and how the written value becomes the
// stored parameter.
struct EffectName {
  const char* name;
  int effect;
  // The stored parameter is the written value plus this offset. This lets fade and swell share one
  // effect: fade uses 0..49, and swell uses 50..255 through offset 50 and a largest written value
  // of 205.
  int offset;  // added to the written value
  int max;     // largest written value
};
constexpr std::array<EffectName, 10> kEffects = {{
    {"up", kSlideUp, 0, 255},
    {"down", kSlideDown, 0, 255},
    {"porta", kPortamento, 0, 255},
    {"porta+fade", kPortamentoVolumeSlide, 0, 49},
    {"porta+swell", kPortamentoVolumeSlide, 50, 205},
    {"fade", kVolumeSlide, 0, 49},
    {"swell", kVolumeSlide, 50, 205},
    {"vol", kSetVolume, 0, 64},
    {"break", kPatternBreak, 0, 63},
    {"speed", kSetSpeed, 0, 255},
}};

// The word splits at its first '='. With no '=', the value is empty, number gives nullopt, and
// every name except bare "porta" fails the range check.
bool parse_effect(std::string_view w, int& effect, int& param, std::string& error) {
  const std::size_t eq = w.find('=');
  const std::string_view key = w.substr(0, eq);
  const std::string_view value = eq == std::string_view::npos ? std::string_view{} : w.substr(eq + 1);
  const auto v = number(value);
  if (key.size() == 3 && key.substr(0, 2) == "fx") {  // fxH=N: effect H (hex digit) as stored
    const char h = static_cast<char>(std::toupper(static_cast<unsigned char>(key[2])));
    // Hex digits 0..9 and A..F (either case, through toupper); anything else gives -1. Together
    // with e < 1, this rejects fx0 and non-hex letters.
    const int e = std::isdigit(static_cast<unsigned char>(h)) ? h - '0' : (h >= 'A' && h <= 'F' ? h - 'A' + 10 : -1);
    if (e < 1 || !v || *v > 255) {
      error = "'" + std::string(w) + "': write fxH=N with H a hex digit 1..F and N 0..255";
      return false;
    }
    effect = e;
    // Example: "fxB=7" stores effect 11 with parameter 7, with no range rule beyond 0..255.
    param = *v;
    return true;
  }
  for (const EffectName& e : kEffects) {
    if (key != e.name) continue;
    // Bare "porta" stores parameter 0. "porta=N" falls through to the normal value path below.
    if (eq == std::string_view::npos && e.effect == kPortamento) {  // "porta": keep the speed
      effect = kPortamento;
      param = 0;
      return true;
    }
    if (!v || *v > e.max) {
      error = "'" + std::string(w) + "': " + e.name + " takes a value 0.." + std::to_string(e.max);
      return false;
    }
    effect = e.effect;
    // Example: "swell=10" stores effect A with parameter 60, and "porta+fade=3" stores effect 5
    // with parameter 3.
    param = *v + e.offset;
    return true;
  }
  error = "'" + std::string(w) + "' is no effect (up, down, porta, porta+fade, porta+swell, fade, swell, vol, break, speed, fxH)";
  return false;
}

// Turns a stored effect back into the word parse_effect reads. Values that no named form can hold
// fall through to fxH=N. For example, effect C with parameter 70 gives "fxC=70", and effect 4,
// which has no name, gives "fx4=N". The effect must be 0..15 to index the digit string.
std::string effect_text(int effect, int param) {
  switch (effect) {
    case kSlideUp: return "up=" + std::to_string(param);
    case kSlideDown: return "down=" + std::to_string(param);
    case kPortamento: return param == 0 ? "porta" : "porta=" + std::to_string(param);
    case kPortamentoVolumeSlide:
      // Example: parameter 53 prints as "porta+swell=3", the inverse of the offset of 50 in
      // kEffects.
      return param < 50 ? "porta+fade=" + std::to_string(param) : "porta+swell=" + std::to_string(param - 50);
    case kVolumeSlide: return param < 50 ? "fade=" + std::to_string(param) : "swell=" + std::to_string(param - 50);
    case kSetVolume:
      if (param <= 64) return "vol=" + std::to_string(param);
      break;
    case kPatternBreak:
      if (param < 64) return "break=" + std::to_string(param);
      break;
    case kSetSpeed: return "speed=" + std::to_string(param);
    default: break;
  }
  return std::string("fx") + "0123456789ABCDEF"[effect] + "=" + std::to_string(param);
}

// Operator settings: the words of a "modulator" or "carrier" line.
struct OperatorField {
  const char* name;
  // Pairs 0..3 cover the 20h..80h byte pairs, and pair 4 is the E0h pair. The C0h byte is written
  // by the connection line and has no field here.
  int byte_pair;  // 0: 20h, 1: 40h, 2: 60h, 3: 80h, 4: E0h
  int shift;
  // max is also the bit mask of the field after shifting, so ksl takes the top two bits of 40h and
  // level the low six.
  int max;
};
constexpr std::array<OperatorField, 8> kOperatorFields = {{
    {"mult", 0, 0, 15},
    {"ksl", 1, 6, 3},
    {"level", 1, 0, 63},
    {"attack", 2, 4, 15},
    {"decay", 2, 0, 15},
    {"sustain", 3, 4, 15},
    {"release", 3, 0, 15},
    {"wave", 4, 0, 3},
}};
struct OperatorFlag {
  const char* name;
  int bit;  // in the 20h byte
};
constexpr std::array<OperatorFlag, 4> kOperatorFlags = {{{"tremolo", 7}, {"vibrato", 6}, {"hold", 5}, {"ksr", 4}}};

// Index of the register byte of `pair` for the carrier (0) or modulator (1).
std::size_t byte_index(int pair, int op) {
  // Pairs 0..3 sit in bytes 0..7, with the carrier even and the modulator odd. Pair 4 (E0h) skips
  // the C0h byte to 9 or 10. Example: pair 1 with op 1 gives byte 3, the 40h modulator.
  return pair == 4 ? static_cast<std::size_t>(9 + op) : static_cast<std::size_t>(pair * 2 + op);
}

// True when the instrument's bytes are all expressed by the named fields
// (no bits the notation has no word for).
bool fits_named_fields(const InstrumentBytes& b) {
  // The 20h..80h bytes are fully covered by the fields and flags. Only C0h bits above feedback and
  // connection, and E0h bits above the wave, have no word. When any of these is set, print writes
  // a bytes line so nothing is lost.
  return (b[8] & 0xF0) == 0 && (b[9] & 0xFC) == 0 && (b[10] & 0xFC) == 0;
}

std::string operator_text(const InstrumentBytes& b, int op) {
  std::string out;
  for (const OperatorField& f : kOperatorFields) {
    // Shifts the field down and masks it with max. Every field is printed, zeros included, so a
    // printed operator line always names all eight.
    const int v = (b[byte_index(f.byte_pair, op)] >> f.shift) & f.max;
    out += std::string(" ") + f.name + "=" + std::to_string(v);
  }
  for (const OperatorFlag& f : kOperatorFlags) {
    // Flags are only printed when their bit in the 20h byte is set.
    if (b[byte_index(0, op)] & (1 << f.bit)) out += std::string(" ") + f.name;
  }
  return out;
}

std::string hex2(int v) {
  const char* d = "0123456789ABCDEF";
  // Uses only the low byte of v, in uppercase, e.g. 171 gives "AB".
  return std::string{d[(v >> 4) & 15], d[v & 15]};
}

// Description line text: printable ASCII as is; '\\' doubled; other bytes
// and a final blank as \xNN.
std::string escape_text(std::span<const std::uint8_t> bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const std::uint8_t b = bytes[i];
    if (b == '\\') {
      out += "\\\\";
    } else if (b < 0x20 || b > 0x7E || (b == ' ' && i + 1 == bytes.size())) {
      // A blank is escaped only at the end of the line, e.g. bytes "hi " print as "hi\x20".
      out += "\\x" + hex2(b);
    } else {
      out += static_cast<char>(b);
    }
  }
  return out;
}

// Appends to out without clearing it, so successive text lines build one description. On failure,
// the bytes before the bad character stay appended.
bool unescape_text(std::string_view s, std::vector<std::uint8_t>& out, std::string& error) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\') {
      const auto b = static_cast<std::uint8_t>(s[i]);
      if (b < 0x20 || b > 0x7E) {
        error = "the description takes ASCII only; write other bytes as \\xNN";
        return false;
      }
      out.push_back(b);
      continue;
    }
    // "\\\\" in the text gives one backslash byte.
    if (i + 1 < s.size() && s[i + 1] == '\\') {
      out.push_back('\\');
      ++i;
      continue;
    }
    unsigned v = 0;
    // Needs two characters after "\x" that from_chars consumes fully as hex. Byte 00 is refused,
    // since the description is kept without its 0 byte.
    if (i + 3 < s.size() + 0 && s[i + 1] == 'x' &&
        std::from_chars(s.data() + i + 2, s.data() + i + 4, v, 16).ptr == s.data() + i + 4 && v != 0) {
      out.push_back(static_cast<std::uint8_t>(v));
      i += 3;
      continue;
    }
    error = "a backslash in the description starts \\\\ or \\xNN (01..FF)";
    return false;
  }
  return true;
}

// What the parser collects before names are resolved.
struct PendingCell {
  // The instrument name as written. It is resolved to a number in finish, so a pattern may name an
  // instrument defined further down.
  Cell cell;
  std::string instrument;
};
struct PendingLine {
  int number = 0;
  // The source line is kept so that errors found in finish point at the row that caused them.
  int source_line = 0;
  std::vector<PendingCell> cells;
};
struct PendingPattern {
  std::string name;
  int source_line = 0;
  bool defined = false;
  std::vector<PendingLine> lines;
};
struct PendingInstrument {
  int source_line = 0;
  // Records which of the instrument's lines have appeared. Index i matches
  // tune_.module.instruments[i], because instrument() pushes to both together.
  bool modulator = false, carrier = false, connection = false, bytes = false;
};
struct PendingOrder {
  std::string word;
  int source_line = 0;
};

// Fed one source line at a time by line(), then finish() once. current_instrument_ and
// current_pattern_ decide which instrument or pattern the following indented lines and rows belong
// to.
class Parser {
 public:
  Parser(const std::string& file, Tune& tune, builder::Diagnostics& d) : file_(file), tune_(tune), d_(d) {}

  void line(std::string_view raw, int n) {
    line_ = n;
    const std::string_view full = trim(raw);
    // A description line keeps everything after "text ", '#' included.
    if (full == "text" || full.substr(0, 5) == "text ") {
      // Takes everything after "text " from the untrimmed line, trailing blanks included. A bare
      // "text" gives an empty line, which still adds a line break.
      text_line(full.size() > 5 ? raw.substr(raw.find("text") + 5) : std::string_view{});
      return;
    }
    const std::string_view content = trim(strip_comment(raw));
    if (content.empty()) return;
    const auto words = split_words(content);
    const std::string_view key = words[0];
    // Any word starting with a digit begins a pattern row, e.g. "05 | C-4 piano".
    if (std::isdigit(static_cast<unsigned char>(key[0]))) {
      row(content);
    } else if (key == "title" || key == "author") {
      // The value is the rest of the line, trimmed, so a title may contain blanks.
      const std::string value(trim(content.substr(key.size())));
      std::string& target = key == "title" ? tune_.title : tune_.author;
      if (value.empty()) error(std::string(key) + " needs a value");
      else if (!target.empty()) error(std::string(key) + " is given twice");
      else target = value;
    } else if (key == "speed") {
      const auto v = words.size() == 2 ? number(words[1]) : std::nullopt;
      if (!v || *v > 31) error("speed takes one value 0..31 (ticks per line; 0 counts as 256)");
      else tune_.module.speed = *v;
    } else if (key == "timer") {
      if (words.size() == 2 && words[1] == "fast") tune_.module.slow_timer = false;
      else if (words.size() == 2 && words[1] == "slow") tune_.module.slow_timer = true;
      else error("timer is fast (50 Hz) or slow (18.2 Hz)");
    } else if (key == "instrument") {
      instrument(words);
    } else if (key == "modulator" || key == "carrier") {
      operator_line(words, key == "modulator" ? 1 : 0);
    } else if (key == "connection") {
      connection(words);
    } else if (key == "bytes") {
      raw_bytes(words);
    } else if (key == "pattern") {
      pattern(words);
    } else if (key == "order") {
      // Order words are only collected here and resolved in finish, so an order line may name
      // patterns defined later. Several order lines add up to one list.
      for (std::size_t i = 1; i < words.size(); ++i) orders_.push_back({std::string(words[i]), n});
      if (words.size() == 1) error("order needs pattern names, numbers or ->N jumps");
    } else {
      error("unknown word '" + std::string(key) + "'");
    }
  }

  // Runs after every line has been read. It resolves instrument names, copies the rows into the
  // module, turns order words into bytes, then checks the jumps. line_ is reset for each item so
  // that each error names its own source line.
  void finish() {
    line_ = 0;
    Module& m = tune_.module;
    std::map<std::string, int> instrument_numbers;
    for (std::size_t i = 0; i < m.instruments.size(); ++i) {
      const PendingInstrument& p = pending_instruments_[i];
      line_ = p.source_line;
      instrument_numbers[m.instruments[i].name] = m.instruments[i].number;
      // An instrument is complete with a bytes line, or with all three of modulator, carrier and
      // connection.
      if (!p.bytes && (!p.modulator || !p.carrier || !p.connection)) {
        error("instrument " + m.instruments[i].name + " needs a modulator, a carrier and a connection line");
      }
    }
    for (int p = 0; p < kPatterns; ++p) {
      for (const PendingLine& pl : patterns_[static_cast<std::size_t>(p)].lines) {
        line_ = pl.source_line;
        Line out;
        out.number = pl.number;
        for (const PendingCell& pc : pl.cells) {
          Cell c = pc.cell;
          // Cells given by @N already carry their number and have no name to look up.
          if (!pc.instrument.empty()) {
            const auto it = instrument_numbers.find(pc.instrument);
            if (it == instrument_numbers.end()) error("unknown instrument '" + pc.instrument + "'");
            else c.instrument = it->second;
          }
          out.cells.push_back(c);
        }
        m.patterns[static_cast<std::size_t>(p)].lines.push_back(std::move(out));
      }
    }
    for (const PendingOrder& o : orders_) {
      line_ = o.source_line;
      if (o.word.substr(0, 2) == "->") {
        const auto v = number(std::string_view(o.word).substr(2));
        if (!v || *v > 127) error("'" + o.word + "': a jump is ->N with N the order position 0..127");
        else m.orders.push_back(static_cast<std::uint8_t>(kJump + *v));
        continue;
      }
      int p = -1;
      if (const auto v = number(o.word)) {
        // A numeric word names a pattern by number; 32 and above name none. A pattern that was
        // never defined has no lines and is caught below.
        p = *v < kPatterns ? *v : -1;
      } else {
        for (int i = 0; i < kPatterns; ++i) {
          if (patterns_[static_cast<std::size_t>(i)].defined && patterns_[static_cast<std::size_t>(i)].name == o.word) p = i;
        }
      }
      if (p < 0) {
        error("order names no pattern '" + o.word + "'");
      } else if (patterns_[static_cast<std::size_t>(p)].lines.empty()) {
        error("order names pattern " + o.word + ", which has no lines");
      } else {
        m.orders.push_back(static_cast<std::uint8_t>(p));
      }
    }
    // With no order list at all, this is the only error, and the jump checks are skipped.
    if (orders_.empty()) {
      line_ = 0;
      error("there is no order list (order ...)");
      return;
    }
    for (std::size_t i = 0; i < m.orders.size() && i < orders_.size(); ++i) {
      if (m.orders[i] < kJump) continue;
      line_ = orders_[i].source_line;
      // The target counts positions in the finished list, so "order 0 1 ->0" loops back to its
      // first entry.
      const std::size_t target = m.orders[i] - kJump;
      if (i == 0) error("the order list may not start with a jump");
      else if (target >= m.orders.size()) error("->" + std::to_string(target) + " jumps past the end of the order list");
      else if (m.orders[target] >= kJump) error("->" + std::to_string(target) + " jumps onto another jump");
    }
    // The same limit that encode enforces, reported here with a source line.
    if (m.orders.size() > 255) error("the order list has more than 255 entries");
  }

 private:
  void error(std::string message) { d_.error(file_, line_, std::move(message)); }

  void text_line(std::string_view rest) {
    std::vector<std::uint8_t>& text = tune_.module.description ? *tune_.module.description
                                                              : tune_.module.description.emplace();
    // Example: "text a" followed by "text b" gives the bytes 'a', 01h, 'b'. The first line adds no
    // break before itself.
    if (described_) text.push_back(0x01);  // line break
    described_ = true;
    std::string message;
    if (!unescape_text(rest, text, message)) error(message);
  }

  void instrument(const std::vector<std::string_view>& words) {
    const auto v = words.size() == 3 ? number(words[1]) : std::nullopt;
    // "off" is refused as a name because parse_cell reads "off" in a cell as a key off before it
    // tries instrument names.
    if (!v || *v < 1 || *v > kMaxInstrument || !is_name(words[2]) || words[2] == "off") {
      error("write instrument N NAME, with N 1..31 and NAME a word of letters, digits and '_'");
      // The following operator lines are reported as misplaced rather than being applied to the
      // previous instrument.
      current_instrument_ = -1;
      return;
    }
    // Duplicates are reported, but the instrument is still added and becomes current, so its lines
    // are checked as usual.
    for (const Instrument& i : tune_.module.instruments) {
      if (i.number == *v) error("instrument " + std::to_string(*v) + " is defined twice");
      if (i.name == words[2]) error("instrument name '" + std::string(words[2]) + "' is used twice");
    }
    Instrument inst;
    inst.number = *v;
    inst.name = std::string(words[2]);
    tune_.module.instruments.push_back(inst);
    pending_instruments_.push_back({line_, false, false, false, false});
    current_instrument_ = static_cast<int>(tune_.module.instruments.size()) - 1;
  }

  Instrument* current(std::string_view what) {
    if (current_instrument_ < 0) {
      error(std::string(what) + " belongs under an instrument line");
      return nullptr;
    }
    return &tune_.module.instruments[static_cast<std::size_t>(current_instrument_)];
  }

  void operator_line(const std::vector<std::string_view>& words, int op) {
    Instrument* inst = current(words[0]);
    if (!inst) return;
    PendingInstrument& p = pending_instruments_[static_cast<std::size_t>(current_instrument_)];
    // op 1 is the modulator and op 0 the carrier, matching byte_index.
    bool& seen = op == 1 ? p.modulator : p.carrier;
    if (seen) error(std::string(words[0]) + " is given twice for instrument " + inst->name);
    seen = true;
    InstrumentBytes& b = inst->bytes;
    for (std::size_t i = 1; i < words.size(); ++i) {
      const std::string_view w = words[i];
      const auto flag = std::find_if(kOperatorFlags.begin(), kOperatorFlags.end(),
                                     [w](const OperatorFlag& f) { return w == f.name; });
      if (flag != kOperatorFlags.end()) {
        // Flags can only be set; bytes start at zero, and no word clears a flag.
        b[byte_index(0, op)] = static_cast<std::uint8_t>(b[byte_index(0, op)] | (1 << flag->bit));
        continue;
      }
      const std::size_t eq = w.find('=');
      const std::string_view key = w.substr(0, eq);
      const auto field = std::find_if(kOperatorFields.begin(), kOperatorFields.end(), [key](const OperatorField& f) { return key == f.name; });
      if (field == kOperatorFields.end() || eq == std::string_view::npos) {
        error("'" + std::string(w) +
              "' is no operator setting (mult, ksl, level, attack, decay, sustain, release, wave =N; tremolo, vibrato, "
              "hold, ksr)");
        continue;
      }
      const auto v = number(w.substr(eq + 1));
      if (!v || *v > field->max) {
        error(std::string(field->name) + " takes a value 0.." + std::to_string(field->max));
        continue;
      }
      std::uint8_t& target = b[byte_index(field->byte_pair, op)];
      // Clears the field's bits, then writes the value. Example: modulator level=10 sets byte 3 to
      // (b & ~3Fh) | 0Ah, leaving ksl in the top bits.
      target = static_cast<std::uint8_t>((target & ~(field->max << field->shift)) | (*v << field->shift));
    }
  }

  void connection(const std::vector<std::string_view>& words) {
    Instrument* inst = current(words[0]);
    if (!inst) return;
    pending_instruments_[static_cast<std::size_t>(current_instrument_)].connection = true;
    bool kind = false;
    for (std::size_t i = 1; i < words.size(); ++i) {
      const std::string_view w = words[i];
      if (w == "fm" || w == "additive") {
        kind = true;
        // Bit 0 of C0h is the connection (1 for additive); mask 0Eh keeps any feedback already
        // set, so the order of words does not matter.
        inst->bytes[8] = static_cast<std::uint8_t>((inst->bytes[8] & 0x0E) | (w == "additive" ? 1 : 0));
      } else if (w.substr(0, 9) == "feedback=" && number(w.substr(9)) && *number(w.substr(9)) <= 7) {
        // Feedback takes bits 1..3. Example: "additive feedback=5" gives 0Bh.
        inst->bytes[8] = static_cast<std::uint8_t>((inst->bytes[8] & 1) | (*number(w.substr(9)) << 1));
      } else {
        error("'" + std::string(w) + "': a connection is fm or additive, with feedback=N (0..7)");
      }
    }
    if (!kind) error("say fm or additive on the connection line");
  }

  void raw_bytes(const std::vector<std::string_view>& words) {
    Instrument* inst = current(words[0]);
    if (!inst) return;
    // Marked before the count is checked, so a malformed bytes line is not also reported in finish
    // as a missing modulator or carrier.
    pending_instruments_[static_cast<std::size_t>(current_instrument_)].bytes = true;
    if (words.size() != 12) {
      error("bytes takes the 11 register bytes in hex");
      return;
    }
    for (std::size_t i = 0; i < 11; ++i) {
      unsigned v = 0;
      const std::string_view w = words[i + 1];
      // Each byte must be exactly two hex digits. On a bad one, the earlier bytes are already
      // written.
      if (w.size() != 2 || std::from_chars(w.data(), w.data() + 2, v, 16).ptr != w.data() + 2) {
        error("'" + std::string(w) + "' is no hex byte");
        return;
      }
      inst->bytes[i] = static_cast<std::uint8_t>(v);
    }
  }

  void pattern(const std::vector<std::string_view>& words) {
    // Reset first so that rows after a rejected pattern line are reported instead of landing in
    // the previous pattern.
    current_pattern_ = -1;
    const auto v = words.size() >= 2 && words.size() <= 3 ? number(words[1]) : std::nullopt;
    if (!v || *v >= kPatterns || (words.size() == 3 && !is_name(words[2]))) {
      error("write pattern N [NAME], with N 0..31");
      return;
    }
    PendingPattern& p = patterns_[static_cast<std::size_t>(*v)];
    if (p.defined) {
      error("pattern " + std::to_string(*v) + " is defined twice (first on line " + std::to_string(p.source_line) + ")");
      return;
    }
    if (words.size() == 3) {
      for (const PendingPattern& other : patterns_) {
        if (other.defined && other.name == words[2]) error("pattern name '" + std::string(words[2]) + "' is used twice");
      }
      // The name is stored even after a duplicate error, so a later order word matches the
      // higher-numbered pattern, as the scan in finish keeps the last match.
      p.name = std::string(words[2]);
    }
    p.defined = true;
    p.source_line = line_;
    current_pattern_ = *v;
  }

  void row(std::string_view content) {
    if (current_pattern_ < 0) {
      error("a row belongs under a pattern line");
      return;
    }
    PendingPattern& p = patterns_[static_cast<std::size_t>(current_pattern_)];
    const std::size_t bar = content.find('|');
    const std::string_view head = trim(content.substr(0, bar));
    const auto n = number(head);
    if (!n || *n >= kLinesPerPattern) {
      error("a row starts with its line number 0..63, then | and the channels");
      return;
    }
    // Line numbers must rise strictly within a pattern, which keeps Pattern::lines ascending.
    if (!p.lines.empty() && p.lines.back().number >= *n) {
      error("line " + std::to_string(*n) + " comes after line " + std::to_string(p.lines.back().number) +
            "; rows go down the pattern");
      return;
    }
    PendingLine line;
    line.number = *n;
    line.source_line = line_;
    int channel = 0;
    std::size_t pos = bar;
    while (pos != std::string_view::npos) {
      const std::size_t next = content.find('|', pos + 1);
      const std::string_view cell = content.substr(pos + 1, next == std::string_view::npos ? next : next - pos - 1);
      // A trailing '|' leaves an empty tenth cell, which is allowed. Only content past channel 9
      // is an error.
      if (channel >= kChannels) {
        if (!trim(cell).empty()) error("there are 9 channels; this row has more");
        break;
      }
      PendingCell pc;
      if (parse_cell(cell, channel, pc)) line.cells.push_back(std::move(pc));
      ++channel;
      pos = next;
    }
    // A row whose cells are all empty is not stored, since each stored line needs at least one
    // cell.
    if (!line.cells.empty()) p.lines.push_back(std::move(line));
  }

  // Fills `pc` from "NOTE INSTRUMENT EFFECT" (each optional, in that order;
  // "---" and "..." are empty places). False when the cell is empty.
  bool parse_cell(std::string_view text, int channel, PendingCell& pc) {
    pc.cell.channel = channel;
    bool any = false;
    // Each word moves the stage forward, so a word of an earlier kind after a later one is
    // reported as out of order.
    int stage = 0;  // 0 note, 1 instrument, 2 effect, 3 done
    const std::string where = "channel " + std::to_string(channel + 1) + ": ";
    for (const std::string_view w : split_words(text)) {
      if (w == "---" || w == "...") continue;
      std::string message;
      // "(empty)" marks a stored cell with nothing in it. It counts as present, so print's output
      // for such a cell is kept when read back.
      if (w == kStoredEmpty) {
        any = true;
        continue;
      }
      // Tested before the note and name checks, because '@' is neither.
      if (w.size() > 1 && w[0] == '@') {  // @N: an instrument by number
        const auto v = number(w.substr(1));
        if (stage > 1) error(where + "the instrument comes before the effect");
        if (!v || *v < 1 || *v > kMaxInstrument) error(where + "'" + std::string(w) + "': @N takes N 1..31");
        else pc.cell.instrument = *v;
        stage = 2;
        any = true;
        continue;
      }
      // Note words are tried before names, because "off" would also pass is_name.
      if (looks_like_note(w)) {
        if (stage > 0) error(where + "the note comes first in a cell");
        else if (!parse_note(w, pc.cell.note, pc.cell.octave, message)) error(where + message);
        stage = 1;
      } else if (w.find('=') != std::string_view::npos || w == "porta") {
        if (stage > 2) error(where + "a cell takes one effect");
        else if (!parse_effect(w, pc.cell.effect, pc.cell.param, message)) error(where + message);
        stage = 3;
      } else if (is_name(w)) {
        if (stage > 1) error(where + "the instrument comes before the effect");
        pc.instrument = std::string(w);
        stage = 2;
      } else {
        error(where + "'" + std::string(w) + "' is no note, instrument or effect");
      }
      any = true;
    }
    // A cell made only of "---" or "..." places counts as empty and is not stored.
    return any;
  }

  // The parser holds references, so the file name, tune and diagnostics must outlive it, as they
  // do inside parse.
  const std::string& file_;
  Tune& tune_;
  builder::Diagnostics& d_;
  int line_ = 0;
  bool described_ = false;
  int current_instrument_ = -1;
  int current_pattern_ = -1;
  std::vector<PendingInstrument> pending_instruments_;
  // Indexed by pattern number, whether or not the pattern was defined.
  std::array<PendingPattern, kPatterns> patterns_;
  std::vector<PendingOrder> orders_;
};

// Appends `word` to a cell's text, after a blank when it is not the first.
// (Not "" + word: GCC 12 warns wrongly about that at -O3.)
void add_word(std::string& text, const std::string& word) {
  if (!text.empty()) text += ' ';
  text += word;
}

}  // namespace

// The inverse of parse_note. Note 12 is printed as the C of the next octave, so note 12 of octave
// 3 gives "C-4", while note 6 of octave 2 gives "F#2". Note 0 gives an empty string.
std::string note_name(int note, int octave) {
  if (note == 0) return "";
  if (note == kKeyOff) return "off";
  if (note == 12) return "C-" + std::to_string(octave + 1);
  return kNoteNames[static_cast<std::size_t>(note)] + std::to_string(octave);
}

// Starts from an empty Tune and feeds each newline-ended line, without any '\r', numbered from 1.
// Text ending in '\n' yields one final empty line, which does nothing.
bool parse(std::string_view text, const std::string& file, Tune& tune, builder::Diagnostics& diagnostics) {
  tune = Tune{};
  const std::size_t before = diagnostics.all().size();
  Parser parser(file, tune, diagnostics);
  int n = 0;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    parser.line(line, ++n);
    pos = end + 1;
  }
  parser.finish();
  // Only diagnostics added during this call count, so earlier entries in the list do not make
  // parse fail.
  return diagnostics.all().size() == before;
}

// Writes the tune in the notation parse reads: header, description, instruments, patterns, then
// the order list. Speed and timer are always written, and empty patterns are left out.
std::string print(const Tune& tune) {
  const Module& m = tune.module;
  std::string out;
  if (!tune.title.empty()) out += "title " + tune.title + "\n";
  if (!tune.author.empty()) out += "author " + tune.author + "\n";
  out += "speed " + std::to_string(m.speed) + "\n";
  out += std::string("timer ") + (m.slow_timer ? "slow" : "fast") + "\n";
  if (m.description) {
    const auto& d = *m.description;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= d.size(); ++i) {
      // Each 01h byte ends one text line. An empty piece, as from two breaks in a row, becomes a
      // bare "text".
      if (i == d.size() || d[i] == 0x01) {
        const std::string line = escape_text(std::span(d).subspan(start, i - start));
        out += line.empty() ? "text\n" : "text " + line + "\n";
        start = i + 1;
      }
    }
  }
  std::map<int, std::string> names;
  for (const Instrument& i : m.instruments) {
    names[i.number] = i.name;
    out += "\ninstrument " + std::to_string(i.number) + " " + i.name + "\n";
    // When the bytes hold bits the named words cannot express, all 11 are written in hex instead.
    if (!fits_named_fields(i.bytes)) {
      out += "  bytes";
      for (std::uint8_t b : i.bytes) out += " " + hex2(b);
      out += "\n";
      continue;
    }
    out += "  modulator " + operator_text(i.bytes, 1) + "\n";
    out += "  carrier   " + operator_text(i.bytes, 0) + "\n";
    out += std::string("  connection ") + ((i.bytes[8] & 1) ? "additive" : "fm") +
           " feedback=" + std::to_string((i.bytes[8] >> 1) & 7) + "\n";
  }
  for (int p = 0; p < kPatterns; ++p) {
    const Pattern& pattern = m.patterns[static_cast<std::size_t>(p)];
    if (pattern.lines.empty()) continue;
    // Cell texts first, to line the columns up.
    std::vector<std::array<std::string, kChannels>> rows;
    std::array<std::size_t, kChannels> width{};
    // Columns are printed up to the highest channel used anywhere in the pattern. Channels with no
    // cell on a line become blank padding.
    int used = 0;
    for (const Line& line : pattern.lines) {
      std::array<std::string, kChannels> row;
      for (const Cell& c : line.cells) {
        std::string t = note_name(c.note, c.octave);
        if (c.instrument != 0) {
          const auto it = names.find(c.instrument);
          // Uses the instrument's name when the module defines that number; otherwise it writes
          // @N, which parse_cell reads back as a number.
          add_word(t, it != names.end() ? it->second : "@" + std::to_string(c.instrument));
        }
        if (c.effect != 0) add_word(t, effect_text(c.effect, c.param));
        // A stored cell with no note, instrument or effect still needs a word so that it is kept.
        if (t.empty()) t = kStoredEmpty;
        row[static_cast<std::size_t>(c.channel)] = t;
        used = std::max(used, c.channel + 1);
      }
      for (std::size_t k = 0; k < kChannels; ++k) width[k] = std::max(width[k], row[k].size());
      rows.push_back(row);
    }
    out += "\npattern " + std::to_string(p) + "\n";
    for (std::size_t r = 0; r < rows.size(); ++r) {
      const int n = pattern.lines[r].number;
      // Line numbers are zero-padded to two digits, e.g. 5 prints as "05".
      std::string line = (n < 10 ? "0" : "") + std::to_string(n);
      for (int k = 0; k < used; ++k) {
        const std::string& t = rows[r][static_cast<std::size_t>(k)];
        line += " | " + t + std::string(width[static_cast<std::size_t>(k)] - t.size(), ' ');
      }
      while (!line.empty() && line.back() == ' ') line.pop_back();
      out += line + "\n";
    }
  }
  out += "\norder";
  for (std::size_t i = 0; i < m.orders.size(); ++i) {
    // Breaks the list into order lines of 16 entries each. parse joins consecutive order lines
    // back into one list.
    if (i > 0 && i % 16 == 0) out += "\norder";
    const int e = m.orders[i];
    out += " " + (e >= kJump ? "->" + std::to_string(e - kJump) : std::to_string(e));
  }
  out += "\n";
  return out;
}

}  // namespace radmake
