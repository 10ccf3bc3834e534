// The rules of Girder Hoppers on their own: the cases at the edges of the
// physics, contacts and scoring; a golden trace that shows any change to
// the rules; and a bot that wins the game through the held keys alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>

#include "game/rules.h"
#include "support/headless.h"

namespace {

using game::Game;
using game::HeldKeys;
using game::Turtle;

constexpr HeldKeys kNoKeys{};
constexpr HeldKeys kSpace{.space = true};

// A game with the entries held back and the player floating at its start
// point out of every turtle's way.
Game quiet_game() {
  Game g;
  game::new_game(g, 1);
  g.spawn_delay = 30000;
  game::reset_player(g.player);
  return g;
}

Turtle walker(int x, int y, int direction, int kind) {
  Turtle t;
  t.active = 1;
  t.x = static_cast<std::int16_t>(x);
  t.y = static_cast<std::int16_t>(y);
  t.direction = static_cast<std::int16_t>(direction);
  t.kind = static_cast<std::int16_t>(kind);
  return t;
}

int effects_of(const Game& g, int effect) {
  int n = 0;
  for (int i = 0; i < g.effect_count; ++i) n += g.effects[i] == effect;
  return n;
}

TEST(GameRules, TurtlesWalkAtTheirKindsSpeed) {
  // Pixels moved in each of eight frames, walking right on the floor.
  const struct {
    int kind;
    const char* steps;
  } cases[] = {{0, "01010101"}, {1, "11111111"}, {2, "12121212"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    Game g = quiet_game();
    g.turtles[0] = walker(100, 173, 1, c.kind);
    g.turtles[1] = walker(200, 173, 1, 0);  // two active: no last-turtle rule
    std::string steps;
    for (int f = 0; f < 8; ++f) {
      const int before = g.turtles[0].x;
      game::update(g, kNoKeys);
      steps += static_cast<char>('0' + g.turtles[0].x - before);
    }
    EXPECT_EQ(steps, c.steps);
    EXPECT_EQ(g.turtles[0].y, 173);
  }
}

TEST(GameRules, TheLastTurtleWalksAtKindTwo) {
  Game g = quiet_game();
  g.turtles_to_come = 0;
  g.turtles[2] = walker(100, 173, 0, 0);
  game::update(g, kNoKeys);
  EXPECT_EQ(g.turtles[2].kind, 2);
  // With another turtle still to come it keeps its kind.
  Game h = quiet_game();
  h.turtles[2] = walker(100, 173, 0, 0);
  game::update(h, kNoKeys);
  EXPECT_EQ(h.turtles[2].kind, 0);
}

TEST(GameRules, SpawnHoldFloatsUntilAKeyAndSpaceAloneDoesNotJump) {
  Game g = quiet_game();
  for (int f = 0; f < 100; ++f) game::update(g, kNoKeys);
  EXPECT_EQ(g.player.y, 8);
  EXPECT_EQ(g.player.spawn_hold, 1);
  game::update(g, kSpace);
  EXPECT_EQ(g.player.spawn_hold, 0);
  EXPECT_EQ(g.player.vertical_speed, 0);
  EXPECT_EQ(g.player.direction, 0);
  EXPECT_EQ(effects_of(g, 11), 0);
  game::update(g, kSpace);
  EXPECT_EQ(g.player.vertical_speed, 1);  // gravity from the next frame: it falls
  // Right alone releases it moving right.
  Game h = quiet_game();
  game::update(h, HeldKeys{.right = true});
  EXPECT_EQ(h.player.direction, 1);
  EXPECT_EQ(h.player.spawn_hold, 0);
  // Left and Right together do not.
  Game k = quiet_game();
  game::update(k, HeldKeys{.left = true, .right = true});
  EXPECT_EQ(k.player.spawn_hold, 1);
}

TEST(GameRules, AJumpRisesFiftyFourPixelsAndArrowsDoNotSteerIt) {
  Game g = quiet_game();
  g.player.spawn_hold = 0;
  g.player.x = 115;  // under no girder and beside the button
  g.player.y = 167;
  game::update(g, kSpace);
  EXPECT_EQ(effects_of(g, 11), 1);
  EXPECT_EQ(g.player.frame, 7);
  int top = g.player.y;
  int frames = 0;
  while (g.player.vertical_speed != 0 || g.player.y != 167) {
    game::update(g, HeldKeys{.left = true});
    top = std::min<int>(top, g.player.y);
    ASSERT_LT(++frames, 200);
  }
  EXPECT_EQ(top, 167 - 54);
  EXPECT_EQ(g.player.x, 115);
  EXPECT_EQ(g.player.direction, -1);  // taken on landing
}

// A player whose head reaches the underside at line y next frame.
void rising_under(Game& g, int x, int underside_y) {
  g.player.spawn_hold = 0;
  g.player.x = static_cast<std::int16_t>(x);
  g.player.y = static_cast<std::int16_t>(underside_y + 1);
  g.player.vertical_speed = -9;
  g.player.sub_pixel = 1;
}

TEST(GameRules, ABumpFlipsAndUnflipsWithTheSameHop) {
  for (const int timer : {0, 300}) {
    SCOPED_TRACE(timer);
    Game g = quiet_game();
    g.turtles[0] = walker(60, 129, 1, 0);
    g.turtles[0].flip_timer = static_cast<std::int16_t>(timer);
    g.turtles[1] = walker(300, 173, 0, 0);
    rising_under(g, 60, 152);
    game::update(g, kNoKeys);
    EXPECT_EQ(g.player.y, 152);
    EXPECT_EQ(g.player.vertical_speed, 0);  // stopped by the girder
    EXPECT_EQ(g.turtles[0].flip_timer, timer == 0 ? 499 : 0);
    EXPECT_EQ(g.turtles[0].vertical_speed, -14);
    EXPECT_EQ(g.turtles[0].y, 128);
    EXPECT_EQ(effects_of(g, 4), 1);
  }
}

TEST(GameRules, TheThirdButtonHitRemovesButtonSurfaceAndUnderside) {
  Game g = quiet_game();
  g.button_hits = 1;
  g.turtles[0] = walker(100, 173, 1, 0);  // on the floor, away from the pipes: flipped
  g.turtles[1] = walker(10, 173, 0, 0);   // in a bottom pipe: not
  game::update(g, kNoKeys);  // both take their grounded flags
  ASSERT_TRUE(game::stands(g, 149, 123, 22, 21));
  ASSERT_EQ(game::underside_hit(g, 149, 156), 2);
  rising_under(g, 149, 156);
  game::update(g, kNoKeys);
  EXPECT_EQ(g.button_hits, 0);
  EXPECT_EQ(g.shake_counter, 7);
  EXPECT_EQ(effects_of(g, 4), 1);
  EXPECT_EQ(g.turtles[0].flip_timer, 499);
  EXPECT_EQ(g.turtles[1].flip_timer, 0);
  EXPECT_FALSE(game::stands(g, 149, 123, 22, 21));
  EXPECT_EQ(game::underside_hit(g, 149, 156), 0);
  EXPECT_EQ(game::underside_hit(g, 149, 160), 0);
}

TEST(GameRules, ContactsHurtScoreOrNothing) {
  const struct {
    const char* name;
    int x, y, flip_timer, kicked, lives;
    int score, state, hurt_effect;
  } cases[] = {
      {"upright", 120, 173, 0, 0, 3, 0, 25, 3},
      {"upright, last life", 120, 173, 0, 0, 1, 0, 25, 6},
      {"upright in a pipe", 10, 173, 0, 0, 3, 0, 0, 0},
      {"flipped in a pipe", 10, 173, 400, 0, 3, 0, 0, 0},
      {"flipped", 120, 173, 400, 0, 3, 100, 0, 0},
      {"kicked, still flipped", 120, 160, 400, 1, 3, 0, 0, 0},
      {"kicked, its timer runs out as it falls", 120, 160, 1, 1, 3, 0, 25, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Game g = quiet_game();
    g.lives = static_cast<std::int16_t>(c.lives);
    g.player.spawn_hold = 0;
    g.player.x = static_cast<std::int16_t>(c.x);
    g.player.y = 167;
    g.turtles[0] = walker(c.x, c.y, 0, 0);
    g.turtles[0].flip_timer = static_cast<std::int16_t>(c.flip_timer);
    g.turtles[0].kicked = static_cast<std::uint8_t>(c.kicked);
    g.turtles[1] = walker(300, 41, 0, 0);
    game::update(g, kNoKeys);
    EXPECT_EQ(g.score, c.score);
    EXPECT_EQ(g.player.state, c.state);
    EXPECT_EQ(effects_of(g, 3) + effects_of(g, 6), c.hurt_effect != 0 ? 1 : 0);
    if (c.hurt_effect != 0) {
      EXPECT_EQ(effects_of(g, c.hurt_effect), 1);
    }
    EXPECT_EQ(g.turtles[0].kicked, c.kicked != 0 || c.score > 0);
  }
}

TEST(GameRules, TwoKicksInOneFrameScoreTwoHundredWithOneSound) {
  Game g = quiet_game();
  g.score = 800;
  g.player.spawn_hold = 0;
  g.player.x = 120;
  g.player.y = 167;
  g.turtles[0] = walker(110, 173, 0, 0);
  g.turtles[1] = walker(130, 173, 0, 0);
  g.turtles[0].flip_timer = g.turtles[1].flip_timer = 300;
  game::update(g, HeldKeys{.right = true});
  EXPECT_EQ(g.score, 1000);
  EXPECT_EQ(effects_of(g, 5), 1);
  EXPECT_EQ(effects_of(g, 7), 1);
  EXPECT_EQ(g.turtles[0].kicked + g.turtles[1].kicked, 2);
  // Kicked turtles fall through everything and leave their slots.
  for (int f = 0; f < 200; ++f) game::update(g, kNoKeys);
  EXPECT_EQ(g.turtles[0].active + g.turtles[1].active, 0);
}

TEST(GameRules, TurtlesEnterLeaveAndComeBack) {
  Game g;
  game::new_game(g, 7);
  for (int f = 0; f < 150; ++f) game::update(g, kNoKeys);
  EXPECT_EQ(g.turtles[0].active, 0);
  game::update(g, kNoKeys);
  EXPECT_EQ(effects_of(g, 2), 1);
  EXPECT_EQ(g.turtles[0].active, 1);
  EXPECT_EQ(g.turtles_to_come, 9);
  EXPECT_EQ(g.spawn_delay, 150);
  EXPECT_EQ(g.turtles[0].x, g.turtles[0].direction == 0 ? 274 : 21);  // an odd frame phase: no step yet
  // Through a bottom pipe and in again at the top, on the same side.
  Game h = quiet_game();
  h.turtles[0] = walker(309, 173, 1, 1);
  h.turtles[1] = walker(100, 41, 1, 0);
  game::update(h, kNoKeys);
  EXPECT_EQ(h.turtles[0].y, 8);
  EXPECT_EQ(h.turtles[0].direction, 0);
  // Turtles meeting on one line turn round.
  Game k = quiet_game();
  k.turtles[0] = walker(100, 173, 1, 1);
  k.turtles[1] = walker(125, 173, 0, 1);
  game::update(k, kNoKeys);
  EXPECT_EQ(k.turtles[0].direction, 0);
  EXPECT_EQ(k.turtles[0].x, 100);
}

// A fixed held-key script: walk, turn, jump now and then.
HeldKeys scripted_keys(int f) {
  HeldKeys k;
  const int phase = f % 240;
  k.right = phase < 110;
  k.left = phase >= 130 && phase < 230;
  k.space = f % 47 == 0 || f % 61 == 0;
  return k;
}

TEST(GameRules, GoldenTraceOfThreeThousandFrames) {
  Game g;
  game::new_game(g, 12345);
  std::ostringstream out;
  std::string effects;
  for (int f = 1; f <= 3000; ++f) {
    game::update(g, scripted_keys(f));
    for (int i = 0; i < g.effect_count; ++i) {
      // Appended piece by piece: GCC 12 at -O3 misreads " " + std::string as an overlapping copy.
      effects += ' ';
      effects += std::to_string(f);
      effects += ':';
      effects += std::to_string(g.effects[i]);
    }
    if (f % 50 != 0) continue;
    const game::Player& p = g.player;
    out << f << " player " << p.x << "," << p.y << " s" << p.state << " v" << p.vertical_speed << " fr" << p.frame
        << " | score " << g.score << " lives " << g.lives << " come " << g.turtles_to_come << " button "
        << g.button_hits << " |";
    for (const Turtle& t : g.turtles) {
      if (!t.active) {
        out << " -";
        continue;
      }
      out << " " << t.x << "," << t.y << " d" << t.direction << " k" << t.kind << " f" << t.flip_timer
          << (t.kicked ? " kicked" : "");
    }
    out << "\n effects" << effects << "\n";
    effects.clear();
  }
  const std::string golden = test::source("tests/golden/game-trace.txt");
  if (std::getenv("LQG_UPDATE_GOLDEN") != nullptr) test::write_file(golden, out.str());
  EXPECT_EQ(out.str(), test::read_file(golden));
}

// The bot looks ahead on copies of the game: every 8 frames it tries each
// of six key choices (nothing, Left, Right, each with or without Space) for
// 8 frames followed by a second choice after 0 to 48 frames more, plays
// each out for 100 frames, and keeps the first choice of the best. A plan
// is worth 10 a point scored, 300 a turtle lying flipped, minus the way to
// the nearest flipped one (or, with none, a little of the way under an
// upright one), and loses everything when the player is hit.
HeldKeys keys_of(int choice) {
  return HeldKeys{.space = choice >= 3, .left = choice % 3 == 1, .right = choice % 3 == 2};
}

double plan_value(const Game& before, const Game& after, bool hit) {
  double v = (after.score - before.score) * 10.0;
  if (hit) v -= 100000;
  const game::Player& p = after.player;
  double nearest = 1e9;
  int flipped = 0;
  for (const Turtle& t : after.turtles) {
    if (!t.active || t.kicked || t.flip_timer == 0) continue;
    ++flipped;
    nearest = std::min(nearest, std::abs(t.x - p.x) + 3.0 * std::abs(t.y + 15 - (p.y + 21)));
  }
  v += flipped * 300;
  if (nearest < 1e9) return v - nearest;
  for (const Turtle& t : after.turtles) {
    if (!t.active || t.kicked) continue;
    nearest = std::min(nearest, std::abs(t.x - p.x) + 1.0 * std::abs(t.y + 23 - p.y));
  }
  return nearest < 1e9 ? v - 0.3 * nearest : v;
}

int bot_choice(const Game& g) {
  double best = -1e18;
  int choice = 0;
  for (int a = 0; a < 6; ++a) {
    for (int b = 0; b < 6; ++b) {
      for (int k = 8; k <= 56; k += 16) {
        if (b == a && k > 8) continue;
        Game s = g;
        bool hit = false;
        for (int i = 0; i < 100; ++i) {
          const int c = i < 8 ? a : i < k ? a % 3 : i < k + 6 ? b : b % 3;
          game::update(s, keys_of(c));
          hit = hit || (s.player.state != 0 && g.player.state == 0) || s.lives < g.lives;
        }
        const double v = plan_value(g, s, hit);
        if (v > best) {
          best = v;
          choice = a;
        }
      }
    }
  }
  return choice;
}

TEST(GameRules, ABotThatOnlyHoldsKeysWins) {
  int wins = 0;
  std::string results;
  for (std::uint32_t seed : {1u, 2u, 3u, 4u, 5u}) {
    Game g;
    game::new_game(g, seed * 2654435761u);
    int choice = 0, f = 0;
    for (; f < 20000 && g.score < game::kWinningScore && g.lives > 0; ++f) {
      if (f % 8 == 0) choice = bot_choice(g);
      // Space only in the first frame of a choice: a held Space jumps again on landing.
      game::update(g, keys_of(f % 8 == 0 ? choice : choice % 3));
    }
    wins += g.score >= game::kWinningScore;
    results += " seed " + std::to_string(seed) + ": " + std::to_string(g.score) + " in " + std::to_string(f);
  }
  EXPECT_GE(wins, 4) << results;
}

}  // namespace
