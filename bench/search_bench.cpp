// The menu search of a word that is nowhere: the four diaries of the sample
// issue scanned cell by cell, as Search in menu does after reading each.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench_machine.h"
#include "diagnostics.h"
#include "markup.h"
#include "viewer/search.h"

namespace {

struct Diary {
  std::vector<std::uint8_t> page;
  issue::SectionTable table{};
};

std::vector<Diary> sample_diaries() {
  std::vector<Diary> diaries;
  for (const char* name : {"early-june", "late-june", "early-july", "late-july"}) {
    const std::string path = std::string(LQG_SOURCE_DIR) + "/sample/articles/diaries/" + name + ".txt";
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    builder::Diagnostics d;
    builder::TextPage page = builder::compile_article(text.str(), path, d);
    Diary diary;
    diary.page = std::move(page.bytes);
    diary.table[7].start = static_cast<std::uint16_t>(diary.page.size());
    diaries.push_back(std::move(diary));
  }
  return diaries;
}

void BM_MenuSearchMissingWord(benchmark::State& state) {
  bench::Machine m;  // the cursor is hidden through the video BIOS
  const std::vector<Diary> diaries = sample_diaries();
  std::int64_t bytes = 0;
  for (const Diary& d : diaries) bytes += static_cast<std::int64_t>(d.page.size());
  const std::string word = "XYLOPHONE";
  for (auto _ : state) {
    for (const Diary& d : diaries) {
      const std::uint8_t result =
          text::search_article(word, d.page.data(), static_cast<std::int32_t>(d.page.size()), d.table);
      benchmark::DoNotOptimize(result);
    }
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_MenuSearchMissingWord)->Unit(benchmark::kMicrosecond);

}  // namespace
