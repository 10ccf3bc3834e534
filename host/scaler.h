// Sharp scaling on the CPU, for displays without a graphics processor.
//
// The result is the one the SDL host gets from its textures: the frame is
// enlarged by whole multiples with nearest-neighbour (Viewport::scale_x,
// scale_y) and that picture is filtered linearly to the viewport's size. As
// the enlarged picture is made of blocks of equal pixels, an output pixel is
// either a copy of one frame pixel or, at a block edge, a blend of two
// neighbours; both axes are done that way, separately.
//
// Drawing can be limited to the output rows that a change of some frame
// rows touches, so that a blinking line costs a strip, not a screen.
#pragma once

#include <cstdint>
#include <vector>

#include "host/sdl/viewport.h"

namespace host {

class SharpScaler {
 public:
  // A frame of src_w x src_h shown in `view` (as fit_frame places it).
  void configure(int src_w, int src_h, const Viewport& view);

  // The output rows, relative to the viewport's top, that show frame rows
  // [row0, row1): [*out0, *out1). Empty when nothing is touched.
  void rows_touching(int row0, int row1, int* out0, int* out1) const;

  // Draws viewport rows [out0, out1) of `src` (src_w x src_h, 0x00RRGGBB),
  // view.w pixels each: viewport row y goes to dst + (y - out0) * dst_pitch
  // (pitch in pixels).
  void draw(const std::uint32_t* src, std::uint32_t* dst, int dst_pitch, int out0, int out1);

 private:
  struct Tap {
    int a = 0;       // frame index of the first neighbour
    int b = 0;       // of the second (equal to a when the pixel is a copy)
    unsigned w = 0;  // weight of b out of 256
  };
  static std::vector<Tap> taps(int src, int out, int scale);
  const std::uint32_t* scaled_row(const std::uint32_t* src, int row);

  int src_w_ = 0;
  std::vector<Tap> x_taps_;
  std::vector<Tap> y_taps_;
  // The last two frame rows scaled across, by frame row.
  int cached_row_[2] = {-1, -1};
  std::vector<std::uint32_t> cached_[2];
  int next_slot_ = 0;
};

}  // namespace host
