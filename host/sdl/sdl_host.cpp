// The SDL host: the emulated PC in a window, on the real clock.
//
// The pieces, a file each: window.h (the window and presenting, with the
// texture and CPU paths in presenters.h and the choice between them in
// gpu_probe.h), input.h (keyboard and mouse), clock.h (machine time, waits
// and looks at SDL's queue, with the lead rule) and screenshot.h (F12). This
// file ties them to the Host interface and keeps the rules of the whole:
//
// Nothing of SDL starts before there is something to show. The window opens
// at the first present(): the machine composes a frame at the first vertical
// retrace the program lives to see, and every wait longer than a frame
// passes one, so that is the first moment anything must be seen. A program
// that only prints and ends (its help with /?) thus runs without a display.
// Waits before then are plain sleeps. Where no window can be opened the
// host writes the console text it holds, says so on standard error and ends
// the program with exit code 1. The clock runs from the program's start,
// and the time the window takes to open is left out of it, so that it takes
// nothing from the program or its script; now() never goes back.
//
// Closing the window cannot end the program directly: only the program's
// own exit path runs its exit procedures and prints its farewell. So the
// window is hidden and the host presses Esc every 200 ms, which is how the
// user would leave; a program still running 3 s later is ended with exit
// code 0 after the host has shut down (console text flushed).
//
// Console text is held back until shutdown, when the window is already
// gone, so that the program's last words stand in the terminal; its CR LF
// line ends become LF there (console.h).
//
// A script (host/script.h) may drive the window as it drives the headless
// host, on machine time; its keys are taken as the user's (F12 and
// Alt+Enter included).
#include "host/sdl/sdl_host.h"

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "host/audio.h"
#include "host/console.h"
#include "host/script.h"
#include "host/sdl/clock.h"
#include "host/sdl/input.h"
#include "host/sdl/screenshot.h"
#include "host/sdl/window.h"

