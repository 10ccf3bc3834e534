// The Sound Blaster: its DSP (reset, version, 8-bit output by DMA in
// single-cycle and auto-init mode, the end-of-block interrupt), its mixer
// chip (registers 04h voice and 26h FM, both nibbles left and right), and
// the 8237 DMA controller's 8-bit channels 0..3 with their page registers.
//
// Ports: base + 4/5 mixer index and data, + 6 DSP reset, + 0Ah read data,
// + 0Ch write command/data (read: bit 7 set while busy, never here),
// + 0Eh read status (bit 7: data to read; reading it acknowledges the 8-bit
// interrupt). DMA: 00h..07h address and count of channels 0..3, 0Ah single
// mask, 0Bh mode, 0Ch clear flip-flop, 81h/82h/83h/87h page of channels
// 2/3/1/0.
//
// Time: a block of n samples at time constant tc lasts n x (256 - tc) us;
// its end is an event, at which the DSP raises its IRQ through the
// interrupt controller (dropped while the line is masked). In auto-init
// mode the next block starts at once from where DMA stands; a single-cycle
// block is the last until the program starts another. A DMA channel that
// runs out before a block is done stalls the DSP: no interrupt comes.
// DMA reads conventional memory at page x 65,536 + address; the address
// wraps within its 64 KB page as on the 8237.
#include "platform/private/sound_blaster_device.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <utility>

#include "platform/private/dos_process.h"
#include "platform/private/machine_wiring.h"

