// The options menu (F1): music and effect volumes, the tune, tune rotation,
// the mouse pointer, brightness and the text font, and printing when it is
// opened from an article.
#pragma once

#include <cstdint>

namespace options {

// The article the options menu may print: null when opened from a menu.
struct PrintContext {
  const std::uint8_t* buffer = nullptr;
  std::int32_t lines = 0;
  std::int32_t size = 0;
};

// Opens the options menu and returns when the reader closes it.
void open_options_menu(const PrintContext* article);

}  // namespace options
