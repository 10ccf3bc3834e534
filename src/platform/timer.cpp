// PIT channel 0 and the BIOS timer handler.
//
// Channel 0 counts the 1,193,182 Hz input clock down from its divisor and
// raises IRQ0 each time it passes through zero; a divisor of 0 means 65,536
// (18.2 Hz, the power-on rate). Tick instants are kept as an exact rational
// sum, so no drift builds up over a long run. A new divisor takes effect
// from the moment it is written.
#include "platform/private/devices.h"
#include "platform/private/machine_wiring.h"
#include "platform/timer_keyboard.h"
#include "platform/private/timer_device.h"

namespace timer {
namespace {

constexpr std::int64_t kNanosPerSecond = 1'000'000'000;

struct Pit {
  std::uint32_t divisor = 65536;
  std::uint16_t pending_divisor = 0;
  bool low_written = false;
  std::uint8_t mode = 3;
  // Next tick = base + (ticks * divisor * 1e9) / clock, kept as quotient and
  // remainder of the per-tick step so that the sum stays exact.
  machine::Nanos next = 0;
  std::int64_t step_q = 0;
  std::int64_t step_r = 0;
  std::int64_t acc_r = 0;
  std::uint32_t bios_ticks = 0;
};
Pit g;

void restart(machine::Nanos from) {
  const std::int64_t numerator = static_cast<std::int64_t>(g.divisor) * kNanosPerSecond;
  g.step_q = numerator / kPitClockHz;
  g.step_r = numerator % kPitClockHz;
  g.acc_r = 0;
  g.next = from + g.step_q;
}

machine::Nanos tick_next() { return g.next; }

void tick_fire(machine::Nanos) {
  g.next += g.step_q;
  g.acc_r += g.step_r;
  if (g.acc_r >= kPitClockHz) {
    g.acc_r -= kPitClockHz;
    ++g.next;
  }
  machine::irq_begin(0);
}

void int1c_default() {}

}  // namespace

void reset() {
  g = Pit{};
  restart(machine::now());
  // The BIOS tick count starts from the host's time of day, as a PC's
  // BIOS sets it from the real-time clock at power-on.
  const machine::Nanos tod = machine::current_host().time_of_day_at_start();
  const auto count = static_cast<std::uint32_t>(tod / 1000 * kPitClockHz / 65536 / 1'000'000 % 0x1800B0);
  for (int i = 0; i < 4; ++i) machine::bios_data()[0x6C + i] = static_cast<std::uint8_t>(count >> (8 * i));
  machine::add_event_source({&tick_next, &tick_fire});
  machine::set_vector(0x08, &bios_timer_handler);
  machine::set_vector(0x1C, &int1c_default);
}

std::uint32_t channel0_divisor() { return g.divisor; }
machine::Nanos next_tick() { return g.next; }
std::uint32_t bios_ticks() { return g.bios_ticks; }

void bios_timer_handler() {
  ++g.bios_ticks;
  std::uint8_t* bda = machine::bios_data();
  std::uint32_t count = static_cast<std::uint32_t>(bda[0x6C]) | (bda[0x6D] << 8) | (bda[0x6E] << 16) |
                        (static_cast<std::uint32_t>(bda[0x6F]) << 24);
  if (++count >= 0x1800B0) {  // a day of ticks: roll over and flag midnight
    count = 0;
    bda[0x70] = 1;
  }
  for (int i = 0; i < 4; ++i) bda[0x6C + i] = static_cast<std::uint8_t>(count >> (8 * i));
  machine::get_vector(0x1C)();
  machine::outp(0x20, 0x20);
}

void port_out(std::uint16_t port, std::uint8_t value) {
  if (port == 0x43) {
    if ((value >> 6) == 0) {  // channel 0
      g.mode = (value >> 1) & 7;
      g.low_written = false;
    }
    return;
  }
  if (port != 0x40) return;
  if (!g.low_written) {
    g.pending_divisor = value;
    g.low_written = true;
    return;
  }
  g.low_written = false;
  const std::uint16_t d = static_cast<std::uint16_t>(g.pending_divisor | (value << 8));
  g.divisor = d == 0 ? 65536u : d;
  restart(machine::now());
}

std::uint8_t port_in(std::uint16_t port) {
  if (port != 0x40) return 0xFF;
  // The count left until the next tick, low byte (a rough latch read).
  const machine::Nanos left = g.next - machine::now();
  const std::int64_t count = left * kPitClockHz / kNanosPerSecond;
  return static_cast<std::uint8_t>(count & 0xFF);
}

}  // namespace timer
