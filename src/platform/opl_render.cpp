// The OPL2's sound: register writes from the device's queue applied to an
// emulated chip at the sample positions of their machine time.
//
// The renderer runs on the host's rendering thread. A write stamped at
// machine time t is applied just before sample round(t * rate); a write
// whose position has already been rendered (it came late, or the host moved
// its stream) is applied at once. The chip itself never knows the time: it
// makes as many samples as it is asked for, so its sound runs on without a
// break whatever positions the host asks for.
//
// The emulator is Nuked OPL3 behind libadplug's Copl interface, left in its
// OPL2-compatible mode. Its two outputs differ slightly; the OPL2 is mono,
// so one of them is the chip's sound.
#include <adplug/nemuopl.h>

#include <algorithm>
#include <array>
#include <utility>

#include "platform/private/opl_device.h"

namespace opl {
namespace {

class NukedChip final : public Chip {
 public:
  explicit NukedChip(int rate_hz) : opl_(rate_hz) { opl_.init(); }
  void write(std::uint8_t reg, std::uint8_t value) override { opl_.write(reg, value); }
  void generate(std::span<std::int16_t> out) override {
    for (std::size_t done = 0; done < out.size();) {
      const std::size_t n = std::min(kChunk, out.size() - done);
      opl_.update(stereo_.data(), static_cast<int>(n));
      for (std::size_t i = 0; i < n; ++i) out[done + i] = stereo_[2 * i];
      done += n;
    }
  }

 private:
  static constexpr std::size_t kChunk = 256;
  CNemuopl opl_;
  std::array<short, 2 * kChunk> stereo_{};
};

// round(at * rate / 1e9), exact for any run of machine time.
std::int64_t sample_position(machine::Nanos at, int rate_hz) {
  const __int128 scaled = static_cast<__int128>(at) * rate_hz + 500'000'000;
  const __int128 q = scaled / 1'000'000'000;
  return static_cast<std::int64_t>(scaled < 0 && q * 1'000'000'000 != scaled ? q - 1 : q);
}

}  // namespace

std::unique_ptr<Chip> make_emulated_chip(int rate_hz) { return std::make_unique<NukedChip>(rate_hz); }

Renderer::Renderer(ChipFactory factory) : factory_(std::move(factory)) {}
Renderer::~Renderer() = default;

void Renderer::apply(std::uint8_t reg, std::uint8_t value) {
  untouched_ = false;
  regs_[reg] = value;
  chip_->write(reg, value);
}

void Renderer::restart_chip(int rate_hz) {
  rate_hz_ = rate_hz;
  chip_ = factory_(rate_hz);
  untouched_ = true;
  for (int r = 0; r < 256; ++r) {
    if (regs_[r] == 0) continue;
    untouched_ = false;
    chip_->write(static_cast<std::uint8_t>(r), regs_[r]);
  }
}

void Renderer::render(std::int64_t first, int rate_hz, std::span<std::int16_t> out) {
  if (chip_ == nullptr || rate_hz != rate_hz_) restart_chip(rate_hz);
  WriteQueue& queue = write_queue();
  // A device reset with nothing written since still silences the chip.
  const std::uint32_t latest = session();
  std::int64_t pos = first;
  const std::int64_t end = first + static_cast<std::int64_t>(out.size());
  auto fill_to = [&](std::int64_t to) {
    const auto part = out.subspan(static_cast<std::size_t>(pos - first), static_cast<std::size_t>(to - pos));
    if (untouched_) {
      std::fill(part.begin(), part.end(), std::int16_t{0});
    } else {
      chip_->generate(part);
    }
    pos = to;
  };
  auto start_session = [&](std::uint32_t s) {
    session_ = s;
    std::fill(std::begin(regs_), std::end(regs_), std::uint8_t{0});
    restart_chip(rate_hz);
  };
  if (latest != session_) {
    // Drop what earlier sessions left; their writes come first.
    while (const QueuedWrite* w = queue.front()) {
      if (static_cast<std::int32_t>(w->session - latest) >= 0) break;
      queue.pop();
    }
    start_session(latest);
  }
  while (const QueuedWrite* w = queue.front()) {
    if (w->session != session_) {
      // A reset since this call began.
      if (static_cast<std::int32_t>(w->session - session_) < 0) {
        queue.pop();
        continue;
      }
      start_session(w->session);
    }
    const std::int64_t at = sample_position(w->at, rate_hz);
    if (at >= end) break;
    if (at > pos) fill_to(at);
    apply(w->reg, w->value);
    queue.pop();
  }
  if (pos < end) fill_to(end);
}

host::AudioSource& audio_source() {
  static Renderer renderer(&make_emulated_chip);
  return renderer;
}

}  // namespace opl
