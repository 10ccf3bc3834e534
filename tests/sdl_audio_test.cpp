// The SDL host's sound, end to end: the chip's tone through the write
// queue, the renderer on SDL's audio thread, the mixer and the device, into
// SDL's disk driver, while the program alternately waits and works without
// calling the machine (a load). The stream must carry the tone without a
// gap, a click or a loss of amplitude. LQG_AUDIO_TEST_SECONDS sets the
// length (2 s here; scripts/measure-audio.sh runs 30 s).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <numbers>
#include <vector>

#include "host/audio.h"
#include "issue/extended_memory.h"
#include "host/sdl/sdl_host.h"
#include "platform/machine.h"
#include "platform/private/machine_wiring.h"
#include "platform/private/sound_blaster_device.h"
#include "platform/private/xms_device.h"
#include "sound/blaster.h"
#include "support/headless.h"

namespace {

bool has_display() {
  const char* display = std::getenv("DISPLAY");
  return display != nullptr && *display != '\0';
}

// An SDL host whose sound goes to SDL's disk driver, into `raw`: the file
// grows as the device takes each buffer.
std::unique_ptr<host::Host> disk_audio_host(const std::string& dir, const std::string& raw, std::string* error) {
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
  host::Options options;
  options.out_dir = dir;
  return host::create_sdl_host(options, error);
}

void opl_write(std::uint8_t reg, std::uint8_t value) {
  machine::outp(0x388, reg);
  machine::outp(0x389, value);
}

TEST(SdlAudio, ChipToneReachesTheDeviceWithoutGapsOrClicks) {
  if (!has_display()) GTEST_SKIP() << "no DISPLAY";
  const char* seconds_env = std::getenv("LQG_AUDIO_TEST_SECONDS");
  const double seconds = seconds_env != nullptr ? std::atof(seconds_env) : 2.0;
  const std::string dir = test::make_temp_dir();
  const std::string raw = dir + "/audio.raw";
  std::string error;
  auto host = disk_audio_host(dir, raw, &error);
  ASSERT_TRUE(host) << error;
  machine::attach(*host);
  // A sustained sine on channel 0 (about 438 Hz), keyed on at once.
  const std::pair<std::uint8_t, std::uint8_t> tone[] = {
      {0x20, 0x21}, {0x23, 0x21}, {0x40, 0x3F}, {0x43, 0x00}, {0x60, 0xF0}, {0x63, 0xF0},
      {0x80, 0x0F}, {0x83, 0x0F}, {0xC0, 0x01}, {0xA0, 0x41}, {0xB0, 0x32}};
  for (auto [r, v] : tone) opl_write(r, v);

  // The first frame opens the window, and the sound with it.
  machine::wait_until(machine::now() + 100'000'000);
  const auto start = std::chrono::steady_clock::now();
  const auto end = start + std::chrono::duration<double>(seconds);
  for (bool load = false; std::chrono::steady_clock::now() < end; load = !load) {
    if (load) {
      // Work on the logic thread with no call into the machine.
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
      volatile unsigned spin = 0;
      while (std::chrono::steady_clock::now() < until) spin = spin + 1;
    } else {
      machine::wait_until(machine::now() + 300'000'000);
    }
  }
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  host->shutdown();

  const std::string bytes = test::read_file(raw);
  std::vector<std::int16_t> left(bytes.size() / 4);
  for (std::size_t i = 0; i < left.size(); ++i) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + 4 * i;
    left[i] = static_cast<std::int16_t>(p[0] | (p[1] << 8));
    ASSERT_EQ(p[0], p[2]);
    ASSERT_EQ(p[1], p[3]) << "both channels carry the mono chip";
  }
  const int rate = host::AudioOutput::kWantedRate;  // the disk driver takes the rate asked for
  const auto first = std::find_if(left.begin(), left.end(), [](std::int16_t s) { return std::abs(s) > 1000; });
  ASSERT_NE(first, left.end()) << "the tone is heard";
  // From 50 ms into the tone (the attack) to a block before the end.
  const std::size_t from = static_cast<std::size_t>(first - left.begin()) + rate / 20;
  const std::size_t to = left.size() - host::AudioOutput::kBufferFrames;
  const double played_s = static_cast<double>(to - from) / rate;
  // The disk driver's thread paces itself with sleeps; on a loaded machine
  // (tests run side by side) it falls behind, so only a coarse bound here.
  EXPECT_GT(played_s, elapsed * 0.7) << "the device kept taking sound";

