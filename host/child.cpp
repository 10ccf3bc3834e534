// Child programs: the private folder, DOSBox's configuration, the process
// and the cleaning up. See child.h for what runs where.
//
// Everything the signal handler needs is kept in plain static storage (the
// folder's path, the child's pid, the previous handlers), and the folder is
// removed with system calls only (openat, getdents64, unlinkat), so the
// same removal serves the normal end and a signal.
#include "host/child.h"
#include "host/files.h"
#include "host/host.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

extern char** environ;

namespace host::child {
namespace {

constexpr char kImageName[] = "lqg-temp.exe";
constexpr char kDosExeName[] = "LQG-TEMP.EXE";
constexpr char kDosComName[] = "LQG-TEMP.COM";
constexpr char kModeHelperName[] = "LQGMODE.COM";
constexpr char kModeFileName[] = "MODE";

// The helper that DOSBox runs after the program, from a drive mounted only
// then: it writes the video mode the program left (INT 10h AH=0Fh) into the
// one-byte file MODE in the current folder (its own drive's).
//     org 100h
//     mov ah, 0Fh / int 10h / mov [mode], al
//     mov ah, 3Ch / xor cx, cx / mov dx, fname / int 21h / jc done
//     mov bx, ax / mov ah, 40h / mov cx, 1 / mov dx, mode / int 21h
//     mov ah, 3Eh / int 21h
//   done: mov ax, 4C00h / int 21h
//   fname db "MODE", 0
//   mode db 0
constexpr std::array<std::uint8_t, 45> kModeHelper = {
    0xb4, 0x0f, 0xcd, 0x10, 0xa2, 0x2c, 0x01, 0xb4, 0x3c, 0x31, 0xc9, 0xba, 0x27, 0x01, 0xcd,
    0x21, 0x72, 0x10, 0x89, 0xc3, 0xb4, 0x40, 0xb9, 0x01, 0x00, 0xba, 0x2c, 0x01, 0xcd, 0x21,
    0xb4, 0x3e, 0xcd, 0x21, 0xb8, 0x00, 0x4c, 0xcd, 0x21, 0x4d, 0x4f, 0x44, 0x45, 0x00, 0x00};

constexpr std::array<int, 4> kSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The run in flight, readable from a signal handler.
char g_dir[PATH_MAX] = {};
volatile pid_t g_pid = 0;
Kind g_kind = Kind::kNative;
std::array<struct sigaction, kSignals.size()> g_previous{};
bool g_handlers_installed = false;
bool g_exit_hook = false;

// Removes the folder `name` under `parent` and everything in it, with
// system calls only. Entries removed while reading a folder can make the
// listing skip others, so a folder is read again until a pass removes
// nothing.
void remove_tree_at(int parent, const char* name, int depth) {
  const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    alignas(8) char buffer[2048];
    for (int pass = 0; pass < 64; ++pass) {
      bool removed = false;
      ::lseek(fd, 0, SEEK_SET);
      for (;;) {
        const ssize_t n = ::getdents64(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        for (ssize_t at = 0; at < n;) {
          const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
          at += entry->d_reclen;
          const char* e = entry->d_name;
          if (e[0] == '.' && (e[1] == '\0' || (e[1] == '.' && e[2] == '\0'))) continue;
          if (::unlinkat(fd, e, 0) == 0) {
            removed = true;
          } else if (errno == EISDIR && depth < 16) {
            remove_tree_at(fd, e, depth + 1);
            removed = true;
          }
        }
      }
      if (!removed) break;
    }
    ::close(fd);
  }
  ::unlinkat(parent, name, AT_REMOVEDIR);
}

void remove_folder() {
  if (g_dir[0] != '\0') remove_tree_at(AT_FDCWD, g_dir, 0);
  g_dir[0] = '\0';
}

void restore_handlers() {
  if (!g_handlers_installed) return;
  for (std::size_t i = 0; i < kSignals.size(); ++i) ::sigaction(kSignals[i], &g_previous[i], nullptr);
  g_handlers_installed = false;
}

// The reader is being ended while a child runs: the child goes first, then
// its folder, then the signal does what it would have done.
void on_signal(int signal) {
  const int saved = errno;
  const pid_t pid = g_pid;
  if (pid > 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    g_pid = 0;
  }
  remove_folder();
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    if (kSignals[i] == signal) ::sigaction(signal, &g_previous[i], nullptr);
  }
  g_handlers_installed = false;
  ::raise(signal);
  errno = saved;
}

void install_handlers() {
  struct sigaction action {};
  action.sa_handler = &on_signal;
  sigemptyset(&action.sa_mask);
  for (const int s : kSignals) sigaddset(&action.sa_mask, s);
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    struct sigaction previous {};
    ::sigaction(kSignals[i], nullptr, &previous);
    g_previous[i] = previous;
    // A signal the reader ignores stays ignored.
    if (previous.sa_handler != SIG_IGN) ::sigaction(kSignals[i], &action, nullptr);
  }
  g_handlers_installed = true;
}

