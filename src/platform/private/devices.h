// Internal wiring between the machine core and the emulated devices: reset,
// port ranges and the host-facing input side. Not for the program's logic.
#pragma once

#include <cstdint>

#include "host/host.h"

namespace video {
void reset();
void port_out(std::uint16_t port, std::uint8_t value);
std::uint8_t port_in(std::uint16_t port);
host::TextDump text_dump();
// The frame composed at the last vertical sync, or null before the first.
const host::Frame* current_frame();
}  // namespace video

namespace timer {
void reset();
void port_out(std::uint16_t port, std::uint8_t value);
std::uint8_t port_in(std::uint16_t port);
}  // namespace timer

namespace keyboard {
void reset();
std::uint8_t port_in(std::uint16_t port);
void host_key(host::PcKey key, bool down);
// True while the BIOS holds the main flow in its Pause state.
bool bios_paused();
}  // namespace keyboard

namespace opl {
void reset();
void port_out(std::uint16_t port, std::uint8_t value);
std::uint8_t port_in(std::uint16_t port);
}  // namespace opl

namespace dos {
void reset();
}  // namespace dos
