// The texture path: the graphics processor scales the frame.
#include <cstddef>

#include "host/sdl/gpu_probe.h"
#include "host/sdl/presenters.h"

namespace host {

bool TexturePresenter::open(SDL_Window* window, bool gpu_only) {
  // No SDL_RENDERER_PRESENTVSYNC: the machine keeps its own retrace clock.
  renderer_ = SDL_CreateRenderer(window, -1, SDL_RENDERER_TARGETTEXTURE);
  // Without target-texture support the plain renderer is still taken. prescale then finds render
  // targets unsupported, and the frame is drawn directly.
  if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window, -1, 0);
  // With gpu_only, a software renderer is closed again, so open returns false.
  if (renderer_ != nullptr && gpu_only && renderer_is_software(renderer_)) close();
  return renderer_ != nullptr;
}

void TexturePresenter::close() {
  // Textures are destroyed before the renderer that made them.
  if (scaled_ != nullptr) SDL_DestroyTexture(scaled_);
  if (texture_ != nullptr) SDL_DestroyTexture(texture_);
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  scaled_ = texture_ = nullptr;
  renderer_ = nullptr;
}

void TexturePresenter::upload(const Frame& frame, int row0, int row1) {
  if (renderer_ == nullptr || frame.width <= 0) return;
  int tw = 0, th = 0;
  if (texture_ != nullptr) SDL_QueryTexture(texture_, nullptr, nullptr, &tw, &th);
  // A missing texture or a change of frame size makes a new texture, and then every row is
  // uploaded, since the new texture holds nothing yet.
  if (texture_ == nullptr || tw != frame.width || th != frame.height) {
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, frame.width,
                                 frame.height);
    if (texture_ == nullptr) return;
    // Nearest filtering keeps hard pixel edges both in the direct copy and in the prescale pass.
    SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
    row0 = 0;
    row1 = frame.height;
  }
  const SDL_Rect rows{0, row0, frame.width, row1 - row0};
  // The pitch is four bytes per pixel, and the source starts at the first pixel of row0.
  SDL_UpdateTexture(texture_, &rows, &frame.pixels[static_cast<std::size_t>(row0) * frame.width], frame.width * 4);
}

void TexturePresenter::device_reset(const Frame& frame) {
  if (scaled_ != nullptr) SDL_DestroyTexture(scaled_);
  if (texture_ != nullptr) SDL_DestroyTexture(texture_);
  scaled_ = texture_ = nullptr;
  // After a device reset the stale handles are cleared and the frame uploaded in full. scaled_ is
  // made again by the next draw that needs it.
  upload(frame, 0, frame.height);
}

void TexturePresenter::draw(const Frame& frame, bool square_pixels) {
  if (renderer_ == nullptr) return;
  int ow = 0, oh = 0;
  if (SDL_GetRendererOutputSize(renderer_, &ow, &oh) != 0) return;
  // The window, not scaled_, is the target for clearing and for the final copy.
  SDL_SetRenderTarget(renderer_, nullptr);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  if (texture_ != nullptr) {
    const Viewport v = fit_frame(frame, square_pixels, ow, oh);
    const SDL_Rect dst{v.x, v.y, v.w, v.h};
    // A whole-multiple rectangle takes the frame texture as it is. Otherwise the prescaled texture
    // is used, or the frame texture when prescale fails.
    SDL_RenderCopy(renderer_, v.integer || !prescale(frame, v) ? texture_ : scaled_, nullptr, &dst);
  }
  SDL_RenderPresent(renderer_);
}

// The nearest-neighbour enlargement for sharp scaling, into a texture that
// is then filtered linearly. False where render targets are missing.
bool TexturePresenter::prescale(const Frame& frame, const Viewport& v) {
  if (!SDL_RenderTargetSupported(renderer_)) return false;
  // Example: a 640x400 frame in a 1440x1080 viewport has scale 2x2. scaled_ is then 1280x800,
  // which is stretched linearly to 1440x1080.
  const int w = frame.width * v.scale_x, h = frame.height * v.scale_y;
  int sw = 0, sh = 0;
  if (scaled_ != nullptr) SDL_QueryTexture(scaled_, nullptr, nullptr, &sw, &sh);
  if (scaled_ == nullptr || sw != w || sh != h) {
    if (scaled_ != nullptr) SDL_DestroyTexture(scaled_);
    scaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET, w, h);
    if (scaled_ == nullptr) return false;
    SDL_SetTextureScaleMode(scaled_, SDL_ScaleModeLinear);
  }
  if (SDL_SetRenderTarget(renderer_, scaled_) != 0) return false;
  // Copying the whole nearest-filtered frame onto the whole target performs the integer
  // enlargement.
  SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
  SDL_SetRenderTarget(renderer_, nullptr);
  return true;
}

}  // namespace host
