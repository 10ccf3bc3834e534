// What the machine's speakers play: the FM chip's sound scaled by the
// mixer's FM level, plus the Sound Blaster's blocks scaled by its voice
// level, rendered on the host's rendering thread.
//
// The card's blocks and level changes arrive through the card's output
// queue stamped with machine time; a block's sample k sounds at its time
// plus k sample periods, read between samples by linear interpolation. A
// level change acts from its time on. Where no block covers an instant the
// card is silent. Without a card the FM chip plays at full level.
#include <algorithm>
#include <cmath>
#include <deque>

#include "platform/private/opl_device.h"
#include "platform/private/sound_blaster_device.h"

namespace sound_blaster {
namespace {

class Output final : public host::AudioSource {
 public:
  void render(std::int64_t first, int rate_hz, std::span<std::int16_t> out) override {
    opl::audio_source().render(first, rate_hz, out);
    const std::uint32_t latest = session();
    if (latest != session_) start_session(latest);
    for (std::size_t i = 0; i < out.size(); ++i) {
      const machine::Nanos t = time_of(first + static_cast<std::int64_t>(i), rate_hz);
      take_due(t);
      float sample = static_cast<float>(out[i]) * fm_gain_;
      if (!blocks_.empty()) sample += voice_at(t) * voice_gain_;
      out[i] = static_cast<std::int16_t>(std::clamp(sample, -32768.0f, 32767.0f));
    }
  }

 private:
  static machine::Nanos time_of(std::int64_t position, int rate_hz) {
    return static_cast<machine::Nanos>(static_cast<__int128>(position) * 1'000'000'000 / rate_hz);
  }

  void start_session(std::uint32_t s) {
    session_ = s;
    blocks_.clear();
    fm_gain_ = 1.0f;
    voice_gain_ = 1.0f;
    OutputQueue& queue = output_queue();
    while (const OutputEvent* e = queue.front()) {
      if (static_cast<std::int32_t>(e->session - s) >= 0) break;
      queue.pop();
    }
  }

  // Takes every event due at t from the queue.
  void take_due(machine::Nanos t) {
    OutputQueue& queue = output_queue();
    while (const OutputEvent* e = queue.front()) {
      if (e->session != session_) {
        if (static_cast<std::int32_t>(e->session - session_) < 0) {
          queue.pop();
          continue;
        }
        start_session(e->session);
        continue;
      }
      if (e->at > t) break;
      if (e->levels) {
        fm_gain_ = (level_gain(e->fm_level >> 4) + level_gain(e->fm_level & 15)) / 2;
        voice_gain_ = (level_gain(e->voice_level >> 4) + level_gain(e->voice_level & 15)) / 2;
      } else if (e->count > 0) {
        blocks_.push_back({e->at, e->period_ns, e->count, e->samples});
      }
      queue.pop();
    }
    // Blocks that have been played, or that a later one replaces.
    while (!blocks_.empty() && (blocks_.front().end() <= t || (blocks_.size() > 1 && blocks_[1].at <= t))) {
      blocks_.pop_front();
    }
  }

  // The card's sound at t, as a 16-bit value.
  float voice_at(machine::Nanos t) const {
    const Block& b = blocks_.front();
    if (t < b.at) return 0.0f;
    const machine::Nanos into = t - b.at;
    const int k = static_cast<int>(into / b.period);
    const float frac = static_cast<float>(into % b.period) / static_cast<float>(b.period);
    const float a = static_cast<float>(b.samples[static_cast<std::size_t>(k)]) - 128.0f;
    float next = a;
    if (k + 1 < b.count) {
      next = static_cast<float>(b.samples[static_cast<std::size_t>(k + 1)]) - 128.0f;
    } else if (blocks_.size() > 1 && blocks_[1].at == b.end()) {
      next = static_cast<float>(blocks_[1].samples[0]) - 128.0f;
    }
    return (a + (next - a) * frac) * 256.0f;
  }

  struct Block {
    machine::Nanos at = 0;
    std::int32_t period = 1;
    int count = 0;
    std::array<std::uint8_t, 256> samples{};
    machine::Nanos end() const { return at + static_cast<machine::Nanos>(count) * period; }
  };

  std::uint32_t session_ = 0;
  std::deque<Block> blocks_;
  float fm_gain_ = 1.0f;
  float voice_gain_ = 1.0f;
};

}  // namespace

float level_gain(int nibble) {
  static const auto table = [] {
    std::array<float, 16> t{};
    for (int n = 1; n < 16; ++n) t[static_cast<std::size_t>(n)] = std::pow(10.0f, -2.0f * static_cast<float>(15 - n) / 20.0f);
    return t;
  }();
  return table[static_cast<std::size_t>(nibble & 15)];
}

host::AudioSource& output() {
  static Output out;
  return out;
}

}  // namespace sound_blaster
