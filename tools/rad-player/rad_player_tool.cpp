// lqg-rad: plays a RAD version 1 file through the reader's own music player
// on the emulated machine with the headless host (virtual clock).
//
//   lqg-rad FILE --wav OUT.wav [--seconds N]   record N seconds (default 60)
//   lqg-rad FILE --dump [--ticks N]            print the register stream
//   options: --master N (master volume 0..64, default 64), --help
//
// The dump has one line per chip write, "tick register value" with register
// and value in two hex digits; Play tune's own writes are tick 0, the first
// tick of the tune is tick 1.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "host/options.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/private/machine_wiring.h"
#include "sound/private/rad_player_state.h"
#include "sound/rad_player.h"

namespace {

constexpr const char* kUsage =
    "usage: lqg-rad FILE --wav OUT.wav [--seconds N] [--master N]\n"
    "       lqg-rad FILE --dump [--ticks N] [--master N]\n"
    "Plays a RAD version 1 module through the reader's music player on the\n"
    "emulated machine (headless, virtual clock).\n"
    "  --wav FILE    record the sound as a WAV file\n"
    "  --seconds N   how long to record (default 60)\n"
    "  --dump        print every chip write: tick, register, value (hex)\n"
    "  --ticks N     how many ticks to dump (default 500)\n"
    "  --master N    master volume 0..64 (default 64)\n"
    "  --help        this text\n";

constexpr std::size_t kHeaderBytes = 17;
constexpr const char kSignature[] = "RAD by REALiTY!!";
constexpr machine::Nanos kSecond = 1'000'000'000;

struct Arguments {
  std::string file;
  std::string wav;
  long seconds = 60;
  bool dump = false;
  long ticks = 500;
  long master = sound::kMaxMasterVolume;
};

std::uint32_t g_first_tick = 0;
std::string g_dump;

void dump_write(std::uint8_t reg, std::uint8_t value) {
  char line[32];
  std::snprintf(line, sizeof line, "%u %02X %02X\n", sound::ticks_run() - g_first_tick, reg, value);
  g_dump += line;
  sound::chip_port_write(reg, value);
}

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "lqg-rad: %s\n", message.c_str());
  std::exit(1);
}

bool number(const char* text, long low, long high, long& out) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || v < low || v > high) return false;
  out = v;
  return true;
}

Arguments parse(int argc, char** argv) {
  Arguments a;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      std::exit(0);
    } else if (arg == "--dump") {
      a.dump = true;
    } else if (arg == "--wav" && has_value) {
      a.wav = argv[++i];
    } else if (arg == "--seconds" && has_value) {
      if (!number(argv[++i], 1, 24 * 3600, a.seconds)) fail("--seconds takes a whole number of seconds");
    } else if (arg == "--ticks" && has_value) {
      if (!number(argv[++i], 0, 100'000'000, a.ticks)) fail("--ticks takes a whole number");
    } else if (arg == "--master" && has_value) {
      if (!number(argv[++i], 0, sound::kMaxMasterVolume, a.master)) fail("--master takes 0..64");
    } else if (arg.rfind("--", 0) == 0) {
      fail("unknown option or missing value: " + arg + " (see --help)");
    } else if (a.file.empty()) {
      a.file = arg;
    } else {
      fail("one file at a time (see --help)");
    }
  }
  if (a.file.empty()) fail("no RAD file given (see --help)");
  if (a.dump == !a.wav.empty()) fail("give either --wav FILE or --dump (see --help)");
  return a;
}

// The module body: the file without its signature and version byte.
std::vector<std::uint8_t> load_body(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail("cannot open " + path);
  const std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (file.size() < kHeaderBytes || std::memcmp(file.data(), kSignature, kHeaderBytes - 1) != 0) {
    fail(path + " is not a RAD module (no RAD signature)");
  }
  const std::uint8_t version = file[kHeaderBytes - 1];
  if (version != 0x10) {
    char message[96];
    std::snprintf(message, sizeof message, " is RAD version %u.%u; only version 1 modules play", version >> 4,
                  version & 0x0F);
    fail(path + message);
  }
  return {file.begin() + kHeaderBytes, file.end()};
}

}  // namespace

int main(int argc, char** argv) {
  const Arguments args = parse(argc, argv);
  // The player keeps pointers into the body while it plays: it lives until exit.
  static const std::vector<std::uint8_t> body = load_body(args.file);

  host::Options options;
  options.headless = true;
  options.wav = args.wav;
  options.hang_timeout = host::kNever;
  std::string error;
  static std::unique_ptr<host::Host> machine_host = host::create(options, &error);
  if (!machine_host) fail(error);
  machine::attach(*machine_host);

  sound::install_player();
  if (!sound::chip_present()) {
    if (!args.dump) std::fprintf(stderr, "lqg-rad: no FM chip answers at 388h; the recording stays silent\n");
    sound::assume_chip_present();  // the register stream does not need one
  }
  sound::set_master_volume(static_cast<int>(args.master));
  if (args.dump) sound::set_chip_sink(&dump_write);
  g_first_tick = sound::ticks_run();
  if (sound::play_tune(body) != sound::PlayStatus::kStarted) fail("the player did not start the tune");

  if (args.dump) {
    while (sound::ticks_run() - g_first_tick < static_cast<std::uint32_t>(args.ticks)) machine::wait_for_interrupt();
    sound::set_chip_sink(nullptr);
    std::fwrite(g_dump.data(), 1, g_dump.size(), stdout);
  } else {
    const machine::Nanos start = machine::now();
    const bool progress = args.seconds >= 10;
    for (long s = 1; s <= args.seconds; ++s) {
      machine::wait_until(start + s * kSecond);
      if (progress) std::fprintf(stderr, "\rlqg-rad: %ld / %ld s", s, args.seconds);
    }
    if (progress) std::fputc('\n', stderr);
  }
  std::fflush(stdout);
  dos::terminate(0);  // stops the music, gives the timer back, closes the host (and its recording)
}
