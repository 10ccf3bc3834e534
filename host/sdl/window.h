// The window: SDL's video, the window itself and the frame on show.
//
// The frame on show is kept (for redraws and screenshots); a frame that
// has not changed since is neither uploaded nor drawn, and of one that has,
// only the rows that changed are. Frames reach the window through one of
// the presenters (presenters.h), chosen when the window opens:
// SDL_RENDER_DRIVER=software asks for the CPU path and any other driver
// named there for the texture path; unset, the texture path is taken where
// a GPU is likely and its GL renderer really uses it (gpu_probe.h).
#pragma once

#include <SDL.h>

#include <string>

#include "host/host.h"
#include "host/sdl/input.h"
#include "host/sdl/presenters.h"

namespace host {

class Window {
 public:
  Window(bool fullscreen, bool square_pixels) : fullscreen_(fullscreen), square_pixels_(square_pixels) {}
  ~Window() { close(); }
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Starts SDL's video, opens the window and chooses how frames reach it;
  // false with SDL's reason in `error` (no display, or only a driver that
  // shows nothing). Nothing is left open then.
  bool open(std::string* error);
  // Closes the window and SDL.
  void close();
  bool is_open() const { return window_ != nullptr; }

  // Shows a frame composed at a vertical retrace.
  void present(const Frame& frame);
  // The frame on show (width 0 before the first).
  const Frame& shown() const { return shown_; }
  // Redraws the window when an event asked for it.
  void redraw_if_needed() {
    if (dirty_) render();
  }
  // Window events (exposure, size, lost textures). True when the focus went
  // elsewhere, so that held keys can be let go.
  bool take_event(const SDL_Event& event);

  void toggle_fullscreen();
  void hide();
  // A short notice after the title ("" for none).
  void set_notice(const std::string& notice);
  // Where the frame is, for the mouse; false while none is shown.
  bool placement(FramePlacement& out) const;

 private:
  bool create_window();
  bool choose_presenter();
  bool visible() const;
  void render();
  void changed_rows(const Frame& frame, int& row0, int& row1) const;

  bool fullscreen_ = false;
  bool square_pixels_ = false;
  bool sdl_up_ = false;
  SDL_Window* window_ = nullptr;
  Frame shown_;
  bool dirty_ = false;  // the whole window needs drawing again
  bool cpu_ = false;    // the CPU path, else the texture path
  TexturePresenter texture_;
  CpuPresenter cpu_presenter_;
};

}  // namespace host
