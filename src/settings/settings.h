// The reader's seven settings: loaded from the options record in the issue
// at start-up, edited by the options menu, read by the palette (brightness),
// the fonts, the music and the mouse.
#pragma once

#include <cstdint>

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

// Reads the options record from the issue file into the settings. A read
// error ends the program with the I/O error as its code.
void load_settings();

}  // namespace options
