// VGA monitor timing: when the input status register (3DAh) shows a
// retrace. All of the program's 70 Hz modes run from a 25.175 MHz dot clock
// at 800 dots a line (31.469 kHz) and 449 lines a frame (70.086 Hz). Of each
// line the last 160 dots are blanked; of each frame lines 0..399 are shown,
// lines 400..448 are blanked and the vertical sync pulse covers lines
// 412..413. The start address and preset row scan are latched, and the frame
// is composed, when that pulse starts.
#pragma once

#include <cstdint>

#include "platform/machine.h"

namespace video {

using machine::Nanos;

inline constexpr std::uint8_t kStatusDisplayDisabled = 0x01;  // bit 0: any blanking
inline constexpr std::uint8_t kStatusVerticalRetrace = 0x08;  // bit 3: vertical sync

inline constexpr int kLinesPerFrame = 449;
inline constexpr int kVisibleLines = 400;
inline constexpr int kVsyncFirstLine = 412;
inline constexpr int kVsyncLines = 2;

// Start of scan line `line` (counted from power-on) in nanoseconds, rounded up.
Nanos line_start(std::int64_t line);
// The scan line running at `t`.
std::int64_t line_at(Nanos t);

// The input status bits 0 and 3 at time t.
std::uint8_t input_status_at(Nanos t);

// The first instant >= t at which (status & mask) == (set ? mask : 0).
Nanos next_status_time(Nanos t, std::uint8_t mask, bool set);

// Waits, as a loop on port 3DAh would, until (status & mask) is all set or
// all clear. Returns at once when that already holds.
void wait_status(std::uint8_t mask, bool set);

// The instant the next vertical sync pulse starts (strictly after t).
Nanos next_vsync_after(Nanos t);

// Frames composed since power-on; the blink counters run from it.
std::uint64_t frame_count();

}  // namespace video
