// The host's sound output: one SDL audio device, signed 16-bit stereo at
// the rate the device asks for, fed from SDL's audio thread with the mix of
// the machine's sound sources (host/mixer.h).
//
// The device is opened at its own rate and the sources render at that rate,
// so SDL never resamples (SDL 2's own resampler loses amplitude and clicks
// when fed small blocks).
//
// Sample positions follow machine time. The callback renders the block that
// starts kRenderDelay behind the machine's clock, so every register write of
// that block has been made (the machine's clock runs at most a few ms ahead
// of the real one) and a handler's writes sound exactly as far apart as they
// were made. The stream runs on from block to block; only when it has
// drifted more than kDriftLimit from that target (the device's clock and the
// system's differ, or the device stalled) does it jump back into step. The
// sources' own sound never breaks at a jump: only where in it the next
// writes land moves. From a write to the ear: kRenderDelay plus the
// device's queue (two blocks), about 23 ms.
//
// The callback never waits for the logic thread, so the sound goes on
// however long the program waits or works without calling the machine.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <vector>

#include "host/host.h"
#include "host/mixer.h"

namespace host {

class AudioOutput {
 public:
  static constexpr int kWantedRate = 48000;
  static constexpr int kChannels = 2;
  static constexpr int kBufferFrames = 256;
  static constexpr int kBytesPerFrame = kChannels * 2;
  static constexpr Nanos kRenderDelay = 12'000'000;
  static constexpr Nanos kDriftLimit = 15'000'000;

  AudioOutput() = default;
  ~AudioOutput() { close(); }
  AudioOutput(const AudioOutput&) = delete;
  AudioOutput& operator=(const AudioOutput&) = delete;

  // Opens the default device of the driver SDL picks (SDL_AUDIODRIVER
  // chooses one) and starts it. False when there is none; the program then
  // runs without sound.
  bool open();
  // Stops the device; the callback has returned for good when this does.
  void close();
  bool is_open() const { return device_ != 0; }

  // Logic thread: a sound source to mix in, before or after open().
  void add_source(AudioSource& source) { mixer_.add(source); }
  // Where machine time 0 lies on the steady clock; the stream's positions
  // follow it. Set before open() and again whenever it moves.
  void set_time_origin(std::chrono::steady_clock::time_point origin) {
    origin_ns_.store(std::chrono::duration_cast<std::chrono::nanoseconds>(origin.time_since_epoch()).count(),
                     std::memory_order_relaxed);
  }

  // The device's rate (0 before open()).
  int rate() const { return rate_; }
  // Sample frames the device has taken since it was opened.
  std::uint64_t frames_played() const { return frames_played_.load(std::memory_order_relaxed); }
  // Times the stream jumped back into step with machine time.
  std::uint64_t resyncs() const { return resyncs_.load(std::memory_order_relaxed); }

 private:
  static void fill(void* self, std::uint8_t* stream, int bytes);
  void render(std::int16_t* stereo, int frames);

  std::uint32_t device_ = 0;
  int rate_ = 0;
  Mixer mixer_;
  std::atomic<std::int64_t> origin_ns_{0};
  std::atomic<std::uint64_t> frames_played_{0};
  std::atomic<std::uint64_t> resyncs_{0};
  // The audio thread's own.
  bool started_ = false;
  std::int64_t position_ = 0;
  std::vector<std::int16_t> mono_;
};

}  // namespace host