bool write_all(const std::string& path, const void* data, std::size_t size, mode_t mode) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return false;
  const bool written = files::write(fd, data, size) == static_cast<long>(size);
  return ::close(fd) == 0 && written;
}

std::string read_small(const std::string& path) {
  std::string out;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return out;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
    if (out.size() > 65536) out.erase(0, out.size() - 65536);
  }
  ::close(fd);
  return out;
}

std::string temp_base() {
  const char* t = std::getenv("TMPDIR");
  std::string base = t != nullptr && t[0] != '\0' ? t : "/tmp";
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return base;
}

// DOSBox's mount command takes a path in double quotes; a path holding one
// cannot be given.
std::string quoted(const std::string& path) { return "\"" + path + "\""; }

std::string dosbox_config(const std::string& dir, Kind kind, bool headless) {
  std::string c;
  c += "# Written by the Gazette reader for one run of a DOS program; removed when it ends.\n";
  c += "[sdl]\nfullscreen=false\nautolock=false\n";
  c += "[dosbox]\nmachine=svga_s3\nmemsize=16\n";
  // Demos are written for the fastest machine around.
  c += "[cpu]\ncore=auto\ncycles=max\n";
  c += headless ? "[mixer]\nnosound=true\n" : "[mixer]\nnosound=false\n";
  c += "[dos]\nxms=true\nems=true\numb=true\n";
  c += "[autoexec]\n@echo off\n";
  c += "mount c " + quoted(dir + "/c") + "\n";
  c += "c:\n";
  c += kind == Kind::kDosExe ? kDosExeName : kDosComName;
  c += "\n";
  c += "mount d " + quoted(dir + "/d") + "\n";
  c += "d:\n";
  c += std::string(kModeHelperName) + "\n";
  c += "exit\n";
  return c;
}

// The reader's environment, with SDL's dummy drivers for a headless run.
std::vector<std::string> child_environment(bool headless) {
  std::vector<std::string> env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    const std::string_view v(*e);
    if (headless && (v.starts_with("SDL_VIDEODRIVER=") || v.starts_with("SDL_AUDIODRIVER="))) continue;
    env.emplace_back(v);
  }
  if (headless) {
    env.emplace_back("SDL_VIDEODRIVER=dummy");
    env.emplace_back("SDL_AUDIODRIVER=dummy");
  }
  return env;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> p;
  for (std::string& s : strings) p.push_back(s.data());
  p.push_back(nullptr);
  return p;
}

Start fail(Start why, std::string* why_not, std::string text) {
  remove_folder();
  if (why_not != nullptr) *why_not = std::move(text);
  return why;
}

// The last line of DOSBox's output that says something.
std::string last_line(const std::string& text) {
  std::size_t end = text.size();
  while (end > 0) {
    while (end > 0 && (text[end - 1] == '\n' || text[end - 1] == '\r' || text[end - 1] == ' ')) --end;
    const std::size_t begin = text.rfind('\n', end == 0 ? 0 : end - 1);
    const std::size_t from = begin == std::string::npos ? 0 : begin + 1;
    if (end > from) return text.substr(from, end - from);
    if (begin == std::string::npos) break;
    end = begin;
  }
  return {};
}

}  // namespace

Kind kind_of(std::span<const std::uint8_t> image) {
  if (image.size() >= 2 && image[0] == 'M' && image[1] == 'Z') return Kind::kDosExe;
  if (image.size() >= 4 && image[0] == 0x7F && image[1] == 'E' && image[2] == 'L' && image[3] == 'F') return Kind::kNative;
  return Kind::kDosCom;
}

