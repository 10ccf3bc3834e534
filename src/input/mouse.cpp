/*
 * Keeps the shared mouse state. The driver's event handler sets clicks, the left press position
 * and accumulated vertical movement, and the menus' calls clear them and show or hide the pointer.
 */
#include "input/mouse.h"

#include "platform/dos.h"
#include "platform/mouse.h"

namespace input {

MouseState mouse;

namespace {

void event_handler(const ::mouse::Event& e) { mouse_event(e.ax, e.si, e.di); }

void shutdown_mouse() {
  if (mouse.present) ::mouse::software_reset();
}

}  // namespace

// The tests run in this order, so an event that reports a press and a
// release together leaves the flag cleared.
void mouse_event(std::uint16_t ax, std::int16_t si, std::int16_t di) {
  if (ax & 0x02) {
    mouse.left_click = true;
    const ::mouse::PressData press = ::mouse::button_press_data(0);
    mouse.left_x = static_cast<std::int16_t>(press.x);
    mouse.left_y = static_cast<std::int16_t>(press.y);
  }
  if (ax & 0x04) mouse.left_click = false;
  if (ax & 0x08) mouse.right_click = true;
  if (ax & 0x10) mouse.right_click = false;
  if (ax & 0x01) {
    mouse.reshow_pointer = true;
    // Movement is the change in the driver's running vertical counter: with a last value of 100,
    // DI 108 adds 8.
    mouse.vertical_movement = static_cast<std::int16_t>(mouse.vertical_movement + (di - mouse.last_mickey_y));
    mouse.last_mickey_x = si;
    mouse.last_mickey_y = di;
  }
}

void initialise_mouse() {
  // A nonzero low byte in the reset result means a driver answered.
  mouse.present = (::mouse::reset() & 0xFF) != 0;
  if (!mouse.present) return;
  dos::add_exit_procedure(&shutdown_mouse);
  mouse.pointer_shown = false;
  // The flags are cleared before the handler is installed, so every flag set afterwards comes from
  // a driver event.
  clear_events();
  ::mouse::set_event_handler(0x007F, &event_handler);
  mouse.reshow_pointer = true;
}

void clear_events() {
  mouse.vertical_movement = 0;
  mouse.left_click = false;
  mouse.right_click = false;
}

void show_pointer() {
  if (!mouse.present) return;
  ::mouse::show_pointer();
  mouse.pointer_shown = true;
}

void hide_pointer() {
  // Hiding needs a prior show, so a second hide does not reach the driver.
  if (!mouse.present || !mouse.pointer_shown) return;
  ::mouse::hide_pointer();
  mouse.pointer_shown = false;
}

void centre_pointer() { ::mouse::set_position(320, 100); }

}  // namespace input
