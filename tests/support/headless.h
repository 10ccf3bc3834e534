// Test support: the emulated machine on a headless host inside the test
// process, and programs run as child processes on the headless host.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/host.h"

namespace test {

// A fresh directory under the system's temporary folder.
std::string make_temp_dir();
std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& text);
// The lines of a text file (a snapshot's .txt or .attr), without line ends.
std::vector<std::string> lines_of(const std::string& path);

// Powers the machine on with a headless host (no hang timeout) that plays
// `script`, writing snapshots to `out_dir` (a new temporary folder).
class HeadlessMachine {
 public:
  explicit HeadlessMachine(const std::string& script = "");
  ~HeadlessMachine();
  const std::string& out_dir() const { return out_dir_; }

 private:
  std::string out_dir_;
  std::unique_ptr<host::Host> host_;
};

struct ProcessResult {
  int exit_code = -1;
  std::string out;  // standard output
  std::string err;  // standard error
  std::string out_dir;  // where the run's snapshots are
};

// Runs `program` on the headless host with `script`, extra environment
// variables and arguments; waits for it (killing it after `timeout_s`).
ProcessResult run_headless(const std::string& program, const std::string& script,
                           const std::vector<std::string>& args = {},
                           const std::map<std::string, std::string>& env = {}, int timeout_s = 120,
                           const std::string& cwd = "");

// Runs `program` with `args` as a child process: the variables in `unset`
// are removed from its environment, then those in `env` set; waits for it
// (killing it after `timeout_s`), in the folder `cwd` when one is given.
// out_dir stays empty.
ProcessResult run_process(const std::string& program, const std::vector<std::string>& args,
                          const std::map<std::string, std::string>& env, const std::vector<std::string>& unset = {},
                          int timeout_s = 120, const std::string& cwd = "");

inline std::string binary(const std::string& name) { return std::string(LQG_BINARY_DIR) + "/" + name; }
inline std::string source(const std::string& path) { return std::string(LQG_SOURCE_DIR) + "/" + path; }

}  // namespace test
