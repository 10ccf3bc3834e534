// The opening intro: in mode 13h, three spinning cubes textured with
// zooming squares cut from the intro picture, a logo of sixteen
// letters rolling in along a bouncing ball's path, and later the cubes
// dropping to the bottom. It fades in, and fades out after a key or when
// its frame clock reaches 666 ticks.
//
// The maths is deterministic: the sine and cosine tables are computed at
// compile time in double precision (the same bits from every compiler),
// rounding is halves away from zero, and nothing is contracted into fused
// multiply-adds (the file is compiled with -ffp-contract=off).
#pragma once

#include <array>
#include <cstdint>

namespace graphics {

inline constexpr int kTextureWidth = 270;
inline constexpr int kTextureHeight = 180;
inline constexpr int kTileSize = 89;
inline constexpr int kLetters = 16;
inline constexpr int kLetterHeight = 39;
inline constexpr std::array<int, kLetters> kLetterWidths = {28, 32, 40, 30, 34, 27, 44, 40, 28, 32, 26, 30, 26, 32, 32, 31};
inline constexpr int kCurveFirstX = -50;  // the bounce curve covers x = -50..319
inline constexpr int kCurveLength = 370;

// cos and sin of 2 pi k / 256.
extern const std::array<double, 256> intro_cos;
extern const std::array<double, 256> intro_sin;

// The letters' x offsets (the sum of the widths before each) and images,
// worked out once at start-up.
struct IntroLetters {
  std::array<int, kLetters> offset{};
  std::array<const std::uint8_t*, kLetters> image{};
};
extern IntroLetters intro_letters;
void prepare_intro_letters();

void rotate_point(double& x, double& y, double& z, std::uint8_t a1, std::uint8_t a2, std::uint8_t a3);

struct ScreenPoint {
  std::int16_t x = 0, y = 0;
};
// (x3 - x1)(y2 - y1) - (x2 - x1)(y3 - y1) in 16 bits is above 0.
bool is_back_facing(ScreenPoint p1, ScreenPoint p2, ScreenPoint p3);

struct TexturedPoint {
  std::int16_t x = 0, y = 0;  // on the page
  std::int16_t u = 0, v = 0;  // in the texture (rows of 270 bytes)
};
// Fills the triangle on the 320x200 `page`, lines top..bottom (the middle
// line twice, once for each part), each pixel texture[v * 270 + u] + the
// colour offset. Pixels off the page are not written.
void draw_textured_triangle(const TexturedPoint& a, const TexturedPoint& b, const TexturedPoint& c,
                            const std::uint8_t* texture, std::uint8_t colour_offset, std::uint8_t* page);

// x halves away from zero, as everywhere in the intro.
double round_half_away(double x);

// Entry k: 20 sin(4 pi k / 255) rounded, plus 22 (2..42).
std::array<std::uint8_t, 256> make_zoom_table();
// y of the letters' top edge for x = -50..319 (index x + 50).
std::array<std::int16_t, kCurveLength> make_bounce_curve();

// The cubes' drop: heights and speeds in 1/256 pixel, gravity 32.
struct CubeDrop {
  std::int16_t h1 = 0, h2 = 0, s1 = 0, s2 = 0;
  void step();
};

// The animation's state, frame by frame: draw_frame draws the frame of the
// current frame clock into `page` (a 320x200 work page), next_frame moves
// the zoom and the angles and adds two ticks to the frame clock (the
// pacing and the fades are Play intro's).
struct IntroState {
  IntroState();
  std::array<std::uint8_t, 256> zoom;
  std::array<std::int16_t, kCurveLength> curve;
  std::uint8_t a1 = 0, a2 = 0, a3 = 0, zoom_phase = 0;
  std::int16_t frame_clock = 0;
  CubeDrop drop;
  // The tile window of every face: from (89c + low, 89r + low) to (89c + high, 89r + high).
  int window_low = 0, window_high = kTileSize - 1;
  // Which letters the last frame drew, and where.
  std::array<std::int16_t, kLetters> letter_x{};
  std::array<bool, kLetters> letter_drawn{};
  bool dropped = false;  // the last frame moved the drops
  void draw_frame(const std::uint8_t* texture, std::uint8_t* page);
  void next_frame();
};

// Run intro: mode 13h, the animation on the intro picture at `offset` of
// the content area, then the text mode.
void run_intro(std::int32_t offset);

}  // namespace graphics
