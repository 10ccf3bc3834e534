// File helpers on POSIX calls, so that the mode, the flush and the rename
// are exactly what the build promises.
#include "files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

namespace builder {

// Each character goes through unsigned char because std::tolower is undefined for negative values
// other than EOF.
std::string lower_extension(const std::filesystem::path& path) {
  std::string ext = path.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}

// The size comes from seeking to the end; a file of 0 bytes gives an empty vector and success.
bool read_file(const std::filesystem::path& path, std::vector<std::uint8_t>& out, std::string& error) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    error = "it is a folder";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = std::strerror(errno);
    return false;
  }
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  in.seekg(0, std::ios::beg);
  out.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
  if (size > 0 && !in.read(reinterpret_cast<char*>(out.data()), size)) {
    error = "read failed";
    return false;
  }
  return true;
}

bool write_file_atomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes, unsigned mode,
                           std::string& error) {
  // mkstemp fills in the XXXXXX in place, hence temp.data(); the temporary file lies in the
  // target's folder, so the rename never crosses file systems.
  std::string temp = path.string() + ".tmp-XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) {
    error = "cannot create a file beside " + path.string() + ": " + std::strerror(errno);
    return false;
  }
  // Every failure after the temporary file exists closes and removes it, so nothing is left
  // behind.
  auto fail = [&](const char* what) {
    error = std::string(what) + " " + temp + ": " + std::strerror(errno);
    close(fd);
    unlink(temp.c_str());
    return false;
  };
  std::size_t done = 0;
  // write() may take fewer bytes than asked, so it loops over the rest and retries when
  // interrupted by a signal.
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("cannot write");
    }
    done += static_cast<std::size_t>(n);
  }
  // Set explicitly, since mkstemp creates the file readable and writable by its owner only.
  if (fchmod(fd, static_cast<mode_t>(mode)) != 0) return fail("cannot set the mode of");
  // Flushed before the rename so that the name never points at contents not yet on disk.
  if (fsync(fd) != 0) return fail("cannot flush");
  // Not routed through fail(), which would close the descriptor a second time.
  if (close(fd) != 0) {
    error = "cannot close " + temp + ": " + std::strerror(errno);
    unlink(temp.c_str());
    return false;
  }
  if (rename(temp.c_str(), path.c_str()) != 0) {
    error = "cannot rename " + temp + " to " + path.string() + ": " + std::strerror(errno);
    unlink(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace builder
