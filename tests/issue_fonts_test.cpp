// Checks the issue's twelve reader-selectable fonts: the packed block
// data/fonts/issue-fonts.bin against its text sources, the characters every
// font must draw, the box-drawing characters shared with the built-in font,
// and that no two fonts look alike.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "codepage/cp437.h"

#ifndef LQG_SOURCE_DIR
#error "LQG_SOURCE_DIR must name the project root"
#endif

namespace {

constexpr int kFonts = 12;
constexpr int kHeight = 16;
constexpr std::size_t kFontBytes = 256 * kHeight;
constexpr const char* kNames[kFonts] = {"antique", "brodway", "courier", "lite",
                                        "medieval", "modern", "roman", "sans",
                                        "scrawl", "script", "standard", "thin"};
constexpr int kStandard = 10;

using Glyph = std::array<std::uint8_t, kHeight>;
using Font = std::vector<Glyph>;  // 256 glyphs

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Font font_from_bytes(const std::string& data, std::size_t offset) {
    Font font(256);
    for (int code = 0; code < 256; ++code) {
        for (int r = 0; r < kHeight; ++r) {
            font[code][r] = static_cast<std::uint8_t>(data[offset + code * kHeight + r]);
        }
    }
    return font;
}

// Reads a font text file: "char 0xNN" lines, each followed by 16 rows of
// '#' and '.'; ';' comments and blank lines are skipped.  The Python packer
// checks the format strictly; this only has to read a well-formed file.
Font font_from_text(const std::filesystem::path& path) {
    std::istringstream in(read_file(path));
    Font font(256);
    int code = -1;
    int row = 0;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == ';') continue;
        if (line.rfind("char 0x", 0) == 0) {
            code = std::stoi(line.substr(7, 2), nullptr, 16);
            row = 0;
            continue;
        }
        if (code < 0 || row >= kHeight || line.size() != 8) {
            ADD_FAILURE() << path << ": unexpected line '" << line << "'";
            return font;
        }
        std::uint8_t bits = 0;
        for (int c = 0; c < 8; ++c) {
            if (line[static_cast<std::size_t>(c)] == '#') bits |= static_cast<std::uint8_t>(0x80 >> c);
        }
        font[static_cast<std::size_t>(code)][static_cast<std::size_t>(row++)] = bits;
    }
    return font;
}

bool blank(const Glyph& g) {
    return std::all_of(g.begin(), g.end(), [](std::uint8_t b) { return b == 0; });
}

class IssueFonts : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        block_ = read_file(LQG_SOURCE_DIR "/data/fonts/issue-fonts.bin");
        const std::string builtin = read_file(LQG_SOURCE_DIR "/data/fonts/builtin-8x16.bin");
        if (builtin.size() == kFontBytes) builtin_ = font_from_bytes(builtin, 0);
        if (block_.size() == kFonts * kFontBytes) {
            for (int i = 0; i < kFonts; ++i) fonts_.push_back(font_from_bytes(block_, i * kFontBytes));
        }
    }
    void SetUp() override {
        ASSERT_EQ(block_.size(), kFonts * kFontBytes) << "issue-fonts.bin";
        ASSERT_EQ(builtin_.size(), 256u) << "builtin-8x16.bin";
    }
    static std::string block_;
    static Font builtin_;
    static std::vector<Font> fonts_;
};

std::string IssueFonts::block_;
Font IssueFonts::builtin_;
std::vector<Font> IssueFonts::fonts_;

std::string name_of(int font) {
    return std::to_string(font) + " " + kNames[font];
}

TEST_F(IssueFonts, BlockMatchesTheTextFiles) {
    // The packed block is committed; an edited text file that was not
    // packed again shows up here.
    for (int i = 0; i < kFonts; ++i) {
        char file[32];
        std::snprintf(file, sizeof file, "%02d-%s.txt", i, kNames[i]);
        const std::filesystem::path path =
            std::filesystem::path(LQG_SOURCE_DIR) / "data/fonts/issue" / file;
        ASSERT_TRUE(std::filesystem::exists(path)) << path;
        const Font text = font_from_text(path);
        for (int code = 0; code < 256; ++code) {
            EXPECT_EQ(text[code], fonts_[i][code])
                << file << " code 0x" << std::hex << code << ": run make_issue_fonts.py pack";
        }
    }
}

