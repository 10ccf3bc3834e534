// The cost of the sound effects. The card's interrupt with eight voices
// playing (one extended-memory move per voice, 8 x 128 adds, the clip
// table, the block queued for the renderer) against the 11.52 ms a block
// lasts; and the renderer's side: one second of the card's blocks mixed
// with the FM chip's (silent) stream at 48 kHz, against one second.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <vector>

#include "bench_machine.h"
#include "issue/extended_memory.h"
#include "platform/private/sound_blaster_device.h"
#include "platform/private/xms_device.h"
#include "sound/blaster.h"

namespace {

constexpr machine::Nanos kBlock = 128 * 90'000;

struct Playing {
  bench::Machine machine;
  sound::SampleDescriptor sample;
  Playing() {
    issue::get_driver_entry();
    const std::uint16_t handle = issue::allocate_extended(64);
    std::uint8_t* bytes = xms::block_bytes(handle);
    for (int i = 0; i < 64 * 1024; ++i) bytes[i] = static_cast<std::uint8_t>((i * 37) & 0xFF);
    sample = {handle, 1, 64 * 1024 - 2};  // odd offset: every fetch rounds up
    sound::open_card(0x220, 7, 1);
    sound::start_output();
  }
  ~Playing() { sound::stop_output(); }
  void restart_voices() {
    sound::stop_voices(1);
    for (int k = 0; k < sound::kVoices; ++k) sound::start_voice(&sample, 1);
  }
};

// One block of machine time: the card's event, its interrupt and the mix.
void BM_CardInterruptEightVoices(benchmark::State& state) {
  Playing p;
  int blocks = 0;
  for (auto _ : state) {
    if (blocks++ % 400 == 0) {
      state.PauseTiming();
      p.restart_voices();
      state.ResumeTiming();
    }
    machine::wait_until(machine::now() + kBlock);
  }
}
BENCHMARK(BM_CardInterruptEightVoices)->Unit(benchmark::kMicrosecond);

// One second of output at 48 kHz in SDL-sized pieces of 256 frames, with
// the card's blocks of that second in the queue.
void BM_RenderCardAndChip(benchmark::State& state) {
  Playing p;
  std::array<std::int16_t, 256> out{};
  std::int64_t position = 0;
  for (auto _ : state) {
    state.PauseTiming();
    p.restart_voices();
    machine::wait_until(machine::now() + 1'000'000'000);
    state.ResumeTiming();
    for (int done = 0; done < 48000; done += 256) {
      sound_blaster::output().render(position, 48000, out);
      position += 256;
    }
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_RenderCardAndChip)->Unit(benchmark::kMillisecond);

}  // namespace
