// Code page 437: the character set of the emulated PC's screen and of the
// magazine's text.
//
// Two directions are needed:
//  * screen and console output turn CP437 bytes into UTF-8, using the
//    picture each code shows on a VGA (01h is a smiling face, 7Fh a house);
//  * authoring tools turn UTF-8 text back into CP437 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace cp437 {

// The Unicode character a VGA shows for `code`.  Code 00h shows as a space
// (U+0020), 01h..1Fh and 7Fh as their traditional pictures, FFh as U+00A0.
char32_t to_unicode_glyph(std::uint8_t code);

// UTF-8 text of a screen dump: every byte becomes its glyph.
std::string to_utf8(std::span<const std::uint8_t> text);

// UTF-8 text for a terminal: bell, backspace, tab, line feed, carriage
// return and 1Ah (end of file) are passed through as the control bytes they
// are; every other byte becomes its glyph.
std::string console_to_utf8(std::string_view text);

// The CP437 code for a Unicode character, or -1 if it has none.  Every
// glyph character maps back to its code (U+263A -> 01h, U+2302 -> 7Fh,
// U+00A0 -> FFh), and so does every character of IBM's CP437 text table,
// whose codes 00h..7Fh are ASCII including the C0 controls and DEL (so
// U+000A -> 0Ah).  A few look-alikes that UTF-8 text often holds in place of
// the table's characters map too: Greek small beta (E1h), Greek small mu
// (E6h), the n-ary summation sign (E4h), the ohm sign (EAh), the empty set
// and the phi symbol (EDh), and the element-of sign (EEh).
int from_unicode(char32_t c);

// Converts UTF-8 text to CP437 bytes.  On success `out` holds the bytes and
// the result is true.  On failure (malformed UTF-8: a stray continuation
// byte, a truncated or overlong sequence, a surrogate or a value above
// U+10FFFF; or a character with no CP437 code) the result is false,
// `*bad_offset` (if not null) is the byte offset of the offending sequence in
// `utf8`, and `out` holds the bytes converted before it.
bool from_utf8(std::string_view utf8, std::string& out, std::size_t* bad_offset);

}  // namespace cp437
