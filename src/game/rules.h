// The rules of Girder Hoppers: the game state, the player and the four
// turtles, the playfield's surfaces and pipes, and one update a frame. Pure:
// no device is touched. The held keys come in as a record, sound effects go
// out as numbers in the state, and the random source is the state's own.
#pragma once

#include <array>
#include <cstdint>

namespace game {

struct Player {
  std::int16_t state = 0;  // 0 alive; 25..2 frozen after a hit; 1 dead and falling
  std::uint8_t spawn_hold = 0;
  std::int16_t x = 0, y = 0;
  std::int16_t facing = 0;  // 0 left, 1 right
  std::int16_t walk_divider = 0;
  std::int16_t frame = 0;  // 0 standing, 1..6 walking, 7 in the air
  std::int16_t direction = 0;  // -1, 0, +1
  std::int16_t vertical_speed = 0;  // eighths of a pixel a frame, negative up
  std::int16_t sub_pixel = 0;
};

struct Turtle {
  std::uint8_t active = 0;
  std::uint8_t grounded = 0;
  std::uint8_t kicked = 0;
  std::int16_t x = 0, y = 0;
  std::int16_t direction = 0;  // 0 left, 1 right
  std::int16_t flip_timer = 0;
  std::int16_t kind = 0;
  std::int16_t step_phase = 0;
  std::int16_t kick_speed = 0;
  std::int16_t vertical_speed = 0;
  std::int16_t sub_pixel = 0;
};

struct HeldKeys {
  bool space = false, left = false, right = false;
};

inline constexpr int kTurtleSlots = 4;
inline constexpr int kPlayerWidth = 22, kPlayerHeight = 21;
inline constexpr int kTurtleWidth = 24, kTurtleHeight = 15;
inline constexpr std::int32_t kWinningScore = 1000;

struct Game {
  std::int32_t score = 0;
  std::int16_t lives = 3;
  std::int16_t turtles_to_come = 10;
  std::int16_t spawn_delay = 150;
  std::int16_t frame_phase = 0;
  std::int16_t button_hits = 3;
  std::int16_t shake_counter = 0;
  std::uint8_t quit = 0;
  std::uint8_t ending = 0;
  Player player;
  std::array<Turtle, kTurtleSlots> turtles{};
  std::uint32_t random_state = 1;
  // The sound effects the last update started, in order.
  std::array<std::uint8_t, 16> effects{};
  int effect_count = 0;
};

void new_game(Game& g, std::uint32_t seed);
void reset_player(Player& p);
// Player step, Turtle step, Contacts.
void update(Game& g, const HeldKeys& keys);

// The playfield, for the rules, the bot and the drawing.
bool stands(const Game& g, int x, int y, int width, int height);
bool in_pipe_zone(int x, int y);
bool turtle_supported(const Game& g, const Turtle& t);
// 0 no underside above the player's head, 1 a girder, 2 the LQG button.
int underside_hit(const Game& g, int x, int y);
void flip(Turtle& t, std::int16_t kick_speed);

}  // namespace game
