/*
 * Holds the mouse state the menus poll; clear_events drops pending clicks and vertical movement.
 */
#include "options/mouse.h"

namespace options {

MouseState mouse;

void clear_events() {
  mouse.left_click = false;
  mouse.right_click = false;
  mouse.vertical_movement = 0;
}

void show_pointer() {}
void hide_pointer() {}
void centre_pointer() {}

}  // namespace options
