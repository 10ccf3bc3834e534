// lqg-game-art: the graphics of Girder Hoppers.
//
//   lqg-game-art draw DIR        draws the sheets as indexed PNGs (committed
//                                in data/game/, where they can be touched up)
//   lqg-game-art pack DIR OUT    turns the sheets into the binaries the
//                                program carries (run by the build)
//
// The sheets share one 256-colour palette of 6-bit VGA values. Colour 0 is
// the see-through black that turtles show on (they pass behind anything
// else), 176 is the colour the instructions screen cycles, and the ramps at
// 45..63, 126..141 and 224..255 are the ones the glowing lettering adds its
// three steps to. Everything is drawn by code from simple shapes, the same
// on every run.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "embedded/lqg_data_embedded.h"
#include "format/game_background.h"
#include "files.h"
#include "picture.h"

namespace {

namespace fs = std::filesystem;

// --- The palette ---

struct Rgb {
  int r, g, b;
};

std::vector<Rgb> palette6(256, Rgb{0, 0, 0});

void ramp(int first, int last, Rgb from, Rgb to) {
  for (int i = first; i <= last; ++i) {
    const double t = last == first ? 1.0 : static_cast<double>(i - first) / (last - first);
    palette6[i] = {static_cast<int>(std::lround(from.r + (to.r - from.r) * t)),
                   static_cast<int>(std::lround(from.g + (to.g - from.g) * t)),
                   static_cast<int>(std::lround(from.b + (to.b - from.b) * t))};
  }
}

// Colour numbers with a role in the drawings.
enum : std::uint8_t {
  kGirder = 16,    // 16..23 dark to light
  kBrick = 24,     // 24 mortar, 25..31 bricks
  kPipe = 32,      // 32..39 dark to light
  kButton = 40,    // 40..44 dark to light
  kSkin = 64,      // 64..66
  kCap = 67,       // 67..69
  kOveralls = 70,  // 70..72
  kShirt = 73,
  kBoot = 74,      // 74..75
  kEyeWhite = 76,
  kOutline = 77,
  kTurtle = 80,    // three sets of 16: outline, shell 3, pattern, belly 2, skin 3, eye, pupil
  kLogoFill = 142,  // 142..157 top to bottom
  kLogoShadow = 158,
  kCycled = 176,
  kWhite = 15,
};
// Offsets inside a turtle colour set.
enum : int { tOutline = 0, tShellDark = 1, tShell = 2, tShellLight = 3, tPattern = 4, tBellyDark = 5, tBelly = 6,
             tSkinDark = 7, tSkin = 8, tSkinLight = 9, tEye = 10, tPupil = 11 };

void make_palette() {
  ramp(1, 15, {4, 4, 6}, {63, 63, 63});                 // greys: the arrows and Space on the instructions
  ramp(16, 23, {14, 4, 2}, {63, 38, 20});               // girders: rust red to orange
  palette6[24] = {12, 9, 8};                            // mortar
  ramp(25, 31, {30, 12, 6}, {48, 24, 12});              // bricks
  ramp(32, 39, {2, 12, 4}, {30, 60, 28});               // pipes
  ramp(40, 44, {24, 0, 4}, {63, 20, 20});               // the button
  ramp(45, 63, {30, 8, 0}, {63, 63, 48});               // warm glow: orange to pale yellow
  palette6[kSkin] = {44, 26, 16};
  palette6[kSkin + 1] = {58, 40, 28};
  palette6[kSkin + 2] = {63, 52, 40};
  palette6[kCap] = {36, 4, 6};
  palette6[kCap + 1] = {56, 10, 10};
  palette6[kCap + 2] = {63, 36, 30};
  palette6[kOveralls] = {6, 12, 36};
  palette6[kOveralls + 1] = {12, 26, 56};
  palette6[kOveralls + 2] = {30, 44, 63};
  palette6[kShirt] = {63, 52, 10};
  palette6[kBoot] = {22, 12, 4};
  palette6[kBoot + 1] = {36, 22, 8};
  palette6[kEyeWhite] = {63, 63, 63};
  palette6[kOutline] = {5, 4, 8};
  const Rgb shells[3][3] = {{{4, 22, 4}, {12, 44, 10}, {36, 62, 24}},   // kind 0: green
                            {{32, 12, 0}, {56, 30, 2}, {63, 52, 20}},   // kind 1: amber
                            {{22, 4, 30}, {42, 14, 56}, {58, 40, 63}}}; // kind 2: violet
  for (int k = 0; k < 3; ++k) {
    const int base = kTurtle + 16 * k;
    palette6[base + tOutline] = {4, 5, 4};
    palette6[base + tShellDark] = shells[k][0];
    palette6[base + tShell] = shells[k][1];
    palette6[base + tShellLight] = shells[k][2];
    palette6[base + tPattern] = {shells[k][0].r / 2 + 2, shells[k][0].g / 2 + 2, shells[k][0].b / 2 + 2};
    palette6[base + tBellyDark] = {40, 34, 14};
    palette6[base + tBelly] = {60, 54, 30};
    palette6[base + tSkinDark] = {24, 34, 10};
    palette6[base + tSkin] = {40, 52, 18};
    palette6[base + tSkinLight] = {54, 62, 34};
    palette6[base + tEye] = {63, 63, 63};
    palette6[base + tPupil] = {2, 2, 2};
  }
  ramp(126, 141, {0, 14, 22}, {44, 63, 63});            // cyan glow
  ramp(kLogoFill, kLogoFill + 15, {63, 60, 20}, {56, 12, 4});  // logo: yellow to red
  ramp(kLogoShadow, kLogoShadow + 7, {10, 2, 0}, {24, 8, 2});
  palette6[kCycled] = {63, 55, 0};                      // the game keeps it; the instructions cycle it
  ramp(224, 255, {4, 6, 24}, {63, 63, 63});             // cool glow: deep blue to white
}

std::vector<std::uint8_t> palette8() {
  std::vector<std::uint8_t> out;
  for (const Rgb& c : palette6) {
    for (int v : {c.r, c.g, c.b}) out.push_back(static_cast<std::uint8_t>((v * 255 + 31) / 63));
  }
  return out;
}

// --- Drawing on an indexed canvas ---

struct Canvas {
  int width, height;
  std::vector<std::uint8_t> pixels;
  Canvas(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w * h), 0) {}
  bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
  void set(int x, int y, int c) {
    if (inside(x, y)) pixels[static_cast<std::size_t>(y * width + x)] = static_cast<std::uint8_t>(c);
  }
  int at(int x, int y) const { return inside(x, y) ? pixels[static_cast<std::size_t>(y * width + x)] : 0; }
  void fill(int x0, int y0, int x1, int y1, int c) {
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) set(x, y, c);
  }
  // An ellipse filled with a colour chosen per pixel.
  template <typename F>
  void ellipse(double cx, double cy, double rx, double ry, F colour) {
    for (int y = static_cast<int>(cy - ry) - 1; y <= static_cast<int>(cy + ry) + 1; ++y) {
      for (int x = static_cast<int>(cx - rx) - 1; x <= static_cast<int>(cx + rx) + 1; ++x) {
        const double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
        if (dx * dx + dy * dy <= 1.0) set(x, y, colour(dx, dy));
      }
    }
  }
  // A one-pixel outline of colour c around every drawn pixel.
  void outline(int c) {
    Canvas copy = *this;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        if (copy.at(x, y) != 0) continue;
        if (copy.at(x - 1, y) || copy.at(x + 1, y) || copy.at(x, y - 1) || copy.at(x, y + 1)) set(x, y, c);
      }
    }
  }
  Canvas mirrored() const {
    Canvas out(width, height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) out.set(width - 1 - x, y, at(x, y));
    return out;
  }
  void blit(const Canvas& c, int x0, int y0) {
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) set(x0 + x, y0 + y, c.at(x, y));
  }
};

