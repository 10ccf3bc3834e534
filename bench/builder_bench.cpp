// Building a magazine-sized issue (about 3 MB of content: 64 articles of
// 300 lines under 8 submenus) from markup sources, including writing the
// executable. Authors rebuild after every edit, so this must stay well
// under a second.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "build.h"
#include "format/issue_format.h"

namespace {

namespace fs = std::filesystem;

void write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// Writes the sources and returns the manifest's path.
fs::path make_sources(const fs::path& dir) {
  std::mt19937 random(7);
  const char* words[] = {"pixel", "raster", "{0E:palette}", "tracker", "scanline", "font", "glyph", "retrace",
                         "sample", "chip", "vector", "demo"};
  std::string manifest = "[issue]\nname = \"bench\"\n\n[menus.root]\npage = \"menu.scr\"\nfirst_row = 3\n"
                         "left_column = 2\nleft_width = 30\nleft = [\n";
  for (int m = 0; m < 8; ++m) {
    manifest += "  { type = \"submenu\", menu = \"m" + std::to_string(m) + "\" },\n";
  }
  manifest += "]\n";
  for (int m = 0; m < 8; ++m) {
    manifest += "\n[menus.m" + std::to_string(m) + "]\npage = \"menu.scr\"\nfirst_row = 3\nleft_column = 2\n"
                "left_width = 30\nleft = [\n";
    for (int a = 0; a < 8; ++a) {
      const std::string name = "articles/a" + std::to_string(m) + "_" + std::to_string(a) + ".txt";
      std::string text = "# Article " + std::to_string(m * 8 + a) + "\n\n";
      // About 300 page lines: paragraphs of wrapped prose and some preformatted lines.
      for (int p = 0; p < 33; ++p) {
        for (int w = 0; w < 60; ++w) text += std::string(words[random() % 12]) + (w % 12 == 11 ? "\n" : " ");
        text += "\n\n    preformatted  ─── line ───\n";
      }
      write(dir / name, text);
      manifest += "  { type = \"article\", file = \"" + name + "\" },\n";
    }
    manifest += "]\n";
  }
  write(dir / "menu.scr", "\n  menu\n");
  write(dir / "issue.toml", manifest);
  std::string reader(300000, 'r');
  reader += std::string(issue::kDirectoryMagic, 16) + std::string(issue::kDirectoryBytes, '\0');
  write(dir / "reader", reader);
  return dir / "issue.toml";
}

void BM_BuildThreeMegabyteIssue(benchmark::State& state) {
  const fs::path dir = fs::temp_directory_path() / ("lqg-builder-bench-" + std::to_string(std::random_device()()));
  const fs::path manifest = make_sources(dir);
  for (auto _ : state) {
    builder::Diagnostics d;
    if (!builder::build_issue(manifest, dir / "reader", dir / "ISSUE", d)) state.SkipWithError(d.to_string().c_str());
  }
  state.counters["content_bytes"] = static_cast<double>(fs::file_size(dir / "ISSUE") - fs::file_size(dir / "reader"));
  fs::remove_all(dir);
}
BENCHMARK(BM_BuildThreeMegabyteIssue)->Unit(benchmark::kMillisecond);

}  // namespace
