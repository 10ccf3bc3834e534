// The builder's sound effects: eleven files converted (WAV resampled to the
// card's rate and dithered to 8 bits, raw signed 8-bit kept) and packed into
// the sample bank with scrambled lengths, and the mistakes it refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>

#include "build.h"
#include "commands.h"
#include "issue_file.h"
#include "builder_test_support.h"
#include "format/sample_bank.h"
#include "samples.h"

namespace {

using builder_test::ScratchDir;

// Builds a PCM WAV file: a RIFF size of 36 plus the data length, a 16-byte fmt chunk with format
// 1, and then the data chunk. Each mono value is written once for every channel.
std::string wav(int rate, int channels, int bits, const std::vector<double>& mono) {
  std::string data;
  for (double v : mono) {
    for (int c = 0; c < channels; ++c) {
      if (bits == 8) {
        // 8-bit WAV samples are unsigned with 128 as zero; v = 0.5 gives lround(63.5) + 128 = 192.
        data.push_back(static_cast<char>(static_cast<int>(std::lround(v * 127)) + 128));
      } else {
        // 16-bit samples are signed little-endian; v = 0.5 gives 16384, written as bytes 0x00 and
        // 0x40.
        const auto s = static_cast<std::int16_t>(std::lround(v * 32767));
        data.push_back(static_cast<char>(s & 0xFF));
        data.push_back(static_cast<char>((s >> 8) & 0xFF));
      }
    }
  }
  auto le = [](std::uint32_t v, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return s;
  };
  // Bytes per frame: two 8-bit channels give 2, and the byte rate is rate times this.
  const int block = channels * bits / 8;
  return std::string("RIFF") + le(static_cast<std::uint32_t>(36 + data.size()), 4) + "WAVEfmt " + le(16, 4) + le(1, 2) +
         le(static_cast<std::uint32_t>(channels), 2) + le(static_cast<std::uint32_t>(rate), 4) +
         le(static_cast<std::uint32_t>(rate * block), 4) + le(static_cast<std::uint32_t>(block), 2) +
         le(static_cast<std::uint32_t>(bits), 2) + "data" + le(static_cast<std::uint32_t>(data.size()), 4) + data;
}

TEST(BuilderSound, WavFilesAreResampledAndDitheredToEightBits) {
  std::vector<double> tone(22050);
  for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = 0.5 * std::sin(2 * M_PI * 440 * static_cast<double>(i) / 22050);
  struct Case {
    int rate, channels, bits;
  };
  // The cases cover mono 16-bit and stereo 8-bit at 22,050 Hz, and mono 16-bit at 44,100 Hz for a
  // second resampling ratio.
  for (const Case c : {Case{22050, 1, 16}, Case{22050, 2, 8}, Case{44100, 1, 16}}) {
    std::vector<double> in = tone;
    if (c.rate == 44100) {  // the same second of tone at twice the rate
      in.assign(44100, 0);
      for (std::size_t i = 0; i < in.size(); ++i) in[i] = 0.5 * std::sin(2 * M_PI * 440 * static_cast<double>(i) / 44100);
    }
    const std::string bytes = wav(c.rate, c.channels, c.bits, in);
    std::string error;
    const auto s = builder::decode_wav(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), error);
    ASSERT_TRUE(s.has_value()) << error;
    EXPECT_EQ(s->size(), 11111u) << "one second at the card's rate";
    // The tone, at half scale, within the dither.
    double worst = 0;
    for (std::size_t k = 0; k < s->size(); ++k) {
      // Half scale of signed 8-bit is 0.5 x 128 = 64, taken at the output rate of 11,111 Hz.
      const double want = 64 * std::sin(2 * M_PI * 440 * static_cast<double>(k) / 11111);
      worst = std::max(worst, std::abs((*s)[k] - want));
    }
    EXPECT_LT(worst, 2.5) << c.rate << " Hz, " << c.channels << " channels, " << c.bits << " bits";
  }
  std::string error;
  // A RIFX header is refused before any chunk is read, with the exact message below.
  const std::string riff = "RIFX....WAVE";
  EXPECT_FALSE(builder::decode_wav(std::span(reinterpret_cast<const std::uint8_t*>(riff.data()), riff.size()), error));
  EXPECT_EQ(error, "not a WAV file (no RIFF/WAVE header)");
}

// Lists the same file n times as a TOML array; n = 2 gives sound_effects = ["e.s8", "e.s8"].
std::string effects_list(int n, const char* name = "e.s8") {
  std::string s = "sound_effects = [";
  for (int i = 0; i < n; ++i) s += std::string(i ? ", " : "") + "\"" + name + "\"";
  return s + "]\n";
}

