// The text fonts of the issue. Until the font block lands, the text screen
// keeps the adapter's built-in font.
#pragma once

namespace text {

// Loads the glyphs of the selected font into the character generator.
void load_font();

}  // namespace text