// A character of the 8x8 BIOS font scaled to w x h at (x0, y0); colour per row.
template <typename F>
void glyph(Canvas& c, unsigned char ch, int x0, int y0, int w, int h, F colour) {
  const std::uint8_t* rows = &builtin_font_8x8[ch * 8];
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (rows[y * 8 / h] & (0x80 >> (x * 8 / w))) c.set(x0 + x, y0 + y, colour(y));
    }
  }
}

// --- The playfield ---

// A riveted lattice girder, 8 pixels thick, over columns x0..x1 from line y.
void girder(Canvas& c, int x0, int x1, int y) {
  for (int x = x0; x <= x1; ++x) {
    c.set(x, y, kGirder + 7);
    c.set(x, y + 1, kGirder + 5);
    for (int r = 2; r <= 5; ++r) {
      const int u = (x - x0) % 12;
      const bool strut = u == (r - 2) * 2 || u == (r - 2) * 2 + 1 || u == 11 - (r - 2) * 2 || u == 10 - (r - 2) * 2;
      c.set(x, y + r, strut ? kGirder + 4 : kGirder + 1);
    }
    c.set(x, y + 6, kGirder + 3);
    c.set(x, y + 7, kGirder + 2);
    if ((x - x0) % 12 == 5) {  // rivets on both flanges
      c.set(x, y + 1, kGirder + 7);
      c.set(x, y + 6, kGirder + 6);
    }
  }
  c.set(x0, y + 1, kGirder + 3);
  c.set(x1, y + 1, kGirder + 3);
}

