// The RAD player at register level: small modules built here, played tick
// by tick with the chip's register writes captured, and the timer service
// on the virtual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>

#include "data/tunes.h"
#include "platform/machine.h"
#include "platform/private/timer_device.h"
#include "settings/settings.h"
#include "sound/music.h"
#include "sound/private/rad_player_state.h"
#include "sound/rad_player.h"
#include "platform/private/opl_device.h"
#include "support/headless.h"
#include "support/rad_module.h"

namespace {

using test::rad::Cell;
using test::rad::Module;
using test::rad::note;

constexpr machine::Nanos kSecond = 1'000'000'000;

struct Write {
  int tick = 0;
  std::uint8_t reg = 0;
  std::uint8_t value = 0;
};
std::vector<Write> g_writes;
int g_tick = 0;
void capture(std::uint8_t reg, std::uint8_t value) { g_writes.push_back({g_tick, reg, value}); }

struct KeyOn {
  int tick = 0;
  int channel = 0;
  std::uint16_t linear = 0;  // block × 344 + F-number − 342
};

std::uint16_t linear(std::uint8_t a0, std::uint8_t b0) {
  return static_cast<std::uint16_t>(((b0 >> 2) & 7) * 344 + (b0 & 3) * 256 + a0 - 342);
}

// Key-ons seen in the captured writes: a B0h write with bit 5 set after
// one without it.
std::vector<KeyOn> key_ons() {
  std::vector<KeyOn> out;
  std::array<std::uint8_t, 9> a0{}, b0{};
  for (const Write& w : g_writes) {
    if (w.reg >= 0xA0 && w.reg <= 0xA8) a0[w.reg - 0xA0] = w.value;
    if (w.reg >= 0xB0 && w.reg <= 0xB8) {
      const int c = w.reg - 0xB0;
      if ((w.value & 0x20) != 0 && (b0[c] & 0x20) == 0) out.push_back({w.tick, c, linear(a0[c], w.value)});
      b0[c] = w.value;
    }
  }
  return out;
}

std::optional<int> key_on_tick(int channel, std::uint16_t linear_frequency) {
  for (const KeyOn& k : key_ons()) {
    if (k.channel == channel && k.linear == linear_frequency) return k.tick;
  }
  return std::nullopt;
}

std::uint16_t linear_of(int octave, int n) {
  static constexpr int kF[12] = {363, 385, 408, 432, 458, 485, 514, 544, 577, 611, 647, 686};
  return static_cast<std::uint16_t>(octave * 344 + kF[n - 1] - 342);
}

// The player installed on a headless machine (no chip answers, so its
// presence is assumed), every register write captured.
class RadPlayer : public ::testing::Test {
 protected:
  void SetUp() override {
    machine_.reset();
    sound::reset_player();
    sound::next_tune_after_fade = false;
    options::settings = {};
    machine_ = std::make_unique<test::HeadlessMachine>();
    sound::install_player();
    sound::assume_chip_present();
    sound::set_chip_sink(&capture);
    g_writes.clear();
    g_tick = 0;
  }
  void TearDown() override {
    machine_.reset();
    sound::reset_player();
    options::settings = {};
  }

  // For tables of cases: a fresh machine and player for each.
  void restart() {
    TearDown();
    SetUp();
  }

  void play(const Module& m) {
    body_ = m.body();
    ASSERT_EQ(sound::play_tune(body_), sound::PlayStatus::kStarted);
  }
  void ticks(int n) {
    for (int i = 0; i < n; ++i) {
      sound::player_tick();
      ++g_tick;
    }
  }
  // The last value written to `reg`, if any, at or after `from_tick`.
  std::optional<std::uint8_t> last_write(std::uint8_t reg, int from_tick = 0) {
    std::optional<std::uint8_t> v;
    for (const Write& w : g_writes) {
      if (w.reg == reg && w.tick >= from_tick) v = w.value;
    }
    return v;
  }

