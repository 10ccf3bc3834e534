// The machine's sound streams summed into the one stream a host plays or
// records: the FM chip now, the Sound Blaster beside it later.
//
// Sources are added on the logic thread and mixed on whichever thread the
// host renders on (SDL's audio thread), so the list is a fixed array of
// atomic pointers: adding never blocks the audio thread and never moves
// what it reads.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <span>

#include "host/host.h"

namespace host {

class Mixer {
 public:
  static constexpr int kMaxSources = 4;

  // Logic thread. False when the mixer is full; a source already there
  // counts as added.
  bool add(AudioSource& source);
  bool empty() const { return sources_[0].load(std::memory_order_acquire) == nullptr; }

  // The rendering thread: every source's frames from position `first`,
  // summed and clipped to 16 bits; silence without sources.
  void mix(std::int64_t first, int rate_hz, std::span<std::int16_t> out);

 private:
  std::array<std::atomic<AudioSource*>, kMaxSources> sources_{};
  static constexpr std::size_t kChunk = 512;
  std::array<std::int16_t, kChunk> scratch_{};  // the rendering thread's
};

}  // namespace host
