// The builder's text sources: article markup, screen markup and ANSI art
// turned into text pages, and the mistakes each reports with its line.
#include <gtest/gtest.h>

#include "ansi.h"
#include "builder_test_support.h"
#include "markup.h"

namespace {

// `prefix` followed by n copies of c. GCC 12 at -O3 warns, wrongly
// (-Wrestrict), about "literal" + std::string(n, c).
std::string run_of(const char* prefix, std::size_t n, char c) {
    std::string s(prefix);
    s.append(n, c);
    return s;
}

using builder::Diagnostics;
using builder::TextPage;
using builder_test::row_text;
using builder_test::rtrim;

TextPage article(std::string_view text, Diagnostics& d) { return builder::compile_article(text, "a.txt", d); }

TextPage article_ok(std::string_view text) {
    Diagnostics d;
    TextPage page = article(text, d);
    EXPECT_TRUE(d.ok()) << d.to_string();
    return page;
}

TEST(BuilderMarkup, LineOneIsLeftToTheStatusBar) {
    const TextPage page = article_ok("Hello\n");
    ASSERT_EQ(page.lines(), 2);
    EXPECT_EQ(rtrim(row_text(page, 0)), "");
    EXPECT_EQ(rtrim(row_text(page, 1)), " Hello");
    EXPECT_EQ(page.at(1, 1).attr, 0x07);
}

TEST(BuilderMarkup, ParagraphsWrapAt78ColumnsFromColumn2) {
    const std::string a(38, 'a');
    const std::string b(39, 'b');
    // a + space + b is exactly 78 wide and fits; "c" goes to the next line.
    // The second source line joins the first paragraph.
    const TextPage page = article_ok(a + " " + b + "\nc d\n\nnext paragraph\n");
    ASSERT_EQ(page.lines(), 5);
    EXPECT_EQ(row_text(page, 1), " " + a + " " + b + " ");
    EXPECT_EQ(rtrim(row_text(page, 2)), " c d");
    EXPECT_EQ(rtrim(row_text(page, 3)), "");
    EXPECT_EQ(rtrim(row_text(page, 4)), " next paragraph");
    // Each page line remembers the source line it came from.
    EXPECT_EQ(page.source_lines, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(BuilderMarkup, AWordWiderThanTheTextIsCut) {
    const std::string url(100, 'u');
    const TextPage page = article_ok("see " + url + "\n");
    ASSERT_EQ(page.lines(), 4);
    EXPECT_EQ(rtrim(row_text(page, 1)), " see");
    EXPECT_EQ(rtrim(row_text(page, 2)), run_of(" ", 78, 'u'));
    EXPECT_EQ(rtrim(row_text(page, 3)), run_of(" ", 22, 'u'));
}

TEST(BuilderMarkup, HeadingsRulesAndPreformattedLines) {
    struct Case {
        const char* source;
        int column;  // 0-based start of the text
        const char* text;
        std::uint8_t attr;
    };
    const Case cases[] = {
        {"# Hello", 37, "Hello", 0x0F},        // (80 - 5) / 2
        {"# Even", 38, "Even", 0x0F},          // (80 - 4) / 2
        {"## Sub heading", 1, "Sub heading", 0x0E},
        {"    keep   these  {{spaces}}", 1, "keep   these  {spaces}", 0x07},
        {"      indented", 1, "  indented", 0x07},
    };
    for (const Case& c : cases) {
        const TextPage page = article_ok(std::string(c.source) + "\n");
        ASSERT_EQ(page.lines(), 2) << c.source;
        const std::string row = row_text(page, 1);
        EXPECT_EQ(row.substr(0, static_cast<std::size_t>(c.column)), std::string(static_cast<std::size_t>(c.column), ' '))
            << c.source;
        EXPECT_EQ(rtrim(row.substr(static_cast<std::size_t>(c.column))), c.text) << c.source;
        EXPECT_EQ(page.at(1, c.column).attr, c.attr) << c.source;
    }

    const TextPage rule = article_ok("---\n");
    EXPECT_EQ(row_text(rule, 1), run_of(" ", 78, '\xC4') + " ");
    EXPECT_EQ(rule.at(1, 1).attr, 0x08);
    EXPECT_EQ(rule.at(1, 78).attr, 0x08);
    EXPECT_EQ(rule.at(1, 79).attr, 0x07);

    // A preformatted line is never wrapped, and never joins a paragraph.
    const TextPage pre = article_ok(run_of("text\n    ", 78, 'p') + "\nmore\n");
    ASSERT_EQ(pre.lines(), 4);
    EXPECT_EQ(row_text(pre, 2), run_of(" ", 78, 'p') + " ");
}

TEST(BuilderMarkup, ColourSpansAndLiteralBraces) {
    const TextPage page = article_ok("plain {0E:yel low} {{x}} {1F:a}}b}\n");
    const std::string row = rtrim(row_text(page, 1));
    EXPECT_EQ(row, " plain yel low {x} a}b");
    const std::string expect_attrs = "7777777EEEEEEE77777FFF";  // from column 1 (index 0) on
    for (std::size_t c = 1; c < expect_attrs.size(); ++c) {
        const int want = std::stoi(std::string(1, expect_attrs[c]), nullptr, 16);
        EXPECT_EQ(page.at(1, static_cast<int>(c)).attr & 0x0F, want) << "column " << c + 1;
    }
    EXPECT_EQ(page.at(1, 21).attr, 0x1F);
    // The blank between two words of a span keeps the span's colour, so a
    // coloured background has no holes.
    EXPECT_EQ(page.at(1, 10).attr, 0x0E);
}

TEST(BuilderMarkup, MistakesAreReportedWithTheirLine) {
    struct Case {
        std::string source;
        const char* message;
    };
    const Case cases[] = {
        {"ok\n{0E:never closed\n", "a.txt:2: colour span is not closed on this line"},
        {"a } b\n", "a.txt:1: a lone '}'; write }} for a literal brace"},
        {"\n\n{zz:x}\n", "a.txt:3: '{' starts a colour span"},
        {"{0E:{1F:x}}\n", "a.txt:1: colour spans do not nest"},
        {"one\ntwo\nsnow \xE2\x98\x83 man\n", "a.txt:3: the line holds character U+2603"},
        {"bad \xC3\x28 bytes\n", "a.txt:1: the line holds bytes that are not UTF-8"},
        {run_of("\n    ", 79, 'x') + "\n", "a.txt:2: a preformatted line is 79 columns wide; at most 78 fit"},
    };
    for (const Case& c : cases) {
        Diagnostics d;
        article(c.source, d);
        ASSERT_EQ(d.all().size(), 1u) << c.source << "\n" << d.to_string();
        EXPECT_EQ(d.all()[0].to_string().rfind(c.message, 0), 0u) << d.to_string();
    }
}

TEST(BuilderMarkup, PlainTextRefusesColour) {
    Diagnostics d;
    builder::compile_article("fine\n{0E:no}\n", "p.txt", d, false);
    ASSERT_EQ(d.all().size(), 1u);
    EXPECT_EQ(d.all()[0].to_string(), "p.txt:2: plain text is shown in one colour; colour spans are not allowed here");
}

TEST(BuilderScreen, LinesArePlacedAsWritten) {
    Diagnostics d;
    const TextPage page = builder::compile_screen("@attr 1f\n\n  {4E:Title}\n\tx\n", "s.scr", d);
    ASSERT_TRUE(d.ok()) << d.to_string();
    ASSERT_EQ(page.lines(), 3);  // the @attr line is no screen line; no line after the final line end
    EXPECT_EQ(rtrim(row_text(page, 1)), "  Title");
    EXPECT_EQ(page.at(1, 0).attr, 0x1F);
    EXPECT_EQ(page.at(1, 2).attr, 0x4E);
    EXPECT_EQ(page.at(0, 79).attr, 0x1F);  // empty cells take the screen's attribute too
    EXPECT_EQ(rtrim(row_text(page, 2)), "        x");
    EXPECT_EQ(page.source_lines, (std::vector<int>{2, 3, 4}));
}

TEST(BuilderScreen, Mistakes) {
    struct Case {
        std::string source;
        const char* message;
    };
    const Case cases[] = {
        {run_of("\n", 81, 'x') + "\n", "s.scr:2: the line is 81 columns wide; a screen line holds 80"},
        {"@attr 1\n", "s.scr:1: write the screen's attribute as @attr XX"},
        {"\n{1F:x\n", "s.scr:2: colour span is not closed"},
    };
    for (const Case& c : cases) {
        Diagnostics d;
        builder::compile_screen(c.source, "s.scr", d);
        ASSERT_EQ(d.all().size(), 1u) << d.to_string();
        EXPECT_EQ(d.all()[0].to_string().rfind(c.message, 0), 0u) << d.to_string();
    }
    Diagnostics d;
    const TextPage exact = builder::compile_screen(run_of("\n", 80, 'x') + "\n", "s.scr", d);
    EXPECT_TRUE(d.ok());
    EXPECT_EQ(row_text(exact, 1), std::string(80, 'x'));
}

std::span<const std::uint8_t> as_bytes(std::string_view s) {
    return std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

// The terminal's behaviour is checked with the art drawn from page line 1.
TextPage ansi(std::string_view bytes, int first_line = 1) {
    Diagnostics d;
    TextPage page = builder::compile_ansi(as_bytes(bytes), "a.ans", d, first_line);
    EXPECT_TRUE(d.ok()) << d.to_string();
    return page;
}

TEST(BuilderAnsi, ColoursBoldAndBlink) {
    struct Case {
        const char* art;
        std::uint8_t attr;  // of the character 'X'
    };
    const Case cases[] = {
        {"X", 0x07},
        {"\x1b[31mX", 0x04},              // ANSI red is PC colour 4
        {"\x1b[34mX", 0x01},              // ANSI blue is PC colour 1
        {"\x1b[33;44mX", 0x16},           // yellow (brown) on blue
        {"\x1b[1;32mX", 0x0A},            // bold brightens the foreground
        {"\x1b[1;32m\x1b[22mX", 0x02},
        {"\x1b[5;36mX", 0x83},            // blink is bit 7
        {"\x1b[5m\x1b[25mX", 0x07},
        {"\x1b[1;31;42m\x1b[0mX", 0x07},  // reset
        {"\x1b[1;31;42m\x1b[mX", 0x07},   // an empty SGR resets too
        {"\x1b[35;46m\x1b[39mX", 0x37},   // default foreground only
        {"\x1b[35;46m\x1b[49mX", 0x05},   // default background only
        {"\x1b[7mX", 0x70},               // reverse video
    };
    for (const Case& c : cases) {
        const TextPage page = ansi(c.art);
        ASSERT_EQ(page.lines(), 1) << c.art;
        EXPECT_EQ(page.at(0, 0).ch, 'X');
        EXPECT_EQ(page.at(0, 0).attr, c.attr) << "art " << c.art + 1;
    }
}

TEST(BuilderAnsi, CursorMovement) {
    // A, forward 3, B; next line: save, C, jump to row 5 column 10, D,
    // restore (E over C), up 2 (clamped at row 1), F, down 1, G, back 2, H,
    // tab to column 9, I.
    const TextPage page = ansi("A\x1b[3CB\r\n\x1b[sC\x1b[5;10HD\x1b[uE\x1b[2AF\x1b[1BG\x1b[2DH\tI");
    ASSERT_EQ(page.lines(), 5);
    EXPECT_EQ(rtrim(row_text(page, 0)), "AF  B");
    EXPECT_EQ(rtrim(row_text(page, 1)), "EHG     I");
    EXPECT_EQ(rtrim(row_text(page, 4)), "         D");
}

TEST(BuilderAnsi, WrapsAfterColumn80WithoutAnExtraLineForALineEnd) {
    const std::string full(80, '#');
    // A full line followed by CR LF: the line end does not add a blank line.
    const TextPage ended = ansi(full + "\r\nx");
    ASSERT_EQ(ended.lines(), 2);
    EXPECT_EQ(ended.at(1, 0).ch, 'x');
    // A full line followed by more text: the text wraps to the next line.
    const TextPage wrapped = ansi(full + "yz");
    ASSERT_EQ(wrapped.lines(), 2);
    EXPECT_EQ(rtrim(row_text(wrapped, 1)), "yz");
    // Plain LF also starts the next line at column 1.
    EXPECT_EQ(rtrim(row_text(ansi("ab\ncd"), 1)), "cd");
}

TEST(BuilderAnsi, SauceRecordAndEndOfFileAreNotPartOfTheArt) {
    std::string sauce = run_of("SAUCE00", 121, ' ');
    sauce[104] = 2;  // two comment lines
    const std::string comments = run_of("COMNT", 64, 'c') + std::string(64, 'd');
    const std::string art = "\r\nART\r\n";
    const TextPage page = ansi(art + "\x1a" + comments + sauce);
    ASSERT_EQ(page.lines(), 2);
    EXPECT_EQ(rtrim(row_text(page, 1)), "ART");

    const auto* bytes = reinterpret_cast<const std::uint8_t*>(sauce.data());
    // Without the 1Ah byte the record is still recognised and dropped.
    const std::string no_eof = art + comments + sauce;
    EXPECT_EQ(builder::strip_sauce(std::span(reinterpret_cast<const std::uint8_t*>(no_eof.data()), no_eof.size())).size(),
              art.size());
    // A file that is only a SAUCE record has no art at all.
    EXPECT_TRUE(builder::strip_sauce(std::span(bytes, sauce.size())).empty());
}

TEST(BuilderAnsi, PageEndsAtTheLastWrittenLine) {
    // Cursor moves and line ends below the art add no lines; ESC[2J starts over.
    EXPECT_EQ(ansi("\r\nab\r\n\r\n\x1b[10B").lines(), 2);
    const TextPage cleared = ansi("old\r\nold\x1b[2Jnew");
    ASSERT_EQ(cleared.lines(), 1);
    EXPECT_EQ(rtrim(row_text(cleared, 0)), "new");
}

// From line 2 the art's top line is page line 2 for every cursor movement:
// nothing the art does reaches line 1, the status bar's.
TEST(BuilderAnsi, ArtStartingOnLine2NeverReachesLine1) {
    const TextPage page = ansi("top\r\nnext\x1b[5AU\x1b[HH\x1b[1;70fF", 2);
    ASSERT_EQ(page.lines(), 3);
    EXPECT_EQ(rtrim(row_text(page, 0)), "");
    EXPECT_EQ(page.at(0, 0).attr, 0x07);
    EXPECT_EQ(rtrim(row_text(page, 1)), run_of("Hop U", 64, ' ') + "F");
    EXPECT_EQ(rtrim(row_text(page, 2)), "next");
    EXPECT_EQ(page.source_lines, (std::vector<int>{0, 1, 2}));

    const TextPage cleared = ansi("old\x1b[2Jnew\x1b[K", 2);
    ASSERT_EQ(cleared.lines(), 2);
    EXPECT_EQ(rtrim(row_text(cleared, 0)), "");
    EXPECT_EQ(rtrim(row_text(cleared, 1)), "new");
    // Art that draws nothing stays an empty page wherever it starts.
    EXPECT_EQ(ansi("\r\n\x1b[5B", 2).lines(), 0);
}

TEST(BuilderAnsi, ArtLongerThanAnArticleIsRefused) {
    std::string art;
    for (int i = 0; i < 1010; ++i) art += "x\r\n";
    struct Case {
        int first_line;
        const char* message;
    };
    const Case cases[] = {
        {1, "big.ans:1005: the art runs past line 1004, the longest page the reader shows"},
        {2, "big.ans:1004: the art runs past line 1004, the longest page the reader shows (it starts on line 2)"},
    };
    for (const Case& c : cases) {
        Diagnostics d;
        const TextPage page = builder::compile_ansi(as_bytes(art), "big.ans", d, c.first_line);
        EXPECT_EQ(page.lines(), 1004);
        ASSERT_EQ(d.all().size(), 1u);
        EXPECT_EQ(d.all()[0].to_string(), c.message);
    }
}

}  // namespace
