/*
 * Runs one game session from start to finish. It sets the graphics mode and draws the HUD
 * lettering on the screen to capture it as sprites. It then shows the instructions with one
 * palette entry cycling, and decodes the background into a playfield page. The frame loop rebuilds
 * each frame in issue::work_buffer, copies it to the screen and steps the rules. Fades are driven
 * by setting text::fade_step to +2 or -2 and calling text::apply_fade_level once a pass. `state`,
 * `hud` and graphics::drawing_target are shared by every step, and capture_hud must run before any
 * frame is drawn.
 */
#include "game/screens.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "embedded/lqg_game_embedded.h"
#include "format/game_background.h"
#include "graphics/draw.h"
#include "input/handlers.h"
#include "input/keys.h"
#include "issue/container.h"
#include "platform/dos.h"
#include "platform/timer_keyboard.h"
#include "platform/video.h"
#include "screen/display.h"
#include "screen/palette.h"
#include "sound/effects.h"

namespace game {

Game state;
void (*after_update)(Game&) = nullptr;

namespace {

using graphics::kOpaque;
using graphics::kTransparent;
using graphics::kUnder;

// The palette entry that instructions_screen rewrites every pass and sets back to black when the
// screen ends.
constexpr int kCycledColour = 176;
constexpr std::uint8_t kCycleColours[8][3] = {{0, 31, 0},  {15, 15, 63}, {31, 0, 0},  {31, 63, 31},
                                             {0, 0, 47}, {63, 31, 31}, {47, 0, 47}, {47, 23, 0}};

// Each image here is a 4-byte size header plus its pixels, and frames lie back to back, so frame n
// starts n times the image size into its table.
constexpr int kPlayerBytes = graphics::sprite_bytes(kPlayerWidth, kPlayerHeight);
constexpr int kTurtleBytes = graphics::sprite_bytes(kTurtleWidth, kTurtleHeight);
constexpr int kButtonBytes = graphics::sprite_bytes(32, 16);

const std::uint8_t* player_frame(int n) { return game_player + n * kPlayerBytes; }
const std::uint8_t* turtle_frame(int n) { return game_turtles + n * kTurtleBytes; }
const std::uint8_t* button_frame(int n) { return game_button + n * kButtonBytes; }

// The HUD images, captured at every game entry.
struct Hud {
  std::array<std::uint8_t, graphics::sprite_bytes(40, 8)> lives{}, score{};
  std::array<std::array<std::uint8_t, graphics::sprite_bytes(8, 8)>, 10> digits{};
};
Hud hud;

std::uint8_t* screen() { return graphics::screen_page(); }

// Row 2 covers pixels y 8..15. "Lives" at column 2 spans x 8..47 and "Score" at column 8 spans x
// 56..95. Digit k sits at column 14 + 2k, so x = 104 + 16k: digit 3 covers x 152..159. get_sprite
// reads the drawing target, which must be the screen at this point.
void capture_hud() {
  draw_glow_text(2, 2, "Lives", 48, 6);
  draw_glow_text(8, 2, "Score", 48, 6);
  draw_glow_text(14, 2, "0 1 2 3 4 5 6 7 8 9", 224, 3);
  graphics::get_sprite(8, 8, 47, 15, hud.lives.data());
  graphics::get_sprite(56, 8, 95, 15, hud.score.data());
  for (int k = 0; k < 10; ++k) graphics::get_sprite(104 + 16 * k, 8, 111 + 16 * k, 15, hud.digits[k].data());
}

// Only the palette array changes; the hardware sees it on the next apply_fade_level call.
void set_entry(int entry, const std::uint8_t rgb[3]) {
  std::memcpy(&text::palette[entry * 3], rgb, 3);
}

void instructions_screen() {
  graphics::drawing_target = nullptr;
  graphics::clear_page();
  draw_centred_glow_text(3, "LQG Proudly Presents", 224, 3);
  draw_centred_glow_text(9, "Instructions", 224, 4);
  draw_centred_glow_text(11, "Hit turtles from underneath", 45, 7);
  draw_centred_glow_text(13, "Run over flipped turtles", 46, 7);
  draw_centred_glow_text(15, "Hit \"LQG\" button to shake screen", 47, 7);
  draw_centred_glow_text(17, "Get 1000 points to win!", 48, 7);
  draw_centred_glow_text(20, "Controls", 224, 4);
  draw_glow_text(10, 22, "Move ", 126, 7);
  draw_glow_text(15, 22, std::string{'\x1B', ' ', '\x1A'}, 0, 8);
  draw_glow_text(22, 22, "Jump ", 126, 7);
  draw_glow_text(27, 22, "Space", 0, 8);
  graphics::put_sprite(59, 28, game_logo, kOpaque);

  // A key turns the fade around. The loop ends once that fade-out has stopped at level 2.
  text::fade_step = +2;
  int cycle = 0, frames = 0;
  for (;;) {
    set_entry(kCycledColour, kCycleColours[cycle]);
    // With one pass per displayed frame, each of the eight colours shows for 50 frames before the
    // next one.
    if (++frames == 50) {
      frames = 0;
      cycle = (cycle + 1) % 8;
    }
    text::apply_fade_level(text::fade_level);  // one pass a displayed frame
    if (input::key_waiting()) {
      keyboard::discard_keys();
      text::fade_step = -2;
    }
    if (text::fade_step == 0 && text::fade_level == 2) break;
  }
  const std::uint8_t black[3] = {0, 0, 0};
  set_entry(kCycledColour, black);
}

// Each character moves x by 8 pixels. A minus sign draws nothing but still takes its cell, so 120
// at x 108 draws its digits at 108, 116 and 124 on row 0.
void put_number(int x, std::int32_t n) {
  const std::string digits = std::to_string(n);
  for (const char d : digits) {
    if (d >= '0' && d <= '9') graphics::put_sprite(x, 0, hud.digits[d - '0'].data(), kTransparent);
    x += 8;
  }
}

// copy_page resets drawing_target to the screen, so the frame buffer is made the target only after
// the copy.
void draw_game_frame(const std::uint8_t* playfield, bool paced) {
  std::uint8_t* frame = issue::work_buffer;
  graphics::copy_page(playfield, frame);
  graphics::drawing_target = frame;
  const Game& g = state;
  // The button frame is 3 - button_hits: 3 hits show frame 0 and 1 hit shows frame 2. At 0 hits no
  // button is drawn.
  if (g.button_hits > 0) graphics::put_sprite(144, 144, button_frame(3 - g.button_hits), kOpaque);
  for (const Turtle& t : g.turtles) {
    if (!t.active) continue;
    // A flipped turtle alternates frames 8 and 9 of its kind. The quotient 2000 / (flip_timer +
    // 100) changes faster as flip_timer nears 0: 900 gives 2 (frame 8), 566 gives 3 (frame 9).
    const int n = t.flip_timer == 0 ? t.kind * 10 + t.direction * 4 + t.step_phase
                                    : t.kind * 10 + 8 + (2000 / (t.flip_timer + 100)) % 2;
    // kUnder puts the turtle only on zero pixels of the playfield, so background detail covers it.
    // Kicked turtles are drawn over everything.
    graphics::put_sprite(t.x, t.y, turtle_frame(n), t.kicked ? kTransparent : kUnder);
  }
  graphics::put_sprite(g.player.x, g.player.y, player_frame(g.player.facing * 8 + g.player.frame), kTransparent);
  put_number(108, g.score);
  graphics::put_sprite(64, 0, hud.score.data(), kTransparent);
  put_number(249, g.lives);
  graphics::put_sprite(205, 0, hud.lives.data(), kTransparent);
  // On a pass that applied a fade level, that call already paced the frame, so the retrace wait is
  // skipped.
  if (!paced) text::wait_vertical_retrace();
  if (state.shake_counter == 0) {
    graphics::copy_page(frame, screen());
  } else {
    const int c = 4 - std::abs(4 - state.shake_counter);
    graphics::copy_band(frame, screen(), c, 199, 0);
    --state.shake_counter;
  }
}

HeldKeys held_keys() {
  return HeldKeys{.space = input::held_keys[input::kHeldSpace],
                  .left = input::held_keys[input::kHeldLeft],
                  .right = input::held_keys[input::kHeldRight]};
}

// A fade level is applied only on a pass where it differs from the last one applied.
void frame_loop(const std::uint8_t* playfield) {
  text::fade_step = +2;
  int last_applied = -1;
  for (;;) {
    bool paced = false;
    if (text::fade_level != last_applied) {
      last_applied = text::fade_level;
      text::apply_fade_level(text::fade_level);
      paced = true;
    }
    draw_game_frame(playfield, paced);
    update(state, held_keys());
    for (int i = 0; i < state.effect_count; ++i) sound::play_effect(state.effects[i]);
    if (after_update != nullptr) after_update(state);
    // Every queued key is read, so keys other than Esc are dropped.
    while (input::key_waiting()) {
      if (input::read_key().key == input::kEsc) state.quit = 1;
    }
    // The `ending` check starts the fade-out once on a win. A quit sets the fade again on every
    // pass.
    if (state.score >= kWinningScore && !state.ending) {
      text::fade_step = -2;
      state.ending = 1;
    }
    if (state.lives == 0) state.quit = 1;
    if (state.quit) {
      text::fade_step = -2;
      state.ending = 1;
    }
    // last_applied is the level applied at the top of this pass, so the loop leaves only after the
    // fade-out reached level 2 on the screen.
    if (state.ending && last_applied == 2) break;
  }
  keyboard::discard_keys();
}

void win_screen(const std::string& line1, const std::string& line2) {
  graphics::drawing_target = nullptr;
  graphics::clear_page();
  draw_centred_glow_text(11, line1, 48, 6);
  draw_centred_glow_text(13, line2, 48, 6);
  draw_centred_glow_text(15, "Press a key to continue", 224, 3);
  // kUnder keeps the logo behind the lettering, filling only pixels still 0.
  graphics::put_sprite(70, 55, game_logo, kUnder);
  text::fade_step = +2;
  input::tick_counter = 0;
  for (;;) {
    text::apply_fade_level(text::fade_level);
    // For the first 50 ticks keys are drained, so a key pressed during play cannot close the
    // screen at once.
    if (input::tick_counter < 50) {
      while (input::key_waiting()) input::read_key();
    }
    if (input::key_waiting() && input::tick_counter >= 50) break;
  }
  keyboard::discard_keys();
  text::fade_out_and_wait();
}

// The time of day in hundredths of a second: 01:02:03.04 gives ((1*60+2)*60+3)*100+4 = 372304.
std::uint32_t clock_seed() {
  const dos::Time t = dos::get_time();
  return static_cast<std::uint32_t>(((t.hour * 60 + t.minute) * 60 + t.second) * 100 + t.hundredths);
}

}  // namespace

// The BIOS teletype draws the glyphs on the screen in colour 0x1F (31). Each pixel of the cells is
// then rebuilt from itself plus its left and upper neighbours, divided by `divisor`. With divisor
// 7, one lit pixel gives 31/7 = 4 and three give 93/7 = 13, drawn as base + 4 and base + 13.
// Results of 0 stay 0 and are skipped by the transparent copy.
void draw_glow_text(int column, int row, const std::string& text, std::uint8_t base, int divisor) {
  if (text.empty()) return;
  video::set_cursor_position(row - 1, column - 1);
  for (const char ch : text) video::teletype(static_cast<std::uint8_t>(ch), 0x1F);
  const std::uint8_t* page = screen();
  // Only negative coordinates read as 0; callers keep the right and bottom edges inside the page
  // through x1 and y1.
  auto at = [&](int x, int y) { return x < 0 || y < 0 ? 0 : static_cast<int>(page[y * graphics::kPageWidth + x]); };
  const int x0 = (column - 1) * 8;
  // x1 is clipped to the page width, so text running past column 40 is cut off.
  const int x1 = std::min<int>((column + static_cast<int>(text.size()) - 1) * 8, graphics::kPageWidth) - 1;
  const int y0 = (row - 1) * 8, y1 = std::min(row * 8, graphics::kPageHeight) - 1;
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      const int v = (at(x - 1, y) + at(x, y - 1) + at(x, y)) / divisor;
      issue::work_buffer[y * graphics::kPageWidth + x] = v == 0 ? 0 : static_cast<std::uint8_t>(base + v);
    }
  }
  graphics::copy_rect_transparent(issue::work_buffer, screen(), x0, y0, x1, y1);
}

