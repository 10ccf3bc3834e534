// The output folder, made with its parents when it is missing.
#include "host/out_dir.h"

#include <filesystem>
#include <system_error>

namespace host {

bool make_out_dir(const std::string& dir, std::string* error) {
  namespace fs = std::filesystem;
  if (dir.empty()) return true;
  std::error_code ec;
  if (fs::is_directory(dir, ec)) return true;
  fs::create_directories(dir, ec);
  if (ec && !fs::is_directory(dir)) {
    if (error != nullptr) *error = dir + ": " + ec.message();
    return false;
  }
  return true;
}

}  // namespace host
