// The AdLib card's YM3812 (OPL2) FM chip: ports 388h (index write, status
// read) and 389h (data write).
//
// The device keeps what the program can see of the chip: the index latch,
// the register file, and the two timers with their status flags, all on
// machine time. Timer 1 counts up from its preset in 80 us steps, timer 2 in
// 320 us steps; each overflows after (256 - preset) steps, sets its status
// flag (bit 6, bit 5) unless masked, reloads and goes on. Register 04h: bit 7
// resets the flags (and is all that write does), bits 6/5 mask timers 1/2,
// bits 0/1 start (load and run) or stop them. Status bit 7 is set while any
// flag is; bits 1-2 read as 1 on an OPL2. The card has no interrupt line
// wired, so the timers are only ever seen through the status port. That is
// all the AdLib detection test needs: start timer 1 at FFh, wait 80 us or
// more, and find C0h in the status.
//
// The sound is made elsewhere (opl_render.cpp) from the register writes,
// which go to the renderer's queue stamped with the machine time of the code
// that made them. Two rules of the OPL2 are kept here rather than trusted to
// the emulator, which models an OPL3: the waveform registers E0h-F5h only
// take effect while bit 5 of register 01h enables them (else every operator
// plays a sine), and the timer registers 02h-04h make no sound.
#include <atomic>
#include <utility>

#include "platform/private/devices.h"
#include "platform/private/machine_wiring.h"
#include "platform/private/opl_device.h"

namespace opl {
namespace {

constexpr machine::Nanos kTimer1Step = 80'000;
constexpr machine::Nanos kTimer2Step = 320'000;
constexpr std::uint8_t kWaveSelectEnable = 0x20;
// What the status port reads besides the timer flags on an OPL2.
constexpr std::uint8_t kStatusFixedBits = 0x06;

struct Timer {
  machine::Nanos step = 0;
  std::uint8_t preset = 0;
  bool running = false;
  bool masked = false;
  machine::Nanos next_overflow = 0;

  machine::Nanos period() const { return (256 - preset) * step; }
  // Runs the timer to `now`; true when it overflowed on the way.
  bool catch_up(machine::Nanos now) {
    if (!running || now < next_overflow) return false;
    next_overflow += ((now - next_overflow) / period() + 1) * period();
    return true;
  }
};

struct Device {
  std::uint8_t index = 0;
  std::uint8_t regs[256] = {};  // as the program wrote them
  Timer timer1{kTimer1Step};
  Timer timer2{kTimer2Step};
  std::uint8_t flags = 0;  // status bits 6 and 5
  bool resync = false;     // the queue overflowed: send the whole register file
};

Device g;
bool g_present = true;
std::atomic<std::uint32_t> g_session{0};
WriteQueue g_queue;
std::function<void(const Write&)> g_observer;

void catch_up_timers(machine::Nanos now) {
  if (g.timer1.catch_up(now) && !g.timer1.masked) g.flags |= 0x40;
  if (g.timer2.catch_up(now) && !g.timer2.masked) g.flags |= 0x20;
}

void control(std::uint8_t value, machine::Nanos now) {
  catch_up_timers(now);
  if (value & 0x80) {
    g.flags = 0;
    return;
  }
  g.timer1.masked = (value & 0x40) != 0;
  g.timer2.masked = (value & 0x20) != 0;
  for (auto [timer, bit] : {std::pair{&g.timer1, 0x01}, std::pair{&g.timer2, 0x02}}) {
    const bool start = (value & bit) != 0;
    if (start && !timer->running) timer->next_overflow = now + timer->period();
    timer->running = start;
  }
}

bool is_wave_select(std::uint8_t reg) { return reg >= 0xE0 && reg <= 0xF5; }

// What the chip is given for a register: the waveform rule applied.
std::uint8_t chip_value(std::uint8_t reg) {
  if (is_wave_select(reg) && !(g.regs[0x01] & kWaveSelectEnable)) return 0;
  return g.regs[reg];
}

bool makes_sound(std::uint8_t reg) { return reg >= 0x08; }

void send(std::uint8_t reg, machine::Nanos at) {
  const QueuedWrite w{at, g_session.load(std::memory_order_relaxed), reg, chip_value(reg)};
  if (g.resync) {
    // The renderer fell behind (or nobody renders): once there is room,
    // one pass over the register file brings its chip up to date.
    if (g_queue.free_space() < 256) return;
    g.resync = false;
    for (int r = 0x08; r <= 0xF5; ++r) {
      g_queue.push({at, w.session, static_cast<std::uint8_t>(r), chip_value(static_cast<std::uint8_t>(r))});
    }
    return;
  }
  if (!g_queue.push(w)) g.resync = true;
}

void write_register(std::uint8_t reg, std::uint8_t value) {
  const machine::Nanos at = machine::now();
  const std::uint8_t old = g.regs[reg];
  g.regs[reg] = value;
  if (g_observer) g_observer(Write{at, reg, value});
  switch (reg) {
    case 0x02: g.timer1.preset = value; return;
    case 0x03: g.timer2.preset = value; return;
    case 0x04: control(value, at); return;
    case 0x01:
      if ((old ^ value) & kWaveSelectEnable) {
        for (int r = 0xE0; r <= 0xF5; ++r) send(static_cast<std::uint8_t>(r), at);
      }
      return;
    default:
      if (makes_sound(reg)) send(reg, at);
  }
}

}  // namespace

void reset() {
  g = Device{};
  g_session.fetch_add(1, std::memory_order_release);
  // Its sound reaches the host through the card's mixer (sound_output.cpp).
}

void port_out(std::uint16_t port, std::uint8_t value) {
  if (!g_present) return;
  if (port == 0x388) {
    g.index = value;
  } else if (port == 0x389) {
    write_register(g.index, value);
  }
}

std::uint8_t port_in(std::uint16_t port) {
  if (!g_present || port != 0x388) return 0xFF;
  catch_up_timers(machine::now());
  return static_cast<std::uint8_t>((g.flags != 0 ? 0x80 : 0) | g.flags | kStatusFixedBits);
}

void set_present(bool present) { g_present = present; }
bool present() { return g_present; }
void set_write_observer(std::function<void(const Write&)> observer) { g_observer = std::move(observer); }
WriteQueue& write_queue() { return g_queue; }
std::uint32_t session() { return g_session.load(std::memory_order_acquire); }

}  // namespace opl