void draw_centred_glow_text(int row, const std::string& text, std::uint8_t base, int divisor) {
  // The grid is 40 columns wide. "Instructions" (12 characters) starts at 21 - 6 = 15 and covers
  // columns 15..26, leaving 14 columns on each side.
  draw_glow_text(21 - (static_cast<int>(text.size()) + 1) / 2, row, text, base, divisor);
}

void play_game(const std::string& line1, const std::string& line2) {
  std::vector<std::uint8_t> playfield(graphics::kPageBytes + 16);
  // The seed is read from the clock before any screen work.
  const std::uint32_t seed = clock_seed();
  text::set_graphics_mode();
  text::blank_palette();
  capture_hud();
  std::memcpy(text::palette.data(), game_palette, text::palette.size());
  instructions_screen();
  std::vector<std::uint8_t> decoded;
  issue::decode_game_background({game_background, game_background_size}, decoded, graphics::kPageBytes);
  std::memcpy(playfield.data(), decoded.data(), graphics::kPageBytes);
  new_game(state, seed);
  input::tick_counter = 0;
  frame_loop(playfield.data());
  // The win screen shows only on a win; a quit or losing all lives goes straight back to text
  // mode.
  if (state.score >= kWinningScore) win_screen(line1, line2);
  text::set_text_mode();
}

}  // namespace game
