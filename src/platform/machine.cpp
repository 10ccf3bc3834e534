// The machine core: the one clock, the event queue in time order, the
// interrupt vector table, the two interrupt controllers and port dispatch.
//
// Events are not queued objects: each device answers when it is next due,
// and service() repeatedly runs the earliest one that is not in the future.
// A handler runs with now() pinned to its scheduled instant, so everything it
// does (a register write, a tick count) is stamped exactly, however late the
// host let us run.
#include "platform/machine.h"
#include "platform/private/machine_wiring.h"

#include <array>
#include <cassert>
#include <cstdlib>
#include <vector>

#include "platform/private/devices.h"
#include "platform/mouse.h"
#include "platform/private/mouse_device.h"
#include "platform/private/sound_blaster_device.h"
#include "platform/private/xms_device.h"

namespace machine {
namespace {

host::Host* g_host = nullptr;
std::vector<EventSource> g_sources;
std::array<InterruptHandler, 256> g_vectors{};
int g_interrupt_depth = 0;
Nanos g_event_time = 0;
Nanos g_last_time = 0;
int g_idle_polls = 0;
bool g_servicing = false;

// 8259A pair: in-service and held requests per IRQ line, and the masks.
std::uint16_t g_in_service = 0;
std::uint16_t g_held = 0;
std::uint8_t g_mask_master = 0;
std::uint8_t g_mask_slave = 0;

constexpr int kIdlePollsBeforeWait = 32;
// Platform entries at one instant of machine time before the program counts
// as stalled. A program that waits makes time move long before this.
constexpr int kStalledEntries = 2'000'000;
Nanos g_stall_time = -1;
int g_stall_entries = 0;

std::array<std::uint8_t, 256> g_bios_data{};

void unhandled_interrupt() {}

// Machine-side input from the host, handed to the devices.
class Port final : public host::MachinePort {
 public:
  void key_event(host::PcKey key, bool down) override { keyboard::host_key(key, down); }
  void mouse_motion(int dx, int dy) override { mouse::host_motion(dx, dy); }
  void mouse_position(int x, int y) override {
    const host::Frame* frame = video::current_frame();
    if (frame != nullptr) mouse::host_frame_position(x, y, frame->width, frame->height);
  }
  void mouse_place(int x, int y) override { mouse::host_position(x, y); }
  void mouse_button(int button, bool down) override { mouse::host_button(button, down); }
  host::TextDump text_dump() const override { return video::text_dump(); }
};
Port g_port;

// Host input is an event source like the devices, but its time is asked
// afresh every time.
Nanos host_input_next() { return g_host->next_input_time(); }
void host_input_fire(Nanos at) { g_host->deliver_input(at, g_port); }
const EventSource g_host_input{&host_input_next, &host_input_fire};

bool g_device_next_valid = false;
Nanos g_device_next = host::kNever;
const EventSource* g_device_next_source = nullptr;

}  // namespace

void attach(host::Host& h) {
  g_host = &h;
  g_sources.clear();
  g_vectors.fill(&unhandled_interrupt);
  g_interrupt_depth = 0;
  g_event_time = 0;
  g_last_time = h.now();
  g_idle_polls = 0;
  g_stall_time = -1;
  g_stall_entries = 0;
  g_in_service = 0;
  g_held = 0;
  g_mask_master = 0;
  g_mask_slave = 0;
  g_bios_data.fill(0);
  g_device_next_valid = false;
  // Nothing is delivered while the devices power on: the program has not
  // started, so it could not have seen it.
  g_servicing = true;
  dos::reset();
  video::reset();
  timer::reset();
  keyboard::reset();
  mouse::reset_device();
  opl::reset();
  sound_blaster::reset();
  xms::reset();
  g_servicing = false;
}

host::Host& current_host() {
  assert(g_host != nullptr);
  return *g_host;
}

Nanos now() {
  if (g_interrupt_depth > 0) return g_event_time;
  Nanos t = g_host->now();
  if (t > g_last_time) g_last_time = t;
  return g_last_time;
}

std::uint8_t* bios_data() { return g_bios_data.data(); }

std::uint16_t bios_data_word(std::uint16_t offset) {
  if (offset >= g_bios_data.size() - 1) return 0;
  return static_cast<std::uint16_t>(g_bios_data[offset] | (g_bios_data[offset + 1] << 8));
}

bool in_interrupt() { return g_interrupt_depth > 0; }

void add_event_source(EventSource source) {
  g_sources.push_back(source);
  g_device_next_valid = false;
}

InterruptHandler get_vector(std::uint8_t n) { return g_vectors[n]; }

void set_vector(std::uint8_t n, InterruptHandler handler) {
  g_vectors[n] = handler != nullptr ? handler : &unhandled_interrupt;
}

void raise_interrupt(std::uint8_t vector) {
  ++g_interrupt_depth;
  g_vectors[vector]();
  --g_interrupt_depth;
}

bool irq_in_service(int irq) { return (g_in_service >> irq) & 1; }

void irq_begin(int irq) {
  const std::uint16_t bit = static_cast<std::uint16_t>(1u << irq);
  const bool masked = irq < 8 ? (g_mask_master >> irq) & 1 : (g_mask_slave >> (irq - 8)) & 1;
  if (masked) return;
  if (g_in_service & bit) {
    g_held |= bit;  // one request is latched until the handler ends it
    return;
  }
  g_in_service |= bit;
  raise_interrupt(static_cast<std::uint8_t>(irq < 8 ? 0x08 + irq : 0x70 + irq - 8));
}

namespace {

void end_of_interrupt(bool slave) {
  // Non-specific EOI: clears the highest-priority in-service line.
  for (int irq = slave ? 8 : 0; irq < (slave ? 16 : 8); ++irq) {
    if (irq == 2 && !slave) {
      // The cascade line is in service while any slave IRQ is.
      if (g_in_service & 0xFF00) continue;
    }
    const std::uint16_t bit = static_cast<std::uint16_t>(1u << irq);
    if (g_in_service & bit) {
      g_in_service &= static_cast<std::uint16_t>(~bit);
      return;
    }
  }
}

// Runs held requests whose line has been released.
bool run_held_irqs() {
  if ((g_held & ~g_in_service) == 0) return false;
  for (int irq = 0; irq < 16; ++irq) {
    const std::uint16_t bit = static_cast<std::uint16_t>(1u << irq);
    if ((g_held & bit) && !(g_in_service & bit)) {
      g_held &= static_cast<std::uint16_t>(~bit);
      irq_begin(irq);
      g_device_next_valid = false;
      return true;
    }
  }
  return false;
}

// When the devices' earliest event is due, and whose it is. Device event
// times only change when an event fires or the program writes a port (a new
// timer divisor, an end of interrupt), so the answer is kept until then; the
// retrace waits of a scrolling loop then cost no scan of the sources.
Nanos device_next(const EventSource** which) {
  if (!g_device_next_valid) {
    g_device_next = host::kNever;
    g_device_next_source = nullptr;
    for (const EventSource& s : g_sources) {
      const Nanos t = s.next();
      if (t < g_device_next) {
        g_device_next = t;
        g_device_next_source = &s;
      }
    }
    g_device_next_valid = true;
  }
  *which = g_device_next_source;
  return g_device_next;
}

// The earliest source due at or before `limit`, or nullptr. Host input
// (asked every time: the user may type at any moment) goes first at a tie.
const EventSource* earliest_due(Nanos limit, Nanos* when) {
  const EventSource* device = nullptr;
  const Nanos device_at = device_next(&device);
  const Nanos input_at = g_host->next_input_time();
  if (input_at <= device_at) {
    *when = input_at;
    return input_at <= limit ? &g_host_input : nullptr;
  }
  *when = device_at;
  return device_at <= limit ? device : nullptr;
}

Nanos next_event_time() {
  const EventSource* device = nullptr;
  const Nanos device_at = device_next(&device);
  const Nanos input_at = g_host->next_input_time();
  return input_at < device_at ? input_at : device_at;
}

// Delivers events due by `limit`; returns how many ran.
int deliver_due(Nanos limit) {
  int delivered = 0;
  for (;;) {
    if (run_held_irqs()) {
      ++delivered;
      continue;
    }
    Nanos when = 0;
    const EventSource* s = earliest_due(limit, &when);
    if (s == nullptr) break;
    g_event_time = when;
    ++g_interrupt_depth;  // now() reads the event's instant while it fires
    s->fire(when);
    --g_interrupt_depth;
    g_device_next_valid = false;
    ++delivered;
  }
  return delivered;
}

}  // namespace

void service() {
  if (g_interrupt_depth > 0 || g_servicing) return;
  const Nanos t = now();
  if (t != g_stall_time) {
    g_stall_time = t;
    g_stall_entries = 0;
  } else if (++g_stall_entries >= kStalledEntries) {
    g_stall_entries = 0;
    g_host->stalled(__builtin_return_address(0));
  }
  g_servicing = true;
  if (deliver_due(now()) > 0) g_idle_polls = 0;
  g_servicing = false;
  // The BIOS Pause state holds the main flow while interrupts keep coming.
  while (keyboard::bios_paused()) wait_for_interrupt();
}

void wait_until(Nanos t) {
  g_idle_polls = 0;
  if (g_interrupt_depth > 0) {
    // Inside a handler interrupts are off: time passes (a handler may poll
    // the retrace) but no other event is delivered until it returns.
    if (t > g_event_time) {
      g_host->wait_until(t);
      g_event_time = t;
    }
    return;
  }
  for (;;) {
    service();
    if (now() >= t) return;
    const Nanos next = next_event_time();
    g_host->wait_until(next < t ? next : t);
    // Nothing was due before t: no need to look again (input that a host
    // took meanwhile is delivered at the next platform entry).
    if (t < next && now() >= t) return;
  }
}

void wait_for_interrupt() {
  g_idle_polls = 0;
  if (g_interrupt_depth > 0) return;
  g_servicing = true;
  int delivered = deliver_due(now());
  while (delivered == 0) {
    const Nanos next = next_event_time();
    g_host->wait_until(next);
    delivered = deliver_due(now());
  }
  g_servicing = false;
}

void idle_poll() {
  service();
  if (++g_idle_polls >= kIdlePollsBeforeWait) wait_for_interrupt();
}

void note_activity() { g_idle_polls = 0; }

void outp(std::uint16_t port, std::uint8_t value) {
  note_activity();
  g_device_next_valid = false;  // a write may move a device's next event
  switch (port) {
    case 0x20:
      if (value == 0x20) end_of_interrupt(false);
      return;
    case 0xA0:
      if (value == 0x20) end_of_interrupt(true);
      return;
    case 0x21:
      g_mask_master = value;
      return;
    case 0xA1:
      g_mask_slave = value;
      return;
    default:
      break;
  }
  if (port >= 0x40 && port <= 0x43) return timer::port_out(port, value);
  if (port >= 0x3C0 && port <= 0x3DF) return video::port_out(port, value);
  if (port == 0x388 || port == 0x389) return opl::port_out(port, value);
  if (sound_blaster::owns_port(port)) return sound_blaster::port_out(port, value);
}

std::uint8_t inp(std::uint16_t port) {
  switch (port) {
    case 0x21:
      return g_mask_master;
    case 0xA1:
      return g_mask_slave;
    default:
      break;
  }
  if (port >= 0x40 && port <= 0x43) return timer::port_in(port);
  if (port == 0x60 || port == 0x61 || port == 0x64) return keyboard::port_in(port);
  if (port >= 0x3C0 && port <= 0x3DF) return video::port_in(port);
  if (port == 0x388 || port == 0x389) return opl::port_in(port);
  if (sound_blaster::owns_port(port)) return sound_blaster::port_in(port);
  return 0xFF;  // an empty bus reads as all ones
}

}  // namespace machine
