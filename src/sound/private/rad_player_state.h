// The RAD player's state and the seams its tests and the player tool use:
// the tick run directly, the chip's register writes captured instead of (or
// on their way to) the ports, and the chip's presence assumed where no chip
// device answers. Not for the program's logic.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "sound/rad_player.h"

namespace sound {

struct RadChannel {
  std::uint8_t carrier_level = 0;    // shadow of the carrier's 40h register
  std::uint8_t modulator_level = 0;  // shadow of the modulator's 40h register
  std::uint8_t a0 = 0;               // shadow of A0h + c
  std::uint8_t b0 = 0;               // shadow of B0h + c
  std::uint8_t connection = 0;       // instrument byte 8; bit 0 = additive
  std::uint8_t portamento_speed = 0;
  std::uint16_t portamento_target = 0;  // linear frequency
  bool portamento_active = false;
  std::int8_t slide = 0;
  std::int8_t volume_slide = 0;  // negative: louder
};

inline constexpr std::size_t kNoLine = static_cast<std::size_t>(-1);
inline constexpr int kChannels = 9;
inline constexpr int kInstrumentBytes = 11;

struct RadPlayer {
  std::span<const std::uint8_t> body;
  std::uint8_t speed = 0;           // ticks per line; 0 plays as 256
  std::uint8_t tick_countdown = 0;  // ticks left before the next line
  std::uint8_t order_length = 0;
  std::size_t order_list = 0;      // index of the order list in the body
  std::size_t pattern_offsets = 0;  // index of the 32 pattern offsets in the body
  std::uint8_t order_position = 0;
  std::size_t line_pointer = kNoLine;  // next line byte of the pattern, or none
  std::uint8_t line_number = 0;
  // Instruments 1..31: 11 register bytes each, inside some tune's body.
  std::array<const std::uint8_t*, 31> instruments{};
  bool playing = false;
  int master = kMaxMasterVolume;
  std::int16_t fade_rate = 0;  // 8.8 fixed point per tick; positive fades down
  std::uint8_t fade_fraction = 0;
  std::uint8_t fade_target = 0;
  bool fast_tune = false;
  std::array<RadChannel, kChannels> channels{};
};

extern RadPlayer player;

// One tick of the tune, as the timer handler runs it.
void player_tick();

// Every register write of the player goes through here: to the sink when
// one is set, to the chip's ports otherwise.
void chip_write(std::uint8_t reg, std::uint8_t value);
// The port writes themselves: index, 6 status reads, data, 22 status reads.
void chip_port_write(std::uint8_t reg, std::uint8_t value);

using ChipSink = void (*)(std::uint8_t reg, std::uint8_t value);
void set_chip_sink(ChipSink sink);  // nullptr: the ports again
// Lets Play tune start without a detected chip.
void assume_chip_present();
// Ticks the timer handler has run since power-on of the player.
std::uint32_t ticks_run();
// The player as at program start: not installed, no chip, empty instrument
// slots, master 64, no sink.
void reset_player();

}  // namespace sound
