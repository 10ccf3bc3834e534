#include "host/options.h"

#include <cstdlib>
#include <cstring>

#include "host/headless_host.h"
#include "host/sdl_host.h"

namespace host {
namespace {

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? v : "";
}

bool env_flag(const char* name) {
  const std::string v = env(name);
  return !v.empty() && v != "0";
}

}  // namespace

bool parse_options(int argc, char** argv, Options& options, std::vector<std::string>& program_args,
                   std::string* error) {
  options.headless = env("LQG_HOST") == "headless";
  options.script = env("LQG_SCRIPT");
  if (!env("LQG_OUT").empty()) options.out_dir = env("LQG_OUT");
  options.wav = env("LQG_WAV");
  options.fullscreen = env_flag("LQG_FULLSCREEN");
  options.square_pixels = env_flag("LQG_SQUARE_PIXELS");
  if (!env("LQG_DOS_MEMORY_KB").empty()) {
    options.dos_memory_kb = static_cast<unsigned>(std::strtoul(env("LQG_DOS_MEMORY_KB").c_str(), nullptr, 10));
  }
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&](std::string& into) {
      if (i + 1 >= argc) {
        *error = arg + " needs a value";
        return false;
      }
      into = argv[++i];
      return true;
    };
    if (arg == "--headless") {
      options.headless = true;
    } else if (arg == "--script") {
      if (!value(options.script)) return false;
    } else if (arg == "--out") {
      if (!value(options.out_dir)) return false;
    } else if (arg == "--wav") {
      if (!value(options.wav)) return false;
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

std::unique_ptr<Host> create(const Options& options, std::string* error) {
  if (options.headless) return create_headless_host(options, error);
  return create_sdl_host(options, error);
}

}  // namespace host
