// The emulated mouse driver. Events from the host reach it inside the host
// input event (interrupt context), and it calls the program's handler there,
// as a driver does from the mouse's IRQ.
#include "platform/mouse.h"
#include "platform/private/mouse_device.h"

#include <algorithm>

#include "platform/machine.h"
#include "platform/private/machine_wiring.h"
#include "platform/video.h"
#include "platform/private/video_state.h"

namespace mouse {
namespace {

struct State {
  bool present = true;
  EventHandler handler = nullptr;
  std::uint16_t mask = 0;
  // The pointer starts at 320, 100, the centre of the 640 x 200 driver space.
  int x = 320;
  int y = 100;
  std::int16_t mickey_x = 0;
  std::int16_t mickey_y = 0;
  // Truncating division by 2 leaves this at -1, 0 or 1 after each motion.
  int vertical_remainder = 0;  // mickeys not yet turned into pixels
  // The pointer starts hidden. show_pointer raises this only as far as 0, while hides keep nesting
  // below it.
  int hide_count = -1;         // the pointer shows while this is 0
  std::uint16_t buttons = 0;
  PressData presses[2];
  // The text cell that holds the drawn pointer, and its attribute before.
  int drawn_cell = -1;
  std::uint8_t saved_attribute = 0;
};
State g;

int max_x() { return 639; }
// VESA modes use 480 rows, and every other mode uses 200.
int max_y() { return video::vesa_mode() ? 479 : 199; }

// The text-mode pointer: the attribute of the cell under it, inverted.
void erase_pointer() {
  if (g.drawn_cell < 0) return;
  std::uint8_t* attr = video::text_memory() + g.drawn_cell * 2 + 1;
  // The saved attribute goes back only if the cell still shows the inverted one, so a program's
  // own write to that cell survives.
  if (*attr == (g.saved_attribute ^ 0x77)) *attr = g.saved_attribute;
  g.drawn_cell = -1;
}

void draw_pointer() {
  erase_pointer();
  if (g.hide_count != 0 || video::current_mode() != video::kModeText) return;
  // The cell index uses 8 x 8 cells. For example, x=320 and y=100 give row 12, column 40, which is
  // cell 1000, with its attribute byte at offset 2001.
  g.drawn_cell = (g.y / 8) * 80 + g.x / 8;
  std::uint8_t* attr = video::text_memory() + g.drawn_cell * 2 + 1;
  g.saved_attribute = *attr;
  *attr = static_cast<std::uint8_t>(*attr ^ 0x77);
}

void notify(std::uint16_t events) {
  // The handler sees only the event bits that its mask selects. An event outside the mask calls
  // nothing.
  if (g.handler == nullptr || (events & g.mask) == 0) return;
  Event e;
  e.ax = static_cast<std::uint16_t>(events & g.mask);
  e.bx = g.buttons;
  e.cx = static_cast<std::uint16_t>(g.x);
  e.dx = static_cast<std::uint16_t>(g.y);
  e.si = g.mickey_x;
  e.di = g.mickey_y;
  g.handler(e);
}

void move_to(int x, int y) {
  g.x = std::clamp(x, 0, max_x());
  g.y = std::clamp(y, 0, max_y());
  if (g.drawn_cell >= 0 || g.hide_count == 0) draw_pointer();
}

}  // namespace

void reset_device() {
  const bool present = g.present;
  // The presence flag survives the power-on reset and the INT 33h reset below.
  g = State{};
  g.present = present;
}

void set_present(bool present) { g.present = present; }

std::uint16_t reset(std::uint16_t* buttons) {
  machine::note_activity();
  if (!g.present) return 0;
  erase_pointer();
  const bool present = g.present;
  g = State{};
  g.present = present;
  if (buttons != nullptr) *buttons = 2;
  return 0xFFFF;
}

void show_pointer() {
  machine::note_activity();
  if (!g.present) return;
  // Repeated shows never push the count above 0, so one hide always hides the pointer again.
  if (g.hide_count < 0) ++g.hide_count;
  draw_pointer();
}

void hide_pointer() {
  machine::note_activity();
  if (!g.present) return;
  --g.hide_count;
  erase_pointer();
}

void set_position(int x, int y) {
  machine::note_activity();
  move_to(x, y);
}

PressData button_press_data(int button) {
  // Only bit 0 of the button number is used to pick the slot. Reading the data clears that
  // button's press count.
  PressData d = g.presses[button & 1];
  d.buttons = g.buttons;
  g.presses[button & 1].count = 0;
  return d;
}

void set_event_handler(std::uint16_t mask, EventHandler handler) {
  machine::note_activity();
  g.mask = mask;
  g.handler = handler;
}

std::uint16_t software_reset() {
  if (!g.present) return 0;
  reset();
  return 0xFFFF;
}

void host_motion(int dx, int dy) {
  // The mickey counters wrap as 16-bit values.
  if (!g.present || (dx == 0 && dy == 0)) return;
  g.mickey_x = static_cast<std::int16_t>(g.mickey_x + dx);
  g.mickey_y = static_cast<std::int16_t>(g.mickey_y + dy);
  g.vertical_remainder += dy;
  // For example, with dy=3 the remainder is 3, so the pointer moves 1 pixel down and 1 is kept.
  // With dy=-3 it moves 1 pixel up and -1 is kept.
  const int pixels_down = g.vertical_remainder / 2;  // 16 mickeys per 8 pixels
  g.vertical_remainder -= pixels_down * 2;
  move_to(g.x + dx, g.y + pixels_down);
  notify(0x01);
}

void host_position(int x, int y) {
  if (!g.present) return;
  move_to(x, y);
}

void host_frame_position(int x, int y, int frame_width, int frame_height) {
  if (frame_width <= 0 || frame_height <= 0) return;
  // Scales host frame coordinates to driver space. For example, x=640 in a 1280-wide frame gives
  // 640*640/1280=320.
  host_position(x * (max_x() + 1) / frame_width, y * (max_y() + 1) / frame_height);
}

void host_button(int button, bool down) {
  if (!g.present || button < 0 || button > 1) return;
  const std::uint16_t bit = static_cast<std::uint16_t>(1u << button);
  // A report of a state the button is already in changes nothing and raises no event.
  if (down == ((g.buttons & bit) != 0)) return;
  if (down) {
    g.buttons |= bit;
    PressData& p = g.presses[button];
    ++p.count;
    p.x = static_cast<std::uint16_t>(g.x);
    p.y = static_cast<std::uint16_t>(g.y);
  } else {
    g.buttons &= static_cast<std::uint16_t>(~bit);
  }
  // Bits 1/2 for the left button, 3/4 for the right.
  notify(static_cast<std::uint16_t>(1u << (1 + button * 2 + (down ? 0 : 1))));
}

int pointer_x() { return g.x; }
int pointer_y() { return g.y; }
bool pointer_visible() { return g.hide_count == 0; }

}  // namespace mouse
