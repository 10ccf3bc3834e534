// The CPU path: our own sharp scaler into the window surface, a strip at a
// time.
#include <cstddef>

#include "host/sdl/presenters.h"

namespace host {

// Draws with the sharp scaler straight into the window surface. Only the viewport rows that frame
// rows [row0, row1) touch are redrawn, unless `full` or a change of viewport or frame size forces
// a whole redraw.
void CpuPresenter::draw(SDL_Window* window, const Frame& frame, bool square_pixels, int row0, int row1, bool full) {
  if (frame.width <= 0) return;
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (surface == nullptr) return;
  const Viewport v = fit_frame(frame, square_pixels, surface->w, surface->h);
  if (full || v.w != view_.w || v.h != view_.h || v.x != view_.x || v.y != view_.y || frame.width != frame_w_ ||
      frame.height != frame_h_) {
    scaler_.configure(frame.width, frame.height, v);
    view_ = v;
    frame_w_ = frame.width;
    frame_h_ = frame.height;
    full = true;
  }
  int y0 = 0, y1 = v.h;
  if (!full) scaler_.rows_touching(row0, row1, &y0, &y1);
  if (y1 <= y0 && !full) return;
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
  // A whole redraw clears the surface first, so the borders around the viewport are black.
  if (full) SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
  auto* target = static_cast<std::uint8_t*>(surface->pixels) + static_cast<std::ptrdiff_t>(v.y + y0) * surface->pitch +
                 static_cast<std::ptrdiff_t>(v.x) * surface->format->BytesPerPixel;
  // A surface already in RGB888 takes the scaler's output in place, with its byte pitch divided by
  // 4 into pixels; any other format goes through strip_ and SDL_ConvertPixels.
  if (surface->format->format == SDL_PIXELFORMAT_RGB888) {
    scaler_.draw(frame.pixels.data(), reinterpret_cast<std::uint32_t*>(target), surface->pitch / 4, y0, y1);
  } else {
    strip_.resize(static_cast<std::size_t>(v.w) * (y1 - y0));
    scaler_.draw(frame.pixels.data(), strip_.data(), v.w, y0, y1);
    SDL_ConvertPixels(v.w, y1 - y0, SDL_PIXELFORMAT_RGB888, strip_.data(), v.w * 4, surface->format->format, target,
                      surface->pitch);
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  // Only the redrawn strip is pushed to the window, unless the whole surface was drawn.
  if (full) {
    SDL_UpdateWindowSurface(window);
  } else {
    const SDL_Rect strip{v.x, v.y + y0, v.w, y1 - y0};
    SDL_UpdateWindowSurfaceRects(window, &strip, 1);
  }
}

}  // namespace host
