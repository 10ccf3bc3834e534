#include "screen/fonts.h"

#include "embedded/lqg_data_embedded.h"
#include "platform/video.h"
#include "screen/display.h"
#include "settings/settings.h"

namespace text {
namespace {

constexpr const char* kNames[kFontCount] = {"Antique", "Brodway", "Courier", "Lite",   "Medieval", "Modern",
                                            "Roman",   "Sans",    "Scrawl",  "Script", "Standard", "Thin"};

}  // namespace

const char* font_name(int index) { return index >= 0 && index < kFontCount ? kNames[index] : ""; }

const std::uint8_t* font_block() { return issue_fonts; }

void load_font() {
  int font = options::settings.font;
  if (font < 0 || font >= kFontCount) font = kStandardFont;
  // INT 10h AX=1110h: BH = 16 bytes a glyph, BL = block 0, CX = 255 glyphs, DX = first code 0.
  video::load_user_font(issue_fonts + static_cast<std::size_t>(font) * kFontBytes, 16, 0, 255, 0);
  hide_cursor();
}

}  // namespace text
