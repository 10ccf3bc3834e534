// Girder Hoppers on the screen and the locked section around it: the
// playfield's run-length coding, the glowing lettering, the game from the
// menu with scripted keys, the win screen's guard, and the Vault's
// password screen, end to end through the headless host.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "embedded/lqg_game_embedded.h"
#include "format/game_background.h"
#include "game/screens.h"
#include "graphics/draw.h"
#include "host/png.h"
#include "input/handlers.h"
#include "issue/container.h"
#include "picture.h"
#include "platform/machine.h"
#include "platform/video.h"
#include "screen/palette.h"
#include "sound/rad_player.h"
#include "support/headless.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(GameBackground, DecodesToExactlyOnePage) {
  Bytes page;
  EXPECT_TRUE(issue::decode_game_background({game_background, game_background_size}, page, 64000));
  EXPECT_EQ(page.size(), 64000u);
  EXPECT_EQ(page[0 * 320 + 160], 0);  // the sky is see-through
  EXPECT_NE(page[144 * 320 + 50], 0);  // the low tier's girder
  EXPECT_NE(page[195 * 320 + 160], 0);  // the floor

  // Codes: a pixel, runs of 8 and 16 bits, a row copy; what goes wrong stops.
  const struct {
    const char* name;
    Bytes source;
    std::size_t expected;
    bool complete;
    Bytes start;  // the first bytes of the page
  } cases[] = {
      {"runs and pixels", {1, 7, 3, 9, 2, 5, 2, 0}, 6, true, {7, 7, 7, 9, 5, 5}},
      {"a run past the end is cut", {2, 4, 0x10, 0x27}, 640, true, {4, 4}},
      {"a row copy", {2, 6, 0x40, 0x01, 3, 0}, 640, true, {6, 6}},
      {"a row not decoded yet", {5, 3, 1}, 640, false, {5, 0}},
      {"a stream that ends early", {5, 1, 9}, 640, false, {5, 0}},
      {"the source limit", {9, 9, 9, 9}, 3, true, {9, 9, 9}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(issue::decode_game_background(c.source, page, c.expected), c.complete);
    ASSERT_EQ(page.size(), c.expected);
    for (std::size_t i = 0; i < c.start.size(); ++i) EXPECT_EQ(page[i], c.start[i]) << i;
  }
  // Stops after as many source bytes as the page is long, full or not.
  EXPECT_FALSE(issue::decode_game_background(Bytes{4, 4, 4, 4, 4}, page, 4) && page[3] != 4);

  // The encoder keeps colours 1..3 inside runs and repeats rows by copies.
  Bytes field(64000, 0);
  for (int x = 0; x < 320; x += 3) field[x] = static_cast<std::uint8_t>(x % 4);
  for (int y = 1; y < 200; ++y) std::copy_n(field.begin(), 320, field.begin() + y * 320);
  const Bytes coded = issue::encode_game_background(field);
  EXPECT_LT(coded.size(), 2000u);
  EXPECT_TRUE(issue::decode_game_background(coded, page, 64000));
  EXPECT_EQ(page, field);
}

// The sheets in data/game are what lqg-game-art draws.
TEST(GameArt, TheCommittedSheetsAreTheToolsDrawing) {
  const std::string out = test::make_temp_dir();
  const test::ProcessResult r = test::run_process(test::binary("lqg-game-art"), {"draw", out}, {});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  for (const char* name : {"playfield.png", "player.png", "button.png", "turtles.png", "logo.png"}) {
    SCOPED_TRACE(name);
    builder::IndexedImage drawn, committed;
    std::string error;
    ASSERT_TRUE(builder::read_png_image(out + "/" + name, drawn, error)) << error;
    ASSERT_TRUE(builder::read_png_image(test::source("data/game/") + name, committed, error)) << error;
    EXPECT_EQ(drawn.palette, committed.palette);
    EXPECT_EQ(drawn.pixels, committed.pixels) << "run lqg-game-art draw data/game";
  }
  std::filesystem::remove_all(out);
  // Sprite sizes as the game reads them.
  EXPECT_EQ(game_player_size, 16u * (4 + 22 * 21));
  EXPECT_EQ(game_button_size, 3u * (4 + 32 * 16));
  EXPECT_EQ(game_turtles_size, 30u * (4 + 24 * 15));
  EXPECT_EQ(game_logo_size, 4u + 202 * 21);
  EXPECT_EQ(game_palette_size, 768u);
}