TEST(BuilderSound, TheBankHoldsElevenEffectsWithScrambledLengths) {
  ScratchDir dir;
  dir.write("p.scr", "\n menu\n");
  // Three raw signed samples: 1, 2 and -1.
  dir.write("e.s8", std::string("\x01\x02\xFF", 3));
  // Only the four-byte RIFF tag, too short to be a WAV file.
  dir.write("bad.wav", "RIFF");
  dir.write("empty.s8", "");
  const std::string tail = "\n[menus.root]\npage = \"p.scr\"\nfirst_row = 3\nleft_column = 2\nleft_width = 20\n"
                           "left = [ { type = \"back\" } ]\n";
  struct Case {
    const char* what;
    std::string issue;  // lines 1-3 of the manifest
    std::string message;
  };
  std::string eleven_then_bad = effects_list(10);
  // Swaps the closing "]\n" for a broken eleventh entry, so ten good files are followed by
  // bad.wav.
  eleven_then_bad.replace(eleven_then_bad.size() - 2, 2, ", \"bad.wav\"]\n");
  const Case cases[] = {
      {"eleven raw files", effects_list(11), ""},
      {"ten files", effects_list(10), "issue.toml:3: sound_effects names 10 files; the bank holds effects 1..11"},
      {"not a list", "sound_effects = \"e.s8\"\n", "issue.toml:3: sound_effects must be a list of 11 file names"},
      {"a broken WAV", eleven_then_bad, "issue.toml:3: 'bad.wav': not a WAV file"},
      {"an empty sample", effects_list(11, "empty.s8"), "issue.toml:3: 'empty.s8' holds no samples"},
      {"an unknown kind", effects_list(11, "p.scr"), "issue.toml:3: 'p.scr': a sound effect is a .wav file"},
      {"both forms", std::string("sound_bank = \"e.s8\"\n").append(effects_list(11)),
       "issue.toml:4: give sound_bank or sound_effects"},
  };
  for (const Case& c : cases) {
    std::string text("[issue]\nname = \"t\"\n");
    text += c.issue;
    text += tail;
    const auto manifest = dir.write("issue.toml", text);
    builder::Diagnostics d;
    const auto image = builder::compile_issue(manifest, d);
    if (c.message.empty()) {
      ASSERT_TRUE(image.has_value()) << c.what << "\n" << d.to_string();
      // The bank's offset inside the content area, taken from the directory.
      const std::int32_t at = image->directory.well_known[issue::kSoundBank];
      ASSERT_GT(at, 0);
      // Each entry is a 4-byte scrambled length followed by its 3 sample bytes, so entries lie 7
      // bytes apart; position is the entry's offset from the bank start.
      std::uint32_t position = 0;
      for (int n = 0; n < issue::kEffects; ++n) {
        const std::uint8_t* p = &image->content[static_cast<std::size_t>(at) + position];
        // p[3] is widened before the 24-bit shift so that the top byte cannot overflow a signed
        // int.
        const std::uint32_t stored = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
        // The length is unscrambled with the entry's own offset and must come back as 3 for each
        // of the eleven entries.
        ASSERT_EQ(issue::unscramble_sample_length(stored, position), 3u) << n;
        EXPECT_EQ(std::memcmp(p + 4, "\x01\x02\xFF", 3), 0) << n;
        position += 7;
      }
      continue;
    }
    EXPECT_FALSE(image.has_value()) << c.what;
    const std::string all = d.to_string();
    // The message may appear anywhere in the full listing, not only at its start.
    EXPECT_NE(all.find(c.message), std::string::npos) << c.what << "\n" << all;
  }
}

}  // namespace

namespace {

// The checker reads the bank of a built issue: the sample issue's is sound,
// and a length that runs past the content area is named.
TEST(BuilderSound, CheckFollowsTheBanksLengths) {
  std::string error;
  const auto view = builder::open_issue(std::string(LQG_BINARY_DIR) + "/LQG", error);
  ASSERT_TRUE(view) << error;
  // The sample issue's bank passes the check with no problems.
  EXPECT_EQ(builder::check_issue(*view), std::vector<std::string>{});
  std::ostringstream listing;
  builder::inspect_issue(*view, listing);
  EXPECT_NE(listing.str().find("sound effects       1:"), std::string::npos) << listing.str();
  // 30 ms at 11,111 Hz is 333.33 samples, so the click is listed with 333.
  EXPECT_NE(listing.str().find(" 8:333 "), std::string::npos) << "the menu click, 30 ms at 11,111 Hz";
  // A copy, so the damage below leaves the opened issue untouched.
  builder::IssueView damaged = *view;
  // The bank's offset in the whole file: the content start plus the bank's offset within the
  // content.
  const auto bank = static_cast<std::size_t>(damaged.content_start() + damaged.directory.well_known[issue::kSoundBank]);
  // A length far past the content area, scrambled for position 0, the first entry's offset.
  const std::uint32_t stored = issue::scramble_sample_length(0x7FFFFFF0u, 0);
  // Written little-endian over the first entry's length field.
  for (int i = 0; i < 4; ++i) damaged.file[bank + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(stored >> (8 * i));
  const auto problems = builder::check_issue(damaged);
  ASSERT_EQ(problems.size(), 1u);
  // Only the damaged first effect is reported.
  EXPECT_TRUE(problems[0].starts_with("sound effect 1: ")) << problems[0];
}

}  // namespace
