// The mouse as the menus, the viewer and the options menu see it: a small
// state that the driver's event handler writes (clicks, the left press
// position, vertical movement) and the waiting loops poll and clear.
// Without a driver every operation but Centre pointer does nothing and the
// flags stay clear.
#pragma once

#include <cstdint>

namespace input {

struct MouseState {
  bool present = false;
  bool pointer_shown = false;
  bool left_click = false;
  std::int16_t left_x = 0;  // driver coordinates of the last left press
  std::int16_t left_y = 0;
  bool right_click = false;  // acts as Esc
  bool reshow_pointer = false;
  std::int16_t vertical_movement = 0;  // mickeys, positive = down
  std::int16_t last_mickey_x = 0;
  std::int16_t last_mickey_y = 0;
};
extern MouseState mouse;

// The event handler the driver calls: AX holds the events, CX/DX the
// position, SI/DI the running mickey counters.
void mouse_event(std::uint16_t ax, std::int16_t si, std::int16_t di);

void initialise_mouse();
void clear_events();
void show_pointer();
void hide_pointer();
void centre_pointer();

}  // namespace input
