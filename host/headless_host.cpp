// The headless host: virtual time, scripted input, snapshots.
//
// The script (host/script.h) is parsed once into commands stamped with their
// virtual time. Virtual time only moves when the machine waits, and then
// jumps straight to the next event.
//
// With --wav the machine's sound is recorded as it is made: whenever virtual
// time moves on, the mix is rendered up to kRecordLag behind it (a handler
// that polls with interrupts off may let another event's writes come a
// little after their time), and the rest when the program ends.
//
// While a child program runs (child.h), virtual time follows the real
// clock, so the reader's timer, music and fades go on at their pace while
// the loop that waits for the child polls it; the script is held meanwhile:
// its commands and snapshots come that much later, so a script need not
// know how long a child takes.
#include "host/headless_host.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <time.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "host/console.h"
#include "host/mixer.h"
#include "host/script.h"
#include "host/wav.h"

namespace host {
namespace {

constexpr int kWavRate = 44100;
constexpr Nanos kRecordLag = 200'000'000;
constexpr std::int64_t kRecordChunk = 4096;
// While a child runs, the longest real sleep of one wait.
constexpr Nanos kChildWaitStep = 50'000'000;

void sleep_real(Nanos t) {
  timespec ts{static_cast<time_t>(t / 1'000'000'000), static_cast<long>(t % 1'000'000'000)};
  while (nanosleep(&ts, &ts) != 0) {
  }
}

class HeadlessHost final : public Host {
 public:
  explicit HeadlessHost(const Options& options)
      : out_dir_(options.out_dir), wav_path_(options.wav), hang_timeout_(options.hang_timeout) {}

  bool open_wav(std::string* error) { return wav_path_.empty() || wav_.open(wav_path_, kWavRate, error); }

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
    if (child_running_) {
      // Real time passes; the waiting loop polls the child when it returns.
      const Nanos step = std::min(deadline - now_, kChildWaitStep);
      sleep_real(step);
      if (wav_.is_open()) record_to(now_ - kRecordLag, kRecordChunk);
      now_ += step;
      return;
    }
    const Nanos give_up = hang_timeout_ == kNever ? kNever : script_.end() + held_ + hang_timeout_;
    if (script_.finished() && deadline > give_up) {
      now_ = give_up;
      std::fflush(stdout);
      std::fprintf(stderr, "lqg: the script ended %.3f s ago and the program has not exited\n",
                   static_cast<double>(hang_timeout_) / 1e9);
      finish_wav();
      std::_Exit(kHangExitCode);
    }
    if (wav_.is_open()) record_to(now_ - kRecordLag, kRecordChunk);
    now_ = deadline;
  }

  void add_audio_source(AudioSource& source) override { mixer_.add(source); }

  // Script times are shifted by the time children have run.
  Nanos next_input_time() override {
    const Nanos t = script_.next_time();
    return child_running_ || t == kNever ? kNever : t + held_;
  }

  void deliver_input(Nanos now, MachinePort& machine) override {
    if (child_running_) return;
    while (const ScriptCommand* c = script_.take_due(now - held_)) perform(*c, machine, out_dir_, last_frame_);
  }

  void present(const Frame& frame) override { last_frame_ = &frame; }

  bool wants_frame(Nanos at, Nanos next) override {
    if (child_running_) return false;
    const auto it = std::lower_bound(snap_times_.begin(), snap_times_.end(), at - held_);
    return it != snap_times_.end() && *it <= next - held_;
  }

  child::Start start_child(std::span<const std::uint8_t> image, std::string* why_not) override {
    const child::Start started = child::start(image, true, why_not);
    if (started == child::Start::kStarted) {
      child_running_ = true;
      child_started_ = now_;
    }
    return started;
  }

  bool child_ended(child::End* end) override {
    if (!child::ended(end)) return false;
    if (child_running_) {
      child_running_ = false;
      held_ += now_ - child_started_;
    }
    return true;
  }

  void stalled(const void* caller) override {
    std::fflush(stdout);
    std::fprintf(stderr, "lqg: virtual time stands still at %.3f s: a loop keeps calling the machine without waiting\n",
                 static_cast<double>(now_) / 1e9);
    print_caller(caller);
    finish_wav();
    child::abandon();  // _Exit runs no exit hooks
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
    finish_wav();
  }

 private:
  // Renders the sound up to machine time `t`, in steps of at least
  // `min_frames` (the mixer is asked less often that way).
  void record_to(Nanos t, std::int64_t min_frames) {
    const std::int64_t target = static_cast<std::int64_t>(static_cast<__int128>(t) * kWavRate / 1'000'000'000);
    if (target - recorded_ < min_frames) return;
    while (recorded_ < target) {
      const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(target - recorded_, kRecordChunk));
      mixer_.mix(recorded_, kWavRate, std::span(samples_.data(), n));
      wav_.append(std::span<const std::int16_t>(samples_.data(), n));
      recorded_ += static_cast<std::int64_t>(n);
    }
  }

  void finish_wav() {
    if (!wav_.is_open()) return;
    record_to(now_, 1);
    std::string error;
    if (!wav_.finish(&error)) std::fprintf(stderr, "lqg: the sound was not recorded: %s\n", error.c_str());
  }

  std::string out_dir_;
  std::string wav_path_;
  Nanos hang_timeout_ = kNever;
  Mixer mixer_;
  WavWriter wav_;
  std::int64_t recorded_ = 0;  // frames written to the WAV file
  std::array<std::int16_t, kRecordChunk> samples_{};
  Script script_;
  Nanos now_ = 0;
  bool child_running_ = false;
  Nanos child_started_ = 0;
  Nanos held_ = 0;  // how long the script has been held for children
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
  if (!h->open_wav(error)) return nullptr;
  return h;
}

}  // namespace host
