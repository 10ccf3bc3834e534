// The reader's seven settings: loaded from the options record in the issue
// at start-up, edited by the options menu, read by the palette (brightness),
// the fonts, the music and the mouse.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace options {

struct Settings {
  std::uint8_t music_volume = 12;
  std::uint8_t sound_volume = 12;
  std::int16_t tune = 0;
  bool rotate_music = false;
  bool mouse_support = false;
  std::int16_t brightness = 0;  // 0..15; 0 until the settings are loaded
  std::int16_t font = 0;
};
extern Settings settings;

inline constexpr int kMaxVolume = 16;
inline constexpr int kMaxTune = 12;
inline constexpr int kMaxBrightness = 15;
inline constexpr int kMaxFont = 11;

// The settings from a stored record. A value out of its range (a damaged
// record) takes the value the issue ships with; non-zero booleans are on.
Settings settings_from_record(const std::array<std::uint8_t, 7>& bytes);
// The record of the settings, booleans as 0 or 1.
std::array<std::uint8_t, 7> record_of(const Settings& s);

// Reads the options record from the issue file into the settings; a copy
// kept in the user's configuration folder (see save_settings) wins over
// it. A read error on the issue ends the program with the I/O error as its
// code. The caller applies the volumes (sound::apply_volume_settings).
void load_settings();

// Writes the settings into the options record of the issue file. Where the
// issue cannot be rewritten (a read-only file or folder, a full disk) the
// settings stay in force for the run and are kept in the configuration
// folder instead, for the next run of this issue; nothing ends the program.
// Returns whether the issue file itself now holds them.
bool save_settings();

// The file in the configuration folder that keeps this settings:
// $XDG_CONFIG_HOME (or $HOME/.config) / lqg / settings-<identity>, the
// identity a hash of the content area without its options record.
// Empty when neither variable is set. Valid after load_settings.
std::string settings_copy_path();

}  // namespace options
