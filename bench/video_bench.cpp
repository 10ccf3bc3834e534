// Frame composition: the cost of one 720 x 400 text frame from text memory,
// font and DAC, and of one 320 x 200 graphics frame.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench_machine.h"
#include "platform/machine.h"
#include "platform/video.h"
#include "platform/private/video_render.h"

namespace {

// One text frame per pass; the memory fill and the latched state are set up once, before timing.
void BM_ComposeTextFrame(benchmark::State& state) {
  bench::Machine m;
  video::set_mode(video::kModeText);
  std::uint8_t* text = video::text_memory();
  // Fills every character and attribute pair; the multipliers give a byte pattern that does not
  // repeat on any short stride.
  for (std::size_t i = 0; i < video::kTextMemoryBytes; i += 2) {
    text[i] = static_cast<std::uint8_t>(i * 7);
    text[i + 1] = static_cast<std::uint8_t>(i * 13);  // every colour, some blinking
  }
  // The display starts three 80-cell rows in and five scan lines into a row, as it would in the
  // middle of a smooth scroll.
  video::Latched latched{.start_address = 80 * 3, .preset_row_scan = 5, .frame = 0};
  host::Frame frame;
  for (auto _ : state) {
    video::compose_frame(latched, frame);
    benchmark::DoNotOptimize(frame.pixels.data());
    // The frame counter moves on each pass, as between real frames.
    ++latched.frame;
  }
}
BENCHMARK(BM_ComposeTextFrame)->Unit(benchmark::kMicrosecond);

void BM_ComposeMode13Frame(benchmark::State& state) {
  bench::Machine m;
  video::set_mode(video::kModeGraphics);
  std::uint8_t* screen = video::graphics_window();
  // 64000 bytes is 320 x 200, each pixel the low byte of its index.
  for (int i = 0; i < 64000; ++i) screen[i] = static_cast<std::uint8_t>(i);
  video::Latched latched{};
  host::Frame frame;
  for (auto _ : state) {
    video::compose_frame(latched, frame);
    benchmark::DoNotOptimize(frame.pixels.data());
  }
}
BENCHMARK(BM_ComposeMode13Frame)->Unit(benchmark::kMicrosecond);

}  // namespace