// The machine on in this process, mode 13h, a work buffer.
class GameScreen : public ::testing::Test {
 protected:
  explicit GameScreen(const std::string& script = "") : machine_(script) {
    issue::work_buffer = buffer_.data();
    video::set_mode(video::kModeGraphics);
  }
  ~GameScreen() override { issue::work_buffer = nullptr; }
  std::uint8_t pixel(int x, int y) const { return video::graphics_window()[y * 320 + x]; }

  test::HeadlessMachine machine_;
  Bytes buffer_ = Bytes(issue::kWorkBufferBytes);
};

TEST_F(GameScreen, GlowTextRampsAndEdgesEachCharacter) {
  game::draw_glow_text(3, 2, "I", 48, 6);  // cell x 16..23, y 8..15
  // The BIOS draws colour 31; the filter turns sums of 31, 62 and 93 into
  // three steps over the base colour.
  int counts[256] = {};
  for (int y = 8; y < 16; ++y)
    for (int x = 16; x < 24; ++x) ++counts[pixel(x, y)];
  EXPECT_EQ(counts[31], 0);
  EXPECT_GT(counts[48 + 15], 0);  // inside the strokes
  EXPECT_GT(counts[48 + 5], 0);   // the light edge on the lower right
  for (int c = 1; c < 256; ++c) {
    if (c != 53 && c != 58 && c != 63) {
      EXPECT_EQ(counts[c], 0) << c;
    }
  }
  // Outside the text's cells nothing changes; an empty text draws nothing.
  EXPECT_EQ(pixel(15, 8), 0);
  EXPECT_EQ(pixel(24, 12), 0);
  game::draw_glow_text(10, 10, "", 48, 6);
  for (int x = 72; x < 80; ++x) EXPECT_EQ(pixel(x, 76), 0);
  // Centred: column 21 - (length + 1) div 2.
  game::draw_centred_glow_text(5, "1000", 224, 3);
  int lit = 0;
  for (int x = 144; x < 176; ++x) lit += pixel(x, 36) != 0 || pixel(x, 37) != 0 || pixel(x, 38) != 0;
  EXPECT_GT(lit, 0);
  for (int x = 0; x < 144; ++x) EXPECT_EQ(pixel(x, 37), 0);
}

// The win screen: a game whose first frame reaches 1,000 points (and whose
// last life goes during the closing fade) ends on the win screen, which
// throws away a key in its first 50 ticks and closes on the next one.
class WinScreen : public GameScreen {
 protected:
  // Space at 1 s closes the instructions (faded in by 0.7 s); the game
  // starts at about 1.6 s and is won in its 30th frame; the win screen
  // starts at about 2.5 s, so Space at 2.9 s falls in its first 50 ticks.
  WinScreen()
      : GameScreen(
            "wait 1s\npress Space\nwait 1800ms\npress Space\nwait 1s\nsnap win\nwait 500ms\npress Space\n"
            "wait 5s\npress Space\nwait 5s\npress Space\n") {}  // later keys end a wait that went wrong
};

int frames_seen = 0;
void win_at_once(game::Game& g) {
  if (++frames_seen == 30) g.score = 1000;
  if (frames_seen == 35) g.lives = 0;
}

