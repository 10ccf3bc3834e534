/*
 * Gives tests temporary folders, file helpers, an in-process headless machine and child processes
 * whose output is captured. make_temp_dir records each folder in one function-local TempDirs,
 * which removes them all when the test process exits. HeadlessMachine writes its script into its
 * own temporary folder, creates the headless host and attaches the machine to it. run_headless
 * passes the script and output folder to the program through LQG_ variables and hands off to
 * run_process. run_process forks, execs and reads both output streams with poll until they close
 * or the deadline passes.
 */
#include "support/headless.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "host/headless_host.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/private/dos_process.h"
#include "platform/private/machine_wiring.h"

namespace test {

namespace {

// The folders a test made go when its process ends (each test runs in a
// process of its own), so runs of the suite leave nothing behind;
// LQG_KEEP_TEST_FILES=1 keeps them for a look after a failure.
class TempDirs {
 public:
  void add(const std::string& dir) { dirs_.push_back(dir); }
  ~TempDirs() {
    const char* keep = std::getenv("LQG_KEEP_TEST_FILES");
    // Only the first character is checked: a value that is not empty and does not start with '0'
    // keeps the folders, so "1" keeps them while "0" or an empty value removes them.
    if (keep != nullptr && *keep != '\0' && *keep != '0') return;
    namespace fs = std::filesystem;
    for (const std::string& dir : dirs_) {
      std::error_code ec;
      // Tests make folders read-only on purpose; open them again first.
      for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
           it.increment(ec)) {
        // Any error ends the walk quietly through ec; removal is still tried afterwards.
        if (it->is_directory(ec)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
      }
      // The iterator does not visit the top folder itself, so it is opened here separately.
      fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
      // Errors go to ec rather than throwing, because this runs in a destructor at process exit.
      fs::remove_all(dir, ec);
    }
  }

 private:
  std::vector<std::string> dirs_;
};

TempDirs& temp_dirs() {
  // The forked child in run_process leaves through execv or _exit, and neither runs this
  // destructor, so only the test process removes the folders.
  static TempDirs dirs;
  return dirs;
}

}  // namespace

std::string make_temp_dir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/lqg-test-XXXXXX";
  // mkdtemp replaces the XXXXXX in place, so pattern holds the real path afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  temp_dirs().add(pattern);
  return pattern;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  // A missing file yields an empty string, not an error.
  s << in.rdbuf();
  return s.str();
}

void write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

std::vector<std::string> lines_of(const std::string& path) {
  std::vector<std::string> out;
  std::istringstream in(read_file(path));
  // A final line without a newline is still returned, and a trailing newline adds no empty line.
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

HeadlessMachine::HeadlessMachine(const std::string& script) : out_dir_(make_temp_dir()) {
  host::Options options;
  options.headless = true;
  options.out_dir = out_dir_;
  options.hang_timeout = host::kNever;
  if (!script.empty()) {
    options.script = out_dir_ + "/script.txt";
    write_file(options.script, script);
  }
  std::string error;
  host_ = host::create_headless_host(options, &error);
  if (!host_) throw std::runtime_error(error);
  machine::attach(*host_);
}

// Members are destroyed after this body, so host_ is still alive while the exit procedures run.
HeadlessMachine::~HeadlessMachine() { dos::run_exit_procedures(); }

namespace {

void drain(int fd, std::string& into) {
  char buf[4096];
  // Makes one read of at most 4096 bytes; end of stream (0) and errors (negative) leave into
  // unchanged, which the caller treats as closed.
  const ssize_t n = ::read(fd, buf, sizeof buf);
  if (n > 0) into.append(buf, static_cast<std::size_t>(n));
}

}  // namespace

ProcessResult run_process(const std::string& program, const std::vector<std::string>& args,
                          const std::map<std::string, std::string>& env, const std::vector<std::string>& unset,
                          int timeout_s, const std::string& cwd) {
  ProcessResult result;
  int out_pipe[2];
  int err_pipe[2];
  if (::pipe(out_pipe) != 0 || ::pipe(err_pipe) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out_pipe[1], 1);
    ::dup2(err_pipe[1], 2);
    ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    // 126 means chdir failed and 127 means execv failed, so a test can tell the two apart from
    // exit_code.
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(126);
    // Names are removed before env is applied, so a name in both lists ends up set.
    for (const std::string& k : unset) ::unsetenv(k.c_str());
    for (const auto& [k, v] : env) ::setenv(k.c_str(), v.c_str(), 1);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  int open_fds = 2;
  while (open_fds > 0) {
    // After the kill the loop stops; the open ends are closed below and waitpid reaps the child,
    // giving exit_code 128 + 9 = 137.
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      break;
    }
    // The 200 ms timeout lets the deadline be checked even when the child prints nothing.
    if (::poll(fds, 2, 200) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      // POLLHUP is included so that a closed write end is noticed; the read then returns 0 and the
      // stream is closed.
      if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP)) == 0) continue;
      std::string& into = i == 0 ? result.out : result.err;
      const std::size_t before = into.size();
      drain(fds[i].fd, into);
      if (into.size() == before) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open_fds;
      }
    }
  }
  for (const pollfd& f : fds) {
    if (f.fd >= 0) ::close(f.fd);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A normal exit with 3 gives 3; death by signal 15 gives 143.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

ProcessResult run_headless(const std::string& program, const std::string& script,
                           const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                           int timeout_s, const std::string& cwd) {
  const std::string out_dir = make_temp_dir();
  const std::string script_path = out_dir + "/script.txt";
  write_file(script_path, script);
  std::map<std::string, std::string> all = {
      {"LQG_HOST", "headless"}, {"LQG_SCRIPT", script_path}, {"LQG_OUT", out_dir}};
  // Entries from the caller override the three defaults.
  for (const auto& [k, v] : env) all[k] = v;
  ProcessResult result = run_process(program, args, all, {}, timeout_s, cwd);
  result.out_dir = out_dir;
  return result;
}

}  // namespace test
