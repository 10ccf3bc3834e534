// The Sound Blaster's digital output: the DSP driven by DMA from a 256-byte
// double buffer, and an interrupt handler that mixes up to eight voices of
// signed 8-bit samples into each block of 128 output samples, fetching the
// sample data from extended memory as it goes.
//
// Voices: a free slot has every field zero; starting a voice writes its
// fields before its active flag, stopping clears the flag first, so the
// handler never mixes a half-made voice.
#pragma once

#include <array>
#include <cstdint>

namespace sound {

// Where a sample lies: an extended-memory block, the byte offset in it and
// the length in bytes.
struct SampleDescriptor {
  std::uint16_t handle = 0;
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
};

inline constexpr int kVoices = 8;
inline constexpr int kBlockSamples = 128;
inline constexpr std::uint8_t kTimeConstant = 256 - 1000000 / 11025;  // 166

struct Voice {
  bool active = false;
  const SampleDescriptor* sample = nullptr;
  std::uint8_t key = 0;
  std::uint32_t position = 0;  // bytes mixed so far
};
extern std::array<Voice, kVoices> voices;

// Resets the DSP at `base` and reads its version; installs the interrupt
// handler on `irq` and registers the shutdown step. False (nothing
// installed) when the DSP does not answer the reset.
bool open_card(std::uint16_t base, std::uint8_t irq, std::uint8_t dma);
// Clears the voices, builds the buffers and starts the DSP: auto-init with
// a DSP above 2.00, single-cycle blocks restarted by the handler otherwise.
void start_output();
// Halts the DSP, turns the speaker off, masks the DMA channel and frees the
// DMA buffer.
void stop_output();
// Removes the handler (the IRQ stays masked) and resets the DSP.
void close_card();

// The DSP's version as major * 100 + minor (after open_card).
int dsp_version();
// Whether output runs in auto-init mode (DSP above 2.00).
bool auto_init();

// Puts the sample into the lowest free slot; with all eight busy, nothing.
void start_voice(const SampleDescriptor* sample, std::uint8_t key);
// Frees every slot that holds `key`.
void stop_voices(std::uint8_t key);
bool key_playing(std::uint8_t key);

// The clip table's value for a sum of voices (-1024..1024): the output byte.
std::uint8_t clip(int sum);

}  // namespace sound