TEST_F(WinScreen, IgnoresKeysForItsFirstFiftyTicks) {
  sound::install_player();  // the timer at 50 Hz
  input::install_timer_handler();
  input::install_keyboard_handler();
  frames_seen = 0;
  game::after_update = &win_at_once;
  text::fade_level = 2;  // as the menu leaves it
  text::fade_step = 0;
  const machine::Nanos start = machine::now();
  game::play_game("The password is", "\"SECRET\"");
  game::after_update = nullptr;
  input::restore_keyboard_vector();
  const double seconds = static_cast<double>(machine::now() - start) / 1e9;
  EXPECT_GT(seconds, 4.5) << "the key in the first 50 ticks closed the win screen";
  EXPECT_LT(seconds, 5.5);
  EXPECT_EQ(game::state.lives, 0);
  EXPECT_EQ(machine::bios_data()[0x49], video::kModeText);
  // At 4 s the win screen stood at full brightness with the password.
  host::Frame frame;
  std::string error;
  ASSERT_TRUE(host::read_png(machine_.out_dir() + "/win.png", frame, &error)) << error;
  std::size_t lit = 0;
  for (int y = 96; y < 112; ++y)
    for (int x = 0; x < 320; ++x) lit += (frame.pixels[static_cast<std::size_t>(y * 320 + x)] & 0xFFFFFF) != 0;
  EXPECT_GT(lit, 100u) << "no message lines on rows 13 and 14";
  if (std::getenv("LQG_UPDATE_DOCS") != nullptr) {
    std::filesystem::copy_file(machine_.out_dir() + "/win.png", test::source("docs/game-win.png"),
                               std::filesystem::copy_options::overwrite_existing);
  }
}

// The frame on the screen: a shake counter of 4 lifts the picture by four
// lines and leaves the bottom four lines of the frame before; a score of
// 1000 is drawn as four digits from x = 108 to 139.
class GameFrame : public GameScreen {
 protected:
  GameFrame() : GameScreen("wait 1s\npress Space\nwait 3s\npress Esc\nwait 5s\npress Esc\n") {}
};

struct FrameCheck {
  int frames = 0;
  Bytes before, after, composed;
} frame_check;

void shake_and_score(game::Game& g) {
  FrameCheck& c = frame_check;
  if (++c.frames == 30) {
    g.shake_counter = 4;
    g.score = 1000;
    c.before.assign(video::graphics_window(), video::graphics_window() + 64000);
  } else if (c.frames == 31) {
    c.after.assign(video::graphics_window(), video::graphics_window() + 64000);
    c.composed.assign(issue::work_buffer, issue::work_buffer + 64000);
  }
}

TEST_F(GameFrame, ShakeLiftsThePictureAndTheScoreHasFourDigits) {
  sound::install_player();
  input::install_timer_handler();
  input::install_keyboard_handler();
  text::fade_level = 2;
  text::fade_step = 0;
  frame_check = {};
  game::after_update = &shake_and_score;
  game::play_game("", "");
  game::after_update = nullptr;
  input::restore_keyboard_vector();
  ASSERT_EQ(frame_check.after.size(), 64000u);
  const FrameCheck& c = frame_check;
  EXPECT_TRUE(std::equal(c.after.begin(), c.after.begin() + 196 * 320, c.composed.begin() + 4 * 320));
  EXPECT_TRUE(std::equal(c.after.begin() + 196 * 320, c.after.end(), c.before.begin() + 196 * 320));
  for (int digit = 0; digit < 5; ++digit) {
    int lit = 0;
    for (int y = 0; y < 8; ++y)
      for (int x = 108 + 8 * digit; x < 116 + 8 * digit; ++x) lit += c.composed[y * 320 + x] != 0;
    if (digit < 4) {
      EXPECT_GT(lit, 4) << "digit " << digit;
    } else {
      EXPECT_EQ(lit, 0) << "a fifth digit";
    }
  }
}

// A key during the instructions' fade-in turns the fade round at once: the
// game starts well before a full fade in and out (1.24 s) would end.
class EarlyKey : public GameScreen {
 protected:
  EarlyKey() : GameScreen("wait 200ms\npress Space\nwait 1500ms\npress Esc\nwait 5s\npress Esc\n") {}
};

machine::Nanos first_frame_at = 0;
void note_first_frame(game::Game&) {
  if (first_frame_at == 0) first_frame_at = machine::now();
}