  // Amplitude: the peak of every 5 ms window (two periods of the tone).
  const std::size_t window = static_cast<std::size_t>(rate / 200);
  int low = 32767, high = 0;
  for (std::size_t w = from; w + window <= to; w += window) {
    int peak = 0;
    for (std::size_t i = w; i < w + window; ++i) peak = std::max(peak, std::abs(static_cast<int>(left[i])));
    low = std::min(low, peak);
    high = std::max(high, peak);
  }
  EXPECT_GT(high, 3000);
  EXPECT_GE(low, high * 95 / 100) << "no gap and no loss of amplitude";
  // Continuity: no step larger than the steepest slope of the sine.
  const double f_hz = 0x241 * 49716.0 / (1 << 16);
  const double slope = high * 2 * std::numbers::pi * f_hz / rate;
  int step = 0;
  for (std::size_t i = from + 1; i < to; ++i) step = std::max(step, std::abs(left[i] - left[i - 1]));
  EXPECT_LE(step, slope * 1.2) << "no click";
  std::printf("audio: %.2f s played in %.2f s at %d Hz; window peaks %d..%d; largest step %d (sine %.0f)\n",
              played_s, elapsed, rate, low, high, step, slope);
  std::filesystem::remove_all(dir);
}

// The card's blocks on SDL's audio thread beside the chip: an effect started
// by the logic reaches the device (SDL's disk driver, whose file grows as
// the device takes each buffer). The time from Play effect to the first
// buffer that carries the sound is printed: the figure of
// docs/performance.md (scripts/measure-latency.sh runs more of them).
TEST(SdlAudio, CardEffectReachesTheDevice) {
  if (!has_display()) GTEST_SKIP() << "no DISPLAY";
  const char* runs_env = std::getenv("LQG_LATENCY_RUNS");
  const int runs = runs_env != nullptr ? std::atoi(runs_env) : 4;
  const std::string dir = test::make_temp_dir();
  const std::string raw = dir + "/audio.raw";
  std::string error;
  auto host = disk_audio_host(dir, raw, &error);
  ASSERT_TRUE(host) << error;
  machine::attach(*host);
  issue::get_driver_entry();
  const std::uint16_t handle = issue::allocate_extended(4);
  std::uint8_t* bytes = xms::block_bytes(handle);
  for (int i = 0; i < 2000; ++i) bytes[i] = static_cast<std::uint8_t>((i / 12) % 2 ? 100 : -100);
  const sound::SampleDescriptor effect{handle, 0, 2000};
  ASSERT_TRUE(sound::open_card(0x220, 7, 1));
  sound::start_output();
  // The first frame opens the window and the sound; on a busy machine the
  // device may take a while to start taking buffers.
  const auto opening = std::chrono::steady_clock::now();
  while ((!std::filesystem::exists(raw) || std::filesystem::file_size(raw) < 48000) &&
         std::chrono::steady_clock::now() - opening < std::chrono::seconds(10)) {
    machine::wait_until(machine::now() + 10'000'000);
  }

  std::FILE* file = std::fopen(raw.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  std::vector<double> latencies_ms;
  double card_ms = 0;  // from Play effect to the block that carries it, in machine time
  machine::Nanos played_at = 0;
  machine::Nanos block_at = -1;
  sound_blaster::set_block_observer([&](const sound_blaster::OutputEvent& e) {
    if (block_at < 0 && e.at >= played_at && e.samples[0] != 0x80) block_at = e.at;
  });
  std::vector<unsigned char> chunk(1 << 16);
  for (int run = 0; run < runs; ++run) {
    // Skip what the device has taken so far.
    while (std::fread(chunk.data(), 1, chunk.size(), file) > 0) {
    }
    std::clearerr(file);
    const auto t0 = std::chrono::steady_clock::now();
    played_at = machine::now();
    block_at = -1;
    sound::start_voice(&effect, 8);
    bool heard = false;
    while (!heard && std::chrono::steady_clock::now() - t0 < std::chrono::seconds(2)) {
      machine::wait_until(machine::now() + 250'000);
      std::size_t n = 0;
      while (!heard && (n = std::fread(chunk.data(), 1, chunk.size() & ~std::size_t{3}, file)) > 0) {
        for (std::size_t i = 0; i + 1 < n; i += 4) {
          const auto s = static_cast<std::int16_t>(chunk[i] | (chunk[i + 1] << 8));
          if (std::abs(s) > 4000) heard = true;
        }
      }
      std::clearerr(file);
    }
    ASSERT_TRUE(heard) << "run " << run;
    latencies_ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    card_ms += static_cast<double>(block_at - played_at) / 1e6 / runs;
    machine::wait_until(machine::now() + 300'000'000);  // the effect ends
  }
  std::fclose(file);
  sound_blaster::set_block_observer(nullptr);
  sound::stop_output();
  sound::close_card();
  host->shutdown();
  std::sort(latencies_ms.begin(), latencies_ms.end());
  std::printf("latency from Play effect to the device: median %.1f ms, max %.1f ms over %d runs "
              "(of which %.1f ms on average until the card's next block)\n",
              latencies_ms[latencies_ms.size() / 2], latencies_ms.back(), runs, card_ms);
  std::filesystem::remove_all(dir);
}

}  // namespace