  std::vector<std::uint8_t> body_;
  std::unique_ptr<test::HeadlessMachine> machine_;
};

TEST_F(RadPlayer, LineLengthFollowsTheSpeed) {
  struct Case {
    const char* what;
    std::uint8_t flags;
    std::optional<Cell> speed_effect;
    int line_ticks;
  };
  const Case cases[] = {
      {"speed 6 from the flags", 6, {}, 6},
      {"speed 0 from the flags", 0, {}, 256},
      {"F00", 6, Cell{0, 1, 0, 0, 0xF, 0}, 256},
      {"F03", 6, Cell{0, 1, 0, 0, 0xF, 3}, 3},
  };
  for (const Case& c : cases) {
    restart();
    Module m;
    m.flags = c.flags;
    std::vector<Cell> cells = {{0, 0, note(4, 1), 1}, {1, 0, note(4, 2), 1}};
    if (c.speed_effect) cells.push_back(*c.speed_effect);
    m.patterns = {test::rad::pattern(cells, 63)};
    play(m);
    ticks(600);
    EXPECT_EQ(key_on_tick(0, linear_of(4, 1)), 0) << c.what;
    EXPECT_EQ(key_on_tick(0, linear_of(4, 2)), c.line_ticks) << c.what;
  }
}

TEST_F(RadPlayer, LastLine62PlaysThroughLine62ThenOneSilentLine) {
  Module m;
  m.orders = {0, 1};
  m.patterns = {test::rad::pattern({{0, 0, note(4, 1), 1}, {62, 0, note(4, 2), 1}}, 62),
                test::rad::pattern({{0, 0, note(4, 3), 1}}, 0)};
  play(m);
  ticks(64 * 6 + 1);
  EXPECT_EQ(key_on_tick(0, linear_of(4, 2)), 62 * 6);
  EXPECT_EQ(key_on_tick(0, linear_of(4, 3)), 64 * 6);  // line 63 stays silent
}

TEST_F(RadPlayer, PatternBreakGoesToTheNextOrderAndItsLineLastsOneTickLonger) {
  struct Case {
    int target_line;
  };
  for (const Case c : {Case{0}, Case{2}}) {
    restart();
    Module m;
    m.orders = {0, 1};
    m.patterns = {
        test::rad::pattern({{0, 0, note(4, 1), 1},
                            {3, 1, 0, 0, 0xD, c.target_line},
                            {3, 2, note(4, 5), 1},  // after the break on its line: not played
                            {4, 0, note(4, 6), 1}},
                           63),
        test::rad::pattern({{0, 0, note(5, 1), 1}, {1, 0, note(5, 2), 1}, {2, 0, note(5, 3), 1}}, 63)};
    play(m);
    ticks(60);
    const std::vector<std::optional<int>> expected =
        c.target_line == 0 ? std::vector<std::optional<int>>{25, 31, 37} : std::vector<std::optional<int>>{{}, {}, 25};
    for (int n = 1; n <= 3; ++n) {
      EXPECT_EQ(key_on_tick(0, linear_of(5, n)), expected[static_cast<std::size_t>(n - 1)])
          << "D0" << c.target_line << ", line " << n - 1 << " of the next pattern";
    }
    EXPECT_EQ(key_on_tick(2, linear_of(4, 5)), std::nullopt) << "D0" << c.target_line;
    EXPECT_EQ(key_on_tick(0, linear_of(4, 6)), std::nullopt) << "D0" << c.target_line;
  }
}

// Rotation begins where the order list wraps or a jump entry is taken,
// forwards too, and only with rotate music on.
TEST_F(RadPlayer, WrapsAndJumpsBeginATuneChange) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> orders;
    bool rotate;
    bool change;
  };
  const Case cases[] = {
      {"jump forward", {0, 0x82, 0}, true, true},
      {"no wrap yet", {0, 0}, true, false},
      {"wrap to order 0", {0}, true, true},
      {"wrap, rotation off", {0}, false, false},
  };
  for (const Case& c : cases) {
    restart();
    options::settings.rotate_music = c.rotate;
    Module m;
    m.orders = c.orders;
    m.patterns = {test::rad::pattern({{0, 0, note(4, 1), 1}}, 0)};
    play(m);
    ticks(63 * 6);  // line 63 starts on tick 378 and advances the order
    EXPECT_FALSE(sound::next_tune_after_fade) << c.what;
    ticks(1);
    EXPECT_EQ(sound::next_tune_after_fade, c.change) << c.what;
    EXPECT_EQ(sound::player.fade_rate, c.change ? 256 : 0) << c.what;
  }
}

