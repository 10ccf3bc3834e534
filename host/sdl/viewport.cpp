// fit_frame: the largest rectangle of the picture's shape, centred.
#include "host/sdl/viewport.h"

#include <algorithm>
#include <cstdint>

namespace host {

Viewport fit_frame(int frame_w, int frame_h, int aspect_w, int aspect_h, int out_w, int out_h) {
  Viewport v;
  // Any non-positive size yields the default: an empty rectangle, scale 1, not integer.
  if (frame_w <= 0 || frame_h <= 0 || aspect_w <= 0 || aspect_h <= 0 || out_w <= 0 || out_h <= 0) return v;
  const std::int64_t aw = aspect_w, ah = aspect_h;
  // The output's shape is compared to the aspect by cross-multiplying in 64 bits. The limiting
  // side gets the full size and the other is rounded to nearest. Example: 640x400 at 4:3 in
  // 1920x1080 is height-limited, so w=(1080*4*2+3)/6=1440 and x=240.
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
  // In that example 1440 is no multiple of 640, so integer is false, and scale_x and scale_y are
  // both 2.
  v.integer = v.w % frame_w == 0 && v.h % frame_h == 0;
  v.scale_x = std::max(1, v.w / frame_w);
  v.scale_y = std::max(1, v.h / frame_h);
  return v;
}

}  // namespace host
