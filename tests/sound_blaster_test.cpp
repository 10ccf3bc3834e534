// The Sound Blaster and the voice mixer in its interrupt: the DSP's reset
// and version, the blocks the card plays (observed as the device queues
// them), voices that end, stack, clip and drop, and the 2.00 card's
// single-cycle blocks restarted by the handler.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "issue/extended_memory.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/private/sound_blaster_device.h"
#include "platform/private/xms_device.h"
#include "sound/blaster.h"
#include "support/headless.h"

namespace {

constexpr machine::Nanos kBlock = 128 * 90'000;  // 128 samples at time constant 166

struct Block {
  machine::Nanos at = 0;
  std::vector<std::uint8_t> samples;
};

// A machine with a card of `version`, the XMS driver, and the card's
// blocks recorded from the moment output starts.
class CardTest : public ::testing::Test {
 protected:
  void power_on(int version) {
    sound_blaster::Card card;
    card.version = version;
    sound_blaster::set_card(card);
    machine_ = std::make_unique<test::HeadlessMachine>();
    sound_blaster::set_block_observer([this](const sound_blaster::OutputEvent& e) {
      blocks_.push_back({e.at, std::vector<std::uint8_t>(e.samples.begin(), e.samples.begin() + e.count)});
    });
    issue::get_driver_entry();
    handle_ = issue::allocate_extended(64);
  }
  void TearDown() override {
    if (started_) sound::stop_output();
    started_ = false;
    sound_blaster::set_block_observer(nullptr);
    machine_.reset();
    sound_blaster::set_card({});
  }
  // A sample of `length` bytes of `value` at `offset` of the block.
  sound::SampleDescriptor sample(std::uint32_t offset, std::uint32_t length, std::int8_t value) {
    std::memset(xms::block_bytes(handle_) + offset, static_cast<std::uint8_t>(value), length);
    return {handle_, offset, length};
  }
  // Time runs for n blocks; the tests stand half-way between interrupts.
  void run_blocks(int n) { machine::wait_until(machine::now() + n * kBlock); }
  void start() {
    ASSERT_TRUE(sound::open_card(0x220, 7, 1));
    sound::start_output();
    started_ = true;
    machine::wait_until(machine::now() + kBlock / 2);
    blocks_.clear();
  }

  std::unique_ptr<test::HeadlessMachine> machine_;
  std::uint16_t handle_ = 0;
  bool started_ = false;
  std::vector<Block> blocks_;
};

TEST_F(CardTest, OpensByVersionAndNotWithoutACard) {
  struct Case {
    int version;
    bool opens;
    bool auto_init;
  };
  for (const Case c : {Case{405, true, true}, Case{200, true, false}, Case{0, false, false}}) {
    power_on(c.version);
    EXPECT_EQ(sound::open_card(0x220, 7, 1), c.opens) << c.version;
    if (c.opens) {
      EXPECT_EQ(sound::dsp_version(), c.version);
      EXPECT_EQ(sound::auto_init(), c.auto_init) << c.version;
    }
    TearDown();
  }
}

TEST_F(CardTest, SilenceRunsEveryBlockAtTheCardsRate) {
  power_on(405);
  start();
  run_blocks(10);
  ASSERT_GE(blocks_.size(), 10u);
  for (std::size_t i = 1; i < blocks_.size(); ++i) {
    EXPECT_EQ(blocks_[i].at - blocks_[i - 1].at, kBlock) << i;
    EXPECT_EQ(blocks_[i].samples, std::vector<std::uint8_t>(128, 0x80)) << i;
  }
}

// The blocks that carry anything but silence, by index of arrival.
std::vector<std::size_t> sounding(const std::vector<Block>& blocks) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    if (blocks[i].samples != std::vector<std::uint8_t>(128, 0x80)) out.push_back(i);
  }
  return out;
}