TEST_F(RadPlayer, ChannelVolumeScalesByTheMasterAndKeepsKeyScaleBits) {
  struct Case {
    const char* what;
    int master;
    int volume;
    std::uint8_t connection;
    std::uint8_t carrier_40;
    std::optional<std::uint8_t> modulator_40;
  };
  const Case cases[] = {
      {"C64 at master 64 is capped at level 63", 64, 64, 0, 0x80, {}},
      {"C32 at master 64", 64, 32, 0, 0x80 | 31, {}},
      {"C63 at master 32", 32, 63, 0, 0x80 | 32, {}},
      {"additive: both operators", 64, 20, 1, 0x80 | 43, 0x40 | 43},
      {"additive at master 48", 48, 40, 1, 0x80 | 33, 0x40 | 33},
  };
  for (const Case& c : cases) {
    restart();
    Module m;
    // Channel 4: modulator at 29h, carrier at 2Ch. KSL bits 80h (carrier), 40h (modulator).
    m.instruments = {{1, {0x01, 0x02, 0x85, 0x47, 0xF1, 0xF2, 0x51, 0x52, c.connection, 0x00, 0x00}}};
    m.patterns = {test::rad::pattern({{0, 4, note(4, 1), 1}, {1, 4, 0, 0, 0xC, c.volume}}, 63)};
    play(m);
    sound::set_master_volume(c.master);
    ticks(7);
    EXPECT_EQ(last_write(0x4C, 6), c.carrier_40) << c.what;
    EXPECT_EQ(last_write(0x49, 6), c.modulator_40) << c.what;
  }
}

// The instrument goes to the channel's operators modulator first in each
// register group, and a note-on reloads the instrument's own level.
TEST_F(RadPlayer, NoteLoadsTheInstrumentIntoTheChannelsOperators) {
  Module m;
  m.instruments = {{3, {0xA0, 0xA1, 0x12, 0x13, 0xA4, 0xA5, 0xA6, 0xA7, 0x0E, 0x01, 0x02}}};
  m.patterns = {test::rad::pattern({{0, 7, note(4, 10), 3}}, 63)};
  play(m);
  const std::size_t from = g_writes.size();
  ticks(1);
  const std::vector<std::pair<int, int>> expected = {
      {0xB7, 0x00}, {0x31, 0xA1}, {0x34, 0xA0}, {0x51, 0x13}, {0x54, 0x12}, {0x71, 0xA5}, {0x74, 0xA4},
      {0x91, 0xA7}, {0x94, 0xA6}, {0xF1, 0x02}, {0xF4, 0x01}, {0xC7, 0x0E}, {0x54, 0x12},  // level reapplied
      {0xA7, 611 & 0xFF},  {0xB7, 0x20 | 4 << 2 | 611 >> 8}};
  std::vector<std::pair<int, int>> got;
  for (std::size_t i = from; i < g_writes.size(); ++i) got.emplace_back(g_writes[i].reg, g_writes[i].value);
  EXPECT_EQ(got, expected);
}

// A note naming an instrument its tune does not define plays with what the
// slot kept from an earlier tune, or else with the channel's registers.
TEST_F(RadPlayer, MissingInstrumentKeepsWhatIsThere) {
  Module earlier;
  earlier.instruments = {{2, {0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x09, 0x2A, 0x2B}}};
  earlier.patterns = {test::rad::pattern({}, 63)};
  Module later;
  later.patterns = {test::rad::pattern({{0, 0, note(4, 1), 2}}, 63)};
  for (bool earlier_played : {true, false}) {
    restart();
    std::vector<std::uint8_t> kept;
    if (earlier_played) {
      kept = earlier.body();
      sound::play_tune(kept);
    }
    play(later);
    g_writes.clear();
    ticks(1);
    EXPECT_EQ(last_write(0x20), earlier_played ? std::optional<std::uint8_t>(0x22) : std::nullopt);
    EXPECT_EQ(last_write(0xC0), earlier_played ? std::optional<std::uint8_t>(0x09) : std::nullopt);
    EXPECT_EQ(key_on_tick(0, linear_of(4, 1)), 0) << "the note sounds either way";
  }
}