namespace host {
namespace {

constexpr Nanos kQuitPressInterval = 200 * kMillis;
constexpr Nanos kQuitPressHold = 50 * kMillis;
constexpr Nanos kQuitGrace = 3000 * kMillis;
constexpr Nanos kNoticeTime = 3000 * kMillis;
constexpr PcKey kEsc{0x01, false};

Nanos local_time_of_day() {
  const std::time_t t = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&t, &local) == nullptr) return 0;
  return ((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 1'000'000'000LL;
}

class SdlHost final : public Host, private EventSink {
 public:
  explicit SdlHost(const Options& options)
      : options_(options), window_(options.fullscreen, options.square_pixels) {}

  ~SdlHost() override { shutdown(); }

  bool load_script(std::string* error) { return options_.script.empty() || script_.load(options_.script, error); }

  Nanos now() override { return clock_.now(); }

  void wait_until(Nanos deadline) override { clock_.wait_until(deadline, window_.is_open(), *this); }

  Nanos next_input_time() override {
    if (window_.is_open()) clock_.look_if_due(*this);
    Nanos t = std::min(script_.next_time(), input_.next_time());
    if (quitting_) t = std::min(t, quit_next_press_);
    return t;
  }

  void deliver_input(Nanos now, MachinePort& machine) override {
    for (;;) {
      const Nanos script_at = script_.next_time();
      const Nanos input_at = input_.next_time();
      const Nanos quit_at = quitting_ ? quit_next_press_ : kNever;
      const Nanos first = std::min({script_at, input_at, quit_at});
      if (first > now) break;
      if (first == script_at) {
        const ScriptCommand& c = *script_.take_due(now);
        if (c.op != ScriptCommand::Op::kKey || !host_key(input_.script_key(c.key, c.down))) {
          const Frame& shown = window_.shown();
          perform(c, machine, options_.out_dir, shown.width > 0 ? &shown : nullptr);
        }
      } else if (first == input_at) {
        Input in;
        input_.take_due(now, in);
        InputQueue::apply(in, machine);
      } else {
        machine.key_event(kEsc, !quit_esc_down_);
        quit_esc_down_ = !quit_esc_down_;
        quit_next_press_ += quit_esc_down_ ? kQuitPressHold : kQuitPressInterval - kQuitPressHold;
      }
    }
  }

  void add_audio_source(AudioSource& source) override { audio_.add_source(source); }

  void present(const Frame& frame) override {
    if (shut_down_) return;
    if (!window_.is_open()) open_window();
    window_.present(frame);
  }

  void console_write(std::string_view utf8) override {
    if (!shut_down_) {
      console_text_.translate(utf8, console_);
      return;
    }
    std::string out;
    console_text_.translate(utf8, out);
    std::fwrite(out.data(), 1, out.size(), stdout);
  }

  // Error output is not held back: it is no part of the last words.
  void console_error(std::string_view utf8) override {
    ConsoleText lines;
    std::string out;
    lines.translate(utf8, out);
    lines.finish(out);
    std::fwrite(out.data(), 1, out.size(), stderr);
  }

  // The local time of day when the program started: what a PC's BIOS
  // reads from its real-time clock at power-on.
  Nanos time_of_day_at_start() override { return time_of_day_; }

  void shutdown() override {
    if (shut_down_) return;
    shut_down_ = true;
    audio_.close();
    window_.close();
    console_text_.finish(console_);
    std::fwrite(console_.data(), 1, console_.size(), stdout);
    std::fflush(stdout);
    console_.clear();
  }

 private:
  // Opens the window for the first frame, or ends the program when there
  // is no display.
  void open_window() {
    const auto since = std::chrono::steady_clock::now();
    std::string reason;
    if (!window_.open(&reason)) {
      shutdown();
      std::fprintf(stderr,
                   "lqg: no display available (%s); run headless instead: LQG_HOST=headless LQG_SCRIPT=FILE "
                   "<program>\n",
                   reason.c_str());
      std::fflush(stderr);
      std::_Exit(1);
    }
    audio_.set_time_origin(clock_.origin());
    audio_.open();
    clock_.leave_out(since);
    audio_.set_time_origin(clock_.origin());
  }

  // EventSink: what SDL's queue holds.
  bool take_event(const SDL_Event& e) override {
    switch (e.type) {
      case SDL_QUIT:
        if (quitting_) return false;
        quitting_ = true;
        quit_started_ = quit_next_press_ = now();
        input_.release_all(now());
        window_.hide();
        return true;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
      case SDL_MOUSEMOTION:
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        FramePlacement frame;
        const bool placed = window_.placement(frame);
        const InputQueue::Taken taken = input_.take(e, placed ? &frame : nullptr, now());
        host_key(taken.host_key);
        return taken.queued;
      }
      default:
        return window_.take_event(e) && input_.release_all(now());
    }
  }

  void looked() override {
    const Nanos t = now();
    if (notice_until_ != kNever && t >= notice_until_) {
      notice_until_ = kNever;
      window_.set_notice("");
    }
    if (quitting_ && t - quit_started_ >= kQuitGrace) {
      shutdown();
      child::abandon();  // _Exit runs no exit hooks
      std::_Exit(0);
    }
    window_.redraw_if_needed();
  }

  // Does what a host key asks; false for kNone.
  bool host_key(HostKey key) {
    switch (key) {
      case HostKey::kNone: return false;
      case HostKey::kFullScreen: window_.toggle_fullscreen(); return true;
      case HostKey::kScreenshot: screenshot(); return true;
    }
    return false;
  }

  void screenshot() {
    if (window_.shown().width <= 0) return;
    std::string error;
    const std::string name = save_screenshot(window_.shown(), options_.out_dir, &error);
    if (name.empty()) {
      std::fprintf(stderr, "lqg: no screenshot: %s\n", error.c_str());
      return;
    }
    window_.set_notice("saved " + name);
    notice_until_ = now() + kNoticeTime;
  }

  Options options_;
  Script script_;
  Window window_;
  InputQueue input_;
  Clock clock_;
  AudioOutput audio_;
  bool shut_down_ = false;

  bool quitting_ = false;
  Nanos quit_started_ = 0;
  Nanos quit_next_press_ = kNever;
  bool quit_esc_down_ = false;
  Nanos notice_until_ = kNever;

  ConsoleText console_text_;
  std::string console_;
  Nanos time_of_day_ = local_time_of_day();
};

}  // namespace

std::unique_ptr<Host> create_sdl_host(const Options& options, std::string* error) {
  auto h = std::make_unique<SdlHost>(options);
  if (!h->load_script(error)) return nullptr;
  return h;
}

}  // namespace host
