// lqg-pictures: draws the sample issue's pictures, procedurally, as indexed
// PNGs that the issue builder turns into GIFs.
//
//   lqg-pictures OUT_DIR
//
// Every picture shares one palette of four 64-colour ramps (night sky,
// lantern flame, parchment, brass and ink) and is painted as a field of
// (ramp, brightness) pairs, then ordered-dithered (a 4x4 Bayer matrix) into
// the ramps, as pictures for 256-colour screens were made. Glows blend two
// ramps by the same dither. 320x200 pictures are painted on a 320x240 field
// of square pixels and squeezed to 200 rows before their lettering, so that
// round things stay round on the 4:3 screen. The output is the same on
// every run (a fixed random seed).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "embedded/lqg_data_embedded.h"
#include "picture.h"

namespace {

enum Ramp : std::uint8_t { kNight = 0, kFlame = 1, kParchment = 2, kBrass = 3 };

struct Stop {
  float at;
  int r, g, b;
};

// Each ramp is 64 colours through its stops; colour 0 of the night ramp is
// black, as the fades want.
std::vector<std::uint8_t> make_palette() {
  const std::vector<std::vector<Stop>> ramps = {
      {{0, 0, 0, 0}, {0.25f, 22, 16, 58}, {0.5f, 74, 34, 104}, {0.75f, 196, 84, 88}, {1, 252, 178, 92}},
      {{0, 18, 6, 0}, {0.3f, 128, 34, 4}, {0.6f, 234, 124, 22}, {0.85f, 255, 220, 96}, {1, 255, 252, 228}},
      {{0, 26, 16, 8}, {0.35f, 112, 72, 36}, {0.7f, 206, 164, 104}, {1, 252, 238, 204}},
      {{0, 2, 18, 24}, {0.35f, 24, 88, 92}, {0.7f, 178, 146, 58}, {1, 255, 232, 150}},
  };
  std::vector<std::uint8_t> palette;
  for (const auto& stops : ramps) {
    for (int i = 0; i < 64; ++i) {
      const float t = static_cast<float>(i) / 63.0f;
      std::size_t k = 0;
      while (k + 2 < stops.size() && t > stops[k + 1].at) ++k;
      const Stop& a = stops[k];
      const Stop& b = stops[k + 1];
      const float f = std::clamp((t - a.at) / (b.at - a.at), 0.0f, 1.0f);
      palette.push_back(static_cast<std::uint8_t>(std::lround(a.r + (b.r - a.r) * f)));
      palette.push_back(static_cast<std::uint8_t>(std::lround(a.g + (b.g - a.g) * f)));
      palette.push_back(static_cast<std::uint8_t>(std::lround(a.b + (b.b - a.b) * f)));
    }
  }
  return palette;
}

constexpr float kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
float threshold(int x, int y) { return (kBayer[y & 3][x & 3] + 0.5f) / 16.0f; }

struct Canvas {
  int width, height;
  std::vector<std::uint8_t> ramp;
  std::vector<float> value;
  Canvas(int w, int h) : width(w), height(h), ramp(static_cast<std::size_t>(w * h), kNight), value(static_cast<std::size_t>(w * h), 0) {}

  bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
  void set(int x, int y, Ramp r, float v) {
    if (!inside(x, y)) return;
    const std::size_t i = static_cast<std::size_t>(y * width + x);
    ramp[i] = r;
    value[i] = std::clamp(v, 0.0f, 1.0f);
  }
  // Blends towards (r, v) with weight w by the dither pattern.
  void blend(int x, int y, Ramp r, float v, float w) {
    if (inside(x, y) && w > threshold(x, y)) set(x, y, r, v);
  }
  float& at(int x, int y) { return value[static_cast<std::size_t>(y * width + x)]; }

