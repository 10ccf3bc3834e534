#include "data/issue_directory.h"

namespace data {
namespace {

struct DirectoryImage {
  char magic[16];
  std::uint8_t bytes[issue::kDirectoryBytes];
};

// Initialised (not zero) data, so that the image lies in the program file
// where the builder can patch it.
[[gnu::used]] volatile DirectoryImage g_directory = {
    {'L', 'Q', 'G', '-', 'I', 'S', 'S', 'U', 'E', '-', 'D', 'I', 'R', '-', '0', '1'}, {}};

}  // namespace

std::array<std::uint8_t, issue::kDirectoryBytes> issue_directory_bytes() {
  std::array<std::uint8_t, issue::kDirectoryBytes> out{};
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = g_directory.bytes[i];
  return out;
}

bool issue_directory_written() {
  for (std::uint8_t b : issue_directory_bytes()) {
    if (b != 0) return true;
  }
  return false;
}

}  // namespace data