// Tone portamento steps the linear frequency and lands on its target
// exactly, crossing between blocks 2 and 3 (L 1032).
TEST_F(RadPlayer, PortamentoReachesItsTargetAcrossABlockBoundary) {
  struct Case {
    const char* what;
    std::uint8_t from, to;
    int speed;
    std::vector<std::uint16_t> steps;
  };
  const Case cases[] = {
      {"up", note(2, 11), note(3, 1), 25, {1018, 1043, 1053}},
      {"down", note(3, 1), note(2, 11), 25, {1028, 1003, 993}},
      {"already there", note(3, 1), note(3, 1), 7, {1053}},
  };
  for (const Case& c : cases) {
    restart();
    Module m;
    m.flags = 10;
    m.patterns = {test::rad::pattern({{0, 2, c.from, 1}, {1, 2, c.to, 0, 3, c.speed}}, 63)};
    play(m);
    ticks(20);
    std::vector<std::uint16_t> got;
    std::uint8_t b0 = 0;
    for (const Write& w : g_writes) {
      if (w.tick < 10) continue;
      if (w.reg == 0xB2) b0 = w.value;
      if (w.reg == 0xA2) got.push_back(linear(w.value, b0));
    }
    EXPECT_EQ(got, c.steps) << c.what;
    EXPECT_EQ(b0 & 0x20, 0x20) << c.what << ": the note stays keyed on";
    EXPECT_FALSE(sound::player.channels[2].portamento_active) << c.what;
  }
}

TEST_F(RadPlayer, VolumeFadeSteps) {
  struct Case {
    const char* what;
    int from, target, ticks;
    int ends_after;
  };
  const Case cases[] = {
      {"64 to 32 over 32 ticks", 64, 32, 32, 33},
      {"64 to 0 over 16 ticks", 64, 0, 16, 17},
      {"32 up to 64 over 32 ticks", 32, 64, 32, 33},
      {"64 to 0 over 3 ticks", 64, 0, 3, 4},
  };
  for (const Case& c : cases) {
    restart();
    Module m;
    m.patterns = {test::rad::pattern({}, 63)};
    play(m);
    sound::set_master_volume(c.from);
    sound::start_volume_fade(c.target, c.ticks);
    int n = 0;
    while (sound::player.fade_rate != 0 && n < 1000) {
      ticks(1);
      ++n;
    }
    EXPECT_EQ(n, c.ends_after) << c.what;
    EXPECT_EQ(sound::master_volume(), c.target) << c.what;
    EXPECT_TRUE(sound::is_playing()) << c.what;
  }
}

TEST_F(RadPlayer, VolumeFadeWithBadArgumentsStopsTheMusic) {
  struct Case {
    const char* what;
    int target, ticks;
  };
  for (const Case& c : {Case{"no ticks", 32, 0}, Case{"already there", 64, 32}, Case{"target above 64", 65, 32}}) {
    restart();
    Module m;
    m.patterns = {test::rad::pattern({}, 63)};
    play(m);
    sound::start_volume_fade(c.target, c.ticks);
    EXPECT_FALSE(sound::is_playing()) << c.what;
    EXPECT_EQ(sound::player.fade_rate, 0) << c.what;
  }
}

// Every tick of a fade rescales the already scaled level, so a held note
// is silent long before the master volume reaches 32.
TEST_F(RadPlayer, HeldNoteDiesAwayBeforeTheFadeEnds) {
  Module m;
  m.instruments = {{1, {0x01, 0x01, 0x00, 0x3F, 0xF0, 0xF0, 0x00, 0x00, 0x00, 0x00, 0x00}}};
  m.patterns = {test::rad::pattern({{0, 0, note(4, 1), 1}}, 63)};
  play(m);
  ticks(1);
  sound::start_volume_fade(32, 32);
  std::vector<int> attenuation;
  for (int n = 0; n < 33; ++n) {
    ticks(1);
    attenuation.push_back(last_write(0x43, g_tick - 1).value_or(0xFF) & 0x3F);
  }
  EXPECT_EQ(std::vector<int>(attenuation.begin(), attenuation.begin() + 3), (std::vector<int>{1, 3, 6}));
  const auto silent = std::find(attenuation.begin(), attenuation.end(), 63);
  ASSERT_NE(silent, attenuation.end());
  EXPECT_EQ(silent - attenuation.begin() + 1, 19);  // master 45 then
  EXPECT_EQ(sound::master_volume(), 32);
}

