// The mouse's host side: whether one is attached, input from the host, and
// the driver's pointer for tests.
#pragma once

namespace mouse {

// Machine settings: whether a mouse is attached (default yes).
void set_present(bool present);

// Input from the host.
void host_motion(int dx_mickeys, int dy_mickeys);
void host_position(int x, int y);  // driver coordinates
void host_frame_position(int x, int y, int frame_width, int frame_height);
void host_button(int button, bool down);

void reset_device();

// The driver's pointer position (for tests).
int pointer_x();
int pointer_y();
bool pointer_visible();

}  // namespace mouse