TEST_F(EarlyKey, TurnsTheInstructionsFadeRound) {
  sound::install_player();
  input::install_timer_handler();
  input::install_keyboard_handler();
  text::fade_level = 2;
  text::fade_step = 0;
  first_frame_at = 0;
  const machine::Nanos start = machine::now();
  game::after_update = &note_first_frame;
  game::play_game("", "");
  game::after_update = nullptr;
  input::restore_keyboard_vector();
  const double seconds = static_cast<double>(first_frame_at - start) / 1e9;
  EXPECT_GT(seconds, 0.2);
  EXPECT_LT(seconds, 0.7);
}

// --- End to end through the sample issue ---

// A key ends the intro; the title picture waits for a key; the issue opens
// its welcome article by itself; Esc returns to the contents. On the way out
// the lens over the end picture waits for a key, then the end screen.
const std::string kToContents = "wait 2s\npress Space\nwait 3s\npress Space\nwait 3s\npress Esc\nwait 2s\n";
const std::string kLeave = "wait 2s\npress Esc\nwait 2s\npress Esc\nwait 2s\npress Space\nwait 2s\npress Esc\n";

std::uint32_t game_rgb(int colour) {
  std::uint32_t rgb = 0;
  for (int k = 0; k < 3; ++k) rgb = rgb << 8 | (game_palette[colour * 3 + k] * 255u + 31) / 63;
  return rgb;
}

TEST(GameEndToEnd, InstructionsThenPlayThenEscBackToTheContents) {
  const test::ProcessResult r = test::run_headless(
      test::binary("LQG"), kToContents +
                               "press D\npress Enter\nwait 2s\nsnap instructions\npress Esc\nwait 2s\nsnap playing\n"
                               "down Right\nwait 1s\nup Right\ndown Space\nwait 200ms\nup Space\nwait 300ms\nsnap jump\n"
                               "press Esc\nwait 2s\nsnap contents\n" + kLeave);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  host::Frame instructions, playing, jump;
  std::string error;
  ASSERT_TRUE(host::read_png(r.out_dir + "/instructions.png", instructions, &error)) << error;
  ASSERT_TRUE(host::read_png(r.out_dir + "/playing.png", playing, &error)) << error;
  ASSERT_TRUE(host::read_png(r.out_dir + "/jump.png", jump, &error)) << error;
  ASSERT_EQ(instructions.width, 320);
  ASSERT_EQ(playing.width, 320);
  auto at = [](const host::Frame& f, int x, int y) { return f.pixels[static_cast<std::size_t>(y * 320 + x)] & 0xFFFFFF; };
  // The instructions: the logo at (59, 28), lettering on rows 3 and 9.
  std::size_t logo = 0, heading = 0;
  for (int x = 59; x < 261; ++x) logo += at(instructions, x, 38) != 0;
  for (int x = 0; x < 320; ++x) heading += at(instructions, x, 20) != 0;
  EXPECT_GT(logo, 50u);
  EXPECT_GT(heading, 20u);
  // Esc on the instructions only closed them: the playfield at full
  // brightness, the button whole, the HUD over it, the player on the floor.
  EXPECT_EQ(at(playing, 50, 144), game_rgb(23));   // the low tier's top flange
  EXPECT_EQ(at(playing, 160, 100), game_rgb(23));  // the middle platform
  EXPECT_EQ(at(playing, 150, 144), game_rgb(44));  // the button's lit top edge
  std::size_t hud = 0;
  for (int x = 64; x < 104; ++x)
    for (int y = 0; y < 8; ++y) hud += at(playing, x, y) != 0;
  EXPECT_GT(hud, 30u) << "no Score label";
  // The player walked right and jumped: the frame differs from the still one.
  std::size_t moved = 0;
  for (int y = 100; y < 188; ++y)
    for (int x = 100; x < 260; ++x) moved += at(jump, x, y) != at(playing, x, y);
  EXPECT_GT(moved, 20u);
  // Esc ended the game: the contents again, in the text mode with its font.
  const std::string contents = test::read_file(r.out_dir + "/contents.txt");
  EXPECT_NE(contents.find("Press F1 for Options"), std::string::npos) << contents;
  host::Frame text;
  ASSERT_TRUE(host::read_png(r.out_dir + "/contents.png", text, &error)) << error;
  EXPECT_EQ(text.width, 720);
  if (std::getenv("LQG_UPDATE_DOCS") != nullptr) {
    for (const char* name : {"instructions", "jump"}) {
      std::filesystem::copy_file(r.out_dir + "/" + name + ".png",
                                 test::source(std::string("docs/game-") + name + ".png"),
                                 std::filesystem::copy_options::overwrite_existing);
    }
  }
}

