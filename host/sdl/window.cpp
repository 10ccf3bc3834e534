// The window: opening it on a display that shows something, choosing the
// way frames reach it, and presenting what changed.
#include "host/sdl/window.h"

#include <algorithm>
#include <cstring>

#include "host/sdl/gpu_probe.h"

namespace host {
namespace {

constexpr int kBaseWidth = 720;  // a 4:3 window that shows the 720 x 400 text mode at 1x
constexpr int kBaseHeight = 540;
constexpr const char* kTitle = "Lantern Quill Gazette";

}  // namespace

bool Window::open(std::string* error) {
  SDL_SetMainReady();
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  // The window surface of the CPU path goes straight to the window system
  // rather than through a GL texture.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  const auto fail = [&] {
    *error = SDL_GetError();
    close();
    return false;
  };
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return fail();
  sdl_up_ = true;
  // With no display at all SDL falls back to drivers that show nothing; a
  // window nobody sees would leave the program running for no one.
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  if (driver != nullptr &&
      (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0 ||
       std::strcmp(driver, "evdev") == 0) &&
      (asked == nullptr || std::strstr(asked, driver) == nullptr)) {
    SDL_SetError("only SDL's invisible '%s' video driver works here", driver);
    return fail();
  }
  if (!create_window() || !choose_presenter()) return fail();
  // Keys are read as scan codes; text input would only wake us for nothing.
  SDL_StopTextInput();
  SDL_ShowWindow(window_);
  dirty_ = true;
  return true;
}

bool Window::create_window() {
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

bool Window::choose_presenter() {
  const char* wanted = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
  if (wanted != nullptr && *wanted == '\0') wanted = nullptr;
  cpu_ = wanted != nullptr ? SDL_strcasecmp(wanted, "software") == 0 : !gpu_likely(window_);
  if (!cpu_ && !texture_.open(window_, wanted == nullptr)) {
    // A window that has had a renderer keeps its GL ties; start afresh.
    SDL_DestroyWindow(window_);
    window_ = nullptr;
    cpu_ = true;
    if (!create_window()) return false;
  }
  return !cpu_ || SDL_GetWindowSurface(window_) != nullptr;
}

void Window::close() {
  texture_.close();
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  window_ = nullptr;
  if (sdl_up_) SDL_Quit();
  sdl_up_ = false;
}

bool Window::visible() const {
  return window_ != nullptr && (SDL_GetWindowFlags(window_) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) == 0;
}

void Window::present(const Frame& frame) {
  if (window_ == nullptr) return;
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
  if (row1 > row0 && !cpu_) texture_.upload(shown_, row0, row1);
  if (dirty_) {
    render();
  } else if (row1 > row0) {
    if (!cpu_) render();
    else if (visible()) cpu_presenter_.draw(window_, shown_, square_pixels_, row0, row1, false);
  }
}

// The frame rows [row0, row1) that differ from the frame on show.
void Window::changed_rows(const Frame& frame, int& row0, int& row1) const {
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

// Redraws the whole window.
void Window::render() {
  dirty_ = false;
  if (!visible()) return;
  if (cpu_) cpu_presenter_.draw(window_, shown_, square_pixels_, 0, shown_.height, true);
  else texture_.draw(shown_, square_pixels_);
}

bool Window::take_event(const SDL_Event& e) {
  switch (e.type) {
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_FOCUS_LOST: return true;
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
      texture_.device_reset(shown_);
      dirty_ = true;
      break;
    default: break;
  }
  return false;
}

void Window::toggle_fullscreen() {
  fullscreen_ = !fullscreen_;
  if (window_ == nullptr) return;
  SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  dirty_ = true;
}

void Window::hide() {
  if (window_ != nullptr) SDL_HideWindow(window_);
}

void Window::set_notice(const std::string& notice) {
  if (window_ == nullptr) return;
  const std::string title = notice.empty() ? kTitle : std::string(kTitle) + " - " + notice;
  SDL_SetWindowTitle(window_, title.c_str());
}

bool Window::placement(FramePlacement& out) const {
  if (shown_.width <= 0 || window_ == nullptr) return false;
  int ww = 0, wh = 0, pw = 0, ph = 0;
  SDL_GetWindowSize(window_, &ww, &wh);
  SDL_GetWindowSizeInPixels(window_, &pw, &ph);
  if (ww <= 0 || wh <= 0 || pw <= 0 || ph <= 0) return false;
  const Viewport v = fit_frame(shown_, square_pixels_, pw, ph);
  if (v.w <= 0 || v.h <= 0) return false;
  const double sx = static_cast<double>(ww) / pw, sy = static_cast<double>(wh) / ph;
  out = {v.x * sx, v.y * sy, v.w * sx, v.h * sy, shown_.width, shown_.height};
  return true;
}

}  // namespace host
