// The mouse and its DOS driver (INT 33h).
//
// The driver keeps the pointer in its own coordinates (640 x 200 in the
// 80 x 25 text mode, 8 x 8 a character cell; 640 x 200 in mode 13h with x
// doubled), counts mickeys (8 per 8 pixels across, 16 per 8 pixels down),
// draws the text-mode pointer by inverting the attribute of the cell under
// it (screen mask 77FFh, cursor mask 7700h), and calls the program's event
// handler with the events that happened.
#pragma once

#include <cstdint>

namespace mouse {

// What the driver passes to an event handler, as in the CPU registers.
struct Event {
  std::uint16_t ax = 0;  // bits: 0 moved, 1 left pressed, 2 left released,
                         // 3 right pressed, 4 right released, 5/6 middle
  std::uint16_t bx = 0;  // buttons down
  std::uint16_t cx = 0;  // x
  std::uint16_t dx = 0;  // y
  std::int16_t si = 0;   // running horizontal mickey count
  std::int16_t di = 0;   // running vertical mickey count
};
using EventHandler = void (*)(const Event&);

// 0000h: resets the driver; AX = FFFFh (and BX = buttons) when a mouse is
// there, 0 otherwise. Hides the pointer and removes the event handler.
std::uint16_t reset(std::uint16_t* buttons = nullptr);
void show_pointer();  // 0001h
void hide_pointer();  // 0002h
void set_position(int x, int y);  // 0004h
// 0005h: the last press position of a button (0 left, 1 right) and the
// presses counted since the last call.
struct PressData {
  std::uint16_t buttons = 0;
  std::uint16_t count = 0;
  std::uint16_t x = 0;
  std::uint16_t y = 0;
};
PressData button_press_data(int button);
void set_event_handler(std::uint16_t mask, EventHandler handler);  // 000Ch
std::uint16_t software_reset();  // 0021h: AX = FFFFh when present

}  // namespace mouse
