// The OPL2's sound: ten seconds of a busy register stream (nine channels,
// a note on each every few ticks, a volume change on each at every 50 Hz
// tick) rendered at 44.1 kHz, through the device (ports, write queue,
// renderer in 256-frame blocks as SDL's callback asks) and through the bare
// emulator it drives (writes applied between updates by hand). The device
// should cost within 10% of the bare chip: the chip is the work.
#include <adplug/nemuopl.h>
#include <benchmark/benchmark.h>

#include <vector>

#include "bench_machine.h"
#include "platform/private/opl_device.h"

namespace {

constexpr int kRate = 44100;
constexpr int kTicks = 500;  // 10 s at 50 Hz
constexpr machine::Nanos kTick = 20'000'000;

struct StreamWrite {
  int tick;
  std::uint8_t reg, value;
};

// Deterministic music-like traffic: per tick, each channel's carrier level
// moves; every 6 ticks (staggered by channel) the channel is keyed off,
// loaded with an instrument and keyed on at a new pitch.
std::vector<StreamWrite> recorded_stream() {
  static constexpr std::uint8_t kModulator[9] = {0x00, 0x01, 0x02, 0x08, 0x09, 0x0A, 0x10, 0x11, 0x12};
  std::vector<StreamWrite> s;
  s.push_back({0, 0x01, 0x20});
  std::uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245 + 12345, static_cast<std::uint8_t>(seed >> 16); };
  for (int t = 0; t < kTicks; ++t) {
    for (int c = 0; c < 9; ++c) {
      const std::uint8_t op = kModulator[c];
      if ((t + c) % 6 == 0) {
        s.push_back({t, static_cast<std::uint8_t>(0xB0 + c), 0x00});
        const std::uint8_t inst[][2] = {{0x20, 0x21}, {0x23, 0x01}, {0x40, 0x10}, {0x43, 0x00}, {0x60, 0xF3},
                                        {0x63, 0xF4}, {0x80, 0x35}, {0x83, 0x26}, {0xE0, 0x01}, {0xE3, 0x02}};
        for (auto [r, v] : inst) s.push_back({t, static_cast<std::uint8_t>(r + op), static_cast<std::uint8_t>(v ^ (next() & 3))});
        s.push_back({t, static_cast<std::uint8_t>(0xC0 + c), static_cast<std::uint8_t>(next() & 0x0F)});
        const int fnum = 363 + next();
        s.push_back({t, static_cast<std::uint8_t>(0xA0 + c), static_cast<std::uint8_t>(fnum & 0xFF)});
        s.push_back({t, static_cast<std::uint8_t>(0xB0 + c),
                     static_cast<std::uint8_t>(0x20 | ((2 + c % 4) << 2) | (fnum >> 8))});
      }
      s.push_back({t, static_cast<std::uint8_t>(0x43 + op), static_cast<std::uint8_t>((t * 3 + c) & 0x3F)});
    }
  }
  return s;
}

std::int64_t position(int tick) { return static_cast<std::int64_t>(tick) * kTick * kRate / 1'000'000'000; }

void BM_OplBareChip(benchmark::State& state) {
  const std::vector<StreamWrite> stream = recorded_stream();
  std::vector<short> buffer(2 * 1024);
  for (auto _ : state) {
    CNemuopl chip(kRate);
    chip.init();
    std::int64_t pos = 0;
    auto update_to = [&](std::int64_t to) {
      while (pos < to) {
        const int n = static_cast<int>(std::min<std::int64_t>(to - pos, 1024));
        chip.update(buffer.data(), n);
        pos += n;
      }
    };
    for (const StreamWrite& w : stream) {
      update_to(position(w.tick));
      chip.write(w.reg, w.value);
    }
    update_to(position(kTicks));
    benchmark::DoNotOptimize(buffer.data());
  }
  state.counters["x_real_time"] = benchmark::Counter(kTicks * 0.02, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_OplBareChip)->Unit(benchmark::kMillisecond);

void BM_OplDevice(benchmark::State& state) {
  const std::vector<StreamWrite> stream = recorded_stream();
  std::vector<std::int16_t> block(256);
  for (auto _ : state) {
    bench::Machine m;
    opl::Renderer renderer(&opl::make_emulated_chip);
    std::int64_t pos = 0;
    auto render_to = [&](std::int64_t to) {
      for (; pos + 256 <= to; pos += 256) renderer.render(pos, kRate, block);
    };
    std::size_t i = 0;
    for (int t = 0; t < kTicks; ++t) {
      machine::wait_until(t * kTick);
      for (; i < stream.size() && stream[i].tick == t; ++i) {
        machine::outp(0x388, stream[i].reg);
        machine::outp(0x389, stream[i].value);
      }
      render_to(position(t));
    }
    render_to(position(kTicks));
    benchmark::DoNotOptimize(block.data());
  }
  state.counters["x_real_time"] = benchmark::Counter(kTicks * 0.02, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_OplDevice)->Unit(benchmark::kMillisecond);

}  // namespace
