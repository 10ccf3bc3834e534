// Decoding a 640 x 480 picture of 256 colours from memory: the reader's
// decoder (into VESA mode 101h's video memory, through the 64 KB window)
// beside giflib's DGifSlurp (into its own buffer) on the same file; once
// for a noisy picture, once for the sample issue's title picture.
#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "bench_machine.h"
#include "graphics/gif.h"
#include "picture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

int write_to_vector(GifFileType* gif, const GifByteType* data, int n) {
  auto& out = *static_cast<Bytes*>(gif->UserData);
  out.insert(out.end(), data, data + n);
  return n;
}

// A picture like a scanned photograph: smooth bands with some noise, so the
// string table fills and clear codes come, as in real pictures.
const Bytes& picture() {
  static const Bytes bytes = [] {
    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, &write_to_vector, &error);
    std::vector<GifColorType> table(256);
    for (int i = 0; i < 256; ++i) {
      table[static_cast<std::size_t>(i)] = {static_cast<GifByteType>(i), static_cast<GifByteType>(255 - i),
                                            static_cast<GifByteType>(i / 2)};
    }
    ColorMapObject* map = GifMakeMapObject(256, table.data());
    EGifPutScreenDesc(gif, 640, 480, 8, 0, map);
    EGifPutImageDesc(gif, 0, 0, 640, 480, false, nullptr);
    std::mt19937 rng(7);
    std::vector<GifPixelType> line(640);
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < 640; ++x) {
        const int smooth = (x / 3 + y / 2) & 0xFF;
        line[static_cast<std::size_t>(x)] = static_cast<GifPixelType>((rng() % 8 == 0) ? rng() & 0xFF : smooth);
      }
      EGifPutLine(gif, line.data(), 640);
    }
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
  }();
  return bytes;
}

// The sample issue's title picture (640x480, drawn with dithered ramps),
// converted by the builder as the issue stores it.
const Bytes& title_picture() {
  static const Bytes bytes = [] {
    Bytes gif;
    std::string error;
    builder::picture_for_issue(LQG_SOURCE_DIR "/sample/pictures/title.png", gif, error);
    return gif;
  }();
  return bytes;
}

struct Reader {
  const Bytes* bytes = nullptr;
  std::size_t at = 0;
};

bool read_block(void* context, std::uint8_t* buffer, std::uint16_t count, std::uint16_t& done) {
  auto& r = *static_cast<Reader*>(context);
  const std::size_t n = std::min<std::size_t>(count, r.bytes->size() - r.at);
  if (n != 0) std::memcpy(buffer, r.bytes->data() + r.at, n);
  r.at += n;
  done = static_cast<std::uint16_t>(n);
  return true;
}

void decode_ours(benchmark::State& state, const Bytes& file) {
  bench::Machine machine;
  std::vector<std::uint8_t> work(graphics::kGifWorkBytes);
  for (auto _ : state) {
    Reader reader{&file, 0};
    const std::uint8_t result =
        graphics::decode_gif(graphics::GifSource{&read_block, &reader}, work.data(), graphics::kPaletteBefore);
    if (result != graphics::kGifDrawn) state.SkipWithError("the picture did not decode");
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 640 * 480);
}
void BM_DecodeGif640x480(benchmark::State& state) { decode_ours(state, picture()); }
void BM_DecodeGifTitle(benchmark::State& state) { decode_ours(state, title_picture()); }
BENCHMARK(BM_DecodeGif640x480)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeGifTitle)->Unit(benchmark::kMillisecond);

int read_from_vector(GifFileType* gif, GifByteType* into, int n) {
  auto& r = *static_cast<Reader*>(gif->UserData);
  const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(n), r.bytes->size() - r.at);
  if (count != 0) std::memcpy(into, r.bytes->data() + r.at, count);
  r.at += count;
  return static_cast<int>(count);
}

void slurp_giflib(benchmark::State& state, const Bytes& file) {
  for (auto _ : state) {
    Reader reader{&file, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&reader, &read_from_vector, &error);
    if (gif == nullptr || DGifSlurp(gif) != GIF_OK) state.SkipWithError("giflib could not read the picture");
    benchmark::DoNotOptimize(gif->SavedImages);
    DGifCloseFile(gif, &error);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 640 * 480);
}
void BM_GiflibSlurp640x480(benchmark::State& state) { slurp_giflib(state, picture()); }
void BM_GiflibSlurpTitle(benchmark::State& state) { slurp_giflib(state, title_picture()); }
BENCHMARK(BM_GiflibSlurp640x480)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GiflibSlurpTitle)->Unit(benchmark::kMillisecond);

}  // namespace
