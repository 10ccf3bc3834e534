// Background music: the thirteen tunes carried with the program, which one
// plays, and the rotation that fades a tune out at the end of its order list
// and starts the next one. The player (rad_player.h) calls back into here
// from its tick: begin_tune_change when a tune wraps with rotate music on,
// next_tune when the fade that change started has ended.
#pragma once

#include <string_view>

namespace sound {

inline constexpr int kTunes = 13;
inline constexpr int kDisplayStringChars = 30;
inline constexpr int kTuneIndexSetting = 255;  // Select tune's "the tune the settings name"

// Set while a volume fade that ends in a tune change runs.
extern bool next_tune_after_fade;

// n 0..12 plays that tune from its start; 255 the tune of the tune index
// setting; anything else does nothing. The tune index is not changed.
void select_tune(int n);

// Fades the master volume to 32 over 32 ticks, then the next tune starts.
void begin_tune_change();

// Runs inside the player's tick: stops the tune, master volume 64, tune
// index + 1 modulo 13, and starts that tune.
void next_tune();

// "Title (c) Author", at most 30 characters, for the options menu.
std::string_view display_string(int n);

}  // namespace sound
