/*
 * Takes over the timer interrupt at 50 Hz. install_player saves the INT 08h vector, registers
 * shutdown_player to run at exit, then installs the handler and programs the timer. The handler
 * chains to the saved handler about 18.2 times a second and otherwise acknowledges the interrupt
 * itself.
 */
#include "sound/player.h"

#include "platform/dos.h"
#include "platform/machine.h"

namespace sound {
namespace {

bool installed = false;
bool timer_at_50hz = false;
std::uint16_t divisor = 0;
std::uint16_t tick_accumulator = 0;
machine::InterruptHandler saved_int8 = nullptr;

void program_timer(std::uint16_t value) {
  machine::outp(0x43, 0x36);
  machine::outp(0x40, static_cast<std::uint8_t>(value & 0xFF));
  machine::outp(0x40, static_cast<std::uint8_t>(value >> 8));
}

void player_timer_handler() {
  // The sum wraps every 65,536 counts, e.g. 47,722 + 23,861 = 71,583 wraps to 6,047, which is
  // below the divisor.
  tick_accumulator = static_cast<std::uint16_t>(tick_accumulator + divisor);
  const bool wrapped = tick_accumulator < divisor;  // about 18.2 times a second
  if (!timer_at_50hz || wrapped) {
    saved_int8();
  } else {
    // Sends end of interrupt to the PIC, since the BIOS handler is skipped on this tick.
    machine::outp(0x20, 0x20);
  }
}

void shutdown_player() {
  if (!installed) return;
  // A divisor of 0 loads 65,536, the BIOS rate.
  program_timer(0);
  timer_at_50hz = false;
  machine::set_vector(0x08, saved_int8);
  installed = false;
}

}  // namespace

void install_player() {
  if (installed) return;
  // The old vector must be saved before the handler is set, so the handler's first chained call
  // has a target.
  saved_int8 = machine::get_vector(0x08);
  dos::add_exit_procedure(&shutdown_player);
  machine::set_vector(0x08, &player_timer_handler);
  program_timer(kTimerDivisor50Hz);
  divisor = kTimerDivisor50Hz;
  tick_accumulator = 0;
  installed = true;
  timer_at_50hz = true;
}

bool timer_installed() { return installed; }

}  // namespace sound