// The Vault (item E): the password screen as laid out, a wrong password
// refused without a word, the right one typed in lower case (with a 25th
// character, Esc, Backspace and arrows on the way), its picture, its menu,
// and the question again on the next visit.
TEST(GameEndToEnd, TheVaultAsksForThePasswordEveryTime) {
  const test::ProcessResult r = test::run_headless(
      test::binary("LQG"),
      kToContents +
          "press E\npress Enter\nwait 2s\nsnap ask\ntype wrong\npress Enter\nwait 2s\nsnap refused\n"
          "press E\npress Enter\nwait 2s\ntype abc\npress Esc\npress Backspace\npress Backspace\n"
          "type two operators\npress Left\npress Home\npress F1\nsnap typed\npress Enter\nwait 3s\nsnap picture\n"
          "press Space\nwait 2s\nsnap vault\npress Esc\nwait 2s\npress E\npress Enter\nwait 2s\nsnap again\n"
          "type abcdefghijklmnopqrstuvwxy\nsnap full\npress Esc\npress Esc\nwait 2s\nsnap back\n" +
          kLeave);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const auto ask = test::lines_of(r.out_dir + "/ask.txt");
  const auto attr = test::lines_of(r.out_dir + "/ask.attr");
  ASSERT_GE(ask.size(), 15u);
  ASSERT_GE(attr.size(), 15u);
  EXPECT_EQ(ask[10], std::string(33, ' ') + "Enter Password");
  EXPECT_EQ(ask[11], std::string(26, ' ') + "┌──────────────────────────┐");
  EXPECT_EQ(ask[12], std::string(26, ' ') + "│                          │");
  EXPECT_EQ(ask[13], std::string(26, ' ') + "└──────────────────────────┘");
  EXPECT_EQ(ask[14], std::string(18, ' ') + "( Hint : Get 1000 points in Girder Hoppers )");
  // Attributes: two hex digits a cell.
  auto attribute = [&](int column, int row) { return attr[static_cast<std::size_t>(row - 1)].substr((column - 1) * 2, 2); };
  EXPECT_EQ(attribute(34, 11), "07");
  EXPECT_EQ(attribute(27, 12), "08");
  EXPECT_EQ(attribute(27, 13), "08");
  EXPECT_EQ(attribute(28, 13), "07");
  EXPECT_EQ(attribute(54, 13), "08");
  EXPECT_EQ(attribute(19, 15), "07");
  // A wrong password: back to the contents, no message.
  const std::string refused = test::read_file(r.out_dir + "/refused.txt");
  EXPECT_NE(refused.find("Press F1 for Options"), std::string::npos) << refused;
  EXPECT_EQ(refused.find("Password"), std::string::npos);
  // Esc cleared "ABC", Backspace on the empty field and the arrows did nothing.
  EXPECT_EQ(test::lines_of(r.out_dir + "/typed.txt")[12], std::string(26, ' ') + "│ TWO OPERATORS            │");
  host::Frame picture;
  std::string error;
  ASSERT_TRUE(host::read_png(r.out_dir + "/picture.png", picture, &error)) << error;
  EXPECT_NE(picture.width, 720) << "no picture after the right password";
  EXPECT_NE(test::read_file(r.out_dir + "/vault.txt").find("INSIDE GIRDER HOPPERS"), std::string::npos);
  // The next visit asks again; the field holds 24 characters.
  EXPECT_NE(test::read_file(r.out_dir + "/again.txt").find("Enter Password"), std::string::npos);
  EXPECT_EQ(test::lines_of(r.out_dir + "/full.txt")[12], std::string(26, ' ') + "│ ABCDEFGHIJKLMNOPQRSTUVWX │");
  EXPECT_NE(test::read_file(r.out_dir + "/back.txt").find("Press F1 for Options"), std::string::npos);
}

}  // namespace