  // The field squeezed to `rows` rows (nearest row).
  Canvas squeezed(int rows) const {
    Canvas out(width, rows);
    for (int y = 0; y < rows; ++y) {
      const int from = std::min(height - 1, (y * height + height / 2) / rows);
      std::copy_n(ramp.begin() + from * width, width, out.ramp.begin() + y * width);
      std::copy_n(value.begin() + from * width, width, out.value.begin() + y * width);
    }
    return out;
  }

  builder::IndexedImage dithered(const std::vector<std::uint8_t>& palette) const {
    builder::IndexedImage image{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width * height)), palette};
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const std::size_t i = static_cast<std::size_t>(y * width + x);
        const float level = value[i] * 63.0f;
        int index = static_cast<int>(level);
        if (level - static_cast<float>(index) > threshold(x, y)) ++index;
        image.pixels[i] = static_cast<std::uint8_t>(ramp[i] * 64 + std::min(index, 63));
      }
    }
    return image;
  }
};

float smooth(float edge0, float edge1, float x) {
  const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
  return t * t * (3 - 2 * t);
}

// --- Scenery ---

void sky(Canvas& c, float top, float bottom, std::mt19937& rng, int stars) {
  for (int y = 0; y < c.height; ++y) {
    const float t = static_cast<float>(y) / static_cast<float>(c.height - 1);
    for (int x = 0; x < c.width; ++x) c.set(x, y, kNight, top + (bottom - top) * t * t);
  }
  for (int i = 0; i < stars; ++i) {
    const int x = static_cast<int>(rng() % static_cast<unsigned>(c.width));
    const int y = static_cast<int>(rng() % static_cast<unsigned>(c.height * 2 / 3));
    const float v = 0.55f + static_cast<float>(rng() % 40) / 100.0f;
    c.set(x, y, kFlame, v);
    if (rng() % 5 == 0) {  // a brighter star with a cross
      c.set(x - 1, y, kFlame, v * 0.7f);
      c.set(x + 1, y, kFlame, v * 0.7f);
      c.set(x, y - 1, kFlame, v * 0.7f);
      c.set(x, y + 1, kFlame, v * 0.7f);
    }
  }
}

// Rolling hills along the bottom, dark against the sky.
void hills(Canvas& c, int base, int amplitude, float phase) {
  for (int x = 0; x < c.width; ++x) {
    const float fx = static_cast<float>(x) / static_cast<float>(c.width);
    const int top = base - static_cast<int>(amplitude * (0.6f * std::sin(fx * 7.0f + phase) + 0.4f * std::sin(fx * 17.0f + phase * 2)));
    for (int y = std::max(0, top); y < c.height; ++y) c.set(x, y, kNight, 0.04f + 0.05f * static_cast<float>(y - top) / static_cast<float>(c.height));
  }
}

// A round glow of the flame ramp, dithered into what lies below it.
void glow(Canvas& c, float cx, float cy, float radius, float strength) {
  for (int y = std::max(0, static_cast<int>(cy - radius)); y < std::min(c.height, static_cast<int>(cy + radius) + 1); ++y) {
    for (int x = std::max(0, static_cast<int>(cx - radius)); x < std::min(c.width, static_cast<int>(cx + radius) + 1); ++x) {
      const float d = std::hypot(static_cast<float>(x) - cx, static_cast<float>(y) - cy) / radius;
      if (d >= 1) continue;
      const float g = strength * (1 - d) * (1 - d);
      c.blend(x, y, kFlame, 0.25f + 0.6f * g, g * 1.6f);
    }
  }
}

void fill_rect(Canvas& c, int x0, int y0, int x1, int y1, Ramp r, float v) {
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) c.set(x, y, r, v);
  }
}

