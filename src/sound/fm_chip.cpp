// The player's hold on the hardware: the OPL2 chip at ports 388h (index and
// status) and 389h (data), and the system timer.
//
// The chip needs time between writes; as on the original cards the wait is
// a counted number of status reads (6 after the index, 22 after the data).
// Detection is the AdLib timer test: with the chip's timers reset the status
// shows no flags, with timer 1 started at FFh it shows its overflow (C0h)
// after 80 ms.
//
// The timer runs at 50 Hz (divisor 23,861). Each interrupt adds the divisor
// to a 16-bit accumulator; when it wraps (18.2 times a second on average)
// the interrupt goes on to the BIOS handler, which keeps the time of day.
// Fast tunes tick on every interrupt, slow-timer tunes on the wrapping ones.
#include "platform/dos.h"
#include "platform/machine.h"
#include "sound/private/rad_player_state.h"
#include "sound/rad_player.h"

namespace sound {
namespace {

constexpr std::uint16_t kIndexPort = 0x388;
constexpr std::uint16_t kDataPort = 0x389;
constexpr machine::Nanos kTimerTestWait = 80'000'000;

bool g_chip_present = false;
bool g_installed = false;
bool g_timer_at_50hz = false;
std::uint16_t g_divisor = 0;
std::uint16_t g_tick_accumulator = 0;
machine::InterruptHandler g_saved_int8 = nullptr;
ChipSink g_sink = nullptr;
std::uint32_t g_ticks_run = 0;

void read_status_times(int n) {
  for (int i = 0; i < n; ++i) machine::inp(kIndexPort);
}

void port_write(std::uint8_t reg, std::uint8_t value, int reads_after_data) {
  machine::outp(kIndexPort, reg);
  read_status_times(6);
  machine::outp(kDataPort, value);
  read_status_times(reads_after_data);
}

bool detect_chip() {
  port_write(0x04, 0x60, 35);  // reset both timers
  port_write(0x04, 0x80, 35);  // reset the interrupt flags
  const std::uint8_t s1 = machine::inp(kIndexPort);
  port_write(0x02, 0xFF, 35);  // timer 1 one step before overflow
  port_write(0x04, 0x21, 35);  // start timer 1
  machine::wait_until(machine::now() + kTimerTestWait);
  const std::uint8_t s2 = machine::inp(kIndexPort);
  port_write(0x04, 0x60, 35);
  port_write(0x04, 0x80, 35);
  return (s1 & 0xE0) == 0 && (s2 & 0xE0) == 0xC0;
}

void program_timer(std::uint16_t divisor) {
  machine::outp(0x43, 0x36);  // channel 0, low then high byte, mode 3
  machine::outp(0x40, static_cast<std::uint8_t>(divisor & 0xFF));
  machine::outp(0x40, static_cast<std::uint8_t>(divisor >> 8));
}

void timer_handler() {
  g_tick_accumulator = static_cast<std::uint16_t>(g_tick_accumulator + g_divisor);
  const bool wrapped = g_tick_accumulator < g_divisor;
  if ((player.fast_tune || !g_timer_at_50hz || wrapped) && !player_paused) {
    ++g_ticks_run;
    player_tick();
  }
  if (!g_timer_at_50hz || wrapped) {
    g_saved_int8();  // the BIOS acknowledges the interrupt
  } else {
    machine::outp(0x20, 0x20);
  }
}

void remove_timer() {
  if (!g_installed) return;
  machine::set_vector(0x08, g_saved_int8);
  if (g_timer_at_50hz) program_timer(0);  // 65,536: the BIOS rate
  g_timer_at_50hz = false;
  g_installed = false;
}

void shutdown_player() {
  stop_player();
  remove_timer();
}

}  // namespace

void chip_port_write(std::uint8_t reg, std::uint8_t value) { port_write(reg, value, 22); }

void chip_write(std::uint8_t reg, std::uint8_t value) {
  if (g_sink != nullptr) {
    g_sink(reg, value);
  } else {
    chip_port_write(reg, value);
  }
}

void silence_chip() {
  for (int r = 0x20; r <= 0xF5; ++r) {
    chip_write(static_cast<std::uint8_t>(r), r >= 0x43 && r <= 0x54 ? 0x3F : 0x00);
  }
}

void install_player() {
  if (g_installed) return;
  g_chip_present = detect_chip();
  if (g_chip_present) silence_chip();
  g_saved_int8 = machine::get_vector(0x08);
  dos::add_exit_procedure(&shutdown_player);
  machine::set_vector(0x08, &timer_handler);
  program_timer(kTimerDivisor50Hz);
  g_divisor = kTimerDivisor50Hz;
  g_tick_accumulator = 0;
  g_installed = true;
  g_timer_at_50hz = true;
}

bool timer_installed() { return g_installed; }
bool chip_present() { return g_chip_present; }

void set_chip_sink(ChipSink sink) { g_sink = sink; }
void assume_chip_present() { g_chip_present = true; }
std::uint32_t ticks_run() { return g_ticks_run; }

void reset_player() {
  player = RadPlayer{};
  player_paused = false;
  g_chip_present = false;
  g_installed = false;
  g_timer_at_50hz = false;
  g_divisor = 0;
  g_tick_accumulator = 0;
  g_saved_int8 = nullptr;
  g_sink = nullptr;
  g_ticks_run = 0;
}

}  // namespace sound
