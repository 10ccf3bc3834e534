// The music player's hold on the system timer: it reprograms PIT channel 0
// to 50 Hz, runs its tick from the timer interrupt and passes the interrupt
// on to the BIOS handler at the BIOS's own 18.2 Hz. The FM chip and the
// tune playing arrive with the player itself; the timer service is what the
// fades and the tick counter already count on.
#pragma once

#include <cstdint>

namespace sound {

// 1,193,080 div 50.
inline constexpr std::uint16_t kTimerDivisor50Hz = 23861;

// Takes over INT 08h at 50 Hz and registers the shutdown step that puts
// back the vector it found and the 18.2 Hz rate. A second call does nothing.
void install_player();
bool timer_installed();

}  // namespace sound
