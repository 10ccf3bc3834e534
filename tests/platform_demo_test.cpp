// The platform demo driven by a script on the headless host: the text screen
// as a golden text dump and PNG, and the smooth scroll's arithmetic.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "host/png.h"
#include "platform/video_timing.h"
#include "support/headless.h"

namespace {

constexpr machine::Nanos kSecond = 1'000'000'000;

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Compares with a golden file; LQG_UPDATE_GOLDEN=1 rewrites the golden file.
void expect_same_file(const std::string& actual, const std::string& golden) {
  if (std::getenv("LQG_UPDATE_GOLDEN") != nullptr) {
    std::filesystem::copy_file(actual, golden, std::filesystem::copy_options::overwrite_existing);
  }
  if (golden.ends_with(".png")) {
    host::Frame a, g;
    std::string error;
    ASSERT_TRUE(host::read_png(actual, a, &error)) << error;
    ASSERT_TRUE(host::read_png(golden, g, &error)) << error;
    ASSERT_EQ(a.width, g.width);
    ASSERT_EQ(a.height, g.height);
    for (std::size_t i = 0; i < a.pixels.size(); ++i) {
      ASSERT_EQ(a.pixels[i], g.pixels[i]) << "first difference at x " << i % a.width << " y " << i / a.width;
    }
  } else {
    EXPECT_EQ(test::read_file(actual), test::read_file(golden)) << actual << " differs from " << golden;
  }
}

TEST(PlatformDemo, TextScreenScrollAndExit) {
  const test::ProcessResult r = test::run_headless(test::binary("lqg-demo"),
                                                   "wait 2s\n"
                                                   "snap text\n"
                                                   "down Down\n"
                                                   "wait 1s\n"
                                                   "up Down\n"
                                                   "wait 500ms\n"
                                                   "snap scrolled\n"
                                                   "press Esc\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;

  // Golden text screen: frames, the colour grid, blinking text in its
  // visible phase (frame 140 of a 32-frame period).
  expect_same_file(r.out_dir + "/text.txt", test::source("tests/golden/demo-text.txt"));
  expect_same_file(r.out_dir + "/text.attr", test::source("tests/golden/demo-text.attr"));
  expect_same_file(r.out_dir + "/text.png", test::source("tests/golden/demo-text.png"));

  // One pixel row per vertical retrace while Down was held (2 s .. 3 s).
  int retraces = 0;
  for (machine::Nanos t = video::next_vsync_after(2 * kSecond); t < 3 * kSecond; t = video::next_vsync_after(t)) {
    ++retraces;
  }
  EXPECT_EQ(retraces, 70);
  EXPECT_NE(r.out.find("Scroll position: " + std::to_string(retraces) + " pixel rows"), std::string::npos) << r.out;

  // The text dump starts at the latched start address: 70 / 16 = 4 lines down.
  const auto before = lines(test::read_file(r.out_dir + "/text.txt"));
  const auto after = lines(test::read_file(r.out_dir + "/scrolled.txt"));
  ASSERT_EQ(after.size(), 25u);
  EXPECT_EQ(after[0], before[retraces / 16]);
}

}  // namespace
