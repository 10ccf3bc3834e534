/*
 * Checks the CP437 converters against each other and against fixed expectations: single codes in
 * both directions, whole buffers to UTF-8, and UTF-8 back to CP437. There are two UTF-8 forms: a
 * screen form that shows every byte as a glyph, and a console form that passes some controls
 * through unchanged. from_unicode returns -1 for a character with no code. from_utf8 returns
 * false, reports the byte offset of the first failing character, and keeps what it converted
 * before that point.
 */
#include "codepage/cp437.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

TEST(Cp437, EveryGlyphMapsBackToItsCode) {
    // Starts at 1 because code 0 shares the blank glyph with 0x20, so its round trip would give
    // 0x20 rather than 0.
    for (int code = 1; code < 256; ++code) {
        const char32_t glyph = cp437::to_unicode_glyph(static_cast<std::uint8_t>(code));
        EXPECT_EQ(cp437::from_unicode(glyph), code) << "code 0x" << std::hex << code;
    }
    // 00h is shown blank, the same glyph as 20h.
    EXPECT_EQ(cp437::to_unicode_glyph(0x00), U' ');
    EXPECT_EQ(cp437::from_unicode(U' '), 0x20);
}

TEST(Cp437, KnownGlyphs) {
    struct Case {
        std::uint8_t code;
        char32_t glyph;
    };
    const Case cases[] = {
        {0x01, U'\u263A'}, {0x07, U'\u2022'}, {0x14, U'\u00B6'}, {0x15, U'\u00A7'},
        {0x1F, U'\u25BC'}, {0x41, U'A'},      {0x7F, U'\u2302'}, {0x80, U'\u00C7'},
        {0x9E, U'\u20A7'}, {0xB0, U'\u2591'}, {0xB3, U'\u2502'}, {0xC9, U'\u2554'},
        {0xDB, U'\u2588'}, {0xE1, U'\u00DF'}, {0xE6, U'\u00B5'}, {0xF9, U'\u2219'},
        {0xFA, U'\u00B7'}, {0xFF, U'\u00A0'},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cp437::to_unicode_glyph(c.code), c.glyph) << "code 0x" << std::hex << int{c.code};
    }
}

TEST(Cp437, FromUnicodeTextCharacters) {
    for (char32_t c = 0x20; c <= 0x7E; ++c) {
        EXPECT_EQ(cp437::from_unicode(c), static_cast<int>(c));
    }
    // Controls are themselves, so line breaks and tabs survive conversion.
    EXPECT_EQ(cp437::from_unicode(U'\n'), 0x0A);
    EXPECT_EQ(cp437::from_unicode(U'\r'), 0x0D);
    EXPECT_EQ(cp437::from_unicode(U'\t'), 0x09);
    // Look-alikes.
    EXPECT_EQ(cp437::from_unicode(U'\u03B2'), 0xE1);
    EXPECT_EQ(cp437::from_unicode(U'\u03BC'), 0xE6);
    EXPECT_EQ(cp437::from_unicode(U'\u2126'), 0xEA);
    // No code.
    EXPECT_EQ(cp437::from_unicode(U'\u20AC'), -1);  // euro sign
    EXPECT_EQ(cp437::from_unicode(U'\u00C0'), -1);  // A with grave
    EXPECT_EQ(cp437::from_unicode(U'\U0001F600'), -1);
    EXPECT_EQ(cp437::from_unicode(char32_t{0x110000}), -1);
}

TEST(Cp437, ScreenDumpShowsEveryByteAsItsGlyph) {
    const std::vector<std::uint8_t> screen = {0x00, 0x41, 0xC9, 0xCD, 0x0D, 0x0A, 0x1A, 0xFF};
    // Unlike the console form, CR (0x0D), LF (0x0A) and 0x1A come out as pictures, and NUL comes
    // out as a space.
    EXPECT_EQ(cp437::to_utf8(screen), " A\u2554\u2550\u266A\u25D9\u2192\u00A0");
}

TEST(Cp437, ConsoleKeepsControlCharacters) {
    EXPECT_EQ(cp437::console_to_utf8("Line one\r\nTwo\tcols\a\b\x1a"),
              "Line one\r\nTwo\tcols\a\b\x1a");
    // Other controls show as their pictures; NUL as a blank.
    EXPECT_EQ(cp437::console_to_utf8(std::string("\x01\x1b\x00\x7f\xb3", 5)),
              "\u263A\u2190 \u2302\u2502");
}

TEST(Cp437, FromUtf8ConvertsText) {
    std::string out = "stale";
    std::size_t bad = 99;
    ASSERT_TRUE(cp437::from_utf8("Gr\u00FC\u00DFe \u2554\u2550\u2557\r\n\u263A\u00A0", out, &bad));
    // The literal is split after \xE1 so the hex escape does not swallow the following e. bad
    // staying 99 shows that success leaves the offset untouched, and out's stale content is
    // replaced rather than appended to.
    EXPECT_EQ(out, "Gr\x81\xE1" "e \xC9\xCD\xBB\r\n\x01\xFF");
    EXPECT_EQ(bad, 99U);

    ASSERT_TRUE(cp437::from_utf8("", out, nullptr));
    EXPECT_EQ(out, "");
}

TEST(Cp437, FromUtf8RejectsBadInputAtItsOffset) {
    struct Case {
        const char* name;
        std::string input;
        std::size_t offset;
    };
    const Case cases[] = {
        {"stray continuation byte", "ab\x80" "c", 2},
        {"truncated at end", "ab\xC3", 2},
        {"lead without continuation", "a\xC3(b", 1},
        {"overlong two-byte", "\xC0\xAF", 0},
        {"overlong three-byte", "x\xE0\x80\xAF", 1},
        {"surrogate", "ok\xED\xA0\x80", 2},
        {"above U+10FFFF", "\xF4\x90\x80\x80", 0},
        {"invalid lead byte", "abc\xFF", 3},
        {"no CP437 code", "price 5\xE2\x82\xAC", 7},  // euro sign
        {"no CP437 code after multibyte", "\xC3\xA9\xF0\x9F\x98\x80", 2},
    };
    for (const Case& c : cases) {
        std::string out;
        std::size_t bad = 12345;
        EXPECT_FALSE(cp437::from_utf8(c.input, out, &bad)) << c.name;
        // The offset is the first byte of the failing sequence, whether decoding fails or the
        // decoded character has no code: in the last case the two-byte é converts and the
        // four-byte emoji at byte 2 is rejected.
        EXPECT_EQ(bad, c.offset) << c.name;
        EXPECT_FALSE(cp437::from_utf8(c.input, out, nullptr)) << c.name;
    }

    // What was converted before the bad character is kept.
    std::string out;
    std::size_t bad = 0;
    EXPECT_FALSE(cp437::from_utf8("Gr\u00FC\u20AC!", out, &bad));
    // G and r take bytes 0 and 1 and ü takes bytes 2 and 3, so the euro sign starts at byte 4.
    EXPECT_EQ(bad, 4U);
    EXPECT_EQ(out, "Gr\x81");
}

}  // namespace
