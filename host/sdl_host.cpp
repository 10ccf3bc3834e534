// The SDL host: the emulated PC in a window, on the real clock.
//
// Time is the monotonic clock since the host was made. Waits sleep: the
// coarse part in SDL_WaitEventTimeout, so that user input ends the wait at
// once, the last millisecond or two in a precise sleep. The emulated machine
// keeps its own 70.086 Hz retrace whatever the monitor does, so presenting
// never waits for the monitor's vertical sync; and a frame that has not
// changed since the last one is neither uploaded nor presented, which keeps
// a still screen nearly free.
//
// Frames reach the window one of two ways, with the same picture (see
// fit_frame): through a streaming texture that the graphics processor
// scales, or, where the only GL there is draws on the CPU (a virtual X
// server, a remote display), through our own scaler into the window
// surface, redrawing only the rows that changed. SDL_RENDER_DRIVER chooses
// too: "software" for the second way, any other driver for the first.
//
// Keys reach the program as PC scan codes, without SDL's key repeat (the
// emulated keyboard repeats held keys itself). Alt+Enter (full screen) and
// F12 (a screenshot of the composed frame) belong to the host and never
// reach the program. When the window loses the focus, every key still held
// is released, so none stays stuck.
//
// Closing the window cannot end the program directly: only the program's
// own exit path runs its exit procedures and prints its farewell. So the
// window is hidden and the host presses Esc every 200 ms, which is how the
// user would leave; a program still running 3 s later is ended with exit
// code 0 after the host has shut down (console text flushed).
//
// Console text is held back until shutdown, when the window is already
// gone, so that the program's last words stand in the terminal.
//
// A script (host/script.h) may drive the window as it drives the headless
// host; its times are real time since start, and its keys are taken as the
// user's (F12 and Alt+Enter included).
#include "host/sdl_host.h"

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <thread>

#include "host/audio.h"
#include "host/png.h"
#include "host/scaler.h"
#include "host/script.h"
#include "host/sdl_keys.h"

namespace host {

Viewport fit_frame(int frame_w, int frame_h, int aspect_w, int aspect_h, int out_w, int out_h) {
  Viewport v;
  if (frame_w <= 0 || frame_h <= 0 || aspect_w <= 0 || aspect_h <= 0 || out_w <= 0 || out_h <= 0) return v;
  const std::int64_t aw = aspect_w, ah = aspect_h;
  if (out_w * ah <= out_h * aw) {
    v.w = out_w;
    v.h = static_cast<int>((out_w * ah * 2 + aw) / (2 * aw));
  } else {
    v.h = out_h;
    v.w = static_cast<int>((out_h * aw * 2 + ah) / (2 * ah));
  }
  v.w = std::clamp(v.w, 1, out_w);
  v.h = std::clamp(v.h, 1, out_h);
  v.x = (out_w - v.w) / 2;
  v.y = (out_h - v.h) / 2;
  v.integer = v.w % frame_w == 0 && v.h % frame_h == 0;
  v.scale_x = std::max(1, v.w / frame_w);
  v.scale_y = std::max(1, v.h / frame_h);
  return v;
}

namespace {

constexpr Nanos kMs = 1'000'000;
constexpr int kBaseWidth = 720;  // a 4:3 window that shows the 720 x 400 text mode at 1x
constexpr int kBaseHeight = 540;
constexpr const char* kTitle = "Lantern Quill Gazette";
// While the program runs without waiting, SDL's queue is still looked at
// this often, so the window stays responsive.
constexpr Nanos kPumpInterval = 2 * kMs;
// Below this a wait is slept precisely rather than in SDL's millisecond wait.
constexpr Nanos kPreciseWait = 2 * kMs;
constexpr Nanos kLongestWait = 100 * kMs;
constexpr Nanos kQuitPressInterval = 200 * kMs;
constexpr Nanos kQuitPressHold = 50 * kMs;
constexpr Nanos kQuitGrace = 3000 * kMs;
constexpr Nanos kNoticeTime = 3000 * kMs;
constexpr PcKey kEsc{0x01, false};

// Input from the window, stamped when it was taken from SDL's queue.
struct Input {
  enum class Kind { kKey, kMotion, kButton };
  Nanos at = 0;
  Kind kind = Kind::kKey;
  PcKey key{};
  bool down = false;
  int dx = 0;
  int dy = 0;
  int x = 0;
  int y = 0;
  int button = 0;
};

// A GL renderer that draws on the CPU (llvmpipe and the like, as under a
// virtual X server) redraws the whole window for every change; our own
// scaler redraws only the rows that changed.
bool renderer_is_software(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) != 0) return false;
  if ((info.flags & SDL_RENDERER_SOFTWARE) != 0) return true;
  if (std::strncmp(info.name, "opengl", 6) != 0) return false;
  using GetString = const unsigned char* (*)(unsigned);
  const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (get_string == nullptr) return false;
  constexpr unsigned kGlRenderer = 0x1F01;
  const auto* name = reinterpret_cast<const char*>(get_string(kGlRenderer));
  if (name == nullptr) return false;
  for (const char* soft : {"llvmpipe", "softpipe", "Software Rasterizer", "SWR"}) {
    if (std::strstr(name, soft) != nullptr) return true;
  }
  return false;
}