// A lantern of height 6s standing with its base centre at (cx, base).
void lantern(Canvas& c, float cx, float base, float s) {
  glow(c, cx, base - 3.2f * s, 5.5f * s, 1.0f);
  auto brass = [&](float x, float half) { return 0.35f + 0.55f * std::cos((x - cx) / half * 1.3f); };
  // Ring handle.
  for (float a = 0; a < 6.2832f; a += 0.5f / s) {
    for (float w = -0.12f * s; w <= 0.12f * s; w += 0.5f) {
      const float r = 0.6f * s + w;
      c.set(static_cast<int>(cx + r * std::cos(a)), static_cast<int>(base - 6.2f * s + r * std::sin(a)), kBrass,
            0.55f + 0.3f * std::sin(a));
    }
  }
  // Cap: a trapezoid from 0.5s to 1.4s wide.
  for (int y = static_cast<int>(base - 5.6f * s); y < static_cast<int>(base - 4.6f * s); ++y) {
    const float t = (static_cast<float>(y) - (base - 5.6f * s)) / s;
    const float half = (0.5f + 0.9f * t) * s;
    for (int x = static_cast<int>(cx - half); x <= static_cast<int>(cx + half); ++x) c.set(x, y, kBrass, brass(static_cast<float>(x), half));
  }
  // Glass with the light inside, four brass bars.
  const float glass_top = base - 4.6f * s, glass_bottom = base - 1.0f * s, half = 1.1f * s;
  const float fx = cx, fy = base - 2.6f * s;
  for (int y = static_cast<int>(glass_top); y < static_cast<int>(glass_bottom); ++y) {
    for (int x = static_cast<int>(cx - half); x <= static_cast<int>(cx + half); ++x) {
      const float d = std::hypot((static_cast<float>(x) - fx) / (1.1f * s), (static_cast<float>(y) - fy) / (2.0f * s));
      c.set(x, y, kFlame, 0.95f - 0.45f * std::min(d, 1.0f));
    }
  }
  for (const float bx : {-1.0f, -0.35f, 0.35f, 1.0f}) {
    const int x = static_cast<int>(cx + bx * half);
    const int w = std::max(1, static_cast<int>(0.09f * s));
    fill_rect(c, x - w / 2, static_cast<int>(glass_top), x - w / 2 + w, static_cast<int>(glass_bottom), kBrass, bx < 0 ? 0.5f : 0.3f);
  }
  fill_rect(c, static_cast<int>(cx - half), static_cast<int>(glass_top), static_cast<int>(cx + half) + 1,
            static_cast<int>(glass_top + 0.15f * s) + 1, kBrass, 0.7f);
  // The flame: a teardrop, white at its heart.
  for (int y = static_cast<int>(fy - 1.3f * s); y < static_cast<int>(fy + 0.6f * s); ++y) {
    const float t = (static_cast<float>(y) - (fy - 1.3f * s)) / (1.9f * s);  // 0 at the tip
    const float w = 0.42f * s * std::sin(std::min(t, 1.0f) * 2.6f) * (t < 0.85f ? 1.0f : 1.0f - (t - 0.85f) * 4);
    for (int x = static_cast<int>(fx - w); x <= static_cast<int>(fx + w); ++x) {
      const float e = w > 0 ? std::abs(static_cast<float>(x) - fx) / w : 1;
      c.set(x, y, kFlame, 1.0f - 0.25f * e - 0.1f * (1 - t));
    }
  }
  // Base: a wider trapezoid.
  for (int y = static_cast<int>(base - 1.0f * s); y < static_cast<int>(base); ++y) {
    const float t = (static_cast<float>(y) - (base - 1.0f * s)) / s;
    const float hb = (1.25f + 0.25f * t) * s;
    for (int x = static_cast<int>(cx - hb); x <= static_cast<int>(cx + hb); ++x) c.set(x, y, kBrass, brass(static_cast<float>(x), hb) * (1 - 0.3f * t));
  }
}

