// The sound-effect front end: BLASTER values, the volumes on the mixer chip
// or the music player, the sample bank's scrambled lengths, loading the
// bank into extended memory, and what Play effect does at sound volume 0.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "data/tunes.h"
#include "format/issue_format.h"
#include "format/sample_bank.h"
#include "issue/container.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/private/dos_process.h"
#include "platform/private/sound_blaster_device.h"
#include "platform/private/xms_device.h"
#include "settings/settings.h"
#include "sound/effects.h"
#include "sound/private/rad_player_state.h"
#include "sound/rad_player.h"
#include "support/headless.h"

namespace {

// usable needs a base address plus a numeric IRQ and DMA, while a missing H value does not matter.
// Fields that are absent or fail to parse read as 255, letters are accepted in either case, and an
// IRQ of 300 is rejected like an unparsable one.
TEST(Blaster, ParseTable) {
  struct Case {
    const char* value;
    int base, irq, dma, dma16;
    bool usable;
  };
  const Case cases[] = {
      {"A220 I5 D1 H5 P330 T6", 0x220, 5, 1, 5, true},
      {"A220 I7 D1", 0x220, 7, 1, 255, true},
      {"I5 D1", 255, 5, 1, 255, false},
      {"a240 i10 d3 h7", 0x240, 10, 3, 7, true},
      {"AXYZ I5 D1", 255, 5, 1, 255, false},
      {"A220 Ifive D1", 0x220, 255, 1, 255, false},
      {"A220 I5 D", 0x220, 5, 255, 255, false},
      {"A220 I300 D1", 0x220, 255, 1, 255, false},
      {"", 255, 255, 255, 255, false},
  };
  for (const Case& c : cases) {
    const sound::BlasterSettings s = sound::parse_blaster(c.value);
    EXPECT_EQ(s.base, c.base) << c.value;
    EXPECT_EQ(s.irq, c.irq) << c.value;
    EXPECT_EQ(s.dma, c.dma) << c.value;
    EXPECT_EQ(s.dma16, c.dma16) << c.value;
    EXPECT_EQ(s.usable, c.usable) << c.value;
  }
}

TEST(SampleBank, LengthsRoundTripAtEveryPosition) {
  // Lengths up to the 32-bit maximum are tried at several positions. The round trip must hold
  // everywhere, and every non-zero length must be stored changed; 0 is not checked for change.
  for (const std::uint32_t length : {0u, 1u, 127u, 128u, 65535u, 65536u, 201727u, 0xFFFFFFFFu}) {
    for (const std::uint32_t position : {0u, 4u, 1001u, 0x10000u}) {
      const std::uint32_t stored = issue::scramble_sample_length(length, position);
      EXPECT_EQ(issue::unscramble_sample_length(stored, position), length) << length << " at " << position;
      if (length != 0) {
        EXPECT_NE(stored, length);
      }
    }
  }
  // The bank the builder writes: each field at its own position.
  const std::vector<std::vector<std::int8_t>> samples{{1, 2, 3}, {}, {-1}};
  const std::vector<std::uint8_t> bank = issue::pack_sample_bank(samples);
  // Fields are read little-endian and each sits just before its samples, so the next field's
  // position is 4 plus the length: 0, 7 and 11 here, ending at 16, the bank's size.
  std::uint32_t at = 0;
  for (const auto& s : samples) {
    const std::uint32_t field = bank[at] | (bank[at + 1] << 8) | (bank[at + 2] << 16) |
                                (static_cast<std::uint32_t>(bank[at + 3]) << 24);
    EXPECT_EQ(issue::unscramble_sample_length(field, at), s.size());
    at += 4 + static_cast<std::uint32_t>(s.size());
  }
  EXPECT_EQ(at, bank.size());
}

// A machine with a card (or none), `xms_kb` of extended memory and an issue
// file that holds only a sample bank, as Initialise sound effects reads it.
class Effects : public ::testing::Test {
 protected:
  // Builds a bank in which effect n holds 100n+1 bytes of value n. The bank is placed after four
  // zero bytes in a file, and the directory's sound-bank entry points at offset 4.
  // prepare_sound_effects then runs with default settings.
  void start(int card_version, std::int32_t xms_kb, const std::string& blaster = "A220 I7 D1 H5 T6") {
    sound_blaster::Card card;
    card.version = card_version;
    sound_blaster::set_card(card);
    xms::set_kilobytes(xms_kb);
    dos::ProcessInfo info;
    info.environment = {{"BLASTER", blaster}};
    dos::set_process_info(info);
    machine_ = std::make_unique<test::HeadlessMachine>();
    std::vector<std::vector<std::int8_t>> samples;
    for (int n = 1; n <= issue::kEffects; ++n) samples.push_back(std::vector<std::int8_t>(100 * n + 1, static_cast<std::int8_t>(n)));
    std::vector<std::uint8_t> file(4, 0);  // the bank's offset may not be 0
    const std::vector<std::uint8_t> bank = issue::pack_sample_bank(samples);
    file.insert(file.end(), bank.begin(), bank.end());
    path_ = machine_->out_dir() + "/issue.bin";
    test::write_file(path_, std::string(file.begin(), file.end()));
    ASSERT_TRUE(dos::open(issue::issue_file, path_, dos::Access::kRead));
    issue::content_start = 0;
    issue::directory = {};
    issue::directory.content_length = static_cast<std::int32_t>(file.size());
    issue::directory.well_known[issue::kSoundBank] = 4;
    options::settings = {};
    sound::prepare_sound_effects();
  }
  // Undoes the global state that start set: closes the issue file, removes the card, restores
  // 16384 KB of extended memory and clears the environment, so a later start begins fresh.
  void TearDown() override {
    machine_.reset();
    dos::close(issue::issue_file);
    sound_blaster::set_card({});
    xms::set_kilobytes(16384);
    dos::set_process_info({});
  }
  // Reads a mixer register by writing its number to port 0x224 and reading the value from 0x225.
  static std::uint8_t mixer(std::uint8_t reg) {
    machine::outp(0x224, reg);
    return machine::inp(0x225);
  }

