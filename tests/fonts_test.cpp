// Checks the packed built-in fonts in data/fonts against the line geometry
// that lets box-drawing characters join across cells.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#ifndef LQG_SOURCE_DIR
#error "LQG_SOURCE_DIR must name the project root"
#endif

namespace {

// One packed font file as the tests see it: `height` bytes per glyph, one byte per pixel row,
// glyphs stored in code order from 0 to 255, plus the rows where the font draws its horizontal box
// lines; `data` stays empty until SetUpTestSuite reads it.
struct Font {
    const char* name;
    std::string path;
    int height;
    int h_single;                // row of a single horizontal line
    int h_top, h_bottom;         // rows of a double horizontal line
    std::vector<std::uint8_t> data;

    // Glyph `code` starts at byte code * height, so in the 8x16 font row 7 of 0xC4 (196) is byte
    // 196 * 16 + 7 = 3143; there is no bounds check, which is why SetUp checks the file size
    // before any test body runs.
    std::uint8_t row(int code, int r) const { return data[static_cast<std::size_t>(code * height + r)]; }
    // Bit 7 is the leftmost pixel, so column 0 tests mask 0x80 and column 7 tests mask 0x01.
    bool pixel(int code, int r, int col) const { return (row(code, r) & (0x80 >> col)) != 0; }
};

// Reads the whole file as raw bytes; a file that cannot be opened yields an empty vector, which
// the size check in SetUp then reports.
std::vector<std::uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class BuiltinFonts : public ::testing::Test {
protected:
    // Both files are read once for the whole suite; the line rows are 7 (single) and 5 and 7
    // (double) for the 16-row font, and 3 (single) and 2 and 4 (double) for the 8-row font.
    static void SetUpTestSuite() {
        fonts_ = {
            {"8x16", LQG_SOURCE_DIR "/data/fonts/builtin-8x16.bin", 16, 7, 5, 7, {}},
            {"8x8", LQG_SOURCE_DIR "/data/fonts/builtin-8x8.bin", 8, 3, 2, 4, {}},
        };
        for (Font& f : fonts_) {
            f.data = read_file(f.path);
        }
    }
    // The size check runs before every test, so a short or missing file stops each test before
    // row() can read past the end of `data`; 256 glyphs of 16 rows must be exactly 4096 bytes.
    void SetUp() override {
        for (const Font& f : fonts_) {
            ASSERT_EQ(f.data.size(), static_cast<std::size_t>(256 * f.height)) << f.path;
        }
    }
    static std::vector<Font> fonts_;
};

// Definition of the suite-wide font list that SetUpTestSuite fills.
std::vector<Font> BuiltinFonts::fonts_;

// Line weights on each side of a box-drawing character: 0 none, 1 single,
// 2 double, as the Unicode character names describe them.
struct Box {
    int code;
    const char* glyph;
    int up, down, left, right;
};

// The box-drawing range of code page 437, 0xB3 through 0xDA, with one entry per code: 40 in all.
constexpr Box kBoxes[] = {
    {0xB3, "│", 1, 1, 0, 0}, {0xB4, "┤", 1, 1, 1, 0}, {0xB5, "╡", 1, 1, 2, 0},
    {0xB6, "╢", 2, 2, 1, 0}, {0xB7, "╖", 0, 2, 1, 0}, {0xB8, "╕", 0, 1, 2, 0},
    {0xB9, "╣", 2, 2, 2, 0}, {0xBA, "║", 2, 2, 0, 0}, {0xBB, "╗", 0, 2, 2, 0},
    {0xBC, "╝", 2, 0, 2, 0}, {0xBD, "╜", 2, 0, 1, 0}, {0xBE, "╛", 1, 0, 2, 0},
    {0xBF, "┐", 0, 1, 1, 0}, {0xC0, "└", 1, 0, 0, 1}, {0xC1, "┴", 1, 0, 1, 1},
    {0xC2, "┬", 0, 1, 1, 1}, {0xC3, "├", 1, 1, 0, 1}, {0xC4, "─", 0, 0, 1, 1},
    {0xC5, "┼", 1, 1, 1, 1}, {0xC6, "╞", 1, 1, 0, 2}, {0xC7, "╟", 2, 2, 0, 1},
    {0xC8, "╚", 2, 0, 0, 2}, {0xC9, "╔", 0, 2, 0, 2}, {0xCA, "╩", 2, 0, 2, 2},
    {0xCB, "╦", 0, 2, 2, 2}, {0xCC, "╠", 2, 2, 0, 2}, {0xCD, "═", 0, 0, 2, 2},
    {0xCE, "╬", 2, 2, 2, 2}, {0xCF, "╧", 1, 0, 2, 2}, {0xD0, "╨", 2, 0, 1, 1},
    {0xD1, "╤", 0, 1, 2, 2}, {0xD2, "╥", 0, 2, 1, 1}, {0xD3, "╙", 2, 0, 0, 1},
    {0xD4, "╘", 1, 0, 0, 2}, {0xD5, "╒", 0, 1, 0, 2}, {0xD6, "╓", 0, 2, 0, 1},
    {0xD7, "╫", 2, 2, 1, 1}, {0xD8, "╪", 1, 1, 2, 2}, {0xD9, "┘", 1, 0, 1, 0},
    {0xDA, "┌", 0, 1, 0, 1},
};

// The pixels a line of weight `w` leaves on the top or bottom row: a single
// vertical is columns 3-4, a double one columns 2-3 and 5-6.
std::uint8_t vertical_edge(int w) {
    return w == 0 ? 0x00 : w == 1 ? 0x18 : 0x36;
}

// Rows that column 0 or column 7 must have lit for an arm of weight `w` on that side; an empty set
// means that edge column must be blank.
std::set<int> horizontal_edge(const Font& f, int w) {
    if (w == 0) return {};
    if (w == 1) return {f.h_single};
    return {f.h_top, f.h_bottom};
}

// Every row lit in one pixel column; comparing it as a set with horizontal_edge means any stray
// pixel on the cell's edge fails too, not only a missing one.
std::set<int> rows_set_in_column(const Font& f, int code, int col) {
    std::set<int> rows;
    for (int r = 0; r < f.height; ++r) {
        if (f.pixel(code, r, col)) rows.insert(r);
    }
    return rows;
}

// Each glyph's outer rows and columns must match its line weights exactly; for ╤ (0xD1) in the
// 16-row font, row 0 must be 0x00, row 15 must be 0x18, and columns 0 and 7 must be lit on rows 5
// and 7 only.
TEST_F(BuiltinFonts, BoxDrawingLinesMeetTheCellEdges) {
    for (const Font& f : fonts_) {
        for (const Box& b : kBoxes) {
            SCOPED_TRACE(::testing::Message() << f.name << " code 0x" << std::hex << b.code << " "
                                              << b.glyph);
            EXPECT_EQ(f.row(b.code, 0), vertical_edge(b.up)) << "top edge";
            EXPECT_EQ(f.row(b.code, f.height - 1), vertical_edge(b.down)) << "bottom edge";
            EXPECT_EQ(rows_set_in_column(f, b.code, 0), horizontal_edge(f, b.left)) << "left edge";
            EXPECT_EQ(rows_set_in_column(f, b.code, 7), horizontal_edge(f, b.right)) << "right edge";
        }
    }
}

TEST_F(BuiltinFonts, LinesAreUnbrokenFromEdgeToJunction) {
    // A straight run of a line must be solid up to the middle of the cell,
    // so a frame has no gaps where cells meet.
    for (const Font& f : fonts_) {
        for (const Box& b : kBoxes) {
            SCOPED_TRACE(::testing::Message() << f.name << " code 0x" << std::hex << b.code << " "
                                              << b.glyph);
            // Rows above the horizontal line hold only the vertical stroke: with a double
            // horizontal arm the run ends at h_top, otherwise at h_single, even for glyphs such as
            // │ that have no arm at all.
            const int top_stop = b.left == 2 || b.right == 2 ? f.h_top : f.h_single;
            for (int r = 0; r < top_stop; ++r) {
                EXPECT_EQ(f.row(b.code, r), vertical_edge(b.up)) << "row " << r;
            }
            // Rows below the lower horizontal line are checked against the downward stroke, so the
            // rows between the two stops, the junction itself, are left free.
            const int bottom_start = b.left == 2 || b.right == 2 ? f.h_bottom : f.h_single;
            for (int r = bottom_start + 1; r < f.height; ++r) {
                EXPECT_EQ(f.row(b.code, r), vertical_edge(b.down)) << "row " << r;
            }
            for (int r : horizontal_edge(f, b.left)) {
                // 0xE0 means columns 0-2 are lit, so each left arm reaches at least three pixels
                // into the cell; 0x07 on the right arm means columns 5-7.
                EXPECT_EQ(f.row(b.code, r) & 0xE0, 0xE0) << "left arm, row " << r;
            }
            for (int r : horizontal_edge(f, b.right)) {
                EXPECT_EQ(f.row(b.code, r) & 0x07, 0x07) << "right arm, row " << r;
            }
        }
    }
}

TEST_F(BuiltinFonts, ShadesAndBlocks) {
    for (const Font& f : fonts_) {
        SCOPED_TRACE(f.name);
        // 8 for the 16-row font and 4 for the 8-row font, so the half blocks 0xDC and 0xDF split
        // the cell exactly in two.
        const int half = f.height / 2;
        for (int r = 0; r < f.height; ++r) {
            SCOPED_TRACE(::testing::Message() << "row " << r);
            EXPECT_EQ(f.row(0xDB, r), 0xFF);
            EXPECT_EQ(f.row(0xDC, r), r < half ? 0x00 : 0xFF);
            EXPECT_EQ(f.row(0xDD, r), 0xF0);
            EXPECT_EQ(f.row(0xDE, r), 0x0F);
            EXPECT_EQ(f.row(0xDF, r), r < half ? 0xFF : 0x00);
            // The three shades light 2, 4 and 6 of the 8 pixels in every row.
            EXPECT_EQ(std::popcount(f.row(0xB0, r)), 2);
            EXPECT_EQ(std::popcount(f.row(0xB1, r)), 4);
            EXPECT_EQ(std::popcount(f.row(0xB2, r)), 6);
        }
        // Dither rows alternate, so the pattern has no vertical stripes.
        for (int code : {0xB0, 0xB1, 0xB2}) {
            // Only the first three rows are compared: row 1 must differ from row 0, and row 2 must
            // repeat row 0.
            EXPECT_NE(f.row(code, 0), f.row(code, 1)) << "code 0x" << std::hex << code;
            EXPECT_EQ(f.row(code, 0), f.row(code, 2)) << "code 0x" << std::hex << code;
        }
    }
}

TEST_F(BuiltinFonts, OnlySpacesAreBlank) {
    for (const Font& f : fonts_) {
        for (int code = 0; code < 256; ++code) {
            bool blank = true;
            for (int r = 0; r < f.height; ++r) blank = blank && f.row(code, r) == 0;
            // Exactly these three codes must be empty; any other glyph with no pixels fails, and
            // so does any of these three with a pixel lit.
            const bool space = code == 0x00 || code == 0x20 || code == 0xFF;
            EXPECT_EQ(blank, space) << f.name << " code 0x" << std::hex << code;
        }
    }
}

}  // namespace
