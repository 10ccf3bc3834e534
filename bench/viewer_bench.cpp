// The article viewer's costs: one smooth-scroll step (the CRTC update and
// the frame the monitor then shows) and one 100-line window refill.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench_machine.h"
#include "platform/machine.h"
#include "platform/video.h"
#include "platform/private/video_render.h"
#include "viewer/viewer.h"

namespace {

// Each pass is one scan line of scrolling: the CRTC writes the viewer would make, then the frame
// they produce.
void BM_SmoothScrollStep(benchmark::State& state) {
  bench::Machine m;
  std::uint8_t* text = video::text_memory();
  for (std::size_t i = 0; i < video::kTextMemoryBytes; i += 2) {
    text[i] = static_cast<std::uint8_t>('A' + i % 26);
    text[i + 1] = 0x07;
  }
  host::Frame frame;
  int scroll = 0;
  for (auto _ : state) {
    // Scroll counts scan lines over 175 rows of 16 and wraps at 2800; for example, 33 gives start
    // 160 (row 2) and row scan 1.
    scroll = (scroll + 1) % (175 * 16);
    const auto start = static_cast<std::uint16_t>(scroll / 16 * 80);
    // Start address low (0Dh), then high (0Ch), then preset row scan (08h), through the CRTC's
    // index and data ports.
    machine::outp(0x3D4, 0x0D);
    machine::outp(0x3D5, static_cast<std::uint8_t>(start & 0xFF));
    machine::outp(0x3D4, 0x0C);
    machine::outp(0x3D5, static_cast<std::uint8_t>(start >> 8));
    machine::outp(0x3D4, 0x08);
    machine::outp(0x3D5, static_cast<std::uint8_t>(scroll % 16));
    // The latched values are built to match what was just written, and compose_frame takes them
    // from here.
    const video::Latched latched{start, static_cast<std::uint8_t>(scroll % 16), 0};
    video::compose_frame(latched, frame);
    benchmark::DoNotOptimize(frame.pixels.data());
  }
}
BENCHMARK(BM_SmoothScrollStep)->Unit(benchmark::kMicrosecond);

void BM_WindowRefill(benchmark::State& state) {
  bench::Machine m;
  std::vector<std::uint8_t> article(65536);
  for (std::size_t i = 0; i < article.size(); ++i) article[i] = static_cast<std::uint8_t>(i);
  std::int32_t line = 0;
  for (auto _ : state) {
    line = (line + 100) % 300;
    text::fetch_article_bytes(article.data(), 64000, line * 160, video::text_memory(), 16000);
    text::fetch_article_bytes(article.data(), 64000, (line + 100) * 160, video::text_memory() + 16000, 16000);
    // Keeps the copies into text memory from being optimised away.
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_WindowRefill)->Unit(benchmark::kMicrosecond);

}  // namespace
