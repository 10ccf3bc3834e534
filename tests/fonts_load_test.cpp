// Loading the issue's fonts into the character generator: the selected
// font, glyph 255 kept, the font back after a graphics mode, and the font
// the reader starts with.
#include <gtest/gtest.h>

#include <cstring>

#include "host/png.h"
#include "settings/settings.h"
#include "platform/video.h"
#include "support/headless.h"
#include "support/issue_fixture.h"
#include "screen/fonts.h"
#include "input/handlers.h"
#include "screen/display.h"
#include "screen/palette.h"
#include "screen/text_page.h"
#include "platform/private/video_state.h"

namespace {

bool generator_holds(int font, int code) {
  return std::memcmp(video::font_plane() + code * 32, text::font_block() + font * text::kFontBytes + code * 16, 16) == 0;
}

TEST(LoadFont, LoadsTheSelectedFontAndKeepsGlyph255) {
  test::HeadlessMachine m;
  std::uint8_t marker[16];
  for (int i = 0; i < 16; ++i) marker[i] = static_cast<std::uint8_t>(0x81 + i);
  video::load_user_font(marker, 16, 0, 1, 255);
  options::settings.font = 2;
  text::load_font();
  EXPECT_TRUE(generator_holds(2, 'A'));
  EXPECT_TRUE(generator_holds(2, 0xC9));
  EXPECT_EQ(std::memcmp(video::font_plane() + 255 * 32, marker, 16), 0);
  EXPECT_EQ(video::crtc_register(0x0A) & 0x20, 0x20);  // cursor hidden
}

TEST(LoadFont, TextScreenSetUpBringsTheFontBackAfterGraphics) {
  test::HeadlessMachine m;
  options::settings.font = 8;
  text::restore_text_screen();
  EXPECT_TRUE(generator_holds(8, 'g'));
  text::set_graphics_mode();
  text::set_text_mode();
  EXPECT_FALSE(generator_holds(8, 'g'));  // a mode set brings back the built-in font
  text::restore_text_screen();
  EXPECT_TRUE(generator_holds(8, 'g'));
}

TEST(LoadFont, OutOfRangeSettingFallsBackToStandard) {
  test::HeadlessMachine m;
  options::settings.font = 200;
  text::load_font();
  EXPECT_TRUE(generator_holds(text::kStandardFont, 'Q'));
  EXPECT_STREQ(text::font_name(0), "Antique");
  EXPECT_STREQ(text::font_name(10), "Standard");
  EXPECT_STREQ(text::font_name(11), "Thin");
}

// The issue's font setting is in force from the first screen: the status
// bar's "P" (column 3, row 1) is drawn with Courier's glyph.
TEST(LoadFont, ReaderStartsInTheIssuesFont) {
  const test::BuiltIssue built = test::build_issue({
      {"issue.toml",
       "[issue]\nname = \"Font\"\nfont = 2\n[menus.root]\npage = \"root.scr\"\nfirst_row = 14\n"
       "left_column = 9\nleft_width = 30\nleft = [ { title = \"A\", type = \"article\", file = \"a.txt\" } ]\n"},
      {"root.scr", test::menu_page(1, 0)},
      {"a.txt", test::numbered_article(3)},
  });
  ASSERT_FALSE(built.path.empty()) << built.output;
  const test::ProcessResult r = test::run_headless(built.path, "wait 2s\nsnap shot\npress Esc\nwait 1s\npress Esc\n"
                                                               "wait 1s\npress Esc\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  host::Frame frame;
  std::string error;
  ASSERT_TRUE(host::read_png(r.out_dir + "/shot.png", frame, &error)) << error;
  const std::uint8_t* glyph = text::font_block() + 2 * text::kFontBytes + 'P' * 16;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 8; ++x) {
      const bool lit = frame.pixels[static_cast<std::size_t>(y) * 720 + 2 * 9 + x] != 0;
      ASSERT_EQ(lit, (glyph[y] & (0x80 >> x)) != 0) << "row " << y << " column " << x;
    }
  }
}

}  // namespace
