// The emulated PC's clock, interrupts and I/O ports.
//
// One logic thread runs the program and every interrupt handler. Scheduled
// events (PIT channel 0, the vertical retrace, keyboard bytes, host input)
// are delivered at platform entry points in time order, each handler running
// with the machine time set to its scheduled instant. Waits sleep (SDL host)
// or jump (headless host) to the next event, so no loop burns a core and
// virtual time always advances.
#pragma once

#include <cstdint>

#include "host/host.h"

namespace machine {

using Nanos = host::Nanos;
using InterruptHandler = void (*)();

// Binds the machine to a host and resets every device to its power-on state.
void attach(host::Host& host);
host::Host& current_host();

// Machine time; inside an interrupt handler, the instant the event was due.
Nanos now();

// Delivers every event that is due. Every platform entry calls it first.
void service();

// Lets time pass until `t`, delivering events on the way. Inside an
// interrupt handler time passes but nothing is delivered (interrupts are
// off until the handler returns).
void wait_until(Nanos t);

// The HLT instruction: waits until at least one event has been delivered.
void wait_for_interrupt();

// A poll that found nothing new (key waiting, a status read). A run of
// them with no other platform work in between counts as idle and waits for
// the next event, as an emulator's idle detection does.
void idle_poll();

// Any platform work other than a poll; ends a run of idle polls.
void note_activity();

// True while an interrupt handler runs.
bool in_interrupt();

// Interrupt vectors. The platform's own BIOS handlers are the initial ones.
InterruptHandler get_vector(std::uint8_t n);
void set_vector(std::uint8_t n, InterruptHandler handler);

// The BIOS data area at 0040:0000 (256 bytes), kept up to date by the
// emulated BIOS: video mode (49h), cursor (50h, 60h), CRT controller port
// (63h), timer ticks since midnight (6Ch), keyboard flags (17h).
std::uint8_t* bios_data();
std::uint16_t bios_data_word(std::uint16_t offset);

// I/O ports, dispatched to the devices that own them.
void outp(std::uint16_t port, std::uint8_t value);
std::uint8_t inp(std::uint16_t port);

// Event sources, registered by the devices. `next` answers when the source
// is next due (kNever when idle); `fire` delivers it at machine time `at`.
struct EventSource {
  Nanos (*next)() = nullptr;
  void (*fire)(Nanos at) = nullptr;
};
void add_event_source(EventSource source);

// Runs an interrupt through its vector as the CPU does for a hardware IRQ.
void raise_interrupt(std::uint8_t vector);

// Programmable interrupt controller: end-of-interrupt clears the in-service
// IRQ. While an IRQ is in service, further requests on that line are held.
bool irq_in_service(int irq);
void irq_begin(int irq);

}  // namespace machine