// A horizontal pipe: body rows y0..y1 over x0..x1 and a wider mouth ring at
// mouth_x (4 pixels each way), shaded as a cylinder lit from above.
void pipe(Canvas& c, int x0, int x1, int y0, int y1, int mouth_x0, int mouth_x1) {
  auto shade = [&](int y, int top, int bottom) {
    const double t = static_cast<double>(y - top) / (bottom - top);
    const double light = 1.0 - std::fabs(t - 0.3) * 1.3;
    return kPipe + std::clamp(static_cast<int>(std::lround(light * 7)), 0, 7);
  };
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) c.set(x, y, shade(y, y0, y1));
  for (int y = y0 - 3; y <= y1 + 3; ++y)
    for (int x = mouth_x0; x <= mouth_x1; ++x) c.set(x, y, shade(y, y0 - 3, y1 + 3));
  for (int y = y0 - 3; y <= y1 + 3; ++y) {
    c.set(mouth_x0, y, kPipe);
    c.set(mouth_x1, y, kPipe);
  }
  for (int x = mouth_x0; x <= mouth_x1; ++x) {
    c.set(x, y0 - 3, kPipe + 2);
    c.set(x, y1 + 3, kPipe);
  }
}

// A vertical pipe from the top of the screen down into an elbow.
void riser(Canvas& c, int x0, int x1, int y1) {
  for (int x = x0; x <= x1; ++x) {
    const double t = static_cast<double>(x - x0) / (x1 - x0);
    const double light = 1.0 - std::fabs(t - 0.35) * 1.3;
    const int colour = kPipe + std::clamp(static_cast<int>(std::lround(light * 7)), 0, 7);
    for (int y = 0; y <= y1; ++y) c.set(x, y, colour);
  }
}