TEST_F(RadPlayer, StatusesOfPlayTune) {
  Module m;
  m.patterns = {test::rad::pattern({}, 63)};
  body_ = m.body();
  EXPECT_EQ(sound::play_tune(body_), sound::PlayStatus::kStarted);
  machine_.reset();  // the program's end runs the shutdown step
  EXPECT_FALSE(sound::is_playing());
  EXPECT_FALSE(sound::timer_installed());
  EXPECT_EQ(sound::play_tune(body_), sound::PlayStatus::kTimerRemoved);

  sound::reset_player();
  EXPECT_EQ(sound::play_tune(body_), sound::PlayStatus::kNoChip) << "before install";
  // A machine without the card: nothing answers at 388h, and the timer is
  // taken over all the same.
  opl::set_present(false);
  machine_ = std::make_unique<test::HeadlessMachine>();
  sound::install_player();
  const bool present = sound::chip_present();
  const bool timer = sound::timer_installed();
  const sound::PlayStatus status = sound::play_tune(body_);
  opl::set_present(true);
  EXPECT_FALSE(present);
  EXPECT_TRUE(timer);
  EXPECT_EQ(status, sound::PlayStatus::kNoChip);

  // With the card the detection finds it.
  machine_ = std::make_unique<test::HeadlessMachine>();
  sound::reset_player();
  sound::install_player();
  EXPECT_TRUE(sound::chip_present());
}

// Play tune stops, silences and sets up the chip before anything plays.
TEST_F(RadPlayer, PlayTuneSilencesAndEnablesWaveSelect) {
  Module m;
  m.patterns = {test::rad::pattern({}, 63)};
  play(m);
  ASSERT_EQ(g_writes.size(), 0xF5u - 0x20 + 1 + 3);
  for (int r = 0x20; r <= 0xF5; ++r) {
    const Write& w = g_writes[static_cast<std::size_t>(r - 0x20)];
    EXPECT_EQ(w.reg, r);
    EXPECT_EQ(w.value, r >= 0x43 && r <= 0x54 ? 0x3F : 0x00) << std::hex << r;
  }
  EXPECT_EQ(g_writes[0xD6].reg, 0x01);
  EXPECT_EQ(g_writes[0xD6].value, 0x20);
}

// Timer service on the virtual clock: the tune ticks at its rate and the
// BIOS keeps 18.2 Hz either way.
TEST_F(RadPlayer, TickRatesOverSixtySeconds) {
  struct Case {
    const char* what;
    std::uint8_t flags;
    int ticks;
  };
  for (const Case& c : {Case{"fast", 0x06, 3000}, Case{"slow timer", 0x46, 1092}}) {
    restart();
    sound::set_chip_sink(nullptr);  // through the ports, as in the program
    Module m;
    m.flags = c.flags;
    m.patterns = {test::rad::pattern({{0, 0, note(4, 1), 1}}, 63)};
    play(m);
    const std::uint32_t ticks_before = sound::ticks_run();
    const std::uint32_t bios_before = timer::bios_ticks();
    const machine::Nanos start = machine::now();
    machine::wait_until(start + 60 * kSecond);
    EXPECT_NEAR(static_cast<double>(sound::ticks_run() - ticks_before), c.ticks, 1) << c.what;
    EXPECT_NEAR(static_cast<double>(timer::bios_ticks() - bios_before), 1092, 1) << c.what;
  }
}

TEST_F(RadPlayer, PausedPlaysNoTicks) {
  Module m;
  m.patterns = {test::rad::pattern({}, 63)};
  play(m);
  sound::player_paused = true;
  const std::uint32_t before = sound::ticks_run();
  machine::wait_until(machine::now() + kSecond);
  EXPECT_EQ(sound::ticks_run(), before);
  sound::player_paused = false;
  machine::wait_until(machine::now() + kSecond);
  EXPECT_NEAR(static_cast<double>(sound::ticks_run() - before), 50, 1);
}