// A quill from its nib (x0, y0) curving to its tip (x1, y1), `width` its
// widest vane.
void quill(Canvas& c, float x0, float y0, float x1, float y1, float width, std::mt19937& rng) {
  const float mx = (x0 + x1) / 2 + (y1 - y0) * 0.18f, my = (y0 + y1) / 2 - (x1 - x0) * 0.18f;  // the bend
  auto point = [&](float t, float& x, float& y) {
    const float u = 1 - t;
    x = u * u * x0 + 2 * u * t * mx + t * t * x1;
    y = u * u * y0 + 2 * u * t * my + t * t * y1;
  };
  const float length = std::hypot(x1 - x0, y1 - y0);
  const int steps = static_cast<int>(length * 3);
  for (int i = 0; i <= steps; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(steps);
    float px, py, qx, qy;
    point(t, px, py);
    point(std::min(1.0f, t + 0.01f), qx, qy);
    float tx = qx - px, ty = qy - py;
    const float tl = std::hypot(tx, ty);
    if (tl == 0) continue;
    tx /= tl;
    ty /= tl;
    const float nx = -ty, ny = tx;
    // The vane: barbs slanting towards the tip, with a gap here and there.
    const float w = t < 0.22f ? 0 : width * std::sin((t - 0.22f) / 0.78f * 3.1416f * 0.92f + 0.1f);
    if (w > 0 && rng() % 9 != 0) {
      for (const float side : {-1.0f, 1.0f}) {
        const float span = w * (side < 0 ? 1.0f : 0.8f);
        for (float d = 0; d < span; d += 0.5f) {
          const float bx = px + side * nx * d + tx * d * 0.45f;
          const float by = py + side * ny * d + ty * d * 0.45f;
          const float shade = 0.95f - 0.4f * d / span - (side > 0 ? 0.12f : 0.0f);
          c.set(static_cast<int>(bx), static_cast<int>(by), kParchment, shade);
        }
      }
    }
    // The shaft, and the dark nib.
    const Ramp r = t < 0.12f ? kBrass : kParchment;
    const float v = t < 0.12f ? 0.15f : 0.6f;
    c.set(static_cast<int>(px), static_cast<int>(py), r, v);
    c.set(static_cast<int>(px + nx), static_cast<int>(py + ny), r, v * 0.8f);
  }
}

// A sheet of parchment with lines of handwriting.
void parchment(Canvas& c, int x0, int y0, int x1, int y1, std::mt19937& rng, int line_gap) {
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const float edge = std::min({static_cast<float>(x - x0), static_cast<float>(x1 - 1 - x), static_cast<float>(y - y0),
                                   static_cast<float>(y1 - 1 - y)});
      const float grain = 0.04f * std::sin(static_cast<float>(x) * 0.21f + std::sin(static_cast<float>(y) * 0.13f) * 3) +
                          static_cast<float>(rng() % 100) / 2500.0f;
      c.set(x, y, kParchment, 0.82f + grain - 0.35f * (1 - smooth(0, 10, edge)));
    }
  }
  // Handwriting: rows of small loops, words broken by spaces.
  for (int y = y0 + line_gap; y < y1 - line_gap / 2; y += line_gap) {
    int x = x0 + 10 + static_cast<int>(rng() % 6);
    const int end = x1 - 10 - static_cast<int>(rng() % 40);
    while (x < end) {
      const int word = 8 + static_cast<int>(rng() % 22);
      for (int k = 0; k < word && x < end; ++k, ++x) {
        const float fx = static_cast<float>(x);
        const int h = static_cast<int>(2.2f * std::sin(fx * 1.3f) + 1.4f * std::sin(fx * 0.37f + static_cast<float>(y)));
        c.set(x, y + h, kBrass, 0.08f);
        c.set(x, y + h - 1, kBrass, 0.12f);
      }
      x += 4 + static_cast<int>(rng() % 4);
    }
  }
}

// A double brass frame around the picture.
void frame(Canvas& c, int inset) {
  for (int k : {inset, inset + 3}) {
    for (int x = k; x < c.width - k; ++x) {
      c.set(x, k, kBrass, 0.8f);
      c.set(x, c.height - 1 - k, kBrass, 0.45f);
    }
    for (int y = k; y < c.height - k; ++y) {
      c.set(k, y, kBrass, 0.7f);
      c.set(c.width - 1 - k, y, kBrass, 0.5f);
    }
  }
}

