/*
 * Converts between CP437 bytes and Unicode through one 256-entry glyph table, used forwards by
 * index and backwards by linear search. to_utf8 and console_to_utf8 map each byte to its glyph and
 * encode it with append_utf8, the console form letting six control bytes through unchanged.
 * from_utf8 walks the input with decode_utf8, which rejects malformed sequences, and maps each
 * character through from_unicode, which tries ASCII, then the table, then the look-alike aliases;
 * the first failure of either stops the conversion.
 */
#include "codepage/cp437.h"

#include <array>

namespace cp437 {
namespace {

// The standard IBM code page 437 mapping, with the pictures a PC screen
// shows for the control codes 01h..1Fh and 7Fh.  Code 00h shows as blank.
constexpr std::array<char32_t, 256> kGlyphs = {
    // 00h
    U'\u0020', U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    // 10h
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC',
    // 20h
    U' ', U'!', U'"', U'#', U'$', U'%', U'&', U'\'', U'(', U')', U'*', U'+', U',', U'-', U'.', U'/',
    // 30h
    U'0', U'1', U'2', U'3', U'4', U'5', U'6', U'7', U'8', U'9', U':', U';', U'<', U'=', U'>', U'?',
    // 40h
    U'@', U'A', U'B', U'C', U'D', U'E', U'F', U'G', U'H', U'I', U'J', U'K', U'L', U'M', U'N', U'O',
    // 50h
    U'P', U'Q', U'R', U'S', U'T', U'U', U'V', U'W', U'X', U'Y', U'Z', U'[', U'\\', U']', U'^', U'_',
    // 60h
    U'`', U'a', U'b', U'c', U'd', U'e', U'f', U'g', U'h', U'i', U'j', U'k', U'l', U'm', U'n', U'o',
    // 70h
    U'p', U'q', U'r', U's', U't', U'u', U'v', U'w', U'x', U'y', U'z', U'{', U'|', U'}', U'~', U'\u2302',
    // 80h
    U'\u00C7', U'\u00FC', U'\u00E9', U'\u00E2', U'\u00E4', U'\u00E0', U'\u00E5', U'\u00E7',
    U'\u00EA', U'\u00EB', U'\u00E8', U'\u00EF', U'\u00EE', U'\u00EC', U'\u00C4', U'\u00C5',
    // 90h
    U'\u00C9', U'\u00E6', U'\u00C6', U'\u00F4', U'\u00F6', U'\u00F2', U'\u00FB', U'\u00F9',
    U'\u00FF', U'\u00D6', U'\u00DC', U'\u00A2', U'\u00A3', U'\u00A5', U'\u20A7', U'\u0192',
    // A0h
    U'\u00E1', U'\u00ED', U'\u00F3', U'\u00FA', U'\u00F1', U'\u00D1', U'\u00AA', U'\u00BA',
    U'\u00BF', U'\u2310', U'\u00AC', U'\u00BD', U'\u00BC', U'\u00A1', U'\u00AB', U'\u00BB',
    // B0h
    U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u2561', U'\u2562', U'\u2556',
    U'\u2555', U'\u2563', U'\u2551', U'\u2557', U'\u255D', U'\u255C', U'\u255B', U'\u2510',
    // C0h
    U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C', U'\u255E', U'\u255F',
    U'\u255A', U'\u2554', U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C', U'\u2567',
    // D0h
    U'\u2568', U'\u2564', U'\u2565', U'\u2559', U'\u2558', U'\u2552', U'\u2553', U'\u256B',
    U'\u256A', U'\u2518', U'\u250C', U'\u2588', U'\u2584', U'\u258C', U'\u2590', U'\u2580',
    // E0h
    U'\u03B1', U'\u00DF', U'\u0393', U'\u03C0', U'\u03A3', U'\u03C3', U'\u00B5', U'\u03C4',
    U'\u03A6', U'\u0398', U'\u03A9', U'\u03B4', U'\u221E', U'\u03C6', U'\u03B5', U'\u2229',
    // F0h
    U'\u2261', U'\u00B1', U'\u2265', U'\u2264', U'\u2320', U'\u2321', U'\u00F7', U'\u2248',
    U'\u00B0', U'\u2219', U'\u00B7', U'\u221A', U'\u207F', U'\u00B2', U'\u25A0', U'\u00A0',
};

// One extra Unicode character and the CP437 code it is read as; several aliases may share a code.
struct Alias {
    char32_t c;
    std::uint8_t code;
};

// Look-alikes found in UTF-8 text in place of the table's characters.
constexpr std::array<Alias, 7> kAliases = {{
    {U'\u03B2', 0xE1},  // GREEK SMALL LETTER BETA -> sharp s
    {U'\u03BC', 0xE6},  // GREEK SMALL LETTER MU -> micro sign
    {U'\u2211', 0xE4},  // N-ARY SUMMATION -> capital sigma
    {U'\u2126', 0xEA},  // OHM SIGN -> capital omega
    {U'\u2205', 0xED},  // EMPTY SET -> small phi
    {U'\u03D5', 0xED},  // GREEK PHI SYMBOL -> small phi
    {U'\u2208', 0xEE},  // ELEMENT OF -> small epsilon
}};

// Encodes c in 1 to 4 bytes chosen by its range; for example U+263A, at least 800h and below
// 10000h, becomes E2h 98h BAh. Every table glyph is below U+10000, so table output never takes
// more than three bytes per character.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool is_console_control(std::uint8_t b) {
    return b == 0x07 || b == 0x08 || b == 0x09 || b == 0x0A || b == 0x0D || b == 0x1A;
}

// Decodes one UTF-8 sequence starting at `pos`.  Returns its length, or 0
// if the bytes there are not well-formed UTF-8.
std::size_t decode_utf8(std::string_view s, std::size_t pos, char32_t& c) {
    // Called only with pos inside s. Tracing E2h 98h BAh: the lead gives length 3 and c = 2, the
    // first continuation makes c = 2 << 6 | 18h = 98h and the second 98h << 6 | 3Ah = 263Ah, which
    // passes the range checks.
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
    const std::uint8_t lead = byte(pos);
    std::size_t length;
    char32_t min;
    if (lead < 0x80) {
        c = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        min = 0x80;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        min = 0x800;
        c = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        min = 0x10000;
        c = lead & 0x07;
    } else {
        return 0;  // continuation byte, C0/C1 overlong lead, or F5h..FFh
    }
    // A sequence cut off by the end of the text is rejected before any byte past the end is read.
    if (s.size() - pos < length) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const std::uint8_t b = byte(pos + i);
        if ((b & 0xC0) != 0x80) {
            return 0;
        }
        c = (c << 6) | (b & 0x3F);
    }
    // Overlong forms (E0h 80h 80h gives 0, under the 3-byte minimum 800h), surrogates and values
    // above 10FFFFh are rejected even though their bytes looked right.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        return 0;
    }
    return length;
}

}  // namespace