// Damaged bodies: whatever offset or length, nothing is read outside the
// body (the ASan build checks the reads; the body is an exact allocation).
TEST_F(RadPlayer, DamagedBodiesPlayWithinTheirBytes) {
  Module m;
  m.flags = 0x83;
  m.description = "damaged";
  m.instruments = {{1, {0x01, 0x01, 0x00, 0x10, 0xF0, 0xF0, 0x00, 0x00, 0x01, 0x00, 0x00}}};
  m.orders = {0, 0x81, 1, 0x85, 0x83};  // a jump outside the list and a loop of jumps
  m.patterns = {test::rad::pattern({{0, 0, note(4, 1), 1}, {1, 9, note(4, 1), 1}, {2, 0, 0x8D, 0x11, 1, 5},
                                    {3, 0, note(4, 2), 1, 0xD, 2}, {5, 1, note(4, 3), 0, 0xA, 60}},
                                   5),
                test::rad::pattern({{0, 15, 0x0E, 0x15, 3, 0}, {2, 0, note(7, 12), 0, 2, 200}}, 2)};
  const std::vector<std::uint8_t> whole = m.body();
  for (std::size_t size = 0; size <= whole.size(); ++size) {
    restart();
    options::settings.rotate_music = true;
    std::vector<std::uint8_t> exact(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
    sound::play_tune(exact);
    ticks(200);
  }
  // Offsets pointing anywhere: each pattern offset byte set to every value.
  for (std::size_t at : {m.pattern_table_index(), m.pattern_table_index() + 1}) {
    for (int v = 0; v < 256; v += 3) {
      restart();
      std::vector<std::uint8_t> exact(whole);
      exact[at] = static_cast<std::uint8_t>(v);
      sound::play_tune(exact);
      ticks(100);
    }
  }
}

// The RAD files other people wrote: each plays 60 s of ticks inside its
// bytes, slow-timer ones flagged as such.
TEST_F(RadPlayer, FixtureFilesPlaySixtySeconds) {
  const std::filesystem::path dir = std::filesystem::path(LQG_FIXTURES_DIR) / "rad";
  if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << dir << " is absent";
  const std::map<std::string, bool> slow = {{"ALLEYCUT.RAD", true}, {"CRYSTAL2.RAD", true},
                                            {"ALLOYRUN.RAD", false}, {"mindflux.rad", false}};
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".rad" && entry.path().extension() != ".RAD") continue;
    const std::string name = entry.path().filename().string();
    const std::string file = test::read_file(entry.path().string());
    ASSERT_GE(file.size(), 17u) << name;
    restart();
    std::vector<std::uint8_t> exact(file.begin() + 17, file.end());
    ASSERT_EQ(sound::play_tune(exact), sound::PlayStatus::kStarted) << name;
    ticks(3000);
    if (slow.count(name) != 0) {
      EXPECT_EQ(!sound::player.fast_tune, slow.at(name)) << name;
      EXPECT_GT(key_ons().size(), 50u) << name << " plays notes";
    }
    ++files;
  }
  EXPECT_GE(files, 7);
}

// Music: the tune table, and rotation from end to end.
TEST_F(RadPlayer, TuneTableDisplayStrings) {
  EXPECT_EQ(sound::display_string(0), "Copper Kettle (c) L. Quill");
  EXPECT_EQ(sound::display_string(12), "Sunday Crossword (c) M. Wick");
  EXPECT_EQ(sound::display_string(13), "");
  for (int i = 0; i < sound::kTunes; ++i) {
    const std::string s(sound::display_string(i));
    EXPECT_EQ(s, std::string(data::tune(i).title) + " (c) " + data::tune(i).author);
    EXPECT_LE(s.size(), 30u) << s;
    if (i > 0) {
      EXPECT_LT(std::string(data::tune(i - 1).title), std::string(data::tune(i).title));
    }
  }
}

TEST_F(RadPlayer, SelectTune) {
  options::settings.tune = 4;
  sound::select_tune(sound::kTuneIndexSetting);
  EXPECT_EQ(sound::player.body.data(), data::tune(4).body.data());
  sound::select_tune(9);
  EXPECT_EQ(sound::player.body.data(), data::tune(9).body.data());
  EXPECT_EQ(options::settings.tune, 4) << "Select tune leaves the tune index";
  sound::select_tune(13);
  EXPECT_EQ(sound::player.body.data(), data::tune(9).body.data());
}

// Plays until the tune index changes; answers the ticks it took.
int ticks_until_tune_changes(int limit) {
  const int before = options::settings.tune;
  for (int n = 1; n <= limit; ++n) {
    sound::player_tick();
    if (options::settings.tune != before) return n;
  }
  return -1;
}

