// The headless host: virtual time, scripted input, snapshots.
//
// The script (host/script.h) is parsed once into commands stamped with their
// virtual time. Virtual time only moves when the machine waits, and then
// jumps straight to the next event.
#include "host/headless_host.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "host/console.h"
#include "host/script.h"

namespace host {
namespace {

class HeadlessHost final : public Host {
 public:
  explicit HeadlessHost(const Options& options)
      : out_dir_(options.out_dir), hang_timeout_(options.hang_timeout) {}

  bool load_script(const std::string& path, std::string* error) {
    if (!script_.load(path, error)) return false;
    for (const ScriptCommand& c : script_.commands()) {
      if (c.op == ScriptCommand::Op::kSnap) snap_times_.push_back(c.at);
    }
    return true;
  }

  Nanos now() override { return now_; }

  void wait_until(Nanos deadline) override {
    if (deadline <= now_) return;
    const Nanos give_up = hang_timeout_ == kNever ? kNever : script_.end() + hang_timeout_;
    if (script_.finished() && deadline > give_up) {
      now_ = give_up;
      std::fflush(stdout);
      std::fprintf(stderr, "lqg: the script ended %.3f s ago and the program has not exited\n",
                   static_cast<double>(hang_timeout_) / 1e9);
      std::_Exit(kHangExitCode);
    }
    now_ = deadline;
  }

  Nanos next_input_time() override { return script_.next_time(); }

  void deliver_input(Nanos now, MachinePort& machine) override {
    while (const ScriptCommand* c = script_.take_due(now)) perform(*c, machine, out_dir_, last_frame_);
  }

  void present(const Frame& frame) override { last_frame_ = &frame; }

  bool wants_frame(Nanos at, Nanos next) override {
    const auto it = std::lower_bound(snap_times_.begin(), snap_times_.end(), at);
    return it != snap_times_.end() && *it <= next;
  }

  void stalled(const void* caller) override {
    std::fflush(stdout);
    std::fprintf(stderr, "lqg: virtual time stands still at %.3f s: a loop keeps calling the machine without waiting\n",
                 static_cast<double>(now_) / 1e9);
    print_caller(caller);
    std::_Exit(kHangExitCode);
  }

  void console_write(std::string_view utf8) override {
    std::string out;
    console_.translate(utf8, out);
    std::fwrite(out.data(), 1, out.size(), stdout);
  }

  void console_error(std::string_view utf8) override {
    std::fflush(stdout);
    std::string out;
    ConsoleText lines;
    lines.translate(utf8, out);
    lines.finish(out);
    std::fwrite(out.data(), 1, out.size(), stderr);
  }

  void shutdown() override {
    std::string out;
    console_.finish(out);
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
  }

 private:
  std::string out_dir_;
  Nanos hang_timeout_ = kNever;
  Script script_;
  Nanos now_ = 0;
  const Frame* last_frame_ = nullptr;
  std::vector<Nanos> snap_times_;  // in time order, as the script is
  ConsoleText console_;
};

}  // namespace

// Names the loop: the function that called the machine and the ones above
// it, as far as the program's exported symbols tell.
void print_caller(const void* caller) {
  void* frames[16];
  const int n = backtrace(frames, 16);
  int first = 0;
  while (first < n && frames[first] != caller) ++first;
  if (first == n) first = 0;
  for (int i = first; i < n && i < first + 6; ++i) {
    Dl_info info{};
    const char* name = nullptr;
    char* demangled = nullptr;
    if (dladdr(frames[i], &info) != 0 && info.dli_sname != nullptr) {
      int status = 0;
      demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
      name = demangled != nullptr ? demangled : info.dli_sname;
    }
    std::fprintf(stderr, "  called from %s (%p)\n", name != nullptr ? name : "?", frames[i]);
    std::free(demangled);
  }
}

std::unique_ptr<Host> create_headless_host(const Options& options, std::string* error) {
  auto h = std::make_unique<HeadlessHost>(options);
  if (!options.script.empty() && !h->load_script(options.script, error)) return nullptr;
  return h;
}

}  // namespace host