// A musical note: head and stem.
void note(Canvas& c, float x, float y, float s) {
  for (int dy = static_cast<int>(-s); dy <= static_cast<int>(s); ++dy) {
    for (int dx = static_cast<int>(-1.4f * s); dx <= static_cast<int>(1.4f * s); ++dx) {
      if ((dx * dx) / (1.96f * s * s) + (dy * dy) / (s * s) <= 1) c.set(static_cast<int>(x) + dx, static_cast<int>(y) + dy, kFlame, 0.8f);
    }
  }
  fill_rect(c, static_cast<int>(x + 1.2f * s), static_cast<int>(y - 5 * s), static_cast<int>(x + 1.2f * s) + 2, static_cast<int>(y), kFlame, 0.75f);
  for (int k = 0; k < static_cast<int>(2 * s); ++k) c.set(static_cast<int>(x + 1.2f * s) + 2 + k, static_cast<int>(y - 5 * s) + k, kFlame, 0.7f);
}

// --- Lettering ---

// Text in the VGA's 8x16 font scaled by `scale`: gold from top to bottom,
// outlined in black, with a shadow. `cx` is the centre of the line.
void text(Canvas& c, int cx, int y0, const std::string& s, int scale, Ramp ramp = kFlame) {
  const int w = static_cast<int>(s.size()) * 8 * scale;
  const int x0 = cx - w / 2;
  auto ink = [&](int x, int y) {
    const int i = (x - x0) / (8 * scale);
    if (x < x0 || y < y0 || i >= static_cast<int>(s.size()) || y >= y0 + 16 * scale) return false;
    const std::uint8_t* glyph = builtin_font_8x16 + static_cast<std::uint8_t>(s[static_cast<std::size_t>(i)]) * 16;
    const int gx = (x - x0) / scale % 8, gy = (y - y0) / scale;
    return (glyph[gy] & (0x80 >> gx)) != 0;
  };
  const int pad = std::max(1, scale / 2) + 1;
  for (int y = y0 - pad; y < y0 + 16 * scale + pad + 2; ++y) {
    for (int x = x0 - pad; x < x0 + w + pad + 2; ++x) {
      if (ink(x, y)) {
        const float t = static_cast<float>(y - y0) / static_cast<float>(16 * scale);
        c.set(x, y, ramp, 1.0f - 0.45f * t);
        continue;
      }
      bool near = false, shadow = ink(x - 2, y - 2);
      for (int dy = -1; dy <= 1 && !near; ++dy) {
        for (int dx = -1; dx <= 1 && !near; ++dx) near = ink(x + dx, y + dy);
      }
      if (near || shadow) c.set(x, y, kNight, 0);
    }
  }
}

// --- The pictures ---

constexpr const char* kName = "LANTERN QUILL GAZETTE";

// 640x480: the masthead.
Canvas title(std::mt19937& rng) {
  Canvas c(640, 480);
  sky(c, 0.08f, 0.72f, rng, 420);
  hills(c, 420, 22, 0.7f);
  lantern(c, 150, 400, 36);
  quill(c, 470, 420, 600, 150, 34, rng);
  parchment(c, 200, 380, 440, 440, rng, 1000);  // a plain banner
  frame(c, 6);
  text(c, 320, 36, kName, 3);
  text(c, 320, 100, "ISSUE ONE", 2, kBrass);
  text(c, 320, 402, "A MAGAZINE OF TEXT AND LIGHT", 1, kBrass);
  return c;
}

// 320x200: the picture the issue closes on, under the lens: fine detail
// everywhere.
Canvas end_picture(std::mt19937& rng) {
  Canvas c(320, 240);
  sky(c, 0.05f, 0.6f, rng, 260);
  parchment(c, 24, 96, 210, 226, rng, 9);
  quill(c, 150, 210, 250, 70, 16, rng);
  lantern(c, 272, 226, 13);
  Canvas out = c.squeezed(200);
  frame(out, 2);
  text(out, 160, 14, "THANK YOU FOR READING", 1);
  text(out, 160, 36, kName, 1, kBrass);
  return out;
}