Canvas playfield() {
  Canvas c(320, 200);
  // The floor: bricks in running bond from line 188 down.
  for (int y = 188; y < 200; ++y) {
    const int course = (y - 188) / 4;
    for (int x = 0; x < 320; ++x) {
      const int u = x + (course % 2) * 8;
      const bool mortar = (y - 188) % 4 == 3 || u % 16 == 15;
      c.set(x, y, mortar ? kBrick : kBrick + 1 + ((u / 16 * 5 + course * 3) % 5) + (y % 4 == 0 ? 2 : 0));
    }
  }
  for (int x = 0; x < 320; ++x) c.set(x, 188, kBrick + 7);
  // Girders: the low tier, the ledges, the middle platform, the top tier.
  girder(c, 0, 111, 144);
  girder(c, 208, 319, 144);
  girder(c, 0, 39, 108);
  girder(c, 280, 319, 108);
  girder(c, 69, 248, 100);
  girder(c, 0, 135, 56);
  girder(c, 184, 319, 56);
  // The top pipes, fed from above, where turtles come in; the bottom pipes
  // on the floor, where they leave.
  riser(c, 6, 25, 8);
  pipe(c, 0, 36, 5, 25, 37, 45);
  riser(c, 294, 313, 8);
  pipe(c, 283, 319, 5, 25, 274, 282);
  pipe(c, 0, 17, 170, 187, 18, 25);
  pipe(c, 302, 319, 170, 187, 294, 301);
  // The bottom pipes stand on the floor: repaint the floor edge below them.
  return c;
}

// --- The LQG button ---

Canvas button(int hits_taken) {
  Canvas c(32, 16);
  const int h = 16 - 2 * hits_taken;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < 32; ++x) {
      const bool corner = (y == 0 || y == h - 1) && (x == 0 || x == 31);
      if (corner) continue;
      int colour = kButton + 2;
      if (y == 0 || x == 0) colour = kButton + 4;
      if (y == h - 1 || x == 31) colour = kButton;
      if (y == 1 && x > 0 && x < 31) colour = kButton + 3;
      c.set(x, y, colour);
    }
  }
  const int text_y = (h - 8) / 2;
  int x = 4;
  for (const char ch : std::string("LQG")) {
    glyph(c, static_cast<unsigned char>(ch), x + 1, text_y + 1, 8, 8, [](int) { return kButton; });
    glyph(c, static_cast<unsigned char>(ch), x, text_y, 8, 8, [](int) { return kWhite; });
    x += 8;
  }
  return c;
}

// --- The player: a girder hand in a red cap and blue overalls, facing right ---

Canvas player_right(int frame) {
  Canvas c(22, 21);
  const bool air = frame == 7;
  const double phase = frame >= 1 && frame <= 6 ? (frame - 1) * 2 * 3.14159265 / 6 : 0;
  const int bob = frame >= 1 && frame <= 6 && (frame % 3 == 0) ? 1 : 0;
  // Legs and boots.
  auto leg = [&](double swing, int shade) {
    const int hip_x = 10;
    const int foot_x = hip_x + static_cast<int>(std::lround(swing));
    for (int y = 15; y <= 18; ++y) {
      const int x = hip_x + (foot_x - hip_x) * (y - 15) / 3;
      c.fill(x, y, x + 2, y, kOveralls + shade);
    }
    c.fill(foot_x - 1, 19, foot_x + 3, 20, kBoot + (shade > 0 ? 1 : 0));
  };
  if (air) {
    leg(-4, 0);
    leg(4, 1);
  } else {
    leg(3.5 * std::sin(phase + 3.14159265), 0);
    leg(3.5 * std::sin(phase), 1);
  }
  // Body: shirt, overalls with a bib and a buckle.
  c.fill(7, 9 + bob, 14, 15, kShirt);
  c.fill(7, 11 + bob, 14, 15, kOveralls + 1);
  c.fill(8, 11 + bob, 8, 15, kOveralls);
  c.fill(13, 11 + bob, 13, 14, kOveralls + 2);
  c.set(9, 12 + bob, kShirt);
  c.set(12, 12 + bob, kShirt);
  // Arms: swinging when walking, one up when jumping.
  const int arm = air ? -4 : static_cast<int>(std::lround(2.5 * std::sin(phase)));
  for (int y = 0; y < 4; ++y) c.set(15 + (air ? 1 : 0), 10 + bob + y + (air ? -3 : 0), kShirt);
  c.fill(15 + (air ? 1 : 0) + arm / 3, (air ? 5 : 13) + bob, 16 + (air ? 1 : 0) + arm / 3, (air ? 6 : 14) + bob, kSkin + 1);
  for (int y = 0; y < 4; ++y) c.set(6, 10 + bob + y, kShirt);
  c.fill(5 - arm / 3, 13 + bob, 6 - arm / 3, 14 + bob, kSkin + 1);
  // Head with an eye and a nose, looking right; the cap with its brim.
  c.ellipse(11.0, 5.5 + bob, 4.2, 3.8, [](double dx, double dy) { return dx + dy < -0.6 ? kSkin + 2 : dx + dy > 0.8 ? kSkin : kSkin + 1; });
  c.set(13, 5 + bob, kEyeWhite);
  c.set(14, 5 + bob, kOutline);
  c.fill(15, 6 + bob, 15, 7 + bob, kSkin);
  c.fill(8, 8 + bob, 12, 8 + bob, kSkin);
  c.fill(7, 1 + bob, 14, 3 + bob, kCap + 1);
  c.fill(8, 0 + bob, 13, 0 + bob, kCap + 2);
  c.fill(9, 1 + bob, 11, 1 + bob, kCap + 2);
  c.fill(14, 3 + bob, 17, 3 + bob, kCap);
  c.outline(kOutline);
  return c;
}

