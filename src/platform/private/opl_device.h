// The OPL2 (YM3812) FM chip at ports 388h/389h as the hosts and the tests
// see it: the machine's setting that removes it, the stream of register
// writes the chip is given, and the renderer that turns them into sound.
//
// The program writes the chip on the logic thread; the sound is made on the
// host's rendering thread (SDL's audio thread, or the logic thread when the
// headless host records). Between them is one lock-free single-producer
// single-consumer queue of register writes stamped with machine time; the
// renderer applies each at sample position round(t * rate).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "host/host.h"
#include "platform/machine.h"
#include "platform/private/spsc_queue.h"

namespace opl {

// The emulated machine's setting: whether the card is in it. Kept across
// resets; without it the ports read FFh (an empty bus) and ignore writes.
void set_present(bool present);
bool present();

// A register write as the program made it, stamped with machine time.
struct Write {
  machine::Nanos at = 0;
  std::uint8_t reg = 0;
  std::uint8_t value = 0;
};

// Sees every register write the program makes (tests); null to stop.
void set_write_observer(std::function<void(const Write&)> observer);

// The chip's sound, as the hosts ask for it (registered with the host at
// every reset).
host::AudioSource& audio_source();

// What a renderer drives: the sound-making core of the chip, at one rate.
class Chip {
 public:
  virtual ~Chip() = default;
  virtual void write(std::uint8_t reg, std::uint8_t value) = 0;
  // The next out.size() mono samples.
  virtual void generate(std::span<std::int16_t> out) = 0;
};
using ChipFactory = std::function<std::unique_ptr<Chip>(int rate_hz)>;
// The emulator behind the device's sound.
std::unique_ptr<Chip> make_emulated_chip(int rate_hz);

// Turns the device's write queue into sound through a chip made by
// `factory` (made again, with the register file replayed, when the rate
// changes). Only one renderer may take from the queue at a time.
class Renderer final : public host::AudioSource {
 public:
  explicit Renderer(ChipFactory factory);
  ~Renderer() override;
  void render(std::int64_t first, int rate_hz, std::span<std::int16_t> out) override;

 private:
  void apply(std::uint8_t reg, std::uint8_t value);
  void restart_chip(int rate_hz);

  ChipFactory factory_;
  std::unique_ptr<Chip> chip_;
  int rate_hz_ = 0;
  std::uint32_t session_ = 0;
  std::uint8_t regs_[256] = {};  // what the chip has been given
  // Nothing has been written since the chip was powered on: it is silent,
  // and a program that never plays music costs no emulation.
  bool untouched_ = true;
};

// A queued register write, visible for the tests of the queue's wrap-around
// and overflow.
struct QueuedWrite {
  machine::Nanos at = 0;
  std::uint32_t session = 0;  // the device's reset count when it was made
  std::uint8_t reg = 0;
  std::uint8_t value = 0;
};

// Some 2 s of the busiest music; a renderer takes from it every few ms.
inline constexpr std::size_t kQueueCapacity = 1 << 14;
using WriteQueue = platform::SpscQueue<QueuedWrite, kQueueCapacity>;
WriteQueue& write_queue();
// The device's reset count: a renderer that finds a newer one starts its
// chip afresh and drops what older resets left in the queue.
std::uint32_t session();

}  // namespace opl
