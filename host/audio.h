// The host's sound output: one SDL audio device, 44,100 Hz, signed 16-bit
// stereo, fed from SDL's audio thread.
//
// For now the device plays silence; the emulated sound devices will feed it
// through a lock-free single-producer single-consumer queue of timestamped
// writes. Whatever the callback shares with the logic thread must be atomic
// or lock-free: it runs on SDL's own thread.
#pragma once

#include <atomic>
#include <cstdint>

namespace host {

class AudioOutput {
 public:
  static constexpr int kRate = 44100;
  static constexpr int kChannels = 2;
  static constexpr int kBufferFrames = 512;
  static constexpr int kBytesPerFrame = kChannels * 2;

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

  // Sample frames the device has taken since it was opened.
  std::uint64_t frames_played() const { return frames_played_.load(std::memory_order_relaxed); }

 private:
  static void fill(void* self, std::uint8_t* stream, int bytes);

  std::uint32_t device_ = 0;
  std::atomic<std::uint64_t> frames_played_{0};
};

}  // namespace host
