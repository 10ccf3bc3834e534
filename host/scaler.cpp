/*
 * Scales a 0x00RRGGBB frame to a viewport using tap tables, one entry per output column and one
 * per output row, each naming one or two frame pixels and a blend weight. configure builds both
 * tables and must come before rows_touching or draw. draw walks the row taps and has scaled_row
 * blend each frame row it needs across, into a two-slot cache; it then copies or blends those rows
 * vertically into the destination.
 */
#include "host/scaler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace host {
namespace {

// Red and blue move together in one word, green in another; the weights
// add up to 256, so nothing overflows 32 bits.
inline std::uint32_t mix(std::uint32_t p, std::uint32_t q, unsigned w) {
  const unsigned iw = 256 - w;
  // Shifting right by 8 divides by the total weight of 256, and the mask clears the fraction bits
  // that land in the other lane; the top byte of the result is always zero.
  const std::uint32_t rb = (((p & 0xFF00FFu) * iw + (q & 0xFF00FFu) * w) >> 8) & 0xFF00FFu;
  const std::uint32_t g = (((p & 0x00FF00u) * iw + (q & 0x00FF00u) * w) >> 8) & 0x00FF00u;
  return rb | g;
}

}  // namespace

std::vector<SharpScaler::Tap> SharpScaler::taps(int src, int out, int scale) {
  std::vector<Tap> t(static_cast<std::size_t>(std::max(out, 0)));
  const int big = src * scale;  // the nearest-neighbour enlargement
  for (int i = 0; i < out; ++i) {
    // Linear filtering samples the enlargement at the output pixel's centre.
    double u = (i + 0.5) * big / out - 0.5;
    u = std::clamp(u, 0.0, static_cast<double>(big - 1));
    const int j0 = static_cast<int>(u);
    const int j1 = std::min(j0 + 1, big - 1);
    Tap& tap = t[static_cast<std::size_t>(i)];
    tap.a = j0 / scale;
    tap.b = j1 / scale;
    const long w = std::lround((u - j0) * 256);
    // Neighbours in the same block, or a weight that rounds to 0 or 256, leave a plain copy with w
    // still 0, which draw and scaled_row treat as the copy case.
    if (tap.a == tap.b || w == 0) {
      tap.b = tap.a;
    } else if (w >= 256) {
      tap.a = tap.b;
    } else {
      tap.w = static_cast<unsigned>(w);
    }
  }
  return t;
}

void SharpScaler::configure(int src_w, int src_h, const Viewport& view) {
  src_w_ = src_w;
  x_taps_ = taps(src_w, view.w, view.scale_x);
  y_taps_ = taps(src_h, view.h, view.scale_y);
  // Each cached row is sized to the output width and marked as holding no frame row.
  for (auto& row : cached_) row.assign(x_taps_.size(), 0);
  cached_row_[0] = cached_row_[1] = -1;
}

void SharpScaler::rows_touching(int row0, int row1, int* out0, int* out1) const {
  *out0 = *out1 = 0;
  bool any = false;
  // Every output row is checked, so the result spans from the first to the last touching row; both
  // ends are 0 when none touches.
  for (int y = 0; y < static_cast<int>(y_taps_.size()); ++y) {
    const Tap& t = y_taps_[static_cast<std::size_t>(y)];
    if ((t.a >= row0 && t.a < row1) || (t.b >= row0 && t.b < row1)) {
      if (!any) *out0 = y;
      *out1 = y + 1;
      any = true;
    }
  }
}

const std::uint32_t* SharpScaler::scaled_row(const std::uint32_t* src, int row) {
  // Blended rows are neighbours, so by parity they never evict each other.
  const int slot = row & 1;
  std::vector<std::uint32_t>& out = cached_[slot];
  if (cached_row_[slot] != row) {
    const std::uint32_t* in = src + static_cast<std::size_t>(row) * src_w_;
    for (std::size_t x = 0; x < x_taps_.size(); ++x) {
      const Tap& t = x_taps_[x];
      out[x] = t.w == 0 ? in[t.a] : mix(in[t.a], in[t.b], t.w);
    }
    cached_row_[slot] = row;
  }
  return out.data();
}

void SharpScaler::draw(const std::uint32_t* src, std::uint32_t* dst, int dst_pitch, int out0, int out1) {
  cached_row_[0] = cached_row_[1] = -1;  // the frame may have changed since the last draw
  out0 = std::max(out0, 0);
  out1 = std::min(out1, static_cast<int>(y_taps_.size()));
  const std::size_t w = x_taps_.size();
  for (int y = out0; y < out1; ++y) {
    const Tap& t = y_taps_[static_cast<std::size_t>(y)];
    std::uint32_t* out = dst + static_cast<std::ptrdiff_t>(y - out0) * dst_pitch;
    const std::uint32_t* a = scaled_row(src, t.a);
    if (t.w == 0) {
      std::memcpy(out, a, w * sizeof(std::uint32_t));
      continue;
    }
    const std::uint32_t* b = scaled_row(src, t.b);
    for (std::size_t x = 0; x < w; ++x) out[x] = mix(a[x], b[x], t.w);
  }
}

}  // namespace host