// 320x240: after the letters form.
Canvas thanks(std::mt19937& rng) {
  Canvas c(320, 240);
  sky(c, 0.1f, 0.55f, rng, 120);
  parchment(c, 40, 70, 250, 226, rng, 11);
  quill(c, 190, 200, 300, 60, 18, rng);
  lantern(c, 40, 236, 9);
  frame(c, 3);
  text(c, 160, 14, "YOUR LETTER IS ON ITS WAY", 1);
  text(c, 160, 38, "THE EDITORS THANK YOU", 1, kBrass);
  return c;
}

// 320x200: the intro's texture, whose top-left 270x180 is cut into six
// 89x89 tiles, one a cube face: marbling in a ramp of its own per tile,
// with rings round the tile's middle (the intro zooms about it) and a
// lantern's glow at the centre, so every face reads differently.
Canvas intro_texture(std::mt19937& rng) {
  Canvas c(320, 200);
  const Ramp tile_ramps[6] = {kFlame, kBrass, kParchment, kNight, kFlame, kBrass};
  for (int y = 0; y < c.height; ++y) {
    for (int x = 0; x < c.width; ++x) {
      const int tx = std::min(x / 89, 2), ty = std::min(y / 89, 1);
      const float fx = static_cast<float>(x), fy = static_cast<float>(y);
      const float v = std::sin(fx * 0.045f + std::sin(fy * 0.061f) * 2.3f) + std::sin(fy * 0.052f + std::sin(fx * 0.033f) * 1.7f) +
                      0.5f * std::sin((fx + fy) * 0.11f);
      const float dx = fx - (44.0f + 89.0f * static_cast<float>(tx)), dy = fy - (44.0f + 89.0f * static_cast<float>(ty));
      const float r = std::sqrt(dx * dx + dy * dy);
      const float rings = 0.12f * std::cos(r * 0.42f);
      const Ramp ramp = tile_ramps[ty * 3 + tx];
      c.set(x, y, ramp, (ramp == kNight ? 0.55f : 0.42f) + 0.11f * v + rings);
    }
  }
  for (int ty = 0; ty < 2; ++ty) {
    for (int tx = 0; tx < 3; ++tx) {
      const float cx = 44.0f + 89.0f * static_cast<float>(tx), cy = 44.0f + 89.0f * static_cast<float>(ty);
      glow(c, cx, cy, 16, 0.7f);
      for (int k = 0; k < 60; ++k) {  // a ring of sparks round each glow
        const float a = static_cast<float>(rng() % 628) / 100.0f, r = 30 + static_cast<float>(rng() % 10);
        c.set(static_cast<int>(cx + r * std::cos(a)), static_cast<int>(cy + r * std::sin(a)), kFlame, 0.9f);
      }
      // A frame round the tile, so the cube's edges show.
      for (int k = 0; k < 89; ++k) {
        for (int w = 0; w < 4; ++w) {
          const int x0 = 89 * tx, y0 = 89 * ty;
          c.set(x0 + k, y0 + w, kBrass, 0.95f - 0.08f * static_cast<float>(w));
          c.set(x0 + k, y0 + 88 - w, kBrass, 0.95f - 0.08f * static_cast<float>(w));
          c.set(x0 + w, y0 + k, kBrass, 0.95f - 0.08f * static_cast<float>(w));
          c.set(x0 + 88 - w, y0 + k, kBrass, 0.95f - 0.08f * static_cast<float>(w));
        }
      }
    }
  }
  return c;
}

