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

namespace machine {

// Nanoseconds since power-on.
using Nanos = std::int64_t;
using InterruptHandler = void (*)();

// Machine time; inside an interrupt handler, the instant the event was due.
Nanos now();

// Lets time pass until `t`, delivering events on the way. Inside an
// interrupt handler time passes but nothing is delivered (interrupts are
// off until the handler returns).
void wait_until(Nanos t);

// The HLT instruction: waits until at least one event has been delivered.
void wait_for_interrupt();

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

// Runs an interrupt through its vector as the CPU does for a software
// interrupt instruction.
void raise_interrupt(std::uint8_t vector);

}  // namespace machine
