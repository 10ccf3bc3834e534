// The machine core's side that only the emulated devices, the program
// entry and the tests see: binding to a host, event sources, the interrupt
// controller's request line, and the idle detection behind polls.
#pragma once

#include <cstdint>

#include "host/host.h"
#include "platform/machine.h"

namespace machine {

// Binds the machine to a host and resets every device to its power-on state.
void attach(host::Host& host);
host::Host& current_host();

// Delivers every event that is due. Every platform entry calls it first.
void service();

// A poll that found nothing new (key waiting, a status read). A run of
// them with nothing changing in between counts as idle and halts until the
// next event, as an emulator's idle detection does.
void idle_poll();

// Platform work that changed something the program can see (a register
// that took a new value, a file read, a key taken); ends a run of idle
// polls.
void note_activity();

// True while an interrupt handler runs.
bool in_interrupt();

// Event sources, registered by the devices. `next` answers when the source
// is next due (kNever when idle); `fire` delivers it at machine time `at`.
struct EventSource {
  Nanos (*next)() = nullptr;
  void (*fire)(Nanos at) = nullptr;
};
void add_event_source(EventSource source);

// Programmable interrupt controller: end-of-interrupt clears the in-service
// IRQ. While an IRQ is in service, further requests on that line are held.
bool irq_in_service(int irq);
void irq_begin(int irq);

}  // namespace machine
