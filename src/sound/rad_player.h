// The RAD module player: FM music on the OPL2 chip at ports 388h/389h.
//
// Install detects the chip and takes over the system timer at 50 Hz; the
// timer handler plays one tick of the current tune on every interrupt (fast
// tunes) or on the 18.2 Hz interrupts it passes on to the BIOS (slow-timer
// tunes). A tune is a RAD version 1 module body: the file from its flags
// byte on, without the 16-byte signature and the version byte, its offsets
// keeping their file values. Every channel's volume is scaled by a master
// volume 0..64 that can fade; music.h decides which tune plays.
#pragma once

#include <cstdint>
#include <span>

namespace sound {

// 1,193,080 div 50.
inline constexpr std::uint16_t kTimerDivisor50Hz = 23861;
inline constexpr int kMaxMasterVolume = 64;

// Play tune's answer.
enum class PlayStatus : std::uint8_t { kStarted = 0, kNoChip = 1, kTimerRemoved = 2 };

// Detects the chip, takes over INT 08h at 50 Hz and registers the shutdown
// step (stop, then give INT 08h and the 18.2 Hz rate back). The timer is
// taken over with or without a chip. A second call does nothing.
void install_player();
bool timer_installed();
bool chip_present();

// Starts `body` from its first order. The body must stay in memory while
// it plays (its instruments are used by later tunes that name them).
PlayStatus play_tune(std::span<const std::uint8_t> body);

// Clears playing and silences the chip.
void stop_player();
bool is_playing();

// v 0..64 ends any volume fade and reapplies every channel's volume; larger
// values are ignored.
void set_master_volume(int v);
int master_volume();

// Fades the master volume to `target` over `ticks` ticks. Stops the music
// when nothing plays, ticks is 0, the master is already there or the target
// is above 64.
void start_volume_fade(int target, int ticks);

// Puts every operator register of the chip back to its silent state.
void silence_chip();

// While set no tick runs; the tune keeps its place (the music volume at 0
// without a mixer).
extern bool player_paused;

}  // namespace sound
