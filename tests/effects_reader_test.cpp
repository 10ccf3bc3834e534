// The reader's sound effects and extended memory end to end: the menu's
// click in the recorded sound at the moment of the key, restarted rather
// than stacked; the start-up messages for too little extended memory; and
// the 157 KB block the reader needs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <random>
#include <vector>

#include "support/headless.h"
#include "support/issue_fixture.h"

namespace {

constexpr int kWavRate = 44100;
constexpr double kCardRate = 1'000'000.0 / 90;  // time constant 166

// Effects 8, 10 and 11: noise, which correlates sharply with itself and
// not with the others; 8 (the click) is 440 samples long.
std::vector<std::int8_t> noise(int effect) {
  std::mt19937 rng(static_cast<unsigned>(effect));
  std::vector<std::int8_t> s(effect == 8 ? 440 : 2000);
  for (auto& v : s) v = static_cast<std::int8_t>(static_cast<int>(rng() % 201) - 100);
  return s;
}

const test::BuiltIssue& issue() {
  static const test::BuiltIssue built = [] {
    std::map<std::string, std::string> files{
        {"issue.toml", R"(
[issue]
name = "Effects test issue"
music_volume = 0
sound_volume = 12
sound_effects = ["e1.s8", "e2.s8", "e3.s8", "e4.s8", "e5.s8", "e6.s8", "e7.s8", "e8.s8", "e9.s8", "e10.s8", "e11.s8"]

[menus.root]
page = "root.scr"
first_row = 14
left_column = 9
left_width = 30
left = [
  { title = "Article", type = "article", file = "article.txt" },
  { title = "Two", type = "article", file = "article.txt" },
  { title = "Three", type = "article", file = "article.txt" },
]
)"},
        {"root.scr", test::menu_page(3, 0)},
        {"article.txt", test::numbered_article(40)},
    };
    // Names built by appending: GCC 12 at -O3 warns, wrongly (-Wrestrict),
    // about "literal" + std::string.
    auto name = [](int n) {
      std::string s("e");
      s += std::to_string(n);
      s += ".s8";
      return s;
    };
    for (int n = 1; n <= 11; ++n) files[name(n)] = std::string(2, '\0');
    for (int n : {8, 10, 11}) {
      const std::vector<std::int8_t> c = noise(n);
      files[name(n)] = std::string(c.begin(), c.end());
    }
    return test::build_issue(files);
  }();
  return built;
}

std::vector<double> read_wav(const std::string& path) {
  const std::string wav = test::read_file(path);
  std::vector<double> out;
  for (std::size_t i = 44; i + 1 < wav.size(); i += 2) {
    out.push_back(static_cast<std::int16_t>(static_cast<std::uint8_t>(wav[i]) |
                                            (static_cast<std::uint8_t>(wav[i + 1]) << 8)));
  }
  return out;
}

// An effect as the renderer plays it at 44.1 kHz (linear between samples).
std::vector<double> at_wav_rate(int effect) {
  const std::vector<std::int8_t> c = noise(effect);
  std::vector<double> out;
  for (int i = 0;; ++i) {
    const double x = i * kCardRate / kWavRate;
    const auto k = static_cast<std::size_t>(x);
    if (k + 1 >= c.size()) break;
    out.push_back(c[k] + (c[k + 1] - c[k]) * (x - static_cast<double>(k)));
  }
  return out;
}

// Where in [from, to) seconds the recording best matches an effect: the
// start in seconds.
double best_match(const std::vector<double>& wav, double from, double to, int effect = 8) {
  const std::vector<double> t = at_wav_rate(effect);
  double best = -1, at = 0;
  for (auto lag = static_cast<std::size_t>(from * kWavRate); lag < static_cast<std::size_t>(to * kWavRate); ++lag) {
    if (lag + t.size() > wav.size()) break;
    double sum = 0;
    for (std::size_t i = 0; i < t.size(); ++i) sum += wav[lag + i] * t[i];
    if (sum > best) {
      best = sum;
      at = static_cast<double>(lag) / kWavRate;
    }
  }
  return at;
}

double energy(const std::vector<double>& wav, double from, double to) {
  double e = 0;
  for (auto i = static_cast<std::size_t>(from * kWavRate); i < static_cast<std::size_t>(to * kWavRate) && i < wav.size(); ++i) {
    e += wav[i] * wav[i];
  }
  return e;
}

const char* kLeave = "wait 1s\npress Esc\nwait 2s\npress Esc\n";

TEST(EffectsReader, TheMenuClickSoundsWhenTheBarMovesAndRestartsInsteadOfStacking) {
  ASSERT_FALSE(issue().path.empty()) << issue().output;
  const std::string dir = test::make_temp_dir();
  // Leave the first article (a press takes 100 ms); the bar moves at 3.6 s,
  // twice at 5.2 s (10 ms apart, within the click's 40 ms) and at 6.7 s.
  const std::string script = std::string("wait 2s\npress Esc\nwait 1500ms\npress Down\nwait 1500ms\n") +
                             "down Down\nwait 5ms\nup Down\nwait 5ms\ndown Up\nwait 5ms\nup Up\nwait 1485ms\n" +
                             "press Down\n" + kLeave;
  const test::ProcessResult r =
      test::run_headless(issue().path, script, {}, {{"LQG_WAV", dir + "/run.wav"}});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::vector<double> wav = read_wav(dir + "/run.wav");
  for (const double key : {3.6, 6.7}) {
    const double heard = best_match(wav, key - 0.1, key + 0.1);
    EXPECT_GE(heard, key - 0.001) << "never before the key";
    EXPECT_LE(heard, key + 0.020) << "within 20 ms of the key";
  }
  const double once = energy(wav, 3.55, 3.7);
  ASSERT_GT(once, 0);
  const double twice = energy(wav, 5.15, 5.3);
  EXPECT_LT(twice, 1.5 * once) << "the second press restarts the click";
  EXPECT_GT(twice, 0.9 * once);
  EXPECT_LT(energy(wav, 4.0, 5.1), 0.01 * once) << "silence between";
}

// Effect 10 once the music has started; in the options menu the sound
// volume is live with a card, and each step plays effect 11.
TEST(EffectsReader, StartUpSoundAndTheSoundVolumesSample) {
  ASSERT_FALSE(issue().path.empty()) << issue().output;
  const std::string dir = test::make_temp_dir();
  // F1 at 3.6 s (a press takes 100 ms); "2" at 5.7 s, Right at 7.2 s.
  const std::string script = std::string("wait 2s\npress Esc\nwait 1500ms\npress F1\nwait 2s\npress 2\n") +
                             "wait 1400ms\npress Right\nwait 500ms\nsnap options\npress Esc\nwait 2s\n" + kLeave;
  const test::ProcessResult r =
      test::run_headless(issue().path, script, {}, {{"LQG_WAV", dir + "/run.wav"}, {"LQG_OUT", dir}});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::vector<double> wav = read_wav(dir + "/run.wav");
  const double start_up = best_match(wav, 0.0, 1.5, 10);
  EXPECT_GT(energy(wav, start_up, start_up + 0.15), 1e9) << "effect 10 at " << start_up;
  const double sample = best_match(wav, 7.1, 7.4, 11);
  EXPECT_GE(sample, 7.2 - 0.001);
  EXPECT_LE(sample, 7.2 + 0.020);
  EXPECT_LT(energy(wav, 6.5, 7.19), 0.01 * energy(wav, sample, sample + 0.15)) << "nothing before the step";
  const auto rows = test::lines_of(dir + "/options.txt");
  ASSERT_GE(rows.size(), 10u);
  EXPECT_NE(rows[9].find("Sound Vol ["), std::string::npos) << rows[9];
}

TEST(EffectsReader, ExtendedMemoryDecidesWhatStarts) {
  ASSERT_FALSE(issue().path.empty()) << issue().output;
  const std::string farewell =
      "Thank you for your interest in Lantern Quill Gazette.\nSend comments to letters@lanternquill.example.\n";
  struct Case {
    const char* xms;
    int exit_code;
    std::string out;
  };
  const Case cases[] = {
      {"354", 0, farewell},  // 157 KB for articles, 197 KB for the effects
      {"353", 0, std::string("Not enough XMS for sound FX: 1K more XMS required\n").append(farewell)},
      {"157", 0, std::string("Not enough XMS for sound FX: 197K more XMS required\n").append(farewell)},
      {"156", 1, farewell + "This program requires 1k more XMS.\n"},
      {"0", 1, farewell + "This program requires 157k more XMS.\n"},
      {"none", 1, farewell + "This program requires XMS.\n"},
  };
  for (const Case& c : cases) {
    const test::ProcessResult r =
        test::run_headless(issue().path, std::string("wait 4s\npress Esc\n") + kLeave, {}, {{"LQG_XMS_KB", c.xms}});
    EXPECT_EQ(r.exit_code, c.exit_code) << c.xms << "\n" << r.err;
    EXPECT_EQ(r.out, c.out) << c.xms;
  }
  // No card: no message without a BLASTER value; with one, the card does
  // not answer its reset.
  struct NoCard {
    const char* blaster;
    std::string out;
  };
  for (const NoCard& c : {NoCard{"", farewell},
                          NoCard{"A220 I7 D1", std::string("Error initializing sound card\n").append(farewell)}}) {
    if (*c.blaster == '\0' && std::getenv("BLASTER") != nullptr) continue;  // the user's value would stand
    std::map<std::string, std::string> env{{"LQG_SOUND_BLASTER", "none"}};
    if (*c.blaster != '\0') env["BLASTER"] = c.blaster;
    const test::ProcessResult r = test::run_headless(issue().path, std::string("wait 4s\npress Esc\n") + kLeave, {}, env);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, c.out) << c.blaster;
  }
}

}  // namespace
