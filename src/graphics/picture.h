// The picture operations the menus and the main sequence call: Load
// picture (seek, decode, palette into the palette array), Show picture
// (fade in, wait for a key or a click, fade out) and Flash picture (fade in
// and out quickly, no wait). After Show or Flash picture the caller goes
// back to the text mode.
#pragma once

#include <cstdint>

namespace graphics {

// The CRT controller port from the BIOS data area (0040:0063) and the
// input status port beside it, read once at start-up.
extern std::uint16_t crtc_port;
extern std::uint16_t input_status_port;
void read_crtc_port();

// Decodes the picture at a content offset with the palette left black and
// copies its palette into the palette array. True when it is on the
// screen, false when the VESA mode is not available; a failed seek or any
// other decode result ends the program (exit code 0).
bool load_picture(std::int32_t offset);
void show_picture(std::int32_t offset);
void flash_picture(std::int32_t offset);

}  // namespace graphics