TEST_F(RadPlayer, RotationAfterTheLastTuneStartsTheFirst) {
  options::settings.rotate_music = true;
  options::settings.tune = 12;
  sound::select_tune(12);
  // The last tune plays to its end (a wrap, or a jump entry), then the
  // 33-tick fade.
  EXPECT_GT(ticks_until_tune_changes(100'000), 33);
  EXPECT_EQ(options::settings.tune, 0);
  EXPECT_EQ(sound::player.body.data(), data::tune(0).body.data());
  EXPECT_TRUE(sound::is_playing());
  EXPECT_EQ(sound::master_volume(), 64);
  EXPECT_FALSE(sound::next_tune_after_fade);
}

TEST_F(RadPlayer, TunePickedDuringARotationFadeIsFollowedByTheNextOne) {
  options::settings.rotate_music = true;
  options::settings.tune = 3;
  sound::select_tune(3);
  // Play to the tune's end: the rotation fade starts; 10 ticks into it...
  int played = 0;
  while (!sound::next_tune_after_fade && played < 100'000) {
    sound::player_tick();
    ++played;
  }
  ticks(10);
  ASSERT_TRUE(sound::next_tune_after_fade);
  const int master = sound::master_volume();
  // The options menu: tune index 7 and Select tune; rotation switched off
  // does not cancel the change under way.
  options::settings.tune = 7;
  sound::select_tune(7);
  options::settings.rotate_music = false;
  EXPECT_EQ(sound::master_volume(), master) << "Play tune leaves the fade alone";
  EXPECT_EQ(ticks_until_tune_changes(100), 33 - 10);
  EXPECT_EQ(options::settings.tune, 8);
  EXPECT_EQ(sound::player.body.data(), data::tune(8).body.data());
}

}  // namespace

// lqg-rad: the same player from the command line.
namespace {

std::string write_module(const std::vector<std::uint8_t>& bytes) {
  const std::string path = test::make_temp_dir() + "/tune.rad";
  test::write_file(path, std::string(bytes.begin(), bytes.end()));
  return path;
}

TEST(RadTool, DumpsTheRegisterStreamByTick) {
  Module m;
  m.flags = 2;
  m.patterns = {test::rad::pattern({{0, 5, note(3, 12), 1}, {1, 5, note(3, 12), 0, 0xC, 32}}, 63)};
  const std::string path = write_module(m.file());
  const test::ProcessResult r =
      test::run_process(test::binary("lqg-rad"), {path, "--dump", "--ticks", "3", "--master", "48"}, {});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string silence_start = "0 20 00\n0 21 00\n";
  EXPECT_EQ(r.out.compare(0, silence_start.size(), silence_start), 0) << r.out.substr(0, 200);
  EXPECT_NE(r.out.find("0 BD 00\n1 B5 00\n1 2A 01\n"), std::string::npos) << "key off, then the instrument";
  // C32 on line 1 (tick 3) at master 48: level 24, attenuation 39 = 27h.
  EXPECT_NE(r.out.find("3 4D 27\n"), std::string::npos);
  EXPECT_EQ(r.out.find("\n4 "), std::string::npos) << "no write after tick 3";
}

TEST(RadTool, RefusesWhatItCannotPlay) {
  Module m;
  m.patterns = {test::rad::pattern({}, 63)};
  std::vector<std::uint8_t> v2 = m.file();
  v2[16] = 0x21;
  std::vector<std::uint8_t> unsigned_file = m.file();
  unsigned_file[0] = 'X';
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    const char* says;
  };
  const Case cases[] = {
      {{write_module(v2), "--dump"}, 1, "RAD version 2.1; only version 1"},
      {{write_module(unsigned_file), "--dump"}, 1, "not a RAD module"},
      {{write_module(m.file())}, 1, "either --wav FILE or --dump"},
      {{write_module(m.file()), "--dump", "--master", "65"}, 1, "--master takes 0..64"},
      {{"--help"}, 0, "--dump"},
  };
  for (const Case& c : cases) {
    const test::ProcessResult r = test::run_process(test::binary("lqg-rad"), c.args, {});
    EXPECT_EQ(r.exit_code, c.exit_code) << c.says;
    EXPECT_NE((r.err + r.out).find(c.says), std::string::npos) << r.err << r.out;
  }
}

}  // namespace
