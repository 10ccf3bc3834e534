// The SDL host: a window, real time, keyboard and mouse, audio.
#pragma once

#include <memory>
#include <string>

#include "host/host.h"
#include "host/options.h"

namespace host {

// Null with a one-line reason when there is no display (or the script does
// not parse).
std::unique_ptr<Host> create_sdl_host(const Options& options, std::string* error);

// Where a frame of frame_w x frame_h, shown at aspect_w:aspect_h, goes in
// an output of out_w x out_h pixels: the largest rectangle of that shape,
// centred (the rest is black). When the rectangle is a whole multiple of the
// frame on both axes the frame is drawn with nearest-neighbour alone
// (`integer`); otherwise it is first enlarged by scale_x x scale_y with
// nearest-neighbour (the largest whole multiples not exceeding the
// rectangle, at least 1) and then filtered linearly to the final size, which
// keeps pixels crisp with only a one-pixel blend at their edges.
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

}  // namespace host
