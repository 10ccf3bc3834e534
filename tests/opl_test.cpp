// The OPL2 at 388h/389h: the AdLib detection test on the chip's timers, the
// card removed, the waveform-select rule heard through the emulated chip,
// register writes landing at the sample of their machine time, the write
// queue's recovery when nobody renders, and a headless run's WAV file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "host/headless_host.h"
#include "platform/machine.h"
#include "platform/private/machine_wiring.h"
#include "platform/private/opl_device.h"
#include "support/headless.h"

namespace {

constexpr machine::Nanos kMicro = 1'000;
constexpr machine::Nanos kMilli = 1'000'000;
constexpr machine::Nanos kSecond = 1'000'000'000;

void opl_write(std::uint8_t reg, std::uint8_t value) {
  machine::outp(0x388, reg);
  machine::outp(0x389, value);
}
std::uint8_t opl_status() { return machine::inp(0x388); }

// One carrier, loud and sustained, with the modulator silent: a pure tone of
// about 438 Hz (F-number 241h, block 4) once keyed on.
void set_up_tone() {
  const std::pair<std::uint8_t, std::uint8_t> regs[] = {
      {0x20, 0x21}, {0x23, 0x21}, {0x40, 0x3F}, {0x43, 0x00}, {0x60, 0xF0}, {0x63, 0xF0},
      {0x80, 0x0F}, {0x83, 0x0F}, {0xC0, 0x01}, {0xA0, 0x41}};
  for (auto [r, v] : regs) opl_write(r, v);
}
void key_on() { opl_write(0xB0, 0x32); }

TEST(OplDetection, TimerStatusFollowsMachineTime) {
  struct Case {
    const char* what;
    std::uint8_t timer1, timer2, control;
    machine::Nanos at;
    std::uint8_t status;
  };
  const Case cases[] = {
      {"timer 1 at FFh, just before its 80 us", 0xFF, 0x00, 0x21, 80 * kMicro - 1, 0x06},
      {"timer 1 at FFh, overflowed", 0xFF, 0x00, 0x21, 80 * kMicro, 0xC6},
      {"timer 1 at 00h, just before 256 steps", 0x00, 0x00, 0x21, 20'480 * kMicro - 1, 0x06},
      {"timer 1 at 00h, overflowed", 0x00, 0x00, 0x21, 20'480 * kMicro, 0xC6},
      {"timer 2 at FFh, just before its 320 us", 0x00, 0xFF, 0x42, 320 * kMicro - 1, 0x06},
      {"timer 2 at FFh, overflowed", 0x00, 0xFF, 0x42, 320 * kMicro, 0xA6},
      {"timer 2 at F0h: 16 steps", 0x00, 0xF0, 0x42, 16 * 320 * kMicro, 0xA6},
      {"both running, timer 1 first", 0xFF, 0xFF, 0x03, 100 * kMicro, 0xC6},
      {"both running, both overflowed", 0xFF, 0xFF, 0x03, 320 * kMicro, 0xE6},
      {"timer 1 masked", 0xFF, 0x00, 0x41, kMilli, 0x06},
      {"timer 1 loaded but not started", 0xFF, 0x00, 0x20, kMilli, 0x06},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::HeadlessMachine m;
    opl_write(0x04, 0x60);
    opl_write(0x04, 0x80);
    EXPECT_EQ(opl_status(), 0x06) << "no flag before the timers start";
    opl_write(0x02, c.timer1);
    opl_write(0x03, c.timer2);
    const machine::Nanos t0 = machine::now();
    opl_write(0x04, c.control);
    machine::wait_until(t0 + c.at);
    EXPECT_EQ(opl_status(), c.status);
  }
}

TEST(OplDetection, ResetClearsTheFlagsWhileTheTimerRunsOn) {
  test::HeadlessMachine m;
  opl_write(0x02, 0xFF);
  const machine::Nanos t0 = machine::now();
  opl_write(0x04, 0x21);
  machine::wait_until(t0 + 100 * kMicro);
  EXPECT_EQ(opl_status(), 0xC6);
  opl_write(0x04, 0x80);
  EXPECT_EQ(opl_status(), 0x06) << "the reset clears the flags";
  machine::wait_until(t0 + 160 * kMicro - 1);
  EXPECT_EQ(opl_status(), 0x06);
  machine::wait_until(t0 + 160 * kMicro);
  EXPECT_EQ(opl_status(), 0xC6) << "the second overflow sets the flag again";
  opl_write(0x04, 0x60);  // stop and mask both
  opl_write(0x04, 0x80);
  machine::wait_until(t0 + 10 * kMilli);
  EXPECT_EQ(opl_status(), 0x06) << "a stopped timer never overflows";
}

// The whole test as a player runs it, with its 80 ms wait; false without
// the card.
bool adlib_detected() {
  opl_write(0x04, 0x60);
  opl_write(0x04, 0x80);
  const std::uint8_t s1 = opl_status();
  opl_write(0x02, 0xFF);
  opl_write(0x04, 0x21);
  machine::wait_until(machine::now() + 80 * kMilli);
  const std::uint8_t s2 = opl_status();
  opl_write(0x04, 0x60);
  opl_write(0x04, 0x80);
  return (s1 & 0xE0) == 0 && (s2 & 0xE0) == 0xC0;
}

TEST(OplDetection, FindsTheCardOnlyWhenTheMachineHasIt) {
  {
    test::HeadlessMachine m;
    EXPECT_TRUE(adlib_detected());
  }
  opl::set_present(false);
  {
    test::HeadlessMachine m;
    int observed = 0;
    opl::set_write_observer([&](const opl::Write&) { ++observed; });
    EXPECT_EQ(machine::inp(0x388), 0xFF);
    EXPECT_EQ(machine::inp(0x389), 0xFF);
    EXPECT_FALSE(adlib_detected());
    EXPECT_EQ(opl_status(), 0xFF) << "an empty bus";
    EXPECT_EQ(observed, 0) << "no card takes the writes";
    opl::set_write_observer(nullptr);
  }
  opl::set_present(true);
}

// The chip's tone after the writes of `setup`: the smallest and largest
// sample of 0.1 s once the attack is over.
std::pair<int, int> tone_range(void (*setup)()) {
  test::HeadlessMachine m;
  opl::Renderer renderer(&opl::make_emulated_chip);
  set_up_tone();
  setup();
  key_on();
  std::vector<std::int16_t> out(8820);
  renderer.render(0, 44100, out);
  const auto [lo, hi] = std::minmax_element(out.begin() + 4410, out.end());
  return {*lo, *hi};
}

TEST(OplWaveform, SelectOnlyCountsWhileRegister01EnablesIt) {
  struct Case {
    const char* what;
    void (*setup)();
    bool half_sine;
  };
  const Case cases[] = {
      {"half sine asked for, select disabled: a sine", [] { opl_write(0xE3, 0x01); }, false},
      {"select enabled: a half sine",
       [] {
         opl_write(0x01, 0x20);
         opl_write(0xE3, 0x01);
       },
       true},
      {"written while disabled, then enabled: the kept value counts",
       [] {
         opl_write(0xE3, 0x01);
         opl_write(0x01, 0x20);
       },
       true},
      {"enabled, then disabled again: back to a sine",
       [] {
         opl_write(0x01, 0x20);
         opl_write(0xE3, 0x01);
         opl_write(0x01, 0x00);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto [lo, hi] = tone_range(c.setup);
    ASSERT_GT(hi, 1000) << "the tone sounds";
    if (c.half_sine) {
      EXPECT_GT(lo, -hi / 20) << "no negative half";
    } else {
      EXPECT_LT(lo, -hi * 8 / 10) << "both halves";
    }
  }
}

// A chip that notes at which of its output samples each write arrived. The
// renderer does not run a chip that has never been written (it is silent),
// so tests whose first write comes later write register 08h at time 0 and
// leave it out of what they compare.
struct Recorded {
  std::int64_t sample;
  std::uint8_t reg, value;
};
class RecordingChip final : public opl::Chip {
 public:
  explicit RecordingChip(std::vector<Recorded>* log) : log_(log) {}
  void write(std::uint8_t reg, std::uint8_t value) override {
    if (reg != 0x08) log_->push_back({made_, reg, value});
  }
  void generate(std::span<std::int16_t> out) override {
    std::fill(out.begin(), out.end(), std::int16_t{0});
    made_ += static_cast<std::int64_t>(out.size());
  }

 private:
  std::vector<Recorded>* log_;
  std::int64_t made_ = 0;
};

opl::ChipFactory recording(std::vector<Recorded>* log) {
  return [log](int) { return std::make_unique<RecordingChip>(log); };
}

std::int64_t rounded_position(machine::Nanos t, int rate) {
  return static_cast<std::int64_t>(std::llround(static_cast<long double>(t) * rate / 1e9L));
}

// Renders in blocks of an odd size, so that writes fall inside blocks and
// on their edges.
void render_blocks(opl::Renderer& r, int rate, std::int64_t frames) {
  std::vector<std::int16_t> block(37);
  for (std::int64_t p = 0; p < frames; p += 37) r.render(p, rate, block);
}

TEST(OplSound, WritesLandAtTheSampleOfTheirMachineTime) {
  const machine::Nanos times[] = {0,         1,          11'337,        11'338,          20 * kMilli,
                                  54'925'401, 123'456'789, 999'999'999, kSecond + 7 * kMicro};
  for (const int rate : {44100, 48000}) {
    SCOPED_TRACE(rate);
    test::HeadlessMachine m;
    std::vector<Recorded> log;
    opl::Renderer renderer(recording(&log));
    std::uint8_t n = 0;
    for (const machine::Nanos t : times) {
      machine::wait_until(t);
      opl_write(0xA0, ++n);
    }
    render_blocks(renderer, rate, rate * 2);
    ASSERT_EQ(log.size(), std::size(times));
    for (std::size_t i = 0; i < log.size(); ++i) {
      EXPECT_EQ(log[i].value, i + 1);
      EXPECT_EQ(log[i].sample, rounded_position(times[i], rate)) << "the write at " << times[i] << " ns";
    }
  }
}

// The writes of a handler on the 18.2 Hz timer (a fractional number of
// samples apart) keep the handler's instants.
std::uint8_t g_tick = 0;
void writing_timer_handler() {
  opl_write(0xB0, ++g_tick);
  machine::outp(0x20, 0x20);
}

TEST(OplSound, TimerHandlerWritesKeepTheirTicksInstants) {
  test::HeadlessMachine m;
  g_tick = 0;
  std::vector<Recorded> log;
  opl::Renderer renderer(recording(&log));
  opl_write(0x08, 0x00);
  machine::set_vector(0x08, &writing_timer_handler);
  machine::wait_until(3 * kSecond);
  render_blocks(renderer, 44100, 44100 * 3 + 1);
  ASSERT_EQ(log.size(), 54u) << "18.2 ticks a second";
  for (std::size_t k = 1; k <= log.size(); ++k) {
    // The PIT's k-th tick at divisor 65536 of its 1,193,182 Hz clock.
    const machine::Nanos tick = static_cast<machine::Nanos>(k * 65536 * 1'000'000'000ULL / 1'193'182);
    EXPECT_EQ(log[k - 1].sample, rounded_position(tick, 44100)) << "tick " << k;
  }
}

TEST(OplSound, ALateWriteSoundsAtOnceAndAResetStartsAfresh) {
  std::vector<Recorded> log;
  opl::Renderer renderer(recording(&log));
  {
    test::HeadlessMachine m;
    machine::wait_until(10 * kMilli);
    opl_write(0xA0, 1);
  }
  {
    test::HeadlessMachine m;  // the writes of the last run are dropped
    opl_write(0x08, 0x00);
    machine::wait_until(10 * kMilli);
    std::vector<std::int16_t> block(1000);
    renderer.render(0, 44100, block);  // up to 22.7 ms
    opl_write(0xA0, 2);
    opl_write(0xA0, 3);
    machine::wait_until(30 * kMilli);
    opl_write(0xA0, 4);
    renderer.render(1000, 44100, block);
  }
  std::vector<std::uint8_t> values;
  for (const Recorded& r : log) values.push_back(r.value);
  EXPECT_EQ(values, (std::vector<std::uint8_t>{2, 3, 4}));
  EXPECT_EQ(log[0].sample, 1000) << "written at 10 ms, after 22.7 ms were rendered: at the next block";
  EXPECT_EQ(log[2].sample, rounded_position(30 * kMilli, 44100));
}

TEST(OplSound, TheChipCatchesUpAfterTheQueueOverflowed) {
  test::HeadlessMachine m;
  // Nobody renders: far more writes than the queue holds.
  for (std::size_t i = 0; i < opl::kQueueCapacity + 1000; ++i) {
    opl_write(static_cast<std::uint8_t>(0xA0 + i % 9), static_cast<std::uint8_t>(i));
    opl_write(0x40, static_cast<std::uint8_t>(i));
  }
  std::vector<Recorded> log;
  opl::Renderer renderer(recording(&log));
  std::vector<std::int16_t> block(64);
  renderer.render(0, 44100, block);  // drains the queue
  opl_write(0x43, 0x2A);             // room again: the register file follows
  renderer.render(64, 44100, block);
  std::uint8_t chip[256] = {};
  for (const Recorded& r : log) chip[r.reg] = r.value;
  const std::size_t last = opl::kQueueCapacity + 999;
  EXPECT_EQ(chip[0xA0 + last % 9], static_cast<std::uint8_t>(last));
  EXPECT_EQ(chip[0x40], static_cast<std::uint8_t>(last));
  EXPECT_EQ(chip[0x43], 0x2A);
}

// A headless run with --wav: the chip's tone is in the file, silence after
// the key is released, and no temporary file is left.
TEST(OplSound, HeadlessRunRecordsTheToneAsWav) {
  const std::string dir = test::make_temp_dir();
  host::Options options;
  options.headless = true;
  options.hang_timeout = host::kNever;
  options.wav = dir + "/run.wav";
  std::string error;
  auto host = host::create_headless_host(options, &error);
  ASSERT_TRUE(host) << error;
  machine::attach(*host);
  set_up_tone();
  machine::wait_until(500 * kMilli);
  key_on();
  machine::wait_until(1500 * kMilli);
  opl_write(0xB0, 0x12);  // key off; the release (Fh) is over in some ms
  machine::wait_until(2 * kSecond);
  host->shutdown();

  const std::string wav = test::read_file(options.wav);
  ASSERT_EQ(wav.size(), 44u + 2 * 88200) << "two seconds of mono 16-bit at 44.1 kHz";
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
  auto sample = [&](std::size_t i) {
    return static_cast<std::int16_t>(static_cast<std::uint8_t>(wav[44 + 2 * i]) |
                                     (static_cast<std::uint8_t>(wav[45 + 2 * i]) << 8));
  };
  auto peak = [&](double from_s, double to_s) {
    int p = 0;
    for (auto i = static_cast<std::size_t>(from_s * 44100); i < static_cast<std::size_t>(to_s * 44100); ++i) {
      p = std::max(p, std::abs(static_cast<int>(sample(i))));
    }
    return p;
  };
  EXPECT_LT(peak(0, 0.49), 50) << "silence before the key";
  EXPECT_GT(peak(0.6, 1.4), 2000) << "the tone";
  EXPECT_LT(peak(1.7, 2.0), 50) << "released";
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    EXPECT_EQ(entry.path().filename(), "run.wav");
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
