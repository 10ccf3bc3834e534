/*
 * Plays the intro. The picture is decoded onto the screen, and its top-left 270x180 pixels become
 * the cube texture. For each frame, draw_frame rotates and projects the eight corners and fills
 * the left cube's front triangles. It then copies that cube's band twice, for the middle and right
 * cubes, and puts the letters along the bounce curve. play_intro paces the frames by the tick
 * counter and applies whatever fade level has been reached. next_frame follows each draw_frame, so
 * the clock, angles and zoom window move between frames.
 */
#include "graphics/intro.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "embedded/lqg_data_embedded.h"
#include "graphics/draw.h"
#include "graphics/gif.h"
#include "input/handlers.h"
#include "input/keys.h"
#include "issue/container.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/timer_keyboard.h"
#include "screen/display.h"
#include "screen/palette.h"

namespace graphics {

namespace {

// sin(2 pi num / den) by its series on an angle reduced to -pi..pi, in
// plain double arithmetic the compiler evaluates exactly as written.
constexpr double sin_of_turns(long num, long den) {
  // Reduces the angle into -den/2..den/2 so the series converges quickly: num 200 with den 256
  // gives r 200, then -56, which is -56/256 of a turn.
  long r = num % den;
  if (r < 0) r += den;
  if (2 * r > den) r -= den;
  const double pi = 3.14159265358979323846;
  const double x = 2.0 * pi * static_cast<double>(r) / static_cast<double>(den);
  double term = x, sum = x;
  // Each term is the previous one times -x^2 / ((2n)(2n+1)), giving x^(2n+1)/(2n+1)! with
  // alternating sign; at |x| <= pi thirty terms leave a tail far below double precision.
  for (int n = 1; n < 30; ++n) {
    term *= -x * x / static_cast<double>((2 * n) * (2 * n + 1));
    sum += term;
  }
  return sum;
}

// Entry k is sin((k + quarter_turn)/256 of a turn); a quarter turn of 64 turns the sine into the
// cosine.
constexpr std::array<double, 256> table_of(long quarter_turn) {
  std::array<double, 256> t{};
  for (long k = 0; k < 256; ++k) t[static_cast<std::size_t>(k)] = sin_of_turns(k + quarter_turn, 256);
  return t;
}

// Keeps the low 16 bits as a signed value: 40000 becomes -25536.
constexpr std::int16_t wrap16(int v) { return static_cast<std::int16_t>(v); }

// Integer error stepping of one quantity from `from` to `to` over `steps`
// steps (Bresenham style): after step i it holds from + (i x delta + steps / 2)
// div steps in the direction of travel, and lands exactly on `to`.
struct Stepper {
  int value = 0, sign = 1, delta = 0, steps = 0, error = 0;
  // error starts at half the step count so each value rounds to nearest. From 0 to 5 over 2 steps:
  // error 1, then 6 gives value 3 and error 0, then 5 gives value 5.
  Stepper(int from, int to, int count) : value(from), sign(to < from ? -1 : 1), delta(to < from ? from - to : to - from), steps(count), error(count / 2) {}
  void step() {
    // A flat edge or a zero-width span has nothing to step, and the division never sees zero
    // steps.
    if (steps <= 0) return;
    error += delta;
    value += sign * (error / steps);
    error %= steps;
  }
};

struct Edge {
  Stepper x, u, v;
  Edge(const TexturedPoint& a, const TexturedPoint& b)
      : x(a.x, b.x, b.y - a.y), u(a.u, b.u, b.y - a.y), v(a.v, b.v, b.y - a.y) {}
  void step() { x.step(), u.step(), v.step(); }
};

void draw_span(int y, const Edge& a, const Edge& b, const std::uint8_t* texture, std::uint8_t colour_offset,
               std::uint8_t* page) {
  // Either edge may be the left one; with equal x the first is taken.
  const Edge& left = a.x.value <= b.x.value ? a : b;
  const Edge& right = a.x.value <= b.x.value ? b : a;
  const int count = right.x.value - left.x.value;
  Stepper u(left.u.value, right.u.value, count), v(left.v.value, right.v.value, count);
  const bool line_on_page = y >= 0 && y < kPageHeight;
  // Stepping goes on for clipped pixels, so the visible part of a partly off-page span still
  // samples its proper texels.
  for (int x = left.x.value; x <= right.x.value; ++x) {
    if (line_on_page && x >= 0 && x < kPageWidth) {
      page[y * kPageWidth + x] = static_cast<std::uint8_t>(texture[v.value * kTextureWidth + u.value] + colour_offset);
    }
    u.step(), v.step();
  }
}

// The cube: eight corners, twelve triangles, two a face.
constexpr int kVertices[8][3] = {{10, 10, 10},   {-10, 10, 10},   {-10, -10, 10},  {10, -10, 10},
                                 {10, 10, -10},  {-10, 10, -10},  {-10, -10, -10}, {10, -10, -10}};
// Corner numbers are 1-based; draw_frame subtracts one.
constexpr int kTriangles[12][3] = {{1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 4, 8}, {3, 8, 7},
                                   {4, 1, 5}, {4, 5, 8}, {3, 2, 1}, {3, 1, 4}, {5, 6, 7}, {5, 7, 8}};

// Copies lines of the cube's band four bytes at a time, as the band copy
// does, so a copy onto its own line reads bytes it has just written. A
// line copied to column 213 is 108 pixels long and spills one pixel into
// column 0 of the line below; on line 199 that pixel would lie past the
// page and is left out.
void copy_cube_band(std::uint8_t* page, int from_line, int to_line, int to_column) {
  // 100 lines of 108 bytes, 27 four-byte pieces a line.
  for (int line = 0; line < 100; ++line) {
    const std::uint8_t* source = page + (from_line + line) * kPageWidth;
    const int destination = (to_line + line) * kPageWidth + to_column;
    for (int k = 0; k < 108; k += 4) {
      std::uint8_t four[4];
      std::memcpy(four, source + k, 4);
      const int room = kPageBytes - (destination + k);
      if (room > 0) std::memcpy(page + destination + k, four, static_cast<std::size_t>(std::min(room, 4)));
    }
  }
}

void play_intro(std::int32_t offset) {
  // The DAC goes black first, so decoding and sampling happen unseen.
  text::blank_palette();
  // A failed seek ends the program with exit code 1.
  if (!dos::seek(issue::issue_file, issue::content_start + offset) || dos::io_result() != 0) dos::terminate(1);
  decode_gif(issue::issue_file, issue::work_buffer, kPaletteLater);  // an unreadable picture leaves the screen as it is

  // The texture is taken off the screen before anything else draws there; its 3x2 tiles of 89
  // pixels fill 267x178 of it.
  std::vector<std::uint8_t> texture(kTextureWidth * kTextureHeight);
  for (int y = 0; y < kTextureHeight; ++y) {
    std::memcpy(&texture[static_cast<std::size_t>(y * kTextureWidth)], screen_page() + y * kPageWidth, kTextureWidth);
  }
  IntroState intro;
  // The intro fades with its own palette, not the picture's.
  std::memcpy(text::palette.data(), intro_palette, text::palette.size());
  text::fade_level = 2;
  text::fade_step = +2;
  input::tick_counter = 0;
  // applied starts at 0, unlike level 2, so the first pass loads level 2.
  std::uint8_t applied = 0;
  // Decoding is over, so the work buffer serves as the off-screen page.
  std::uint8_t* page = issue::work_buffer;
  do {
    if (text::fade_level != applied) {
      applied = text::fade_level;
      text::apply_fade_level(applied);
    }
    intro.draw_frame(texture.data(), page);
    copy_page(page, screen_page());
    intro.next_frame();
    // A frame lasts two ticks at least; a slow one does not shorten the next.
    while (input::tick_counter < intro.frame_clock) machine::wait_for_interrupt();
    input::tick_counter = intro.frame_clock;
    // The fade-out starts only once the fade-in has reached level 64, so an earlier key waits
    // until then.
    if (applied == 64 && (input::key_waiting() || intro.frame_clock >= 666)) text::fade_step = -2;  // the key stays queued
  } while (text::fade_step != 0 || applied != 2);
  keyboard::discard_keys();
}

}  // namespace

const std::array<double, 256> intro_cos = table_of(64);
const std::array<double, 256> intro_sin = table_of(0);

IntroLetters intro_letters;

void prepare_intro_letters() {
  // The embedded sprites lie back to back; the struct of the same name is filled from them.
  const std::uint8_t* image = ::intro_letters;
  int offset = 0;
  for (int k = 0; k < kLetters; ++k) {
    // The sum of the widths before letter k: 0, 28, 60, 100 and so on.
    intro_letters.offset[static_cast<std::size_t>(k)] = offset;
    intro_letters.image[static_cast<std::size_t>(k)] = image;
    offset += kLetterWidths[static_cast<std::size_t>(k)];
    image += sprite_bytes(sprite_width(image), sprite_height(image));
  }
}

// Halves go away from zero: 2.5 gives 3, -2.5 gives -3.
double round_half_away(double x) { return std::round(x); }

// Angles are in 256ths of a turn. The point turns in the x-z plane by a2, then in x-y by a3, then
// in y-z by a1; each step uses the earlier results, so the order matters.
void rotate_point(double& x, double& y, double& z, std::uint8_t a1, std::uint8_t a2, std::uint8_t a3) {
  const double A = x * intro_cos[a2] - z * intro_sin[a2];
  const double C = z * intro_cos[a2] + x * intro_sin[a2];
  const double B = y * intro_cos[a3] - A * intro_sin[a3];
  x = A * intro_cos[a3] + y * intro_sin[a3];
  y = B * intro_cos[a1] + C * intro_sin[a1];
  z = C * intro_cos[a1] - B * intro_sin[a1];
}

bool is_back_facing(ScreenPoint p1, ScreenPoint p2, ScreenPoint p3) {
  const std::int16_t left = wrap16(wrap16(p3.x - p1.x) * wrap16(p2.y - p1.y));
  const std::int16_t right = wrap16(wrap16(p2.x - p1.x) * wrap16(p3.y - p1.y));
  return wrap16(left - right) > 0;
}

void draw_textured_triangle(const TexturedPoint& a, const TexturedPoint& b, const TexturedPoint& c,
                            const std::uint8_t* texture, std::uint8_t colour_offset, std::uint8_t* page) {
  TexturedPoint p[3] = {a, b, c};
  // Compared as unsigned, so a negative y sorts after every positive one: -1 counts as 65535.
  const auto above = [](const TexturedPoint& l, const TexturedPoint& r) {
    return static_cast<std::uint16_t>(l.y) < static_cast<std::uint16_t>(r.y);
  };
  std::stable_sort(p, p + 3, above);
  const TexturedPoint &top = p[0], &middle = p[1], &bottom = p[2];
  Edge long_edge(top, bottom);
  Edge upper(top, middle);
  for (int y = top.y; y <= middle.y; ++y) {
    draw_span(y, long_edge, upper, texture, colour_offset, page);
    // No step on the middle line, so the long edge enters the lower half at its middle-line
    // position.
    if (y < middle.y) long_edge.step(), upper.step();
  }
  Edge lower(middle, bottom);
  for (int y = middle.y; y <= bottom.y; ++y) {
    draw_span(y, long_edge, lower, texture, colour_offset, page);
    if (y < bottom.y) long_edge.step(), lower.step();
  }
}

std::array<std::uint8_t, 256> make_zoom_table() {
  // Entry k is sin(2k/255 of a turn), two full swings over the table.
  static constexpr std::array<double, 256> kSines = [] {
    std::array<double, 256> t{};
    for (long k = 0; k < 256; ++k) t[static_cast<std::size_t>(k)] = sin_of_turns(2 * k, 255);
    return t;
  }();
  std::array<std::uint8_t, 256> table{};
  // k 0 gives 22; k 32, about a quarter turn, gives 42.
  for (std::size_t k = 0; k < 256; ++k) table[k] = static_cast<std::uint8_t>(round_half_away(20 * kSines[k]) + 22);
  return table;
}

std::array<std::int16_t, kCurveLength> make_bounce_curve() {
  std::array<std::int16_t, kCurveLength> curve{};
  // h is the height above the floor in 1/256 pixel (20480 is 80 pixels); each step adds -4 to the
  // speed.
  int h = 20480, speed = -4;
  for (int i = 0; i < kCurveLength; ++i) {
    h += speed;
    if (h < 0) {
      h = 0;
      // At the floor the speed turns round and keeps three quarters, cut toward zero.
      speed = -speed * 3 / 4;
    } else {
      speed -= 4;
    }
    curve[static_cast<std::size_t>(319 - i - kCurveFirstX)] = wrap16(161 - h / 256);
  }
  return curve;
}

IntroState::IntroState() : zoom(make_zoom_table()), curve(make_bounce_curve()) {}

void IntroState::draw_frame(const std::uint8_t* texture, std::uint8_t* page) {
  TexturedPoint screen[8];
  for (int k = 0; k < 8; ++k) {
    double x = kVertices[k][0], y = kVertices[k][1], z = kVertices[k][2];
    rotate_point(x, y, z, a1, a2, a3);
    // A rotated corner stays within about 17.3 of the centre, so z stays positive.
    z = z + 60;
    screen[k].x = wrap16(static_cast<int>(round_half_away(x * 160 / z)) + 54);
    screen[k].y = wrap16(static_cast<int>(round_half_away(y * 160 * 0.8333 / z)) + 50 + drop.h1 / 256);
  }
  // clear_page and put_sprite draw through drawing_target, which points at the work page for this
  // frame only.
  std::uint8_t* const saved_target = drawing_target;
  drawing_target = page;
  clear_page();
  for (int t = 0; t < 12; ++t) {
    // Faces 2k and 2k + 1 show tile k; the first of a face takes the
    // window's top-left, top-right, bottom-right corners, the second
    // top-left, bottom-right, bottom-left.
    const int face = t / 2;
    // Six faces share a 3x2 grid of 89-pixel tiles: face 4 takes the tile at u0 = 89, v0 = 89.
    const int u0 = kTileSize * (face % 3), v0 = kTileSize * (face / 3);
    const int uL = u0 + window_low, uR = u0 + window_high, vT = v0 + window_low, vB = v0 + window_high;
    const int us[2][3] = {{uL, uR, uR}, {uL, uR, uL}};
    const int vs[2][3] = {{vT, vT, vB}, {vT, vB, vB}};
    TexturedPoint p[3];
    for (int k = 0; k < 3; ++k) {
      p[k] = screen[kTriangles[t][k] - 1];
      p[k].u = wrap16(us[t % 2][k]);
      p[k].v = wrap16(vs[t % 2][k]);
    }
    // Only front faces are drawn, so one convex cube needs no depth order.
    if (!is_back_facing({p[0].x, p[0].y}, {p[1].x, p[1].y}, {p[2].x, p[2].y})) {
      draw_textured_triangle(p[0], p[1], p[2], texture, 0, page);
    }
  }
  // From clock 392 on (the clock is even) the drop moves every frame.
  dropped = frame_clock >= 391;
  if (dropped) drop.step();
  // The left cube must be drawn first: its band becomes the middle cube at h2's height and the
  // right cube at h1's.
  copy_cube_band(page, drop.h1 / 256, drop.h2 / 256, 107);  // the middle cube
  copy_cube_band(page, drop.h1 / 256, drop.h1 / 256, 213);  // the right cube
  for (std::size_t k = 0; k < kLetters; ++k) {
    // The clock gains 2 a frame, so a letter moves 4 pixels left; the first enters at x 319 when
    // the clock reaches 38.
    const int x = intro_letters.offset[k] + 395 - 2 * frame_clock;
    letter_x[k] = wrap16(x);
    // Only x in -50..319 has a curve entry, at index x + 50.
    letter_drawn[k] = x >= kCurveFirstX && x < kPageWidth;
    if (letter_drawn[k]) put_sprite(x, curve[static_cast<std::size_t>(x - kCurveFirstX)], intro_letters.image[k], kOpaque);
  }
  drawing_target = saved_target;
}

void IntroState::next_frame() {
  zoom_phase = static_cast<std::uint8_t>(zoom_phase + 2);
  const int X = zoom[zoom_phase];
  // X in 2..42 gives low 3..43 and high 47..87, always inside a tile's 0..88.
  window_low = 45 - X;
  window_high = 45 + X;
  // The angles wrap in 8 bits: a1 turns once in 128 frames, a2 and a3 once in 64.
  a1 = static_cast<std::uint8_t>(a1 + 2), a2 = static_cast<std::uint8_t>(a2 + 4), a3 = static_cast<std::uint8_t>(a3 + 4);
  frame_clock = wrap16(frame_clock + 2);
}

void CubeDrop::step() {
  h1 = wrap16(h1 + s1);
  h2 = wrap16(h2 + s2);
  // Compared unsigned, a negative height also counts as past 25600, the floor 100 lines down; the
  // first drop bounces with three quarters of its speed.
  if (static_cast<std::uint16_t>(h1) > 25600) h1 = 25600, s1 = wrap16(-s1 * 3 / 4);
  // The second turns round at full speed.
  if (static_cast<std::uint16_t>(h2) > 25600) h2 = 25600, s2 = wrap16(-s2);
  // Gravity comes after the floor test, so a reversed speed is already 32 smaller before the next
  // move.
  s1 = wrap16(s1 + 32);
  s2 = wrap16(s2 + 32);
}

void run_intro(std::int32_t offset) {
  text::set_graphics_mode();
  play_intro(offset);
  text::set_text_mode();
}

}  // namespace graphics
