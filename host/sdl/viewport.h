// Where a composed frame goes in the window: the picture keeps its shape
// (4:3 for every VGA mode, or square pixels on request) and is centred, the
// rest of the window black. Plain arithmetic without SDL, so that the CPU
// scaler and the tests can use it.
#pragma once

#include "host/host.h"

namespace host {

// Where a frame of frame_w x frame_h, shown at aspect_w:aspect_h, goes in
// an output of out_w x out_h pixels: the largest rectangle of that shape,
// centred. When the rectangle is a whole multiple of the frame on both axes
// the frame is drawn with nearest-neighbour alone (`integer`); otherwise it
// is first enlarged by scale_x x scale_y with nearest-neighbour (the largest
// whole multiples not exceeding the rectangle, at least 1) and then filtered
// linearly to the final size, which keeps pixels crisp with only a
// one-pixel blend at their edges.
struct Viewport {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
  int scale_x = 1;
  int scale_y = 1;
  bool integer = false;
};
Viewport fit_frame(int frame_w, int frame_h, int aspect_w, int aspect_h, int out_w, int out_h);

// The same for a composed frame, at its own aspect or with square pixels.
inline Viewport fit_frame(const Frame& frame, bool square_pixels, int out_w, int out_h) {
  return fit_frame(frame.width, frame.height, square_pixels ? frame.width : frame.aspect_w,
                   square_pixels ? frame.height : frame.aspect_h, out_w, out_h);
}

}  // namespace host