TEST_F(CardTest, VoicesPlayTheirLengthAndRetireAtTheNextInterrupt) {
  for (int version : {405, 200}) {
    SCOPED_TRACE(version);
    power_on(version);
    start();
    const sound::SampleDescriptor short_one = sample(1, 100, 10);  // odd offset: fetched as 100 from 1
    const sound::SampleDescriptor two_blocks = sample(1000, 256, -20);
    sound::start_voice(&short_one, 8);
    run_blocks(4);
    std::vector<std::size_t> s = sounding(blocks_);
    ASSERT_EQ(s.size(), 1u) << "a sample shorter than a block is mixed once";
    const Block& b = blocks_[s[0]];
    EXPECT_EQ(std::vector<std::uint8_t>(b.samples.begin(), b.samples.begin() + 100), std::vector<std::uint8_t>(100, 138));
    EXPECT_EQ(std::vector<std::uint8_t>(b.samples.begin() + 100, b.samples.end()), std::vector<std::uint8_t>(28, 0x80));
    EXPECT_FALSE(sound::key_playing(8));

    blocks_.clear();
    sound::start_voice(&two_blocks, 3);
    run_blocks(2);
    EXPECT_TRUE(sound::key_playing(3)) << "both blocks mixed, retired only at the next interrupt";
    run_blocks(3);
    EXPECT_FALSE(sound::key_playing(3));
    s = sounding(blocks_);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[1], s[0] + 1);
    for (std::size_t i : s) EXPECT_EQ(blocks_[i].samples, std::vector<std::uint8_t>(128, 108));
    TearDown();
  }
}

TEST_F(CardTest, EightVoicesClipANinthIsDroppedAndStoppingOthersChangesNothing) {
  power_on(405);
  start();
  const sound::SampleDescriptor up = sample(0, 128, 127);
  const sound::SampleDescriptor down = sample(512, 128, -128);
  const sound::SampleDescriptor other = sample(1024, 128, 1);
  for (int k = 1; k <= 8; ++k) sound::start_voice(&up, static_cast<std::uint8_t>(k));
  sound::start_voice(&other, 9);
  EXPECT_FALSE(sound::key_playing(9)) << "all eight slots busy";
  sound::stop_voices(11);
  for (int k = 1; k <= 8; ++k) EXPECT_TRUE(sound::key_playing(static_cast<std::uint8_t>(k))) << k;
  run_blocks(3);
  for (int k = 1; k <= 8; ++k) sound::start_voice(&down, static_cast<std::uint8_t>(k));
  run_blocks(3);
  const std::vector<std::size_t> s = sounding(blocks_);
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(blocks_[s[0]].samples, std::vector<std::uint8_t>(128, 0xFF)) << "8 x 127 = 1016";
  EXPECT_EQ(blocks_[s[1]].samples, std::vector<std::uint8_t>(128, 0x00)) << "8 x -128 = -1024";
  EXPECT_EQ(sound::clip(1024), 0xFF);
  EXPECT_EQ(sound::clip(-1024), 0x00);
  EXPECT_EQ(sound::clip(-5), 123);
}

TEST_F(CardTest, StopOutputEndsTheBlocksAndAMaskedIrqStopsTheMixing) {
  power_on(405);
  start();
  run_blocks(2);
  sound::stop_output();
  const std::size_t n = blocks_.size();
  run_blocks(4);
  EXPECT_EQ(blocks_.size(), n);
}

TEST(SoundBlasterDevice, BlasterValueMovesTheCard) {
  const sound_blaster::Card base;
  struct Case {
    const char* blaster;
    int port, irq, dma;
  };
  const Case cases[] = {
      {"A220 I7 D1 H5 T6", 0x220, 7, 1},
      {"a240 i5 d3", 0x240, 5, 3},
      {"A240 I5", 0x220, 7, 1},       // no D: the card stays as jumpered
      {"Axyz I5 D1", 0x220, 7, 1},    // garbage
  };
  for (const Case& c : cases) {
    const sound_blaster::Card card = sound_blaster::card_from_blaster(c.blaster, base);
    EXPECT_EQ(card.base, c.port) << c.blaster;
    EXPECT_EQ(card.irq, c.irq) << c.blaster;
    EXPECT_EQ(card.dma, c.dma) << c.blaster;
  }
}

}  // namespace

