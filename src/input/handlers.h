// The program's timer and keyboard interrupt handlers. The timer handler
// moves the palette fade one step and advances the tick counter, then
// chains to the handler it found on INT 08h (the music player's). The
// keyboard handler keeps the table of held navigation keys that the viewer
// and the game read, recognises the Pause key, and chains to the BIOS.
#pragma once

#include <array>
#include <cstdint>

namespace input {

// Advanced by the timer handler unless paused: 0..24,575.
extern std::int16_t tick_counter;
// Set by the Pause key, cleared by the next key other than a modifier.
extern bool paused;

// Held navigation keys, kept by the keyboard handler.
enum HeldKey : int { kHeldSpace, kHeldHome, kHeldUp, kHeldPgUp, kHeldLeft, kHeldRight, kHeldEnd, kHeldDown, kHeldPgDn };
extern std::array<bool, 9> held_keys;

// The handlers, and their installation over the vectors found on INT 08h
// and INT 09h.
void timer_handler();
void keyboard_handler();
void install_timer_handler();
void install_keyboard_handler();
void restore_keyboard_vector();

}  // namespace input