// --- Turtles: walking left; frames 8 and 9 on the back ---

Canvas turtle(int kind, int frame) {
  Canvas c(24, 15);
  const int base = kTurtle + 16 * kind;
  auto shell = [&](double cy, bool upside_down) {
    c.ellipse(13.0, cy, 8.5, 7.0, [&](double dx, double dy) {
      if (upside_down ? dy < 0 : dy > 0) return -1;  // the half below the rim is cut off
      const double d = upside_down ? -dy : dy;
      const int hx = static_cast<int>(std::floor((dx + 1) * 3.0 + (d < -0.5 ? 0.5 : 0)));
      const bool seam = std::fabs((dx + 1) * 3.0 - hx) < 0.18 || std::fabs(d + 0.45) < 0.09;
      if (seam) return base + tPattern;
      if (dx + d < -0.9) return base + tShellLight;
      if (dx - d > 0.9) return base + tShellDark;
      return base + tShell;
    });
  };
  // The ellipse lambda returns -1 for "not here": draw it through a mask.
  auto draw_shell = [&](double cy, bool upside_down) {
    Canvas mask(24, 15);
    std::swap(c, mask);
    shell(cy, upside_down);
    std::swap(c, mask);
    for (int y = 0; y < 15; ++y)
      for (int x = 0; x < 24; ++x)
        if (mask.at(x, y) != 0 && mask.at(x, y) != 255) c.set(x, y, mask.at(x, y));
  };
  if (frame < 8) {
    const int step = frame % 4;
    // Legs: front and back pairs, stepping.
    const int lift[4] = {0, 1, 0, 1};
    const int swing[4] = {-1, 0, 1, 0};
    for (int leg = 0; leg < 2; ++leg) {
      const int x = (leg == 0 ? 7 : 16) + (leg == 0 ? swing[step] : -swing[step]);
      const int up = leg == 0 ? lift[step] : 1 - lift[step];
      c.fill(x, 10, x + 2, 13 - up, base + tSkin);
      c.fill(x - 1, 13 - up, x + 2, 13 - up, base + tSkinDark);
    }
    // Tail and head.
    c.fill(21, 9, 22, 9, base + tSkin);
    c.ellipse(3.5, 6.5, 3.2, 2.6, [&](double dx, double dy) { return dx + dy < -0.5 ? base + tSkinLight : base + tSkin; });
    c.fill(4, 9, 6, 10, base + tSkin);  // neck
    c.set(2, 5, base + tEye);
    c.set(1, 5, base + tPupil);
    c.set(0, 7, base + tSkinDark);
    draw_shell(10.0, false);
    c.fill(5, 10, 21, 10, base + tBellyDark);
    c.fill(6, 9, 20, 9, base + tBelly);
  } else {
    const int wiggle = frame - 8;
    // Legs in the air, kicking.
    for (int leg = 0; leg < 2; ++leg) {
      const int x = leg == 0 ? 7 : 16;
      const int dx = (leg == wiggle) ? 1 : -1;
      c.fill(x, 2, x + 1, 4, base + tSkin);
      c.fill(x + dx, 0, x + dx + 1, 1, base + tSkinDark);
    }
    c.ellipse(3.5, 8.5, 3.0, 2.4, [&](double, double) { return base + tSkin; });
    c.set(2, 9, base + tEye);
    c.set(2, 10, base + tPupil);
    c.fill(5, 4, 21, 4, base + tBelly);
    c.fill(5, 5, 21, 5, base + tBellyDark);
    draw_shell(5.0, true);
  }
  c.outline(base + tOutline);
  return c;
}

