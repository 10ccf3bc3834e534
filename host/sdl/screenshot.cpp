// Screenshots: a free name in the output folder, then the PNG.
#include "host/sdl/screenshot.h"

#include <cstdio>
#include <filesystem>

#include "host/out_dir.h"
#include "host/png.h"

namespace host {

std::string save_screenshot(const Frame& frame, const std::string& out_dir, std::string* error) {
  namespace fs = std::filesystem;
  if (!make_out_dir(out_dir, error)) return "";
  for (int n = 1;; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "lqg-shot-%03d.png", n);
    const fs::path path = fs::path(out_dir) / name;
    std::error_code ec;
    if (fs::exists(path, ec)) continue;
    if (!write_png(path.string(), frame, error)) return "";
    return name;
  }
}

}  // namespace host