char32_t to_unicode_glyph(std::uint8_t code) {
    // A uint8_t always indexes inside the 256 entries.
    return kGlyphs[code];
}

std::string to_utf8(std::span<const std::uint8_t> text) {
    std::string out;
    // Three bytes per input byte is the most any glyph takes, so the string does not reallocate.
    out.reserve(text.size() * 3);
    for (const std::uint8_t b : text) {
        append_utf8(out, kGlyphs[b]);
    }
    return out;
}

std::string console_to_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 3);
    for (const char ch : text) {
        const auto b = static_cast<std::uint8_t>(ch);
        if (is_console_control(b)) {
            out += ch;
        } else {
            append_utf8(out, kGlyphs[b]);
        }
    }
    return out;
}

int from_unicode(char32_t c) {
    // ASCII, controls included, maps to itself first, so U+0020 gives 20h rather than 00h, whose
    // glyph is also a space, and U+0001 gives 01h.
    if (c < 0x80) {
        return static_cast<int>(c);
    }
    // Linear search: up to 256 comparisons, then 7 aliases, for each character.
    for (std::size_t code = 0; code < kGlyphs.size(); ++code) {
        if (kGlyphs[code] == c) {
            return static_cast<int>(code);
        }
    }
    for (const Alias& alias : kAliases) {
        if (alias.c == c) {
            return alias.code;
        }
    }
    return -1;
}

bool from_utf8(std::string_view utf8, std::string& out, std::size_t* bad_offset) {
    out.clear();
    // Each output byte consumes at least one input byte, so this size is enough.
    out.reserve(utf8.size());
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        char32_t c = 0;
        const std::size_t length = decode_utf8(utf8, pos, c);
        // Malformed bytes (length 0) and an unmappable character both come out as a negative code,
        // so one test covers both.
        const int code = length == 0 ? -1 : from_unicode(c);
        if (code < 0) {
            if (bad_offset != nullptr) {
                *bad_offset = pos;
            }
            return false;
        }
        out += static_cast<char>(code);
        pos += length;
    }
    return true;
}

}  // namespace cp437