class SdlHost final : public Host {
 public:
  explicit SdlHost(const Options& options)
      : options_(options), fullscreen_(options.fullscreen) {}

  ~SdlHost() override { shutdown(); }

  bool open(std::string* error) {
    if (!options_.script.empty() && !script_.load(options_.script, error)) return false;
    SDL_SetMainReady();
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    // The window surface of the CPU path goes straight to the window system
    // rather than through a GL texture.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return no_display(error);
    sdl_up_ = true;
    // With no display at all SDL falls back to drivers that show nothing; a
    // window nobody sees would leave the program running for no one.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if (driver != nullptr && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0 ||
                              std::strcmp(driver, "evdev") == 0) &&
        (asked == nullptr || std::strstr(asked, driver) == nullptr)) {
      SDL_SetError("only SDL's invisible '%s' video driver works here", driver);
      return no_display(error);
    }
    if (!create_window()) return no_display(error);
    // SDL_RENDER_DRIVER=software asks for the CPU path, any other driver
    // named there for the texture path; unset, the GL renderer is tried and
    // kept unless it draws on the CPU itself.
    const char* wanted = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    if (wanted != nullptr && *wanted == '\0') wanted = nullptr;
    cpu_ = wanted != nullptr && SDL_strcasecmp(wanted, "software") == 0;
    if (!cpu_) {
      // No SDL_RENDERER_PRESENTVSYNC: the machine keeps its own retrace clock.
      renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_TARGETTEXTURE);
      if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, 0);
      if (renderer_ == nullptr || (wanted == nullptr && renderer_is_software(renderer_))) {
        // A window that has had a renderer keeps its GL ties; start afresh.
        if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
        renderer_ = nullptr;
        SDL_DestroyWindow(window_);
        window_ = nullptr;
        cpu_ = true;
        if (!create_window()) return no_display(error);
      }
    }
    if (cpu_ && SDL_GetWindowSurface(window_) == nullptr) return no_display(error);
    // Keys are read as scan codes; text input would only wake us for nothing.
    SDL_StopTextInput();
    SDL_ShowWindow(window_);
    dirty_ = true;
    audio_.open();
    // The clock starts when the host is ready, so that opening the window
    // (slow on some systems) takes no time from the program or the script.
    start_ = std::chrono::steady_clock::now();
    return true;
  }

  Nanos now() override {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start_).count();
  }

  void wait_until(Nanos deadline) override {
    woken_ = false;
    pump();
    while (!woken_) {
      const Nanos t = now();
      if (t >= deadline) return;
      const Nanos left = deadline - t;
      if (left < kPreciseWait || !sdl_up_) {
        // Input arriving in this last stretch waits for the next look.
        std::this_thread::sleep_for(std::chrono::nanoseconds(std::min(left, kLongestWait)));
        continue;
      }
      // Leave the last millisecond or so to the precise sleep.
      const Nanos coarse = std::min(left - kMs, kLongestWait);
      SDL_Event e;
      if (SDL_WaitEventTimeout(&e, static_cast<int>(coarse / kMs)) != 0) {
        handle(e);
        pump();
      } else {
        last_pump_ = now();  // SDL has just looked: the queue is empty
      }
    }
  }

  Nanos next_input_time() override {
    if (now() - last_pump_ >= kPumpInterval) pump();
    Nanos t = script_.next_time();
    if (!pending_.empty()) t = std::min(t, pending_.front().at);
    if (quitting_) t = std::min(t, quit_next_press_);
    return t;
  }

  void deliver_input(Nanos now, MachinePort& machine) override {
    for (;;) {
      const Nanos script_at = script_.next_time();
      const Nanos pending_at = pending_.empty() ? kNever : pending_.front().at;
      const Nanos quit_at = quitting_ ? quit_next_press_ : kNever;
      const Nanos first = std::min({script_at, pending_at, quit_at});
      if (first > now) break;
      if (first == script_at) {
        const ScriptCommand& c = *script_.take_due(now);
        if (c.op != ScriptCommand::Op::kKey || !host_key_from_script(c.key, c.down)) {
          perform(c, machine, options_.out_dir, shown_.width > 0 ? &shown_ : nullptr);
        }
      } else if (first == pending_at) {
        const Input in = pending_.front();
        pending_.pop_front();
        apply(in, machine);
      } else {
        machine.key_event(kEsc, !quit_esc_down_);
        quit_esc_down_ = !quit_esc_down_;
        quit_next_press_ += quit_esc_down_ ? kQuitPressHold : kQuitPressInterval - kQuitPressHold;
      }
    }
  }

  void present(const Frame& frame) override {
    if (!sdl_up_) return;
    int row0 = 0, row1 = 0;
    if (frame.width != shown_.width || frame.height != shown_.height || frame.aspect_w != shown_.aspect_w ||
        frame.aspect_h != shown_.aspect_h || frame.pixels.size() != shown_.pixels.size()) {
      shown_ = frame;
      row1 = frame.height;
      dirty_ = true;
    } else {
      changed_rows(frame, row0, row1);
      const std::size_t w = static_cast<std::size_t>(frame.width);
      std::copy(frame.pixels.begin() + static_cast<std::ptrdiff_t>(row0 * w),
                frame.pixels.begin() + static_cast<std::ptrdiff_t>(row1 * w),
                shown_.pixels.begin() + static_cast<std::ptrdiff_t>(row0 * w));
    }
    if (row1 > row0 && !cpu_) upload(row0, row1);
    if (dirty_) {
      render();
    } else if (row1 > row0) {
      if (cpu_) draw_cpu(row0, row1);
      else render();
    }
  }

  void console_write(std::string_view utf8) override {
    if (shut_down_) {
      std::fwrite(utf8.data(), 1, utf8.size(), stdout);
      return;
    }
    console_.append(utf8);
  }

  void shutdown() override {
    if (shut_down_) return;
    shut_down_ = true;
    audio_.close();
    close_sdl();
    std::fwrite(console_.data(), 1, console_.size(), stdout);
    std::fflush(stdout);
    console_.clear();
  }

 private:
  bool create_window() {
    int scale = 1;
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w >= 2 * kBaseWidth && usable.h >= 2 * kBaseHeight) {
      scale = 2;
    }
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
    if (fullscreen_) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = SDL_CreateWindow(kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kBaseWidth * scale,
                               kBaseHeight * scale, flags);
    if (window_ == nullptr) return false;
    SDL_SetWindowMinimumSize(window_, kBaseWidth / 2, kBaseHeight / 2);
    return true;
  }

  bool no_display(std::string* error) {
    *error = std::string("no display available (") + SDL_GetError() +
             "); run headless instead: LQG_HOST=headless LQG_SCRIPT=FILE <program>";
    close_sdl();
    return false;
  }

  void close_sdl() {
    if (scaled_ != nullptr) SDL_DestroyTexture(scaled_);
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    scaled_ = texture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
    if (sdl_up_) SDL_Quit();
    sdl_up_ = false;
  }

  // Takes what SDL has queued; window housekeeping happens here too.
  void pump() {
    last_pump_ = now();
    if (!sdl_up_) return;
    SDL_Event e;
    while (SDL_PollEvent(&e) != 0) handle(e);
    const Nanos t = now();
    if (notice_until_ != kNever && t >= notice_until_) {
      notice_until_ = kNever;
      SDL_SetWindowTitle(window_, kTitle);
    }
    if (quitting_ && t - quit_started_ >= kQuitGrace) {
      shutdown();
      std::_Exit(0);
    }
    if (dirty_) render();
  }

  void handle(const SDL_Event& e) {
    switch (e.type) {
      case SDL_QUIT:
        if (quitting_) break;
        quitting_ = true;
        quit_started_ = quit_next_press_ = now();
        release_all();
        SDL_HideWindow(window_);
        woken_ = true;
        break;
      case SDL_WINDOWEVENT:
        switch (e.window.event) {
          case SDL_WINDOWEVENT_FOCUS_LOST: release_all(); break;
          case SDL_WINDOWEVENT_SHOWN:
          case SDL_WINDOWEVENT_EXPOSED:
          case SDL_WINDOWEVENT_SIZE_CHANGED:
          case SDL_WINDOWEVENT_RESTORED:
          case SDL_WINDOWEVENT_MAXIMIZED: dirty_ = true; break;
          default: break;
        }
        break;
      case SDL_RENDER_TARGETS_RESET: dirty_ = true; break;
      case SDL_RENDER_DEVICE_RESET:
        // Every texture is gone; make them again from the frame we keep.
        if (scaled_ != nullptr) SDL_DestroyTexture(scaled_);
        if (texture_ != nullptr) SDL_DestroyTexture(texture_);
        scaled_ = texture_ = nullptr;
        upload(0, shown_.height);
        dirty_ = true;
        break;
      case SDL_KEYDOWN: key_down(e.key); break;
      case SDL_KEYUP: key_up(e.key); break;
      case SDL_MOUSEMOTION: mouse_motion(e.motion); break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: mouse_button(e.button); break;
      default: break;
    }
  }

  void key_down(const SDL_KeyboardEvent& k) {
    if (k.repeat != 0) return;
    const SDL_Scancode sc = k.keysym.scancode;
    if (sc == SDL_SCANCODE_RETURN && (k.keysym.mod & KMOD_ALT) != 0) {
      toggle_fullscreen();
      return;
    }
    if (sc == SDL_SCANCODE_F12) {
      screenshot();
      return;
    }
    if (sc == SDL_SCANCODE_PAUSE) {
      // Pause has no break code; it is never "held".
      queue_key({kPauseKey, false}, true);
      return;
    }
    PcKey key{};
    if (!pc_key_for(sc, key) || keys_down_[sc]) return;
    keys_down_[sc] = true;
    queue_key(key, true);
  }

  void key_up(const SDL_KeyboardEvent& k) {
    const SDL_Scancode sc = k.keysym.scancode;
    // Keys the program never saw go down (host keys, keys pressed before the
    // focus came back) do not come up for it either.
    if (!keys_down_[sc]) return;
    keys_down_[sc] = false;
    PcKey key{};
    if (pc_key_for(sc, key)) queue_key(key, false);
  }

  // Scripted keys act as the user's: F12 and Alt+Enter are the host's.
  // True when the key was taken here.
  bool host_key_from_script(PcKey key, bool down) {
    constexpr PcKey kF12{0x58, false}, kEnter{0x1C, false};
    constexpr std::uint8_t kAlt = 0x38;
    const auto is = [&](PcKey k) { return key.code == k.code && key.extended == k.extended; };
    if (key.code == kAlt) (key.extended ? script_ralt_ : script_lalt_) = down;
    if (is(kF12)) {
      if (down) screenshot();
      return true;
    }
    if (is(kEnter) && (down ? (script_lalt_ || script_ralt_) : script_enter_taken_)) {
      script_enter_taken_ = down;
      if (down) toggle_fullscreen();
      return true;
    }
    return false;
  }

  void toggle_fullscreen() {
    fullscreen_ = !fullscreen_;
    SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    dirty_ = true;
  }

  void release_all() {
    for (int sc = 0; sc < SDL_NUM_SCANCODES; ++sc) {
      if (!keys_down_[sc]) continue;
      keys_down_[sc] = false;
      PcKey key{};
      if (pc_key_for(static_cast<SDL_Scancode>(sc), key)) queue_key(key, false);
    }
    for (int b = 0; b < 2; ++b) {
      if (!buttons_down_[b]) continue;
      buttons_down_[b] = false;
      Input in;
      in.kind = Input::Kind::kButton;
      in.button = b;
      in.x = last_x_;
      in.y = last_y_;
      queue(in);
    }
  }

  void queue_key(PcKey key, bool down) {
    Input in;
    in.kind = Input::Kind::kKey;
    in.key = key;
    in.down = down;
    queue(in);
  }

  void queue(Input in) {
    in.at = now();
    pending_.push_back(in);
    woken_ = true;
  }

  // The visible frame's placement in window coordinates (which differ from
  // pixels on a high-density display).
  bool frame_rect_in_window(double& x, double& y, double& w, double& h) {
    if (shown_.width <= 0 || window_ == nullptr) return false;
    int ww = 0, wh = 0, pw = 0, ph = 0;
    SDL_GetWindowSize(window_, &ww, &wh);
    SDL_GetWindowSizeInPixels(window_, &pw, &ph);
    if (ww <= 0 || wh <= 0 || pw <= 0 || ph <= 0) return false;
    const Viewport v = viewport(pw, ph);
    if (v.w <= 0 || v.h <= 0) return false;
    const double sx = static_cast<double>(ww) / pw, sy = static_cast<double>(wh) / ph;
    x = v.x * sx;
    y = v.y * sy;
    w = v.w * sx;
    h = v.h * sy;
    return true;
  }

  void to_frame(int wx, int wy) {
    double x = 0, y = 0, w = 0, h = 0;
    if (!frame_rect_in_window(x, y, w, h)) return;
    last_x_ = std::clamp(static_cast<int>((wx - x) * shown_.width / w), 0, shown_.width - 1);
    last_y_ = std::clamp(static_cast<int>((wy - y) * shown_.height / h), 0, shown_.height - 1);
  }

  void mouse_motion(const SDL_MouseMotionEvent& m) {
    double x = 0, y = 0, w = 0, h = 0;
    if (!frame_rect_in_window(x, y, w, h)) return;
    to_frame(m.x, m.y);
    // Mickeys in frame pixels; the fractions carry over so slow moves count.
    motion_x_ += m.xrel * shown_.width / w;
    motion_y_ += m.yrel * shown_.height / h;
    Input in;
    in.kind = Input::Kind::kMotion;
    in.dx = static_cast<int>(motion_x_);
    in.dy = static_cast<int>(motion_y_);
    motion_x_ -= in.dx;
    motion_y_ -= in.dy;
    in.x = last_x_;
    in.y = last_y_;
    queue(in);
  }

  void mouse_button(const SDL_MouseButtonEvent& b) {
    int button = 0;
    if (b.button == SDL_BUTTON_LEFT) button = 0;
    else if (b.button == SDL_BUTTON_RIGHT) button = 1;
    else return;
    const bool down = b.type == SDL_MOUSEBUTTONDOWN;
    if (buttons_down_[button] == down) return;
    buttons_down_[button] = down;
    to_frame(b.x, b.y);
    Input in;
    in.kind = Input::Kind::kButton;
    in.button = button;
    in.down = down;
    in.x = last_x_;
    in.y = last_y_;
    queue(in);
  }

  static void apply(const Input& in, MachinePort& machine) {
    switch (in.kind) {
      case Input::Kind::kKey: machine.key_event(in.key, in.down); break;
      case Input::Kind::kMotion:
        if (in.dx != 0 || in.dy != 0) machine.mouse_motion(in.dx, in.dy);
        machine.mouse_position(in.x, in.y);
        break;
      case Input::Kind::kButton:
        machine.mouse_position(in.x, in.y);
        machine.mouse_button(in.button, in.down);
        break;
    }
  }

  void screenshot() {
    if (shown_.width <= 0) return;
    namespace fs = std::filesystem;
    std::string path;
    for (int n = 1;; ++n) {
      char name[32];
      std::snprintf(name, sizeof name, "lqg-shot-%03d.png", n);
      path = (fs::path(options_.out_dir) / name).string();
      std::error_code ec;
      if (!fs::exists(path, ec)) break;
    }
    std::string error;
    if (!write_png(path, shown_, &error)) {
      std::fprintf(stderr, "lqg: %s\n", error.c_str());
      return;
    }
    const std::string title = std::string(kTitle) + " - saved " + fs::path(path).filename().string();
    SDL_SetWindowTitle(window_, title.c_str());
    notice_until_ = now() + kNoticeTime;
  }

  // The frame rows [row0, row1) that differ from the frame on screen.
  void changed_rows(const Frame& frame, int& row0, int& row1) const {
    const std::size_t w = static_cast<std::size_t>(frame.width);
    const auto same = [&](int row) {
      const std::size_t at = static_cast<std::size_t>(row) * w;
      return std::memcmp(&frame.pixels[at], &shown_.pixels[at], w * sizeof(std::uint32_t)) == 0;
    };
    row0 = 0;
    while (row0 < frame.height && same(row0)) ++row0;
    row1 = frame.height;
    while (row1 > row0 && same(row1 - 1)) --row1;
  }

  Viewport viewport(int out_w, int out_h) const {
    const bool square = options_.square_pixels;
    return fit_frame(shown_.width, shown_.height, square ? shown_.width : shown_.aspect_w,
                     square ? shown_.height : shown_.aspect_h, out_w, out_h);
  }

  bool window_visible() const {
    return window_ != nullptr && (SDL_GetWindowFlags(window_) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) == 0;
  }

  // Redraws the whole window.
  void render() {
    dirty_ = false;
    if (!window_visible()) return;
    if (cpu_) {
      draw_cpu(0, shown_.height, true);
      return;
    }
    if (renderer_ == nullptr) return;
    int ow = 0, oh = 0;
    if (SDL_GetRendererOutputSize(renderer_, &ow, &oh) != 0) return;
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    if (texture_ != nullptr) {
      const Viewport v = viewport(ow, oh);
      const SDL_Rect dst{v.x, v.y, v.w, v.h};
      SDL_RenderCopy(renderer_, v.integer || !prescale(v) ? texture_ : scaled_, nullptr, &dst);
    }
    SDL_RenderPresent(renderer_);
  }

  // --- The texture path ---

  void upload(int row0, int row1) {
    if (renderer_ == nullptr || shown_.width <= 0) return;
    int tw = 0, th = 0;
    if (texture_ != nullptr) SDL_QueryTexture(texture_, nullptr, nullptr, &tw, &th);
    if (texture_ == nullptr || tw != shown_.width || th != shown_.height) {
      if (texture_ != nullptr) SDL_DestroyTexture(texture_);
      texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, shown_.width,
                                   shown_.height);
      if (texture_ == nullptr) return;
      SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
      row0 = 0;
      row1 = shown_.height;
    }
    const SDL_Rect rows{0, row0, shown_.width, row1 - row0};
    SDL_UpdateTexture(texture_, &rows, &shown_.pixels[static_cast<std::size_t>(row0) * shown_.width],
                      shown_.width * 4);
  }

  // The nearest-neighbour enlargement for sharp scaling, into a texture
  // that is then filtered linearly. False where render targets are missing.
  bool prescale(const Viewport& v) {
    if (!SDL_RenderTargetSupported(renderer_)) return false;
    const int w = shown_.width * v.scale_x, h = shown_.height * v.scale_y;
    int sw = 0, sh = 0;
    if (scaled_ != nullptr) SDL_QueryTexture(scaled_, nullptr, nullptr, &sw, &sh);
    if (scaled_ == nullptr || sw != w || sh != h) {
      if (scaled_ != nullptr) SDL_DestroyTexture(scaled_);
      scaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET, w, h);
      if (scaled_ == nullptr) return false;
      SDL_SetTextureScaleMode(scaled_, SDL_ScaleModeLinear);
    }
    if (SDL_SetRenderTarget(renderer_, scaled_) != 0) return false;
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_SetRenderTarget(renderer_, nullptr);
    return true;
  }

  // --- The CPU path ---

  // Draws frame rows [row0, row1) into the window surface and shows the
  // strip they cover; `full` redraws the window, borders included.
  void draw_cpu(int row0, int row1, bool full = false) {
    if (shown_.width <= 0 || !window_visible()) return;
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr) return;
    const Viewport v = viewport(surface->w, surface->h);
    if (full || v.w != cpu_view_.w || v.h != cpu_view_.h || v.x != cpu_view_.x || v.y != cpu_view_.y ||
        shown_.width != cpu_frame_w_ || shown_.height != cpu_frame_h_) {
      scaler_.configure(shown_.width, shown_.height, v);
      cpu_view_ = v;
      cpu_frame_w_ = shown_.width;
      cpu_frame_h_ = shown_.height;
      full = true;
    }
    int y0 = 0, y1 = v.h;
    if (!full) scaler_.rows_touching(row0, row1, &y0, &y1);
    if (y1 <= y0 && !full) return;
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
    if (full) SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    auto* target = static_cast<std::uint8_t*>(surface->pixels) +
                   static_cast<std::ptrdiff_t>(v.y + y0) * surface->pitch +
                   static_cast<std::ptrdiff_t>(v.x) * surface->format->BytesPerPixel;
    if (surface->format->format == SDL_PIXELFORMAT_RGB888) {
      scaler_.draw(shown_.pixels.data(), reinterpret_cast<std::uint32_t*>(target), surface->pitch / 4, y0, y1);
    } else {
      strip_.resize(static_cast<std::size_t>(v.w) * (y1 - y0));
      scaler_.draw(shown_.pixels.data(), strip_.data(), v.w, y0, y1);
      SDL_ConvertPixels(v.w, y1 - y0, SDL_PIXELFORMAT_RGB888, strip_.data(), v.w * 4, surface->format->format,
                        target, surface->pitch);
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (full) {
      SDL_UpdateWindowSurface(window_);
    } else {
      const SDL_Rect strip{v.x, v.y + y0, v.w, y1 - y0};
      SDL_UpdateWindowSurfaceRects(window_, &strip, 1);
    }
  }

  Options options_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  Script script_;
  bool sdl_up_ = false;
  bool shut_down_ = false;
  SDL_Window* window_ = nullptr;
  Frame shown_;         // the frame on screen (and in screenshots)
  bool dirty_ = false;  // the whole window needs drawing again
  bool fullscreen_ = false;
  AudioOutput audio_;

  // The texture path.
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;  // the frame, at its own size
  SDL_Texture* scaled_ = nullptr;   // the frame enlarged for sharp scaling
  // The CPU path.
  bool cpu_ = false;
  SharpScaler scaler_;
  Viewport cpu_view_;
  int cpu_frame_w_ = 0;
  int cpu_frame_h_ = 0;
  std::vector<std::uint32_t> strip_;

  std::deque<Input> pending_;
  bool woken_ = false;  // input or a quit arrived during the current wait
  Nanos last_pump_ = 0;
  std::array<bool, SDL_NUM_SCANCODES> keys_down_{};
  std::array<bool, 2> buttons_down_{};
  int last_x_ = 0;
  int last_y_ = 0;
  double motion_x_ = 0;
  double motion_y_ = 0;

  bool script_lalt_ = false;
  bool script_ralt_ = false;
  bool script_enter_taken_ = false;

  bool quitting_ = false;
  Nanos quit_started_ = 0;
  Nanos quit_next_press_ = kNever;
  bool quit_esc_down_ = false;
  Nanos notice_until_ = kNever;

  std::string console_;
};

}  // namespace

std::unique_ptr<Host> create_sdl_host(const Options& options, std::string* error) {
  auto h = std::make_unique<SdlHost>(options);
  if (!h->open(error)) return nullptr;
  return h;
}

}  // namespace host
