// Host file system and process facts, for the emulated DOS. Plain POSIX
// underneath; errors come back as negative errno values.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace host::files {

enum class OpenMode { kRead, kWrite, kReadWrite, kCreate };

// A descriptor >= 0, or -errno.
int open(const std::string& path, OpenMode mode);
// Bytes moved (may be short), or -errno.
long read(int fd, void* buffer, std::size_t count);
long write(int fd, const void* buffer, std::size_t count);
int seek(int fd, std::int64_t position);  // 0 or -errno
std::int64_t size(int fd);                // bytes, or -errno
int close(int fd);
int remove(const std::string& path);
int set_read_only(const std::string& path, bool read_only);
// Makes one directory (mode 0755); an existing one is not an error.
int make_directory(const std::string& path);

// Writes a complete new copy of `path` with `count` bytes at `position`
// replaced (the file is created, and extended with zeros, as needed), beside
// it in the same directory; flushes it to the disk and renames it over the
// original, keeping the original's mode (0644 for a new file). The file is
// therefore always either the old or the new one, never half-written. Works
// on a running executable. 0, or -errno (the original is then untouched).
//
// For the tests of that promise only: with LQG_FAULT_BEFORE_RENAME set in the
// environment, the process kills itself once the copy is on the disk and
// before the rename, as a power cut at the worst moment would.
int replace_range(const std::string& path, std::int64_t position, const void* bytes, std::size_t count);

// Writes a new file holding exactly `count` bytes beside `path`, flushes it
// and renames it over `path` (keeping an existing file's mode), with the
// same promise and the same LQG_FAULT_BEFORE_RENAME hook as replace_range.
int replace_contents(const std::string& path, const void* bytes, std::size_t count);
// Whether any directory entry goes by `path` (lstat succeeds).
bool exists(const std::string& path);
// Whether files can be created in the directory `path`.
bool directory_writable(const std::string& path);
// The user's documents folder: $XDG_DOCUMENTS_DIR, else the XDG_DOCUMENTS_DIR
// line of $XDG_CONFIG_HOME/user-dirs.dirs (~/.config by default), else
// ~/Documents; made if missing. Empty when no such folder can be had.
std::string documents_directory();

// The absolute path of the running executable, falling back to argv[0].
std::string executable_path(const char* argv0);
std::vector<std::pair<std::string, std::string>> environment();

// errno values that the emulated DOS maps to its error codes.
struct Errno {
  static int no_entry();
  static int not_dir();
  static int access();
  static int permission();
  static int busy_text();
  static int read_only_fs();
  static int bad_fd();
  static int too_many_files();
};

}  // namespace host::files