namespace sound_blaster {
namespace {

struct DmaChannel {
  std::uint16_t base_address = 0;
  std::uint16_t base_count = 0;
  std::uint16_t address = 0;
  std::uint16_t count = 0;  // transfers left - 1; wraps to FFFFh at the end
  std::uint8_t page = 0;
  std::uint8_t mode = 0;
  bool masked = true;
  bool auto_init() const { return (mode & 0x10) != 0; }
};

// Runs n byte transfers on `ch`; copies the bytes to `out` (may be null).
// Returns how many were made before the channel stopped (masked, or the end
// of a transfer without auto-initialisation).
int dma_transfer(DmaChannel& ch, int n, std::uint8_t* out) {
  int done = 0;
  while (done < n && !ch.masked) {
    if (out != nullptr) {
      const std::uint32_t linear = (static_cast<std::uint32_t>(ch.page) << 16) | ch.address;
      const std::uint8_t* byte = dos::conventional_memory(linear, 1);
      out[done] = byte != nullptr ? *byte : 0xFF;
    }
    ++done;
    ch.address = static_cast<std::uint16_t>(ch.address + 1);
    if (ch.count-- == 0) {  // terminal count
      if (ch.auto_init()) {
        ch.address = ch.base_address;
        ch.count = ch.base_count;
      } else {
        ch.masked = true;
      }
    }
  }
  return done;
}

enum class Mode { kIdle, kSingle, kAuto };

// A block whose bytes are read once the handler that started or filled it
// has returned.
struct PendingCapture {
  bool pending = false;
  DmaChannel from;
  int count = 0;
  machine::Nanos at = 0;
};

struct State {
  // DSP
  bool reset_high = false;
  std::deque<std::uint8_t> to_read;
  std::uint8_t last_read = 0xFF;
  std::uint8_t command = 0;
  int args_needed = 0;
  std::array<std::uint8_t, 2> args{};
  int args_taken = 0;
  std::uint8_t time_constant = 166;
  int auto_length = 2048;
  bool speaker = false;
  Mode mode = Mode::kIdle;
  bool block_complete = false;  // DMA supplied the whole current block
  machine::Nanos block_end = 0;
  PendingCapture capture;
  // Mixer chip
  std::uint8_t mixer_index = 0;
  std::array<std::uint8_t, 256> mixer{};
  // DMA controller (8-bit channels)
  std::array<DmaChannel, 4> dma{};
  bool flip_flop = false;
};
State g;
Card g_card;
std::atomic<std::uint32_t> g_session{0};
OutputQueue g_queue;
std::function<void(const OutputEvent&)> g_observer;

bool present() { return g_card.version > 0; }
machine::Nanos sample_period() { return static_cast<machine::Nanos>(256 - g.time_constant) * 1000; }
DmaChannel& channel() { return g.dma[static_cast<std::size_t>(g_card.dma & 3)]; }

// The levels after power-on or a mixer reset: everything at full.
void reset_mixer() {
  g.mixer.fill(0);
  g.mixer[0x04] = 0xFF;
  g.mixer[0x22] = 0xFF;
  g.mixer[0x26] = 0xFF;
}

bool g_levels_lost = false;  // a level change found the queue full

OutputEvent levels_event() {
  OutputEvent e;
  e.at = machine::now();
  e.session = g_session.load(std::memory_order_relaxed);
  e.levels = true;
  e.fm_level = g.mixer[0x26];
  e.voice_level = g.mixer[0x04];
  return e;
}

void push(const OutputEvent& e) {
  // A full queue (nobody renders) drops blocks: their sound is gone either
  // way. Levels hold on, so the latest are sent once there is room.
  if (g_levels_lost && !e.levels && g_queue.free_space() > 1) {
    OutputEvent levels = levels_event();
    levels.at = e.at;
    g_levels_lost = !g_queue.push(levels);
  }
  if (!g_queue.push(e) && e.levels) g_levels_lost = true;
}

void send_levels() { push(levels_event()); }

void flush_capture() {
  if (!g.capture.pending) return;
  g.capture.pending = false;
  DmaChannel from = g.capture.from;
  int left = g.capture.count;
  machine::Nanos at = g.capture.at;
  while (left > 0) {
    OutputEvent e;
    e.at = at;
    e.session = g_session.load(std::memory_order_relaxed);
    e.period_ns = static_cast<std::int32_t>(sample_period());
    const int n = std::min<int>(left, static_cast<int>(e.samples.size()));
    e.count = static_cast<std::uint16_t>(dma_transfer(from, n, e.samples.data()));
    if (e.count == 0) break;
    if (!g.speaker) std::fill_n(e.samples.begin(), e.count, std::uint8_t{0x80});
    if (g_observer) g_observer(e);
    push(e);
    left -= e.count;
    at += static_cast<machine::Nanos>(e.count) * e.period_ns;
    if (e.count < n) break;
  }
}

void capture(const DmaChannel& from, int count, machine::Nanos at) {
  flush_capture();
  g.capture = {true, from, count, at};
  // A block that the main flow starts is read at once; one that a handler
  // starts, once the handler has filled it.
  if (!machine::in_interrupt()) flush_capture();
}

// Starts a block of `length` samples now; DMA moves its bytes.
void start_block(int length) {
  const DmaChannel before = channel();
  const int moved = dma_transfer(channel(), length, nullptr);
  g.block_complete = moved == length;
  g.block_end = machine::now() + static_cast<machine::Nanos>(length) * sample_period();
  if (g.mode == Mode::kSingle) capture(before, moved, machine::now());
}

void dsp_reset() {
  // The time constant stays as it was.
  g.to_read.clear();
  g.to_read.push_back(0xAA);
  g.command = 0;
  g.args_needed = 0;
  g.args_taken = 0;
  g.mode = Mode::kIdle;
  g.speaker = false;
  g.auto_length = 2048;
  g.capture.pending = false;
}

void run_command() {
  const int arg = g.args[0] | (g.args[1] << 8);
  switch (g.command) {
    case 0x40:
      g.time_constant = g.args[0];
      return;
    case 0x48:
      g.auto_length = arg + 1;
      return;
    case 0x14:
      g.mode = Mode::kSingle;
      start_block(arg + 1);
      return;
    case 0x1C:
      if (g_card.version < 200) return;
      {
        const DmaChannel before = channel();
        g.mode = Mode::kAuto;
        start_block(g.auto_length);
        capture(before, g.auto_length, machine::now());
      }
      return;
    case 0xD0:
      g.mode = Mode::kIdle;
      return;
    case 0xD1:
      g.speaker = true;
      return;
    case 0xD3:
      g.speaker = false;
      return;
    case 0xE1:
      g.to_read.push_back(static_cast<std::uint8_t>(g_card.version / 100));
      g.to_read.push_back(static_cast<std::uint8_t>(g_card.version % 100));
      return;
    default:
      return;
  }
}

int arguments_of(std::uint8_t command) {
  switch (command) {
    case 0x40: return 1;
    case 0x48:
    case 0x14: return 2;
    default: return 0;
  }
}

void dsp_write(std::uint8_t value) {
  if (g.args_needed > 0) {
    g.args[static_cast<std::size_t>(g.args_taken++)] = value;
    if (--g.args_needed == 0) run_command();
    return;
  }
  g.command = value;
  g.args = {};
  g.args_taken = 0;
  g.args_needed = arguments_of(value);
  if (g.args_needed == 0) run_command();
}

// The event: the current block has been played.
machine::Nanos next_block_end() {
  return g.mode != Mode::kIdle && g.block_complete && present() ? g.block_end : host::kNever;
}

void block_ended(machine::Nanos at) {
  flush_capture();
  if (g.mode == Mode::kSingle) {
    g.mode = Mode::kIdle;
  } else if (g.mode == Mode::kAuto) {
    start_block(g.auto_length);
  }
  machine::irq_begin(g_card.irq);
  // With auto-init the handler has filled the half that plays next.
  if (g.mode == Mode::kAuto && !g.capture.pending) {
    g.capture = {true, channel(), g.auto_length, at};
  }
  flush_capture();
}

void dma_out(std::uint16_t port, std::uint8_t value) {
  if (port < 0x08) {
    DmaChannel& ch = g.dma[port / 2];
    const bool high = g.flip_flop;
    g.flip_flop = !g.flip_flop;
    auto set = [&](std::uint16_t& base, std::uint16_t& current) {
      base = high ? static_cast<std::uint16_t>((base & 0x00FF) | (value << 8))
                  : static_cast<std::uint16_t>((base & 0xFF00) | value);
      current = base;
    };
    if (port % 2 == 0) {
      set(ch.base_address, ch.address);
    } else {
      set(ch.base_count, ch.count);
    }
    return;
  }
  switch (port) {
    case 0x0A: g.dma[value & 3].masked = (value & 4) != 0; return;
    case 0x0B: g.dma[value & 3].mode = value; return;
    case 0x0C: g.flip_flop = false; return;
    case 0x0F:
      for (int c = 0; c < 4; ++c) g.dma[static_cast<std::size_t>(c)].masked = (value >> c) & 1;
      return;
    case 0x87: g.dma[0].page = value; return;
    case 0x83: g.dma[1].page = value; return;
    case 0x81: g.dma[2].page = value; return;
    case 0x82: g.dma[3].page = value; return;
    default: return;
  }
}

std::uint8_t dma_in(std::uint16_t port) {
  if (port < 0x08) {
    const DmaChannel& ch = g.dma[port / 2];
    const std::uint16_t v = port % 2 == 0 ? ch.address : ch.count;
    const bool high = g.flip_flop;
    g.flip_flop = !g.flip_flop;
    return static_cast<std::uint8_t>(high ? v >> 8 : v & 0xFF);
  }
  return 0xFF;
}

bool is_dma_port(std::uint16_t port) {
  return port <= 0x0F || port == 0x81 || port == 0x82 || port == 0x83 || port == 0x87;
}

}  // namespace

void set_card(const Card& card) { g_card = card; }
Card card_from_blaster(const std::string& blaster, Card card) {
  // Each of A (hexadecimal), I and D (decimal) is read up to the next blank.
  auto field = [&](char letter, int base, int& out) {
    for (std::size_t i = 0; i < blaster.size(); ++i) {
      if ((blaster[i] & ~0x20) != letter) continue;
      std::size_t j = i + 1;
      long v = 0;
      bool any = false;
      for (; j < blaster.size() && blaster[j] != ' '; ++j) {
        const char c = static_cast<char>(blaster[j] | 0x20);
        const int d = c >= '0' && c <= '9' ? c - '0' : base == 16 && c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (d < 0) return false;
        v = v * base + d;
        any = true;
        if (v > 0xFFFF) return false;
      }
      if (!any) return false;
      out = static_cast<int>(v);
      return true;
    }
    return false;
  };
  int a = 0, i = 0, d = 0;
  if (field('A', 16, a) && field('I', 10, i) && field('D', 10, d) && i < 16 && d < 4) {
    card.base = static_cast<std::uint16_t>(a);
    card.irq = i;
    card.dma = d;
  }
  return card;
}

void reset() {
  g = State{};
  g_levels_lost = false;
  reset_mixer();
  g_session.fetch_add(1, std::memory_order_release);
  machine::add_event_source({&next_block_end, &block_ended});
  machine::current_host().add_audio_source(output());
  if (present()) send_levels();
}

bool owns_port(std::uint16_t port) {
  if (is_dma_port(port)) return true;
  return present() && port >= g_card.base && port < g_card.base + 0x10;
}

void port_out(std::uint16_t port, std::uint8_t value) {
  if (is_dma_port(port)) return dma_out(port, value);
  if (!present()) return;
  switch (port - g_card.base) {
    case 0x04: g.mixer_index = value; return;
    case 0x05:
      if (g.mixer_index == 0x00) {
        reset_mixer();
      } else {
        g.mixer[g.mixer_index] = value;
      }
      if (g.mixer_index == 0x00 || g.mixer_index == 0x04 || g.mixer_index == 0x26) send_levels();
      return;
    case 0x06:
      if (value & 1) {
        g.reset_high = true;
      } else if (g.reset_high) {
        g.reset_high = false;
        dsp_reset();
      }
      return;
    case 0x0C: dsp_write(value); return;
    default: return;
  }
}

std::uint8_t port_in(std::uint16_t port) {
  if (is_dma_port(port)) return dma_in(port);
  if (!present()) return 0xFF;
  switch (port - g_card.base) {
    case 0x05: return g.mixer[g.mixer_index];
    case 0x0A:
      if (!g.to_read.empty()) {
        g.last_read = g.to_read.front();
        g.to_read.pop_front();
      }
      return g.last_read;
    case 0x0C: return 0x7F;  // ready for a command
    case 0x0E: return g.to_read.empty() ? 0x7F : 0xFF;
    default: return 0xFF;
  }
}

OutputQueue& output_queue() { return g_queue; }
std::uint32_t session() { return g_session.load(std::memory_order_acquire); }
void set_block_observer(std::function<void(const OutputEvent&)> observer) { g_observer = std::move(observer); }

}  // namespace sound_blaster
