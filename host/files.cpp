// POSIX side of the emulated DOS file services.
#include "host/files.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// The process environment as "NAME=value" strings, read by environment() below.
extern char** environ;

namespace host::files {

int open(const std::string& path, OpenMode mode) {
  // O_CLOEXEC keeps every descriptor opened here from passing into a program this process later
  // execs.
  int flags = O_CLOEXEC;
  switch (mode) {
    case OpenMode::kRead: flags |= O_RDONLY; break;
    case OpenMode::kWrite: flags |= O_WRONLY; break;
    case OpenMode::kReadWrite: flags |= O_RDWR; break;
    // kCreate empties an existing file. The 0644 below applies only when O_CREAT makes a new file,
    // and the umask still narrows it.
    case OpenMode::kCreate: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
  }
  const int fd = ::open(path.c_str(), flags, 0644);
  return fd >= 0 ? fd : -errno;
}

long read(int fd, void* buffer, std::size_t count) {
  std::size_t done = 0;
  // Repeats until `count` bytes have come or end of file is met, so a short result means end of
  // file. For example, asking 100 bytes with 60 left returns 60, because the next read gives 0 and
  // breaks the loop.
  while (done < count) {
    const ssize_t n = ::read(fd, static_cast<char*>(buffer) + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -errno;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<long>(done);
}

long write(int fd, const void* buffer, std::size_t count) {
  std::size_t done = 0;
  // Partial writes and EINTR are retried, so the result is `count` or -errno, never a short count.
  while (done < count) {
    const ssize_t n = ::write(fd, static_cast<const char*>(buffer) + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -errno;
    }
    done += static_cast<std::size_t>(n);
  }
  return static_cast<long>(done);
}

int seek(int fd, std::int64_t position) {
  // The position is absolute, from the file's start.
  return ::lseek(fd, static_cast<off_t>(position), SEEK_SET) < 0 ? -errno : 0;
}

std::int64_t size(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return -errno;
  return st.st_size;
}

int close(int fd) { return ::close(fd) == 0 ? 0 : -errno; }

int remove(const std::string& path) { return ::unlink(path.c_str()) == 0 ? 0 : -errno; }

int set_read_only(const std::string& path, bool read_only) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return -errno;
  // Keeps the permission and setuid/setgid/sticky bits only. Read-only clears write for owner,
  // group and others (0755 becomes 0555); writable adds owner write alone (0444 becomes 0644).
  mode_t mode = st.st_mode & 07777;
  mode = read_only ? (mode & ~static_cast<mode_t>(0222)) : (mode | S_IWUSR);
  return ::chmod(path.c_str(), mode) == 0 ? 0 : -errno;
}

int make_directory(const std::string& path) {
  if (::mkdir(path.c_str(), 0755) == 0) return 0;
  const int e = errno;
  struct stat st {};
  // EEXIST alone is not success: a non-directory of that name still returns -EEXIST. stat follows
  // links, so a link to a directory counts.
  if (e == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return 0;
  return -e;
}

namespace {

// Copies `source` (may be -1: no original) to `target`, with the range
// [position, position + count) taken from `bytes`.
int copy_patched(int source, int target, std::int64_t position, const unsigned char* bytes, std::size_t count) {
  std::vector<unsigned char> block(65536);
  std::int64_t at = 0;
  // Worked case: original 10 bytes, position 20, count 4. The first block copies 10 bytes
  // untouched. Then read gives 0 and 14 zeros are made, with bytes 20..23 overlaid. At 24 the next
  // empty read returns 0, giving a 24-byte file with zeros at 10..19.
  const std::int64_t end = position + static_cast<std::int64_t>(count);
  for (;;) {
    long n = 0;
    if (source >= 0) {
      n = read(source, block.data(), block.size());
      if (n < 0) return static_cast<int>(n);
    }
    // With no source, n stays 0 on every pass, so the output is zeros up to the range followed by
    // the range itself.
    if (n == 0) {
      if (at >= end) return 0;
      // Past the original's end: zeros up to the range, then the range.
      n = static_cast<long>(std::min<std::int64_t>(static_cast<std::int64_t>(block.size()), end - at));
      std::memset(block.data(), 0, static_cast<std::size_t>(n));
    }
    // The overlap of this block [at, at+n) with the range [position, end). It is empty when from
    // >= to, and the loop then changes nothing.
    const std::int64_t from = std::max(at, position);
    const std::int64_t to = std::min(at + n, end);
    for (std::int64_t i = from; i < to; ++i) {
      block[static_cast<std::size_t>(i - at)] = bytes[static_cast<std::size_t>(i - position)];
    }
    const long written = write(target, block.data(), static_cast<std::size_t>(n));
    if (written < 0) return static_cast<int>(written);
    // write() already loops, so a short count is taken as out of space.
    if (written != n) return -ENOSPC;
    at += n;
  }
}

}  // namespace

namespace {

// Writes a new file beside `path` through `fill` (given the original's
// descriptor, or -1 when there is none, and the new file's), flushes it and
// renames it over `path`, keeping the original's mode (0644 for a new
// file). On any failure the new file is removed and `path` is untouched.
template <typename Fill>
int write_beside_and_rename(const std::string& path, Fill fill, bool read_original) {
  const std::size_t slash = path.rfind('/');
  // "a.txt" gives ".", "/a" gives "/", "x/y/a" gives "x/y". The new file lives in the same
  // directory so that rename stays on one file system.
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);

  struct stat st {};
  mode_t mode = 0644;
  int source = -1;
  if (::stat(path.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
    if (read_original) {
      source = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (source < 0) return -errno;
    }
  } else if (errno != ENOENT) {
    return -errno;
  }

  std::string temp = dir;
  temp += "/.";
  temp += name;
  temp += ".new-XXXXXX";
  // mkstemp fills in the X's and creates the file exclusively with mode 0600; the fchmod below
  // then sets the kept mode.
  const int target = ::mkstemp(temp.data());
  if (target < 0) {
    const int e = errno;
    if (source >= 0) ::close(source);
    return -e;
  }
  // `fill` returns 0 or -errno.
  int result = fill(source, target);
  if (source >= 0) ::close(source);
  if (result == 0 && ::fchmod(target, mode) != 0) result = -errno;
  // The data must be on the disk before the rename points the name at it. Otherwise a crash could
  // leave the name on an empty or partial file.
  if (result == 0 && ::fsync(target) != 0) result = -errno;
  if (::close(target) != 0 && result == 0) result = -errno;
  // The hook fires only after a successful flush and close, so the test sees a complete temporary
  // file beside an untouched original.
  if (result == 0 && std::getenv("LQG_FAULT_BEFORE_RENAME") != nullptr) ::raise(SIGKILL);
  // Any failure up to here, including the rename, leaves `path` as it was and removes the
  // temporary file.
  if (result == 0 && ::rename(temp.c_str(), path.c_str()) != 0) result = -errno;
  if (result != 0) {
    ::unlink(temp.c_str());
    return result;
  }
  // The rename itself reaches the disk with the directory.
  const int d = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A failure to open or flush the directory is not reported; the replacement has already
  // happened.
  if (d >= 0) {
    ::fsync(d);
    ::close(d);
  }
  return 0;
}

}  // namespace

int replace_range(const std::string& path, std::int64_t position, const void* bytes, std::size_t count) {
  // A negative position would index before the file's start.
  if (position < 0) return -EINVAL;
  return write_beside_and_rename(
      path,
      [&](int source, int target) {
        return copy_patched(source, target, position, static_cast<const unsigned char*>(bytes), count);
      },
      true);
}

int replace_contents(const std::string& path, const void* bytes, std::size_t count) {
  return write_beside_and_rename(
      path,
      [&](int, int target) {
        const long written = write(target, bytes, count);
        if (written < 0) return static_cast<int>(written);
        return static_cast<std::size_t>(written) == count ? 0 : -ENOSPC;
      },
      false);
}

bool exists(const std::string& path) {
  struct stat st {};
  // lstat, so a dangling symbolic link still counts.
  return ::lstat(path.c_str(), &st) == 0;
}

// Adding an entry needs both write and search permission on the directory. access checks the real
// user id.
bool directory_writable(const std::string& path) { return ::access(path.c_str(), W_OK | X_OK) == 0; }

std::string documents_directory() {
  std::string dir;
  // The environment value is taken as it stands; a value from the file must be absolute.
  if (const char* d = std::getenv("XDG_DOCUMENTS_DIR"); d != nullptr && *d != '\0') dir = d;
  const char* home_env = std::getenv("HOME");
  const std::string home = home_env != nullptr ? home_env : "";
  if (dir.empty()) {
    // The user-dirs file: XDG_DOCUMENTS_DIR="$HOME/Documents"
    std::string config;
    if (const char* c = std::getenv("XDG_CONFIG_HOME"); c != nullptr && *c != '\0') {
      config = c;
    } else if (!home.empty()) {
      config = home + "/.config";
    }
    if (!config.empty()) {
      if (std::FILE* f = std::fopen((config + "/user-dirs.dirs").c_str(), "r")) {
        char line[4096];
        // Every matching line is read, and the last absolute one wins.
        while (std::fgets(line, sizeof line, f) != nullptr) {
          std::string l(line);
          const std::string key = "XDG_DOCUMENTS_DIR=\"";
          if (l.rfind(key, 0) != 0) continue;
          const std::size_t end = l.find('"', key.size());
          if (end == std::string::npos) continue;
          std::string value = l.substr(key.size(), end - key.size());
          // Only a leading "$HOME" is expanded: with HOME=/home/u, "$HOME/Docs" becomes
          // "/home/u/Docs".
          if (value.rfind("$HOME", 0) == 0) value = home + value.substr(5);
          if (!value.empty() && value[0] == '/') dir = value;
        }
        std::fclose(f);
      }
    }
  }
  if (dir.empty() && !home.empty()) dir = home + "/Documents";
  if (dir.empty()) return {};
  // Only the last path component is made; a missing parent makes this return empty.
  if (make_directory(dir) != 0) return {};
  return dir;
}

std::string executable_path(const char* argv0) {
  char buffer[PATH_MAX];
  // readlink adds no terminator, so its length is used. Where /proc/self/exe cannot be read, argv0
  // is returned as given.
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n > 0) return std::string(buffer, static_cast<std::size_t>(n));
  return argv0 != nullptr ? argv0 : "";
}

std::vector<std::pair<std::string, std::string>> environment() {
  std::vector<std::pair<std::string, std::string>> env;
  // Split at the first '=', so a value may itself contain '='. Entries without one are skipped.
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    const std::string entry(*e);
    const std::size_t eq = entry.find('=');
    if (eq == std::string::npos) continue;
    env.emplace_back(entry.substr(0, eq), entry.substr(eq + 1));
  }
  return env;
}

// These are positive errno values; the functions above return them negated, so a caller compares
// against -Errno::no_entry().
int Errno::no_entry() { return ENOENT; }
int Errno::not_dir() { return ENOTDIR; }
int Errno::access() { return EACCES; }
int Errno::permission() { return EPERM; }
int Errno::busy_text() { return ETXTBSY; }
int Errno::read_only_fs() { return EROFS; }
int Errno::bad_fd() { return EBADF; }
int Errno::too_many_files() { return EMFILE; }

}  // namespace host::files