Start start(std::span<const std::uint8_t> image, bool headless, std::string* why_not) {
  if (running()) abandon();
  if (!g_exit_hook) {
    std::atexit(&abandon);
    g_exit_hook = true;
  }
  const Kind kind = kind_of(image);
  const std::string base = temp_base();
  std::string dir = base + "/lqg-XXXXXX";
  if (dir.size() >= sizeof g_dir || ::mkdtemp(dir.data()) == nullptr) {
    const int e = dir.size() >= sizeof g_dir ? ENAMETOOLONG : errno;
    return fail(Start::kNoFolder, why_not,
                "lqg: the program could not be written into a private folder in " + base + ": " + std::strerror(e));
  }
  std::memcpy(g_dir, dir.c_str(), dir.size() + 1);
  ::chmod(g_dir, 0700);  // mkdtemp's own mode; whatever the umask says

  const bool dos = kind != Kind::kNative;
  const std::string program =
      dos ? dir + "/c/" + (kind == Kind::kDosExe ? kDosExeName : kDosComName) : dir + "/" + kImageName;
  const std::string config = dir + "/dosbox.conf";
  const std::string log = dir + "/dosbox.log";
  bool written = true;
  if (dos) {
    const std::string text = dosbox_config(dir, kind, headless);
    written = ::mkdir((dir + "/c").c_str(), 0700) == 0 && ::mkdir((dir + "/d").c_str(), 0700) == 0 &&
              write_all(dir + "/d/" + kModeHelperName, kModeHelper.data(), kModeHelper.size(), 0600) &&
              write_all(config, text.data(), text.size(), 0600);
  }
  written = written && write_all(program, image.data(), image.size(), dos ? 0600 : 0700);
  if (!written) {
    const int e = errno;
    return fail(Start::kNoFolder, why_not,
                "lqg: the program could not be written into a private folder in " + base + ": " + std::strerror(e));
  }

  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // The child starts with default signal handling, whatever the reader set.
  sigset_t defaults;
  sigemptyset(&defaults);
  for (const int s : kSignals) sigaddset(&defaults, s);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<std::string> args;
  if (dos) {
    // DOSBox's chatter goes to a log in the folder: it is no part of the
    // reader's console, but its last line says why DOSBox gave up.
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&files, 1, 2);
    args = {"dosbox", "-conf", config};
  } else {
    args = {program};  // an empty command line
  }
  std::vector<std::string> env = child_environment(headless);
  std::vector<char*> argv = pointers(args);
  std::vector<char*> envp = pointers(env);

  install_handlers();
  pid_t pid = 0;
  const int r = dos ? ::posix_spawnp(&pid, "dosbox", &files, &attributes, argv.data(), envp.data())
                    : ::posix_spawn(&pid, program.c_str(), &files, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attributes);
  if (r != 0) {
    restore_handlers();
    if (dos && r == ENOENT) {
      return fail(Start::kNoRunner, why_not,
                  "lqg: this DOS program needs DOSBox, and no 'dosbox' was found on the PATH (Debian package "
                  "dosbox)");
    }
    return fail(Start::kRefused, why_not,
                std::string("lqg: the program could not be started: ") + (dos ? "dosbox: " : "") + std::strerror(r));
  }
  g_pid = pid;
  g_kind = kind;
  return Start::kStarted;
}

bool running() { return g_pid > 0; }

bool ended(End* end) {
  if (g_pid <= 0) return true;
  int status = 0;
  const pid_t r = ::waitpid(g_pid, &status, WNOHANG);
  if (r == 0) return false;
  if (r < 0 && errno == EINTR) return false;
  g_pid = 0;
  End result;
  if (g_kind != Kind::kNative && g_dir[0] != '\0') {
    const std::string dir = g_dir;
    const std::string mode = read_small(dir + "/d/" + kModeFileName);
    if (mode.size() == 1) result.video_mode = static_cast<std::uint8_t>(mode[0]);
    // (-1 from waitpid: someone else reaped it, and its status is lost.)
    const bool failed = r > 0 && (!WIFEXITED(status) || WEXITSTATUS(status) != 0);
    if (failed) {
      std::string why = last_line(read_small(dir + "/dosbox.log"));
      result.note = "lqg: DOSBox gave up" + (why.empty() ? std::string() : ": " + why);
    }
  }
  remove_folder();
  restore_handlers();
  if (end != nullptr) *end = std::move(result);
  return true;
}

void abandon() {
  const pid_t pid = g_pid;
  if (pid > 0) {
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {  // a second for it to go, then no more asking
      if (::waitpid(pid, nullptr, WNOHANG) != 0) break;
      ::usleep(10'000);
      if (i == 99) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
      }
    }
    g_pid = 0;
  }
  remove_folder();
  restore_handlers();
}

}  // namespace host::child

namespace host {

child::Start Host::start_child(std::span<const std::uint8_t> image, std::string* why_not) {
  return child::start(image, false, why_not);
}

bool Host::child_ended(child::End* end) { return child::ended(end); }

}  // namespace host