// 320x240: the music article's picture.
Canvas music(std::mt19937& rng) {
  Canvas c(320, 240);
  sky(c, 0.08f, 0.6f, rng, 150);
  hills(c, 212, 10, 2.1f);
  lantern(c, 160, 214, 16);
  for (int k = 0; k < 7; ++k) {
    const float a = 0.5f + static_cast<float>(k) * 0.55f;
    note(c, 160 + 95 * std::cos(a + 2.6f), 130 - 70 * std::sin(a + 2.6f) * 0.8f, 3 + static_cast<float>(k % 3));
  }
  frame(c, 3);
  text(c, 160, 12, "THIRTEEN TUNES", 1);
  text(c, 160, 32, "FOR NINE FM VOICES", 1, kBrass);
  return c;
}

// 640x480: the palette of the issue, ramp by ramp, beside the emblem.
Canvas gallery(std::mt19937& rng) {
  Canvas c(640, 480);
  sky(c, 0.06f, 0.4f, rng, 200);
  const Ramp ramps[] = {kNight, kFlame, kParchment, kBrass};
  for (int r = 0; r < 4; ++r) {
    const int y0 = 120 + r * 78;
    for (int y = y0; y < y0 + 56; ++y) {
      for (int x = 40; x < 400; ++x) {
        // Upper half: the 64 colours as bars; lower half: the dithered ramp.
        const float t = static_cast<float>(x - 40) / 359.0f;
        c.set(x, y, ramps[r], y < y0 + 28 ? std::floor(t * 64) / 63.0f : t);
      }
    }
  }
  lantern(c, 510, 380, 30);
  quill(c, 560, 440, 620, 190, 22, rng);
  frame(c, 6);
  text(c, 320, 30, "256 COLOURS, FOUR RAMPS", 2);
  text(c, 220, 440, "NIGHT  FLAME  PARCHMENT  BRASS", 1, kParchment);
  return c;
}

// 320x200: behind the Vault's door.
Canvas vault(std::mt19937& rng) {
  Canvas c(320, 240);
  sky(c, 0.03f, 0.12f, rng, 0);
  // A stone wall of dark blocks.
  for (int y = 0; y < c.height; ++y) {
    for (int x = 0; x < c.width; ++x) {
      const int row = y / 16;
      const bool mortar = y % 16 == 0 || (x + (row % 2) * 16) % 32 == 0;
      c.set(x, y, kNight, mortar ? 0.02f : 0.12f + static_cast<float>(rng() % 60) / 1000.0f);
    }
  }
  // The open door, light pouring out.
  for (int y = 60; y < 230; ++y) {
    for (int x = 120; x < 200; ++x) {
      const float d = std::abs(static_cast<float>(x) - 160) / 40.0f;
      c.set(x, y, kFlame, 0.95f - 0.35f * d - 0.2f * static_cast<float>(y - 60) / 170.0f);
    }
  }
  glow(c, 160, 150, 120, 0.7f);
  lantern(c, 160, 226, 11);
  Canvas out = c.squeezed(200);
  frame(out, 2);
  text(out, 160, 14, "THE VAULT IS OPEN", 1);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: lqg-pictures OUT_DIR\n");
    return 2;
  }
  const std::filesystem::path out = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(out, ec);
  const std::vector<std::uint8_t> palette = make_palette();
  struct Picture {
    const char* name;
    Canvas (*draw)(std::mt19937&);
  };
  const Picture pictures[] = {{"title.png", &title},  {"end.png", &end_picture}, {"thanks.png", &thanks},
                              {"intro.png", &intro_texture}, {"music.png", &music}, {"gallery.png", &gallery},
                              {"vault.png", &vault}};
  for (const Picture& p : pictures) {
    std::mt19937 rng(1994);  // each picture alike on every run, whatever the others draw
    const builder::IndexedImage image = p.draw(rng).dithered(palette);
    std::string error;
    if (!builder::write_indexed_png(out / p.name, image, error)) {
      std::fprintf(stderr, "lqg-pictures: %s: %s\n", p.name, error.c_str());
      return 1;
    }
  }
  return 0;
}
