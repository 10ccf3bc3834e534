// The mouse state that the menus, the viewer and the options menu poll.
// The driver's event handler sets the flags; until the mouse driver is
// initialised they stay clear and the pointer is never shown.
#pragma once

#include <cstdint>

namespace options {

struct MouseState {
  bool left_click = false;
  std::int16_t left_x = 0;  // driver pixel coordinates of the left press
  std::int16_t left_y = 0;
  bool right_click = false;  // acts as Esc
  bool reshow_pointer = false;
  std::int16_t vertical_movement = 0;
};
extern MouseState mouse;

void clear_events();
void show_pointer();
void hide_pointer();
void centre_pointer();

}  // namespace options
