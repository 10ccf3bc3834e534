// The sample issue's pictures: the committed PNGs are what the generator
// draws today, in the sizes the reader and the effects need.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "host/png.h"
#include "picture.h"
#include "support/headless.h"

namespace {

TEST(SamplePictures, CommittedPicturesAreTheGeneratorsOutput) {
  const std::string out = test::make_temp_dir();
  const test::ProcessResult r = test::run_process(test::binary("lqg-pictures"), {out}, {});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::map<std::string, std::pair<int, int>> sizes = {
      {"title.png", {640, 480}}, {"end.png", {320, 200}},   {"thanks.png", {320, 240}}, {"intro.png", {320, 200}},
      {"music.png", {320, 240}}, {"gallery.png", {640, 480}}, {"vault.png", {320, 200}}};
  for (const auto& [name, size] : sizes) {
    SCOPED_TRACE(name);
    builder::IndexedImage drawn, committed;
    std::string error;
    ASSERT_TRUE(builder::read_png_image(out + "/" + name, drawn, error)) << error;
    ASSERT_TRUE(builder::read_png_image(std::string(LQG_SOURCE_DIR) + "/sample/pictures/" + name, committed, error))
        << error << " (run lqg-pictures sample/pictures)";
    EXPECT_EQ(committed.width, size.first);
    EXPECT_EQ(committed.height, size.second);
    ASSERT_EQ(drawn.pixels.size(), committed.pixels.size());
    EXPECT_EQ(drawn.palette, committed.palette);
    // Floating-point rounding may differ between compilers in a pixel or
    // two; a changed drawing differs in many.
    std::size_t differ = 0;
    for (std::size_t i = 0; i < drawn.pixels.size(); ++i) differ += drawn.pixels[i] != committed.pixels[i];
    EXPECT_LE(differ, drawn.pixels.size() / 1000) << "the generator draws differently: run lqg-pictures sample/pictures";
    std::vector<std::uint8_t> gif;
    EXPECT_TRUE(builder::picture_for_issue(std::string(LQG_SOURCE_DIR) + "/sample/pictures/" + name, gif, error)) << error;
  }
  std::filesystem::remove_all(out);
}

// After the intro the sample issue shows its title picture: the reader shows the PNG's
// own pixels in VESA mode 101h, each colour through the 6-bit DAC.
TEST(SamplePictures, TheIssueOpensOnItsTitlePicture) {
  const test::ProcessResult r = test::run_headless(
      test::binary("LQG"), "wait 2s\npress Space\nwait 2s\nsnap title\npress Space\nwait 2s\npress Esc\nwait 2s\npress Esc\n"
                           "wait 2s\npress Space\nwait 2s\npress Esc\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  builder::IndexedImage title;
  std::string error;
  ASSERT_TRUE(builder::read_png_image(std::string(LQG_SOURCE_DIR) + "/sample/pictures/title.png", title, error)) << error;
  host::Frame frame;
  ASSERT_TRUE(host::read_png(r.out_dir + "/title.png", frame, &error)) << error;
  ASSERT_EQ(frame.width, 640);
  ASSERT_EQ(frame.height, 480);
  std::size_t differ = 0;
  for (std::size_t i = 0; i < title.pixels.size(); ++i) {
    std::uint32_t rgb = 0;
    for (int k = 0; k < 3; ++k) {
      const unsigned six = title.palette[3u * title.pixels[i] + static_cast<unsigned>(k)] >> 2;
      rgb = rgb << 8 | (six * 255 + 31) / 63;
    }
    differ += (frame.pixels[i] & 0xFFFFFF) != rgb;
  }
  EXPECT_EQ(differ, 0u);
}

}  // namespace
