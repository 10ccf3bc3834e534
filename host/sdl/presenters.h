// The two ways a frame reaches the window, with the same picture (see
// fit_frame):
//
//   - TexturePresenter: the frame in a streaming texture that the graphics
//     processor scales; for sharp scaling it is first enlarged by whole
//     multiples into a second texture, which is then filtered linearly.
//   - CpuPresenter: our own scaler (host/scaler.h) draws into the window
//     surface, which goes to the window system without GL, and only the
//     rows a change touches are drawn and shown.
//
// Neither waits for the monitor's vertical sync: the emulated machine keeps
// its own 70.086 Hz retrace whatever the monitor does.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "host/host.h"
#include "host/scaler.h"
#include "host/sdl/viewport.h"

namespace host {

class TexturePresenter {
 public:
  TexturePresenter() = default;
  ~TexturePresenter() { close(); }
  TexturePresenter(const TexturePresenter&) = delete;
  TexturePresenter& operator=(const TexturePresenter&) = delete;

  // Makes a renderer for `window`. With `gpu_only`, one that draws on the
  // CPU is given up again (false).
  bool open(SDL_Window* window, bool gpu_only);
  void close();

  // Copies frame rows [row0, row1) into the texture (all of them when the
  // texture has to be made first).
  void upload(const Frame& frame, int row0, int row1);
  // Draws the whole window: black, with the frame where fit_frame puts it.
  void draw(const Frame& frame, bool square_pixels);
  // The device lost every texture: make them again from `frame`.
  void device_reset(const Frame& frame);

 private:
  bool prescale(const Frame& frame, const Viewport& v);

  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;  // the frame, at its own size
  SDL_Texture* scaled_ = nullptr;   // the frame enlarged for sharp scaling
};

class CpuPresenter {
 public:
  // Draws frame rows [row0, row1) into the window surface and shows the
  // strip they cover; `full` redraws the whole window, borders included.
  void draw(SDL_Window* window, const Frame& frame, bool square_pixels, int row0, int row1, bool full);

 private:
  SharpScaler scaler_;
  Viewport view_;
  int frame_w_ = 0;
  int frame_h_ = 0;
  std::vector<std::uint32_t> strip_;
};

}  // namespace host