// --- The title logo ---

Canvas logo() {
  Canvas c(202, 21);
  const std::string text = "GIRDER HOPPERS";
  Canvas letters(202, 21);
  int x = 3;
  for (const char ch : text) {
    glyph(letters, static_cast<unsigned char>(ch), x, 2, 14, 16, [](int y) { return kLogoFill + y; });
    x += 14;
  }
  // Drop shadow, then the letters, then the cycling outline around both.
  for (int y = 0; y < 21; ++y)
    for (int xx = 0; xx < 202; ++xx)
      if (letters.at(xx, y) != 0) c.set(xx + 2, y + 2, kLogoShadow + (y * 7) / 20);
  for (int y = 0; y < 21; ++y)
    for (int xx = 0; xx < 202; ++xx)
      if (letters.at(xx, y) != 0) c.set(xx, y, letters.at(xx, y));
  Canvas shape = letters;
  shape.outline(kCycled);
  for (int y = 0; y < 21; ++y)
    for (int xx = 0; xx < 202; ++xx)
      if (shape.at(xx, y) == kCycled) c.set(xx, y, kCycled);
  return c;
}

// --- Sheets ---

bool write_sheet(const fs::path& path, const Canvas& c) {
  builder::IndexedImage image{c.width, c.height, c.pixels, palette8()};
  std::string error;
  if (!builder::write_indexed_png(path, image, error)) {
    std::fprintf(stderr, "lqg-game-art: %s: %s\n", path.string().c_str(), error.c_str());
    return false;
  }
  return true;
}

int draw(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  Canvas players(16 * 22, 21);
  for (int f = 0; f < 8; ++f) {
    const Canvas right = player_right(f);
    players.blit(right.mirrored(), f * 22, 0);
    players.blit(right, (8 + f) * 22, 0);
  }
  Canvas buttons(3 * 32, 16);
  for (int f = 0; f < 3; ++f) buttons.blit(button(f), f * 32, 0);
  Canvas turtles(10 * 24, 3 * 15);
  for (int kind = 0; kind < 3; ++kind) {
    for (int f = 0; f < 10; ++f) {
      const Canvas frame = f < 4 ? turtle(kind, f) : f < 8 ? turtle(kind, f - 4).mirrored() : turtle(kind, f);
      turtles.blit(frame, f * 24, kind * 15);
    }
  }
  return write_sheet(dir / "playfield.png", playfield()) && write_sheet(dir / "player.png", players) &&
                 write_sheet(dir / "button.png", buttons) && write_sheet(dir / "turtles.png", turtles) &&
                 write_sheet(dir / "logo.png", logo())
             ? 0
             : 1;
}

// --- Packing ---

