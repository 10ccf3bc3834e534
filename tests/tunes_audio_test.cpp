// The house tunes as a reader hears them: each one rendered for 20 s through
// the reader's player and the emulated FM chip (build/lqg-rad, headless) is
// music: not silent, not clipped, and not one steady tone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <set>
#include <vector>

#include "data/tunes.h"
#include "support/headless.h"

namespace {

// The samples of a 16-bit PCM WAV file (first channel), empty if it is not one.
std::vector<std::int16_t> wav_samples(const std::string& bytes, int* channels) {
  std::vector<std::int16_t> out;
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) return out;
  std::size_t at = 12;
  *channels = 1;
  while (at + 8 <= bytes.size()) {
    std::uint32_t size = 0;
    std::memcpy(&size, bytes.data() + at + 4, 4);
    const std::string id = bytes.substr(at, 4);
    if (id == "fmt " && at + 8 + 4 <= bytes.size()) {
      std::uint16_t ch = 0;
      std::memcpy(&ch, bytes.data() + at + 10, 2);
      *channels = ch;
    }
    if (id == "data") {
      const std::size_t n = std::min<std::size_t>(size, bytes.size() - at - 8) / 2;
      for (std::size_t i = 0; i < n; i += static_cast<std::size_t>(std::max(1, *channels))) {
        std::int16_t s = 0;
        std::memcpy(&s, bytes.data() + at + 8 + i * 2, 2);
        out.push_back(s);
      }
      return out;
    }
    at += 8 + size + (size & 1);
  }
  return out;
}

TEST(HouseTunes, EachSoundsLikeMusicForItsFirstTwentySeconds) {
  const std::filesystem::path dir = test::binary("data/tunes");
  int rendered = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".rad") continue;
    const std::string name = entry.path().stem().string();
    const std::string wav = test::make_temp_dir() + "/" + name + ".wav";
    const test::ProcessResult r =
        test::run_process(test::binary("lqg-rad"), {entry.path().string(), "--wav", wav, "--seconds", "20"}, {});
    ASSERT_EQ(r.exit_code, 0) << name << "\n" << r.err;
    int channels = 1;
    const std::vector<std::int16_t> s = wav_samples(test::read_file(wav), &channels);
    ASSERT_GT(s.size(), 20u * 40000u) << name << ": 20 s of sound";

    // Loudness and clipping over the whole 20 s.
    double sum = 0;
    int clipped = 0;
    for (std::int16_t v : s) {
      sum += static_cast<double>(v) * v;
      if (v == 32767 || v == -32768) ++clipped;
    }
    const double rms = std::sqrt(sum / static_cast<double>(s.size()));
    EXPECT_GT(rms, 300.0) << name << " is almost silent";
    EXPECT_LE(clipped, 5) << name << " clips";

    // One steady tone keeps its loudness and its zero crossings from one
    // tenth of a second to the next; music changes both.
    const std::size_t window = s.size() / 200;
    std::set<int> crossings;
    double quietest = 1e18, loudest = 0;
    for (std::size_t w = 0; w + window <= s.size(); w += window) {
      int zc = 0;
      double e = 0;
      for (std::size_t i = w + 1; i < w + window; ++i) {
        if ((s[i - 1] < 0) != (s[i] < 0)) ++zc;
        e += static_cast<double>(s[i]) * s[i];
      }
      crossings.insert(zc / 20);  // in steps of 20 crossings a window
      quietest = std::min(quietest, e);
      loudest = std::max(loudest, e);
    }
    EXPECT_GE(crossings.size(), 5u) << name << " keeps one pitch";
    EXPECT_GT(loudest, 2 * quietest) << name << " keeps one loudness";
    ++rendered;
  }
  EXPECT_EQ(rendered, data::kTuneCount);
}

}  // namespace
