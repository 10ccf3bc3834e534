// What the display hardware currently holds: read by the frame composer,
// the hosts' snapshots and the tests, never by the program.
#pragma once

#include <cstddef>
#include <cstdint>

namespace video {

std::uint8_t current_mode();  // 03h, 13h, or FFh for VESA mode 101h
bool planar_mode();   // mode 13h with chain-4 off
bool vesa_mode();
std::uint8_t crtc_register(std::uint8_t index);
std::uint8_t sequencer_register(std::uint8_t index);
std::uint8_t attribute_register(std::uint8_t index);
// DAC entry as three 6-bit components.
void dac_entry(int index, std::uint8_t rgb[3]);
const std::uint8_t* font_plane();  // 256 glyphs x 32 bytes (block 0)
const std::uint8_t* linear_memory();  // mode 13h / mode 101h pixels
std::size_t linear_memory_bytes();

}  // namespace video
