// The Sound Blaster as the machine, the hosts and the tests see it: the
// card's setting, its ports, the 8237 DMA controller's 8-bit channels that
// feed it, and the output stream that carries its blocks and its mixer
// levels to the renderer.
//
// The card's digital output reaches the renderer as blocks of 8-bit
// unsigned samples, each stamped with the machine time of the interrupt
// handler that wrote it: the handler at the end of a block fills the half
// that plays next, so that is when its sound is decided. A single-cycle
// block, which the handler starts and then fills, carries the handler's
// time too. Mixer writes to the FM and voice levels travel in the same
// queue, stamped with their time, and scale the FM chip's sound and the
// card's on the way out.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "host/host.h"
#include "platform/machine.h"
#include "platform/private/spsc_queue.h"

namespace sound_blaster {

// The card in the machine: DSP version (major * 100 + minor; 0 = no card)
// and the resources it is jumpered to. Kept across resets.
struct Card {
  int version = 405;
  std::uint16_t base = 0x220;
  int irq = 7;
  int dma = 1;
};
void set_card(const Card& card);
// The resources a BLASTER value names (A, I, D), where it names them all;
// the others stay as they are.
Card card_from_blaster(const std::string& blaster, Card card);

void reset();
bool owns_port(std::uint16_t port);
void port_out(std::uint16_t port, std::uint8_t value);
std::uint8_t port_in(std::uint16_t port);

// What the machine plays: the FM chip's sound through the mixer's FM level
// and the card's blocks through its voice level, summed. Registered with
// the host at every reset.
host::AudioSource& output();

// A block of the card's output or a change of mixer levels.
struct OutputEvent {
  machine::Nanos at = 0;
  std::uint32_t session = 0;
  bool levels = false;          // a mixer change rather than a block
  std::uint8_t fm_level = 0;    // register 26h
  std::uint8_t voice_level = 0; // register 04h
  std::int32_t period_ns = 0;   // time between samples of the block
  std::uint16_t count = 0;      // samples in the block
  std::array<std::uint8_t, 256> samples{};
};
inline constexpr std::size_t kOutputQueueCapacity = 512;  // some 6 s of blocks of 128
using OutputQueue = platform::SpscQueue<OutputEvent, kOutputQueueCapacity>;
OutputQueue& output_queue();
std::uint32_t session();

// Sees every block the card plays, as it is queued (tests); null to stop.
void set_block_observer(std::function<void(const OutputEvent&)> observer);

// Gain of a 4-bit mixer level: 15 is 0 dB, each step down 2 dB, 0 silent;
// the sixteen volume settings span 28 dB, so the shipped music volume (12)
// plays 8 dB below full.
float level_gain(int nibble);

}  // namespace sound_blaster
