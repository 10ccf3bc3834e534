// Girder Hoppers on the screen: the entry the menu calls, the glowing
// lettering over the BIOS 8x8 font, the instructions with their cycling
// logo outline, the frame loop at the display's refresh rate, each frame
// composed off screen (turtles behind the pipes and girders, the shake of
// the LQG button), and the win screen with the two message lines.
#pragma once

#include <cstdint>
#include <string>

#include "game/rules.h"

namespace game {

// Runs the game from the instructions to the end, and the win screen with
// `line1` and `line2` when 1,000 points were reached; returns in the text
// mode (the caller restores the text font).
void play_game(const std::string& line1, const std::string& line2);

// The game being played, for drawing and for the tests.
extern Game state;
// Called after each update of the frame loop, when set: a test seam.
extern void (*after_update)(Game&);

// Text on the 40x25 grid of 8x8 cells, columns and rows from 1: each
// character gets a three-step ramp from base colour + 1 up, and a light
// edge on its lower right.
void draw_glow_text(int column, int row, const std::string& text, std::uint8_t base, int divisor);
void draw_centred_glow_text(int row, const std::string& text, std::uint8_t base, int divisor);

}  // namespace game
