// The headless host: virtual time, scripted input, snapshots.
//
// The script (host/script.h) is parsed once into commands stamped with their
// virtual time. Virtual time only moves when the machine waits, and then
// jumps straight to the next event.
#include "host/headless_host.h"

#include <cstdio>
#include <cstdlib>

#include "host/console.h"
#include "host/script.h"

namespace host {
namespace {

class HeadlessHost final : public Host {
 public:
  explicit HeadlessHost(const Options& options)
      : out_dir_(options.out_dir), hang_timeout_(options.hang_timeout) {}

  bool load_script(const std::string& path, std::string* error) { return script_.load(path, error); }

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

  void console_write(std::string_view utf8) override {
    std::string out;
    console_.translate(utf8, out);
    std::fwrite(out.data(), 1, out.size(), stdout);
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
  ConsoleText console_;
};

}  // namespace

std::unique_ptr<Host> create_headless_host(const Options& options, std::string* error) {
  auto h = std::make_unique<HeadlessHost>(options);
  if (!options.script.empty() && !h->load_script(options.script, error)) return nullptr;
  return h;
}

}  // namespace host
