/*
 * Runs Sound Blaster playback from one global Card record shared between the calls and the
 * interrupt handler. open_card resets the DSP, reads its version and hooks the IRQ; start_output
 * then carves two 128-byte halves out of a DOS block, programs the DMA controller and starts the
 * DSP. Each interrupt then retires finished voices, mixes the active ones from extended memory
 * into a 16-bit accumulator and turns that into unsigned bytes through a clip table. stop_output
 * and close_card undo this, and an exit procedure halts the DSP and closes the card if the program
 * ends with it open.
 */
#include "sound/blaster.h"

#include <algorithm>
#include <cstring>

#include "issue/extended_memory.h"
#include "platform/dos.h"
#include "platform/machine.h"

namespace sound {

std::array<Voice, kVoices> voices;

namespace {

constexpr machine::Nanos kMillisecond = 1'000'000;
// The waits for the DSP's status bits give up after this many polls: a
// card that never gets ready must not hang the program.
constexpr int kDspPolls = 65536;
// Eight voices of signed bytes sum to -1024 (8 x -128) up to 1016 (8 x 127), so this range covers
// every mix.
constexpr int kClipRange = 1024;

struct Half {
  std::uint8_t* bytes = nullptr;
  std::uint8_t page = 0;
  std::uint16_t offset = 0;
};

struct Card {
  std::uint16_t base = 0;
  std::uint8_t irq = 0;
  std::uint8_t dma = 0;
  int version = 0;
  bool auto_init = false;
  std::uint8_t vector = 0;
  std::uint16_t mask_port = 0;
  std::uint8_t mask_bit = 0;
  machine::InterruptHandler old_vector = nullptr;
  bool installed = false;
  bool shutdown_registered = false;
  std::uint8_t* dma_block = nullptr;  // 512 bytes from DOS
  std::uint8_t* fetch = nullptr;      // 128 bytes from DOS
  std::array<Half, 2> halves{};
  int current = 0;  // 0 = half 1, 1 = half 2
  std::array<std::int16_t, kBlockSamples> accumulator{};
  std::array<std::uint8_t, 2 * kClipRange + 1> clip{};
};
Card g;

constexpr std::uint16_t kDmaMask = 0x0A;
constexpr std::uint16_t kDmaMode = 0x0B;
constexpr std::uint16_t kDmaFlipFlop = 0x0C;
// DMA page registers for channels 0, 1, 2 and 3.
constexpr std::uint8_t kDmaPage[4] = {0x87, 0x83, 0x81, 0x82};

void dsp_write(std::uint8_t value) {
  // Waits while bit 7 of the write-status port is set (DSP busy), at most kDspPolls times, then
  // writes anyway.
  for (int i = 0; i < kDspPolls && (machine::inp(g.base + 0x0C) & 0x80) != 0; ++i) {
  }
  machine::outp(g.base + 0x0C, value);
}

std::uint8_t dsp_read() {
  // Waits for bit 7 of the read-status port (data available), then reads the data port even if the
  // wait ran out.
  for (int i = 0; i < kDspPolls && (machine::inp(g.base + 0x0E) & 0x80) == 0; ++i) {
  }
  return machine::inp(g.base + 0x0A);
}

bool dsp_reset() {
  // Reset pulse: 1 on the reset port, held a millisecond, then 0; a present DSP then answers AAh.
  machine::outp(g.base + 0x06, 1);
  machine::wait_until(machine::now() + kMillisecond);
  machine::outp(g.base + 0x06, 0);
  for (int i = 0; i < 100; ++i) {
    if (dsp_read() == 0xAA) return true;
  }
  return false;
}

void program_dma(const Half& at, int length) {
  // The channel is masked while it is programmed; clearing the flip-flop makes the next address
  // and count writes go low byte first.
  machine::outp(kDmaMask, static_cast<std::uint8_t>(4 + g.dma));
  machine::outp(kDmaFlipFlop, 0);
  // 48h is single transfer, memory read; adding 10h (58h) sets auto-init, and the channel fills
  // the low bits, e.g. 59h for channel 1.
  machine::outp(kDmaMode, static_cast<std::uint8_t>((g.auto_init ? 0x58 : 0x48) + g.dma));
  machine::outp(static_cast<std::uint16_t>(g.dma * 2), static_cast<std::uint8_t>(at.offset & 0xFF));
  machine::outp(static_cast<std::uint16_t>(g.dma * 2), static_cast<std::uint8_t>(at.offset >> 8));
  // The count is the length less one: 256 bytes is written as FFh, 00h.
  machine::outp(static_cast<std::uint16_t>(g.dma * 2 + 1), static_cast<std::uint8_t>((length - 1) & 0xFF));
  machine::outp(static_cast<std::uint16_t>(g.dma * 2 + 1), static_cast<std::uint8_t>((length - 1) >> 8));
  machine::outp(kDmaPage[g.dma & 3], at.page);
  // Writing the bare channel number clears its mask bit.
  machine::outp(kDmaMask, g.dma);
}

void single_cycle_block() {
  // 8-bit single-cycle output of 7Fh + 1 = 128 bytes, length low byte first.
  dsp_write(0x14);
  dsp_write(0x7F);
  dsp_write(0x00);
}

void convert() {
  std::uint8_t* out = g.halves[static_cast<std::size_t>(g.current)].bytes;
  // Adding kClipRange turns a sum of -1024..1024 into table index 0..2048; current then moves to
  // the other half.
  for (int k = 0; k < kBlockSamples; ++k) out[k] = g.clip[static_cast<std::size_t>(g.accumulator[static_cast<std::size_t>(k)] + kClipRange)];
  g.current = 1 - g.current;
}

void fetch(const SampleDescriptor& s, std::uint32_t position, std::uint32_t n) {
  // Extended-memory moves take even lengths, so 127 bytes are fetched as 128; only n of them are
  // mixed.
  const std::uint32_t even = (n + 1) & ~1u;
  issue::move_extended({even, s.handle, s.offset + position, 0, issue::conventional_address(g.fetch)});
}

void interrupt_handler() {
  // Without auto-init each block is restarted here, and convert then writes the accumulator mixed
  // on the previous interrupt.
  if (!g.auto_init) {
    program_dma(g.halves[static_cast<std::size_t>(g.current)], kBlockSamples);
    single_cycle_block();
    convert();
  }
  for (Voice& v : voices) {
    // Voices whose bytes were all mixed on an earlier pass are freed here, one interrupt later.
    if (v.active && v.position >= v.sample->length) {
      v.active = false;
      v.sample = nullptr;
      v.key = 0;
      v.position = 0;
    }
  }
  g.accumulator.fill(0);
  for (Voice& v : voices) {
    if (!v.active) continue;
    const std::uint32_t n = std::min<std::uint32_t>(kBlockSamples, v.sample->length - v.position);
    fetch(*v.sample, v.position, n);
    v.position += n;
    for (std::uint32_t k = 0; k < n; ++k) {
      // The fetched byte is read as signed and added into the accumulator; a voice with fewer than
      // 128 bytes left adds only to the first n slots.
      g.accumulator[k] = static_cast<std::int16_t>(g.accumulator[k] + static_cast<std::int8_t>(g.fetch[k]));
    }
  }
  if (g.auto_init) convert();
  // Reading the read-status port acknowledges the DSP's 8-bit interrupt; end-of-interrupt then
  // goes to the slave and the master controller.
  machine::inp(g.base + 0x0E);
  machine::outp(0xA0, 0x20);
  machine::outp(0x20, 0x20);
}

void install_handler() {
  // The IRQ is masked across the vector swap so it cannot fire into a half-installed handler.
  machine::outp(g.mask_port, machine::inp(g.mask_port) | g.mask_bit);
  g.old_vector = machine::get_vector(g.vector);
  machine::set_vector(g.vector, &interrupt_handler);
  machine::outp(g.mask_port, machine::inp(g.mask_port) & static_cast<std::uint8_t>(~g.mask_bit));
  g.installed = true;
}

void remove_handler() {
  machine::outp(g.mask_port, machine::inp(g.mask_port) | g.mask_bit);
  machine::set_vector(g.vector, g.old_vector);
  g.installed = false;
}

void halt_dsp() {
  dsp_write(0xD0);
  dsp_write(0xD3);
  machine::outp(kDmaMask, static_cast<std::uint8_t>(4 + g.dma));
}

void shutdown_step() {
  g.shutdown_registered = false;
  if (g.base == 0) return;
  halt_dsp();
  close_card();
}

}  // namespace

bool open_card(std::uint16_t base, std::uint8_t irq, std::uint8_t dma) {
  g.base = base;
  g.irq = irq;
  g.dma = static_cast<std::uint8_t>(dma & 3);
  if (!dsp_reset()) {
    g.base = 0;
    return false;
  }
  dsp_write(0xE1);
  const int major = dsp_read();
  const int minor = dsp_read();
  g.version = major * 100 + minor;
  // E.g. DSP 2.01 gives 201 and auto-init; 2.00 gives 200 and single-cycle blocks.
  g.auto_init = g.version > 200;
  // IRQ 5 is vector 0Dh with mask bit 5 on port 21h; IRQ 10 is vector 72h with bit 2 on port A1h.
  g.vector = static_cast<std::uint8_t>(irq < 8 ? irq + 8 : irq + 0x68);
  g.mask_port = irq < 8 ? 0x21 : 0xA1;
  g.mask_bit = static_cast<std::uint8_t>(1u << (irq % 8));
  install_handler();
  // The exit procedure is registered once however often the card is opened.
  if (!g.shutdown_registered) {
    dos::add_exit_procedure(&shutdown_step);
    g.shutdown_registered = true;
  }
  return true;
}

void start_output() {
  for (Voice& v : voices) v = Voice{};
  // Sizes are in 16-byte paragraphs: 32 for the 512-byte DMA block, 8 for the 128-byte fetch
  // buffer; if either fails, output is not started.
  if (g.dma_block == nullptr) g.dma_block = dos::allocate(512 / 16);
  if (g.fetch == nullptr) g.fetch = dos::allocate(kBlockSamples / 16);
  if (g.dma_block == nullptr || g.fetch == nullptr) return;
  std::uint32_t linear = dos::linear_address(dos::far_address(g.dma_block));
  std::uint8_t* buffer = g.dma_block;
  // DMA cannot cross a 64 KB boundary, and 512 bytes always hold 256 that do not: a block at
  // offset FF80h is used from 256 bytes on, at 0080h of the next 64 KB.
  if ((linear & 0xFFFF) + 256 > 0x10000) {
    linear += 256;
    buffer += 256;
  }
  for (int h = 0; h < 2; ++h) {
    const std::uint32_t at = linear + static_cast<std::uint32_t>(h * kBlockSamples);
    g.halves[static_cast<std::size_t>(h)] = {buffer + h * kBlockSamples, static_cast<std::uint8_t>(at >> 16),
                                             static_cast<std::uint16_t>(at & 0xFFFF)};
  }
  // 80h is silence for unsigned 8-bit output.
  std::memset(buffer, 0x80, 256);
  for (int s = -kClipRange; s <= kClipRange; ++s) {
    // E.g. a sum of 300 maps to 255, -5 to 123 and -200 to 0.
    g.clip[static_cast<std::size_t>(s + kClipRange)] = static_cast<std::uint8_t>(std::clamp(s, -128, 127) + 128);
  }
  g.accumulator.fill(0);
  g.current = 0;
  // Auto-init covers both halves in one 256-byte transfer; single-cycle mode programs one 128-byte
  // half at a time.
  program_dma(g.halves[0], g.auto_init ? 2 * kBlockSamples : kBlockSamples);
  // Speaker on, then the time constant 166 for about 11 kHz.
  dsp_write(0xD1);
  dsp_write(0x40);
  dsp_write(kTimeConstant);
  if (g.auto_init) {
    // Block size 128 (7Fh + 1), then auto-init output, so the DSP interrupts after each half.
    dsp_write(0x48);
    dsp_write(0x7F);
    dsp_write(0x00);
    dsp_write(0x1C);
  } else {
    single_cycle_block();
  }
}

void stop_output() {
  halt_dsp();
  dos::release(g.dma_block);
  dos::release(g.fetch);
  g.dma_block = nullptr;
  g.fetch = nullptr;
}

void close_card() {
  if (g.installed) remove_handler();
  if (g.base != 0) dsp_reset();
}

int dsp_version() { return g.version; }
bool auto_init() { return g.auto_init; }

void start_voice(const SampleDescriptor* sample, std::uint8_t key) {
  for (Voice& v : voices) {
    if (v.active) continue;
    v.sample = sample;
    v.key = key;
    v.position = 0;
    v.active = true;
    return;
  }
}

void stop_voices(std::uint8_t key) {
  for (Voice& v : voices) {
    if (!v.active || v.key != key) continue;
    v.active = false;
    v.sample = nullptr;
    v.key = 0;
    v.position = 0;
  }
}

bool key_playing(std::uint8_t key) {
  return std::any_of(voices.begin(), voices.end(), [&](const Voice& v) { return v.active && v.key == key; });
}

// Out-of-range sums are clamped first, so any int gives an output byte.
std::uint8_t clip(int sum) { return g.clip[static_cast<std::size_t>(std::clamp(sum, -kClipRange, kClipRange) + kClipRange)]; }

}  // namespace sound