bool read_sheet(const fs::path& path, int width, int height, builder::IndexedImage& image) {
  std::string error;
  if (!builder::read_png_image(path, image, error)) {
    std::fprintf(stderr, "lqg-game-art: %s: %s\n", path.string().c_str(), error.c_str());
    return false;
  }
  if (image.width != width || image.height != height) {
    std::fprintf(stderr, "lqg-game-art: %s: %dx%d, not %dx%d\n", path.string().c_str(), image.width, image.height,
                 width, height);
    return false;
  }
  return true;
}

// Sprite images of w x h cut from a sheet, row after row of frames.
std::vector<std::uint8_t> sprites(const builder::IndexedImage& sheet, int w, int h) {
  std::vector<std::uint8_t> out;
  for (int fy = 0; fy + h <= sheet.height; fy += h) {
    for (int fx = 0; fx + w <= sheet.width; fx += w) {
      out.insert(out.end(), {static_cast<std::uint8_t>(w), static_cast<std::uint8_t>(w >> 8),
                             static_cast<std::uint8_t>(h), static_cast<std::uint8_t>(h >> 8)});
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) out.push_back(sheet.pixels[static_cast<std::size_t>((fy + y) * sheet.width + fx + x)]);
    }
  }
  return out;
}

bool write_binary(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::string error;
  if (builder::write_file_atomically(path, bytes, 0644, error)) return true;
  std::fprintf(stderr, "lqg-game-art: %s\n", error.c_str());
  return false;
}

int pack(const fs::path& dir, const fs::path& out) {
  builder::IndexedImage field, players, buttons, turtles, title;
  if (!read_sheet(dir / "playfield.png", 320, 200, field) || !read_sheet(dir / "player.png", 16 * 22, 21, players) ||
      !read_sheet(dir / "button.png", 3 * 32, 16, buttons) || !read_sheet(dir / "turtles.png", 10 * 24, 45, turtles) ||
      !read_sheet(dir / "logo.png", 202, 21, title)) {
    return 1;
  }
  // The palette comes from the playfield sheet, back to 6-bit DAC values.
  std::vector<std::uint8_t> palette(768, 0);
  for (std::size_t i = 0; i < field.palette.size() && i < 768; ++i) {
    palette[i] = static_cast<std::uint8_t>((field.palette[i] * 63 + 127) / 255);
  }
  for (const builder::IndexedImage* sheet : {&players, &buttons, &turtles, &title}) {
    if (sheet->palette != field.palette) {
      std::fprintf(stderr, "lqg-game-art: the sheets do not share the playfield's palette\n");
      return 1;
    }
  }
  const std::vector<std::uint8_t> background = issue::encode_game_background(field.pixels);
  std::vector<std::uint8_t> check;
  if (!issue::decode_game_background(background, check, 64000) || check != field.pixels) {
    std::fprintf(stderr, "lqg-game-art: the playfield does not survive its run-length coding\n");
    return 1;
  }
  std::error_code ec;
  fs::create_directories(out, ec);
  return write_binary(out / "game-palette.bin", palette) && write_binary(out / "game-background.bin", background) &&
                 write_binary(out / "game-player.bin", sprites(players, 22, 21)) &&
                 write_binary(out / "game-button.bin", sprites(buttons, 32, 16)) &&
                 write_binary(out / "game-turtles.bin", sprites(turtles, 24, 15)) &&
                 write_binary(out / "game-logo.bin", sprites(title, 202, 21))
             ? 0
             : 1;
}

}  // namespace

int main(int argc, char** argv) {
  make_palette();
  if (argc == 3 && std::strcmp(argv[1], "draw") == 0) return draw(argv[2]);
  if (argc == 4 && std::strcmp(argv[1], "pack") == 0) return pack(argv[2], argv[3]);
  std::fprintf(stderr, "usage: lqg-game-art draw DIR | lqg-game-art pack DIR OUT_DIR\n");
  return 2;
}
