/*
 * Sums up to kMaxSources audio sources into one 16-bit stream. add fills slots front to back and
 * never empties one, so the first null slot ends the list, which mix relies on to stop.
 */
#include "host/mixer.h"

#include <algorithm>

namespace host {

bool Mixer::add(AudioSource& source) {
  for (auto& slot : sources_) {
    AudioSource* s = slot.load(std::memory_order_acquire);
    if (s == &source) return true;
    if (s == nullptr) {
      slot.store(&source, std::memory_order_release);
      return true;
    }
  }
  return false;
}

void Mixer::mix(std::int64_t first, int rate_hz, std::span<std::int16_t> out) {
  AudioSource* head = sources_[0].load(std::memory_order_acquire);
  if (head == nullptr) {
    std::fill(out.begin(), out.end(), std::int16_t{0});
    return;
  }
  // The first source renders straight into out; each further one renders in kChunk pieces into
  // scratch_, which are added and clipped: 30000 + 10000 gives 32767.
  head->render(first, rate_hz, out);
  for (std::size_t i = 1; i < sources_.size(); ++i) {
    AudioSource* s = sources_[i].load(std::memory_order_acquire);
    if (s == nullptr) break;
    for (std::size_t done = 0; done < out.size(); done += kChunk) {
      const std::size_t n = std::min(kChunk, out.size() - done);
      s->render(first + static_cast<std::int64_t>(done), rate_hz, std::span(scratch_.data(), n));
      for (std::size_t k = 0; k < n; ++k) {
        const int sum = out[done + k] + scratch_[k];
        out[done + k] = static_cast<std::int16_t>(std::clamp(sum, -32768, 32767));
      }
    }
  }
}

}  // namespace host
