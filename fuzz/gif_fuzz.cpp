// libFuzzer harness for Decode GIF: any bytes as a picture file, read in
// blocks through the work buffer and drawn into the emulated video memory
// (the palette mode from the input's length), and the LZW stage on its own
// with the minimum code size from the first byte. Nothing may read or
// write outside the tables, the stack, the buffers or video memory.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>

#include "graphics/gif.h"
#include "host/headless_host.h"
#include "platform/machine.h"
#include "platform/private/machine_wiring.h"

namespace {

struct Reader {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
};

bool read_block(void* context, std::uint8_t* buffer, std::uint16_t count, std::uint16_t& done) {
  auto& r = *static_cast<Reader*>(context);
  const std::size_t n = std::min<std::size_t>(count, r.size - r.at);
  if (n != 0) std::memcpy(buffer, r.data + r.at, n);
  r.at += n;
  done = static_cast<std::uint16_t>(n);
  return true;
}

void power_on() {
  static std::unique_ptr<host::Host> host = [] {
    host::Options options;
    options.headless = true;
    options.hang_timeout = host::kNever;
    std::string error;
    auto h = host::create_headless_host(options, &error);
    machine::attach(*h);
    return h;
  }();
}

}  // namespace

// The decoder waits for a retrace before it loads the DAC; the screen
// floor is not part of this build, and the wait does not matter here.
namespace text {
void wait_vertical_retrace() {}
}  // namespace text

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  power_on();
  static std::array<std::uint8_t, graphics::kGifWorkBytes> work;
  Reader reader{data, size};
  graphics::decode_gif(graphics::GifSource{&read_block, &reader}, work.data(), static_cast<std::uint8_t>(size % 3));
  if (size > 0) {
    static std::array<std::uint8_t, 4096> pixels;
    graphics::decode_lzw(std::span(data + 1, size - 1), data[0] % 12, pixels);
  }
  return 0;
}
