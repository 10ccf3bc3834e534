// The reader's seven settings, loaded from the options record at start-up
// and edited by the options menu.
#pragma once

#include <cstdint>

namespace options {

struct Settings {
  std::uint8_t music_volume = 12;
  std::uint8_t sound_volume = 12;
  std::int16_t tune = 0;
  bool rotate_music = false;
  bool mouse_support = false;
  std::int16_t font = 0;
};
// Brightness lives with the palette (text::brightness).
extern Settings settings;

// Opens the options menu; `article` is the print context (null from a menu).
struct PrintContext {
  const std::uint8_t* buffer = nullptr;
  std::int32_t lines = 0;
  std::int32_t size = 0;
};
void open_options_menu(const PrintContext* article);

}  // namespace options

namespace options {

// Reads the options record from the issue file into the settings (and the
// brightness). A read error ends the program with the I/O error as its code.
void load_settings();

}  // namespace options