  std::unique_ptr<test::HeadlessMachine> machine_;
  std::string path_;
};

TEST_F(Effects, TheBankLoadsIntoOneBlockWhenEnoughExtendedMemoryIsFree) {
  struct Case {
    std::int32_t xms_kb;
    bool enabled;
  };
  // At 197 KB the bank loads, at 196 KB it does not, and with no driver effects stay off; the card
  // stays active in all three cases. TearDown is called by hand because start runs once per case.
  for (const Case c : {Case{197, true}, Case{196, false}, Case{xms::kNoDriver, false}}) {
    start(405, c.xms_kb);
    sound::initialise_sound_effects();
    EXPECT_TRUE(sound::sound_blaster_active()) << c.xms_kb;
    EXPECT_EQ(sound::sound_effects_enabled(), c.enabled) << c.xms_kb;
    if (c.enabled) {
      ASSERT_EQ(xms::handles_in_use(), 1);
      std::uint32_t offset = 0;
      for (int n = 1; n <= issue::kEffects; ++n) {
        const sound::SampleDescriptor* d = sound::effect_sample(n);
        ASSERT_NE(d, nullptr);
        // The effects are packed end to end in one block: effect 1 at offset 0 with 101 bytes,
        // effect 2 at 101 with 201 bytes, effect 3 at 302.
        EXPECT_EQ(d->offset, offset) << n;
        EXPECT_EQ(d->length, 100u * n + 1) << n;
        const std::uint8_t* bytes = xms::block_bytes(d->handle) + d->offset;
        EXPECT_EQ(std::count(bytes, bytes + d->length, n), static_cast<long>(d->length)) << "effect " << n;
        offset += d->length;
      }
    }
    TearDown();
  }
}

TEST_F(Effects, VolumesSetTheMixerWithACard) {
  start(405, 16384);
  sound::initialise_sound_effects();
  ASSERT_TRUE(sound::sound_blaster_active());
  struct Case {
    int volume;
    std::uint8_t fm, voice;
  };
  // Each expected byte repeats one nibble in both halves. For register 0x26 the nibble is the
  // volume minus one, floored at 0 (12 gives 0xBB). For register 0x04 it is the voice_volume table
  // value (12 gives 13, so 0xDD).
  for (const Case c : {Case{0, 0x00, 0x00}, Case{1, 0x00, 0x00}, Case{2, 0x11, 0x88}, Case{12, 0xBB, 0xDD},
                       Case{16, 0xFF, 0xFF}}) {
    options::settings.music_volume = static_cast<std::uint8_t>(c.volume);
    options::settings.sound_volume = static_cast<std::uint8_t>(c.volume);
    sound::apply_volume_settings();
    EXPECT_EQ(mixer(0x26), c.fm) << c.volume;
    EXPECT_EQ(mixer(0x04), c.voice) << c.volume;
  }
  const int table[] = {0, 0, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14, 15, 15};
  for (int v = 0; v <= 16; ++v) EXPECT_EQ(sound::voice_volume(v), table[v]) << v;
}

TEST_F(Effects, TheShutdownPutsTheCardsLevelsBackAndFreesTheBlock) {
  start(405, 16384);
  // Register 0x26 gets a known value before initialisation, so the test can see it changed and
  // then restored by the exit procedures.
  machine::outp(0x224, 0x26);
  machine::outp(0x225, 0x57);
  sound::initialise_sound_effects();
  EXPECT_NE(mixer(0x26), 0x57);
  dos::run_exit_procedures();
  EXPECT_EQ(mixer(0x26), 0x57);
  EXPECT_EQ(xms::handles_in_use(), 0);
  EXPECT_FALSE(sound::sound_blaster_active());
}

TEST_F(Effects, SoundVolumeZeroStartsNoEffectAndStopsNone) {
  start(405, 16384);
  sound::initialise_sound_effects();
  options::settings.sound_volume = 5;
  sound::play_effect(8);
  EXPECT_TRUE(sound::effect_playing(8));
  options::settings.sound_volume = 0;
  sound::play_effect(9);
  EXPECT_FALSE(sound::effect_playing(9));
  EXPECT_TRUE(sound::effect_playing(8));
  // These out-of-range effect numbers carry no expectation; the calls need only return.
  sound::play_effect(0);
  sound::play_effect(12);
}

TEST_F(Effects, WithoutACardTheMusicVolumePausesAndResumesThePlayer) {
  for (const char* blaster : {"I5 D1", "A220 I7 D1"}) {  // no card named, a card named but missing
    SCOPED_TRACE(blaster);
    // With card version 0 no card answers, so the music volume is applied by pausing and resuming
    // the music player rather than through the mixer.
    start(0, 16384, blaster);
    sound::reset_player();
    sound::install_player();
    sound::assume_chip_present();
    sound::initialise_sound_effects();
    EXPECT_FALSE(sound::sound_blaster_active());
    ASSERT_EQ(sound::play_tune(data::tune(0).body), sound::PlayStatus::kStarted);
    machine::wait_until(machine::now() + 500'000'000);
    options::settings.music_volume = 0;
    sound::apply_volume_settings();
    EXPECT_TRUE(sound::player_paused);
    const std::uint32_t at = sound::ticks_run();
    machine::wait_until(machine::now() + 1'000'000'000);
    EXPECT_EQ(sound::ticks_run(), at) << "paused";
    options::settings.music_volume = 5;
    sound::apply_volume_settings();
    EXPECT_FALSE(sound::player_paused);
    EXPECT_EQ(sound::master_volume(), 42);
    EXPECT_TRUE(sound::is_playing());
    machine::wait_until(machine::now() + 1'000'000'000);
    // A wait of 1'000'000'000 in machine::now units is expected to run about 50 player ticks.
    // Counting from at therefore shows that playback went on from the paused position.
    EXPECT_NEAR(static_cast<double>(sound::ticks_run() - at), 50, 1) << "goes on from where it stopped";
    // TearDown and reset_player run by hand so the second BLASTER value starts from a fresh player
    // and device state.
    TearDown();
    sound::reset_player();
  }
}

}  // namespace
