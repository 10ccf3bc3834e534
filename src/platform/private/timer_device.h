// PIT channel 0 as the tests and the devices see it.
#pragma once

#include <cstdint>

#include "platform/machine.h"

namespace timer {

// PIT channel 0: the divisor now in force (65536 for a written 0) and when
// its next interrupt is due.
std::uint32_t channel0_divisor();
machine::Nanos next_tick();

// Ticks counted by the BIOS handler since start.
std::uint32_t bios_ticks();

}  // namespace timer
