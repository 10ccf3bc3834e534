/*
 * Fills Options from the LQG_* environment variables first and the command line after, so an
 * argument overrides its variable; also builds the help text and picks the host. parse_options
 * stops at the first bad value with a one-line message in *error, leaving Options partly filled;
 * every argument it does not know, even an unknown --name, goes to program_args in its order.
 */
#include "host/options.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "host/headless_host.h"
#include "host/sdl/sdl_host.h"

namespace host {
namespace {

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? v : "";
}

// A flag is on when the variable is set to anything but empty or "0", so LQG_NO_OPL=no still turns
// the chip off.
bool env_flag(const char* name) {
  const std::string v = env(name);
  return !v.empty() && v != "0";
}

// "16384" or "none" (-1).
bool parse_xms(const std::string& v, int& kb) {
  if (v == "none") {
    kb = -1;
    return true;
  }
  // strtoul on an empty string reads nothing and leaves end at the terminator, so the empty check
  // below is what refuses "" rather than taking it as 0; a trailing character, as in "16k", stops
  // end short and is refused too. kb is left as it was on failure.
  char* end = nullptr;
  const unsigned long n = std::strtoul(v.c_str(), &end, 10);
  if (v.empty() || *end != '\0' || n > 65535) return false;
  kb = static_cast<int>(n);
  return true;
}

// "4.05", "2.00" or "none" (0).
bool parse_sound_blaster(const std::string& v, int& version) {
  // Only these exact spellings count, stored as major * 100 + minor: "4.05" gives 405, while "4.5"
  // is refused.
  if (v == "none") version = 0;
  else if (v == "4.05") version = 405;
  else if (v == "2.00") version = 200;
  else return false;
  return true;
}

}  // namespace

bool parse_options(int argc, char** argv, Options& options, std::vector<std::string>& program_args,
                   std::string* error) {
  // Headless, script, wav, printer and the three flags are overwritten whatever the caller put
  // there; an unset variable gives false or an empty string.
  options.headless = env("LQG_HOST") == "headless";
  options.script = env("LQG_SCRIPT");
  // An empty LQG_OUT keeps the default folder "." instead of clearing it.
  if (!env("LQG_OUT").empty()) options.out_dir = env("LQG_OUT");
  options.wav = env("LQG_WAV");
  options.printer = env("LQG_PRINTER");
  options.opl = !env_flag("LQG_NO_OPL");
  options.fullscreen = env_flag("LQG_FULLSCREEN");
  options.square_pixels = env_flag("LQG_SQUARE_PIXELS");
  if (!env("LQG_DOS_MEMORY_KB").empty()) {
    options.dos_memory_kb = static_cast<unsigned>(std::strtoul(env("LQG_DOS_MEMORY_KB").c_str(), nullptr, 10));
  }
  if (!env("LQG_XMS_KB").empty() && !parse_xms(env("LQG_XMS_KB"), options.xms_kb)) {
    *error = "LQG_XMS_KB must be a number of kilobytes (0..65535) or none";
    return false;
  }
  // A bad value in the environment fails the run before the command line is read, even when an
  // argument would have overridden it.
  if (!env("LQG_SOUND_BLASTER").empty() && !parse_sound_blaster(env("LQG_SOUND_BLASTER"), options.sound_blaster)) {
    *error = "LQG_SOUND_BLASTER must be 4.05, 2.00 or none";
    return false;
  }
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Takes the next argument as the value and moves i past it, so that a value such as a file
    // name is never read as an option or a program argument; at the end of argv it writes the
    // error.
    auto value = [&](std::string& into) {
      if (i + 1 >= argc) {
        *error = arg + " needs a value";
        return false;
      }
      into = argv[++i];
      return true;
    };
    // --help only sets the flag: parsing goes on, and a later bad option still fails.
    if (arg == "--help") {
      options.help = true;
    } else if (arg == "--headless") {
      options.headless = true;
    } else if (arg == "--script") {
      if (!value(options.script)) return false;
    } else if (arg == "--out") {
      if (!value(options.out_dir)) return false;
    } else if (arg == "--wav") {
      if (!value(options.wav)) return false;
    } else if (arg == "--no-opl") {
      options.opl = false;
    } else if (arg == "--xms") {
      std::string v;
      if (!value(v)) return false;
      // A repeated option keeps its last value: --xms 4096 --xms none leaves -1.
      if (!parse_xms(v, options.xms_kb)) {
        *error = "--xms needs a number of kilobytes (0..65535) or none";
        return false;
      }
    } else if (arg == "--sound-blaster") {
      std::string v;
      if (!value(v)) return false;
      if (!parse_sound_blaster(v, options.sound_blaster)) {
        *error = "--sound-blaster needs 4.05, 2.00 or none";
        return false;
      }
    } else if (arg == "--printer") {
      if (!value(options.printer)) return false;
    } else if (arg == "--fullscreen") {
      options.fullscreen = true;
    } else if (arg == "--square-pixels") {
      options.square_pixels = true;
    } else {
      program_args.push_back(arg);
    }
  }
  return true;
}

