/*
 * Advances the game by one frame. update clears the effect list, moves the player, moves the
 * turtles, then settles contacts between them, all on the Game record passed in. Vertical motion
 * counts in eighths of a pixel through sub_pixel, and horizontal positions wrap from one screen
 * edge to the other. The surface tests stands, in_pipe_zone and underside_hit depend only on
 * position and on button_hits, which each button press lowers.
 */
#include "game/rules.h"

namespace game {

namespace {

constexpr int kMargin = 4;

void start_effect(Game& g, int effect) {
  // Effects beyond the array's 16 slots in one frame are dropped.
  if (g.effect_count < static_cast<int>(g.effects.size())) g.effects[g.effect_count++] = static_cast<std::uint8_t>(effect);
}

int random_bit(Game& g) {
  // Linear congruential step; the result is the top bit of the new state, 0 or 1.
  g.random_state = g.random_state * 1664525u + 1013904223u;
  return static_cast<int>(g.random_state >> 31);
}

// x moves by s div 2 every frame and by the rest on even frame phases:
// 0.5, 1 or 1.5 pixels a frame for |s| = 1, 2, 3.
void move_turtle(const Game& g, Turtle& t, int s) {
  // s / 2 rounds toward zero and s % 2 keeps the sign. So s = -3 moves -1 every frame, plus one
  // more on phases 0 and 2.
  t.x = static_cast<std::int16_t>(t.x + s / 2);
  if (g.frame_phase % 2 == 0) t.x = static_cast<std::int16_t>(t.x + s % 2);
}

void bump(Game& g) {
  const Player& p = g.player;
  bool first = true;
  for (Turtle& t : g.turtles) {
    // Only turtles whose y is exactly 23 above the player's, and whose x is in [p.x - 24, p.x +
    // 22), are flipped. One sound plays per bump however many turtles flip, and each is kicked in
    // the player's direction.
    if (!t.active || t.y != p.y - 23 || t.x < p.x - 24 || t.x >= p.x + 22) continue;
    if (first) start_effect(g, 4);
    first = false;
    flip(t, p.direction);
  }
}

void press_button(Game& g) {
  --g.button_hits;
  g.shake_counter = 7;
  start_effect(g, 4);
  for (Turtle& t : g.turtles) {
    // flip toggles: a grounded upright turtle is turned over and a grounded flipped one is set
    // upright, in both cases with kick speed 0.
    if (t.active && t.grounded) flip(t, 0);
  }
}

void player_step(Game& g, const HeldKeys& keys) {
  Player& p = g.player;
  // States 25..2 freeze the player, counting down one per frame. After that, state 1 makes the
  // player fall as dead.
  if (p.state > 1) {
    --p.state;
    return;
  }
  if (p.direction != 0) {
    p.facing = p.direction > 0 ? 1 : 0;
    if (p.vertical_speed == 0) {
      p.walk_divider = static_cast<std::int16_t>((p.walk_divider + 1) % 4);
      if (p.walk_divider == 0) p.frame = static_cast<std::int16_t>(p.frame % 6 + 1);
    }
    p.x = static_cast<std::int16_t>(p.x + p.direction);
    if (p.direction > 0 && p.x >= 314) p.x = -16;
    if (p.direction < 0 && p.x <= -16) p.x = 314;
  }
  // A dead player is not allowed to keep rising.
  if (p.state == 1 && p.vertical_speed < 0) p.vertical_speed = 0;
  const bool held = p.spawn_hold != 0;
  // After a respawn, gravity stays off while spawn_hold is set. Space or a single arrow key
  // releases it, and a hit clears it. held is read before the clear, so the frame that releases it
  // still skips gravity.
  if (held) {
    if (p.state > 0) p.spawn_hold = 0;
    if (keys.space || keys.left != keys.right) {
      p.spawn_hold = 0;
      p.direction = keys.left && !keys.right ? -1 : keys.right && !keys.left ? 1 : 0;
    }
  }
  if (!held) ++p.vertical_speed;

  if (p.vertical_speed > 0) {
    const int n = p.vertical_speed;
    for (int i = 0; i < n; ++i) {
      // Each unit of speed is one eighth of a pixel, so speed 16 moves 2 pixels. A dead player
      // (state 1) ignores floors and falls through them.
      if (p.state != 1 && stands(g, p.x, p.y, kPlayerWidth, kPlayerHeight)) {
        p.vertical_speed = 0;
        p.sub_pixel = 0;
      } else {
        p.sub_pixel = static_cast<std::int16_t>((p.sub_pixel + 1) % 8);
        if (p.sub_pixel == 0) ++p.y;
      }
      // Once the dead player reaches y 200, a life is taken, and the player respawns at the top if
      // any lives remain.
      if (p.state == 1 && p.y >= 200 && g.lives > 0) {
        --g.lives;
        if (g.lives > 0) reset_player(p);
      }
    }
  } else {
    const int n = -p.vertical_speed;
    for (int i = 0; i < n; ++i) {
      // A rising player checks the underside at every eighth, and hitting the button or a girder
      // stops the rise at once.
      const int hit = underside_hit(g, p.x, p.y);
      if (hit == 0) {
        p.sub_pixel = static_cast<std::int16_t>((p.sub_pixel + 7) % 8);
        if (p.sub_pixel == 0) --p.y;
        continue;
      }
      p.vertical_speed = 0;
      p.sub_pixel = 0;
      if (hit == 2) {
        press_button(g);
      } else {
        bump(g);
      }
      break;
    }
  }

  if (p.vertical_speed == 0 && stands(g, p.x, p.y, kPlayerWidth, kPlayerHeight)) {
    if (keys.space) {
      start_effect(g, 11);
      // From rest, speed -30 rises 29 + 28 + ... + 1 = 435 eighths, about 54 pixels, if nothing is
      // hit.
      p.vertical_speed = -30;
      p.frame = 7;
    } else {
      // Direction changes only while standing; holding both arrows gives 0.
      p.direction = keys.left && !keys.right ? -1 : keys.right && !keys.left ? 1 : 0;
      if (p.direction == 0) p.frame = 0;
    }
  } else {
    p.frame = 7;
  }
}

void turtle_step(Game& g) {
  g.frame_phase = static_cast<std::int16_t>((g.frame_phase + 1) % 4);
  int active = 0;
  for (const Turtle& t : g.turtles) active += t.active;

  // A new turtle comes after each 150-frame delay while any remain and a slot is free. active < 4
  // guarantees the loop below finds an inactive slot.
  if (g.turtles_to_come > 0 && active < kTurtleSlots) {
    if (g.spawn_delay > 0) {
      --g.spawn_delay;
    } else {
      start_effect(g, 2);
      for (Turtle& t : g.turtles) {
        if (t.active) continue;
        --g.turtles_to_come;
        t = Turtle{};
        t.active = 1;
        t.y = 8;
        t.direction = static_cast<std::int16_t>(random_bit(g));
        // Left-moving turtles start at x 274 and right-moving ones at x 21, both inside a top pipe
        // zone. The zone holds them up until they walk out of it.
        t.x = t.direction == 0 ? 274 : 21;
        break;
      }
      g.spawn_delay = 150;
    }
  }
  // The last turtle on the field becomes kind 2. Speed (kind + 1) gives 0.5, 1 or 1.5 pixels per
  // frame for kinds 0, 1 and 2.
  if (g.turtles_to_come <= 0 && active == 1) {
    for (Turtle& t : g.turtles) {
      if (t.active) t.kind = 2;
    }
  }

  for (Turtle& t : g.turtles) {
    if (!t.active) continue;
    if (t.flip_timer == 0) {
      const std::int16_t before = t.x;
      if (turtle_supported(g, t) && t.vertical_speed >= 0) {
        t.kick_speed = 0;
        // 2 x direction - 1 maps direction 0 to -1 and direction 1 to +1.
        move_turtle(g, t, (t.kind + 1) * (2 * t.direction - 1));
        if (g.frame_phase == 0) t.step_phase = static_cast<std::int16_t>((t.step_phase + 1) % 4);
        t.grounded = in_pipe_zone(t.x, t.y) ? 0 : 1;
      } else {
        move_turtle(g, t, t.kick_speed > 0 ? t.kick_speed : 2 * t.direction - 1);
        t.step_phase = 3;
        t.grounded = 0;
      }
      // A turtle that walks out of a bottom pipe goes back to the top with its direction reversed.
      // Anywhere else, x wraps from one edge to the other.
      if (t.y == 173 && (t.x >= 308 || t.x < -12)) {
        t.y = 8;
        t.direction = static_cast<std::int16_t>(1 - t.direction);
      } else if (t.x > 314) {
        t.x = -18;
      } else if (t.x < -18) {
        t.x = 314;
      }
      for (const Turtle& o : g.turtles) {
        if (&o == &t || !o.active || o.kicked || o.y != t.y) continue;
        // Two turtles on the same row touch when the gap ahead is 24 or 25 pixels: a turtle moving
        // left at x 100 touches one at x 76 or 75. The move is then undone and the turtle turns
        // round.
        const bool touches = t.direction == 0 ? (o.x + 24 <= t.x && t.x <= o.x + 25)
                                              : (t.x + 24 <= o.x && o.x <= t.x + 25);
        if (touches) {
          t.x = before;
          t.direction = static_cast<std::int16_t>(1 - t.direction);
        }
      }
    } else {
      t.grounded = turtle_supported(g, t) ? 1 : 0;
      if (t.kick_speed != 0) {
        if (t.grounded && t.vertical_speed >= 0) t.kick_speed = 0;
        move_turtle(g, t, t.kick_speed);
      }
      // A flip lasts 500 frames. A turtle that rights itself moves up one kind, so it gets faster,
      // up to kind 2.
      if (--t.flip_timer == 0 && t.kind < 2) ++t.kind;
    }

    // Gravity adds one eighth per frame; a flip starts the turtle at -15.
    ++t.vertical_speed;
    if (t.vertical_speed > 0) {
      const int n = t.vertical_speed;
      for (int i = 0; i < n; ++i) {
        if (!t.kicked && turtle_supported(g, t)) {
          t.vertical_speed = 0;
          t.sub_pixel = 0;
        } else {
          t.sub_pixel = static_cast<std::int16_t>((t.sub_pixel + 1) % 8);
          if (t.sub_pixel == 0) ++t.y;
          // Kicked turtles are never supported, so they fall until y 200 and then free their slot.
          if (t.kicked && t.y >= 200) t.active = 0;
        }
      }
    } else if (t.vertical_speed < 0) {
      const int n = -t.vertical_speed;
      for (int i = 0; i < n; ++i) {
        t.sub_pixel = static_cast<std::int16_t>((t.sub_pixel + 7) % 8);
        if (t.sub_pixel == 0) --t.y;
      }
    }
  }
}

void contacts(Game& g) {
  Player& p = g.player;
  // Contacts count only for a live player who is not frozen.
  if (p.state != 0) return;
  bool first_kick = true, first_win = true;
  for (Turtle& t : g.turtles) {
    // Compares top-left corners within a fixed box. Turtles in a pipe zone cannot be touched.
    if (!t.active || t.y < p.y - 15 || t.y >= p.y + 21 || t.x < p.x - 20 || t.x >= p.x + 18) continue;
    if (in_pipe_zone(t.x, t.y)) continue;
    if (t.flip_timer == 0) {
      // An upright turtle hits the player: effect 6 on the last life, 3 otherwise, and a 25-frame
      // freeze. No other turtles are checked this frame.
      start_effect(g, g.lives > 1 ? 3 : 6);
      p.state = 25;
      return;
    }
    if (t.kicked) continue;
    // Each flipped turtle touched is kicked once, scoring 100, and slides in the player's
    // direction.
    g.score += 100;
    if (first_kick) start_effect(g, 5);
    first_kick = false;
    if (g.score >= kWinningScore) {
      if (first_win) start_effect(g, 7);
      first_win = false;
    }
    t.kicked = 1;
    t.kick_speed = p.direction;
  }
}

}  // namespace

bool stands(const Game& g, int x, int y, int w, int h) {
  const int bottom = y + h;
  // A bottom edge at 188 or below stands on the floor. Every other surface matches only an exact
  // bottom row.
  if (bottom >= 188) return true;
  switch (bottom) {
    case 144:
      // kMargin moves each edge by 4 pixels. The player (width 22) with bottom at 144 stands at x
      // < 108 or x >= 190, and also over the button region while it has hits left.
      return x < 112 - kMargin || x >= 208 - w + kMargin ||
             (g.button_hits > 0 && 144 - w + kMargin <= x && x < 176 - kMargin);
    case 108:
      return x < 40 - kMargin || x >= 280 - w + kMargin;
    case 100:
      return 69 - w + kMargin <= x && x < 249 - kMargin;
    case 56:
      return x < 136 - kMargin || x >= 184 - w + kMargin;
    default:
      return false;
  }
}

bool in_pipe_zone(int x, int y) {
  return (y == 8 && (x < 42 || x >= 254)) || (y == 173 && (x < 24 || x >= 272));
}

bool turtle_supported(const Game& g, const Turtle& t) {
  if (t.kicked) return false;
  return in_pipe_zone(t.x, t.y) || stands(g, t.x, t.y, kTurtleWidth, kTurtleHeight);
}

int underside_hit(const Game& g, int x, int y) {
  // The button's underside drops 2 pixels per press: y 160, 162 and 164 with 3, 2 and 1 hits left.
  // At 0 hits it no longer counts.
  if (g.button_hits > 0 && y == 160 - 2 * (3 - g.button_hits) && 126 <= x && x < 172) return 2;
  switch (y) {
    case 152: return x < 108 || x >= 190 ? 1 : 0;
    case 116: return x < 36 || x >= 262 ? 1 : 0;
    case 108: return 51 <= x && x < 245 ? 1 : 0;
    case 64: return x < 132 || x >= 166 ? 1 : 0;
    default: return 0;
  }
}

void flip(Turtle& t, std::int16_t kick_speed) {
  // Toggles: an upright turtle is flipped for 500 frames, and a flipped one is set upright. Either
  // way it hops with speed -15.
  t.flip_timer = t.flip_timer == 0 ? 500 : 0;
  t.kick_speed = kick_speed;
  t.vertical_speed = -15;
}

void reset_player(Player& p) {
  p = Player{};
  p.spawn_hold = 1;
  // The player starts at y 8, whose bottom row 29 is not a surface for stands, so the spawn_hold
  // gravity pause keeps them in place.
  p.x = 149;
  p.y = 8;
}

void new_game(Game& g, std::uint32_t seed) {
  g = Game{};
  g.random_state = seed;
  reset_player(g.player);
  g.player.x = 149;
  // 167 + 21 = 188 is the floor row, and spawn_hold still pauses gravity until a key is pressed.
  g.player.y = 167;
}

void update(Game& g, const HeldKeys& keys) {
  // Cleared every frame, so effects lists only the sounds started by this update.
  g.effect_count = 0;
  player_step(g, keys);
  turtle_step(g);
  contacts(g);
}

}  // namespace game
