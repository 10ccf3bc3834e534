// The twelve text fonts. The reader picks one in the options menu;
// it is loaded into the VGA character generator whenever the text screen is
// set up again (after pictures, the game or an embedded program) and after
// each change of the setting.
#pragma once

#include <cstdint>

namespace text {

inline constexpr int kFontCount = 12;
inline constexpr int kFontBytes = 4096;   // 256 glyphs of 16 rows
inline constexpr int kStandardFont = 10;  // the font the issue ships with

// "Antique" .. "Thin", in font order.
const char* font_name(int index);

// Loads the selected font's glyphs 0..254 into character-generator block 0
// (glyph 255 keeps the one it had), then hides the cursor.
void load_font();

// The font block carried in the program: twelve glyph sets of 4,096 bytes.
const std::uint8_t* font_block();

}  // namespace text