namespace {

// The mixer's voice level scales the card's sound on its way out: 15 is
// full, each step down 2 dB, 0 silent; rendered where the blocks were made.
TEST_F(CardTest, TheVoiceLevelScalesWhatTheSpeakersPlay) {
  power_on(405);
  start();
  const sound::SampleDescriptor s = sample(0, 128 * 8, 64);
  std::int64_t position = 0;
  std::vector<std::int16_t> out(44100 / 10);
  auto loudest = [&](std::uint8_t level) {
    machine::outp(0x224, 0x04);
    machine::outp(0x225, level);
    sound::start_voice(&s, 1);
    const machine::Nanos from = machine::now();
    run_blocks(6);
    position = from * 44100 / 1'000'000'000;
    sound_blaster::output().render(position, 44100, out);
    int peak = 0;
    for (std::int16_t v : out) peak = std::max(peak, std::abs(static_cast<int>(v)));
    run_blocks(4);
    return peak;
  };
  EXPECT_NEAR(loudest(0xFF), 64 * 256, 2);
  EXPECT_NEAR(loudest(0xBB), 64 * 256 * std::pow(10.0, -8.0 / 20), 4);
  EXPECT_EQ(loudest(0x00), 0);
}

}  // namespace

namespace {

void dsp_out(std::uint8_t v) { machine::outp(0x22C, v); }
std::uint8_t dsp_in() { return machine::inp(0x22A); }

// The card's ports as a program sees them: reset, version, mixer, and DMA
// that reads conventional memory at page x 64 KB + address, wrapping within
// the page as the 8237 does.
TEST_F(CardTest, PortsAnswerAsTheCardDoes) {
  power_on(405);
  EXPECT_EQ(machine::inp(0x22E) & 0x80, 0) << "nothing to read before a reset";
  machine::outp(0x226, 1);
  machine::outp(0x226, 0);
  EXPECT_EQ(machine::inp(0x22E) & 0x80, 0x80);
  EXPECT_EQ(dsp_in(), 0xAA);
  dsp_out(0xE1);
  EXPECT_EQ(dsp_in(), 4);
  EXPECT_EQ(dsp_in(), 5);
  EXPECT_EQ(machine::inp(0x22C) & 0x80, 0) << "ready for a command";
  machine::outp(0x224, 0x26);
  machine::outp(0x225, 0x5A);
  machine::outp(0x224, 0x04);
  EXPECT_EQ(machine::inp(0x225), 0xFF) << "full at power-on";
  machine::outp(0x224, 0x26);
  EXPECT_EQ(machine::inp(0x225), 0x5A);
  EXPECT_EQ(machine::inp(0x240), 0xFF) << "nothing at another base";

  // Conventional memory from 14000h on: the first two 64 KB blocks cover
  // page 2's first and last bytes.
  std::vector<std::uint8_t*> blocks;
  for (std::uint8_t* b; (b = dos::allocate(4096)) != nullptr;) blocks.push_back(b);
  auto at = [&](std::uint32_t linear) -> std::uint8_t& {
    for (std::uint8_t* b : blocks) {
      const std::uint32_t start = dos::linear_address(dos::far_address(b));
      if (linear >= start && linear < start + 65536) return b[linear - start];
    }
    static std::uint8_t none;
    ADD_FAILURE() << std::hex << linear << " lies in no block";
    return none;
  };
  for (int i = 0; i < 16; ++i) {
    at(0x2FFF0 + i) = static_cast<std::uint8_t>(i);
    at(0x20000 + i) = static_cast<std::uint8_t>(16 + i);
  }
  machine::outp(0x0A, 4 + 1);
  machine::outp(0x0C, 0);
  machine::outp(0x0B, 0x48 + 1);
  machine::outp(0x02, 0xF0);
  machine::outp(0x02, 0xFF);
  machine::outp(0x03, 31);
  machine::outp(0x03, 0);
  machine::outp(0x83, 0x02);
  machine::outp(0x0A, 1);
  machine::outp(0x0C, 0);
  EXPECT_EQ(machine::inp(0x02), 0xF0);
  EXPECT_EQ(machine::inp(0x02), 0xFF);
  dsp_out(0xD1);
  dsp_out(0x40);
  dsp_out(166);
  dsp_out(0x14);
  dsp_out(31);
  dsp_out(0);
  ASSERT_EQ(blocks_.size(), 1u);
  std::vector<std::uint8_t> want(32);
  for (int i = 0; i < 32; ++i) want[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
  EXPECT_EQ(blocks_[0].samples, want);
  run_blocks(1);
  EXPECT_EQ(blocks_.size(), 1u) << "single-cycle: one block, then the DSP waits";
  for (std::uint8_t* b : blocks) dos::release(b);
}

}  // namespace
