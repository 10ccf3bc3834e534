// Frame composition: what a VGA monitor shows of the video state.
//
// Text mode is drawn as the VGA draws it: 9-dot character cells (720 x 400),
// the ninth column repeating the eighth for codes C0h..DFh when line
// graphics are enabled, attribute bit 7 as blink (32-frame period), the
// cursor blinking with a 16-frame period, colours through the attribute
// palette and the DAC, the start address and preset row scan as latched at
// the last vertical sync. The graphics modes go through the DAC likewise.
#pragma once

#include <cstdint>

#include "host/host.h"

namespace video {

// The state that the monitor latches at the start of vertical sync.
struct Latched {
  std::uint16_t start_address = 0;  // character cells (text) or bytes (planar)
  std::uint8_t preset_row_scan = 0;
  std::uint64_t frame = 0;  // blink phase: frame / 16 for characters, / 8 for the cursor
};

// DAC 6-bit component to 8 bits.
constexpr std::uint8_t dac_to_8bit(std::uint8_t c) {
  return static_cast<std::uint8_t>((c * 255 + 31) / 63);
}

// Composes the picture of the current video state into `frame`.
void compose_frame(const Latched& latched, host::Frame& frame);

// The latch of the last vertical sync.
const Latched& latched();

}  // namespace video
