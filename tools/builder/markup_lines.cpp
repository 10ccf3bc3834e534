// Source lines and colour spans, shared by article and screen markup.
#include <cstdio>

#include "markup.h"
#include "codepage/cp437.h"

namespace builder {
namespace {

// Gives -1 for a non-hex character, letting parse_cells check a span's two digits in one
// expression.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Names the character at `at` for an error message: "U+2603 '☃'", or a
// note that the bytes are not UTF-8 at all.
std::string describe_bad_character(std::string_view utf8, std::size_t at) {
  // The lead byte gives the sequence length and the payload bits. Lead bytes 0xC0, 0xC1, 0xF5 and
  // above, and stray continuation bytes get no length and are reported as not UTF-8.
  const auto lead = static_cast<unsigned char>(utf8[at]);
  std::size_t length = 0;
  char32_t c = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    c = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    c = lead & 0x07;
  }
  if (length == 0 || at + length > utf8.size()) return "bytes that are not UTF-8";
  // Each continuation byte must have the form 10xxxxxx and adds six bits. For E2 98 83: 0x2, then
  // 0x98, then 0x2603.
  for (std::size_t i = 1; i < length; ++i) {
    const auto b = static_cast<unsigned char>(utf8[at + i]);
    if ((b & 0xC0) != 0x80) return "bytes that are not UTF-8";
    c = (c << 6) | (b & 0x3F);
  }
  char code[16];
  // %04X pads to at least four hex digits, so U+00E9 keeps its leading zeros.
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
  return std::string("character ") + code + " '" + std::string(utf8.substr(at, length)) +
         "', which code page 437 does not have";
}

}  // namespace

std::vector<SourceLine> split_source_lines(std::string_view utf8, const std::string& file,
                                           Diagnostics& diagnostics) {
  if (utf8.starts_with("\xEF\xBB\xBF")) utf8.remove_prefix(3);  // a byte-order mark is not text
  std::vector<SourceLine> lines;
  int number = 0;
  while (!utf8.empty()) {
    const std::size_t end = utf8.find('\n');
    std::string_view raw = utf8.substr(0, end);
    // With no newline left, the rest of the input is the last line. Otherwise the newline is
    // consumed, so a trailing newline leaves nothing behind and starts no extra line.
    utf8.remove_prefix(end == std::string_view::npos ? utf8.size() : end + 1);
    if (raw.ends_with('\r')) raw.remove_suffix(1);
    // Every line is counted, including unconvertible ones, so the numbers match the line numbers
    // of the file.
    ++number;
    SourceLine line{number, {}};
    std::size_t bad = 0;
    // `bad` is an offset into `raw`, the current line, so describe_bad_character receives that
    // line rather than the whole input.
    if (!cp437::from_utf8(raw, line.text, &bad)) {
      diagnostics.error(file, number, "the line holds " + describe_bad_character(raw, bad));
      line.text.clear();
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

bool parse_cells(std::string_view line, std::uint8_t attr, bool allow_spans, std::vector<Cell>& out,
                 std::string& error) {
  // `out` is cleared first, so callers can reuse one buffer for every line.
  out.clear();
  std::uint8_t current = attr;
  bool in_span = false;
  std::size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    const char next = i + 1 < line.size() ? line[i + 1] : '\0';
    // A doubled brace is tested before a span opening, so "{{" is never read as the start of a
    // span.
    if (c == '{' && next == '{') {
      out.push_back({'{', current});
      i += 2;
    } else if (c == '{') {
      if (in_span) {
        error = "colour spans do not nest; write {{ for a literal brace";
        return false;
      }
      // All four characters of "{XX:" must be present; a span opening at the very end of the line
      // is malformed.
      const bool well_formed = i + 3 < line.size() && hex_digit(line[i + 1]) >= 0 &&
                               hex_digit(line[i + 2]) >= 0 && line[i + 3] == ':';
      if (!well_formed) {
        error = "'{' starts a colour span {XX:text} (XX two hex digits); write {{ for a literal brace";
        return false;
      }
      // Checked after the syntax, so a malformed brace gets the syntax message even where spans
      // are not allowed.
      if (!allow_spans) {
        error = "plain text is shown in one colour; colour spans are not allowed here";
        return false;
      }
      // For "{0E:", the new attribute is 0 × 16 + 14 = 14; it applies until the matching '}'.
      current = static_cast<std::uint8_t>(hex_digit(line[i + 1]) * 16 + hex_digit(line[i + 2]));
      in_span = true;
      i += 4;
    } else if (c == '}' && next == '}') {
      out.push_back({'}', current});
      i += 2;
    } else if (c == '}') {
      if (!in_span) {
        error = "a lone '}'; write }} for a literal brace";
        return false;
      }
      in_span = false;
      // Closing a span returns to the line's attribute, not to any earlier span's.
      current = attr;
      ++i;
    } else if (c == '\t') {
      // Tab stops count cells from the start of `out`, that is, from the start of the parsed text.
      // After 3 cells a tab adds 5 blanks, and at cell 8 it adds a full 8.
      do {
        out.push_back({' ', current});
      } while (out.size() % 8 != 0);
      ++i;
    } else {
      // Every other byte becomes one cell with its CP437 code.
      out.push_back({static_cast<std::uint8_t>(c), current});
      ++i;
    }
  }
  if (in_span) {
    error = "colour span is not closed on this line";
    return false;
  }
  return true;
}

}  // namespace builder