TEST_F(IssueFonts, EveryFontDrawsTheCharactersTheMagazineUses) {
    std::set<int> needed;
    for (int c = 0x21; c <= 0x7E; ++c) needed.insert(c);
    for (int c = 0xB0; c <= 0xDF; ++c) needed.insert(c);
    for (int c : {0xF0, 0xF8, 0xFA, 0xFE, 0x10, 0x11, 0x18, 0x19, 0x1A, 0x1B}) needed.insert(c);

    // Every character of the sample issue's text and of the built-in
    // screens, as the authoring tools turn it into CP437.
    std::vector<std::filesystem::path> files;
    for (const char* dir : {"/sample", "/data/screens"}) {
        const std::filesystem::path root = std::string(LQG_SOURCE_DIR) + dir;
        if (!std::filesystem::exists(root)) continue;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
            const auto ext = entry.path().extension();
            if (entry.is_regular_file() && (ext == ".txt" || ext == ".scr")) files.push_back(entry.path());
        }
    }
    for (const auto& path : files) {
        std::string bytes;
        std::size_t bad = 0;
        if (!cp437::from_utf8(read_file(path), bytes, &bad)) {
            ADD_FAILURE() << path << ": not CP437 text at byte " << bad;
            continue;
        }
        for (unsigned char ch : bytes) {
            if (ch != '\n' && ch != '\r' && ch != '\t' && ch != ' ' && ch != 0xFF) needed.insert(ch);
        }
    }

    for (int i = 0; i < kFonts; ++i) {
        for (int code : needed) {
            EXPECT_FALSE(blank(fonts_[i][code])) << name_of(i) << ": code 0x" << std::hex << code;
        }
        for (int code : {0x00, 0x20}) {
            EXPECT_TRUE(blank(fonts_[i][code])) << name_of(i) << ": code 0x" << std::hex << code;
        }
    }
}

TEST_F(IssueFonts, LinesBlocksAndShadesAreTheBuiltInOnesInEveryFont) {
    // B0h-DFh are drawn once by fontgen.py's rule, so frames join whatever
    // font the reader picks.
    for (int i = 0; i < kFonts; ++i) {
        for (int code = 0xB0; code <= 0xDF; ++code) {
            EXPECT_EQ(fonts_[i][code], builtin_[code]) << name_of(i) << ": code 0x" << std::hex << code;
        }
    }
}

TEST_F(IssueFonts, StandardIsTheBuiltInFont) {
    // Code FFh is left out: the adapter keeps its own glyph there.
    for (int code = 0; code < 255; ++code) {
        EXPECT_EQ(fonts_[kStandard][code], builtin_[code]) << "code 0x" << std::hex << code;
    }
}

TEST_F(IssueFonts, NoTwoFontsLookAlike) {
    for (int a = 0; a < kFonts; ++a) {
        for (int b = a + 1; b < kFonts; ++b) {
            int differing = 0;
            for (int code = 'A'; code <= 'z'; ++code) {
                if (code > 'Z' && code < 'a') continue;
                if (fonts_[a][code] != fonts_[b][code]) ++differing;
            }
            EXPECT_GE(differing, 30) << name_of(a) << " and " << name_of(b);
        }
    }
}

TEST_F(IssueFonts, LettersKeepTheirShapeClasses) {
    // A cheap legibility guard against a generator or hand edit that moves
    // glyphs: capitals stand above the baseline (row 12 on), and g, p, q, y
    // reach below it while a, c, e, o, s do not, as in the built-in font.
    for (int i = 0; i < kFonts; ++i) {
        auto rows_below_baseline = [&](int code) {
            int n = 0;
            for (int r = 12; r < kHeight; ++r) n += fonts_[i][code][r] != 0;
            return n;
        };
        for (int code = 'A'; code <= 'Z'; ++code) {
            if (code == 'J' || code == 'Q') continue;  // may dip in some faces
            EXPECT_EQ(rows_below_baseline(code), 0) << name_of(i) << ": " << static_cast<char>(code);
        }
        for (char c : std::string("gpqy")) {
            EXPECT_GT(rows_below_baseline(c), 0) << name_of(i) << ": " << c;
        }
        for (char c : std::string("aceos")) {
            EXPECT_EQ(rows_below_baseline(c), 0) << name_of(i) << ": " << c;
        }
    }
}

}  // namespace