std::string usage(const std::string& program) {
  // filename() of a path that ends in a separator is empty, hence the fallback name.
  const std::string name = std::filesystem::path(program).filename().string();
  return "Usage: " + (name.empty() ? std::string("lqg") : name) +
         " [HOST OPTION]... [PROGRAM ARGUMENT]...\n"
         "Runs the program on an emulated PC, in a window or headless. Host options\n"
         "are taken out of the command line; the other arguments go to the program\n"
         "(/? lists its own).\n"
         "\n"
         "Host options:\n"
         "  --headless        run on a virtual clock, with no window and no sound\n"
         "  --script FILE     play an input script (keys, clicks, snapshots)\n"
         "  --out DIR         where snapshots and screenshots go, made if missing\n"
         "                    (default: the current folder)\n"
         "  --wav FILE        record the sound (headless)\n"
         "  --no-opl          an emulated PC without the AdLib FM chip\n"
         "  --xms KB|none     extended memory of the XMS driver in KB (default 16384),\n"
         "                    or no driver\n"
         "  --sound-blaster V the Sound Blaster's DSP version: 4.05 (default), 2.00,\n"
         "                    or none for a PC without the card\n"
         "  --printer P       where the printer (LPT1) prints: file:PATH appends its\n"
         "                    bytes to PATH (file:PATH:utf8 converted to UTF-8), as does\n"
         "                    a PATH ending in .txt; none refuses every job; any other\n"
         "                    name is a CUPS printer; without it, CUPS's default printer\n"
         "  --fullscreen      start in full screen (Alt+Enter toggles it)\n"
         "  --square-pixels   show square pixels instead of the 4:3 picture\n"
         "  --help            print this help and exit\n"
         "\n"
         "Environment:\n"
         "  LQG_HOST=headless      as --headless\n"
         "  LQG_SCRIPT=FILE        as --script\n"
         "  LQG_OUT=DIR            as --out\n"
         "  LQG_WAV=FILE           as --wav\n"
         "  LQG_NO_OPL=1           as --no-opl\n"
         "  LQG_FULLSCREEN=1       as --fullscreen\n"
         "  LQG_SQUARE_PIXELS=1    as --square-pixels\n"
         "  LQG_DOS_MEMORY_KB=N    free conventional memory of the emulated PC in KB\n"
         "                         (default 560)\n"
         "  LQG_XMS_KB=KB|none     as --xms\n"
         "  LQG_SOUND_BLASTER=V    as --sound-blaster\n"
         "  LQG_PRINTER=P          as --printer\n"
         "  BLASTER=...            the card's settings as the program sees them\n"
         "                         (default A220 I7 D1 H5 T6 when a card is present)\n"
         "  SDL_RENDER_DRIVER=software  draw with the host's own scaler, without GL\n"
         "\n"
         "In the window, F12 saves a screenshot and Alt+Enter toggles full screen.\n";
}

// The choice rests on options.headless alone; the chosen host gets the whole Options as they are.
std::unique_ptr<Host> create(const Options& options, std::string* error) {
  if (options.headless) return create_headless_host(options, error);
  return create_sdl_host(options, error);
}

}  // namespace host
