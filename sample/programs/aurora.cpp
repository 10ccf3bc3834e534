// Aurora: a small native program carried in the sample issue. Slow curtains
// of green and violet light drift over a night sky in a window of its own.
// Any key, a click or closing the window ends it, and so does the clock
// after 20 seconds. Built stripped and for size, so the issue can carry it
// (a program item holds at most 64,000 bytes).
#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 200;
constexpr Uint32 kRunMs = 20000;

// The colour of light of strength v (0..1) in curtain hue h (0 green .. 1 violet).
Uint32 light(double v, double h) {
  const double r = v * (40 + 180 * h);
  const double g = v * (230 - 170 * h);
  const double b = v * (120 + 100 * h);
  auto c = [](double x) { return static_cast<Uint32>(x < 0 ? 0 : x > 255 ? 255 : x); };
  return 0xFF000000u | (c(r + 4) << 16) | (c(g + 6) << 8) | c(b + 18);
}

}  // namespace

int main() {
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER) != 0) return 1;
  SDL_Window* window = SDL_CreateWindow("Lantern Quill Gazette: Aurora", SDL_WINDOWPOS_CENTERED,
                                        SDL_WINDOWPOS_CENTERED, kWidth * 3, kHeight * 3, SDL_WINDOW_RESIZABLE);
  SDL_Renderer* renderer = window != nullptr ? SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC) : nullptr;
  if (renderer == nullptr && window != nullptr) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  SDL_Texture* texture = renderer != nullptr ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                                                 SDL_TEXTUREACCESS_STREAMING, kWidth, kHeight)
                                             : nullptr;
  if (texture == nullptr) {
    SDL_Quit();
    return 1;
  }
  SDL_RenderSetLogicalSize(renderer, kWidth, kHeight);

  // Stars: a fixed scatter, twinkling.
  std::vector<int> stars;
  Uint32 seed = 12345;
  for (int i = 0; i < 120; ++i) {
    seed = seed * 1103515245u + 12345u;
    stars.push_back(static_cast<int>((seed >> 8) % (kWidth * kHeight)));
  }

  std::vector<Uint32> pixels(kWidth * kHeight);
  const Uint32 start = SDL_GetTicks();
  bool running = true;
  while (running && SDL_GetTicks() - start < kRunMs) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      if (e.type == SDL_QUIT || e.type == SDL_KEYDOWN || e.type == SDL_MOUSEBUTTONDOWN) running = false;
    }
    const double t = (SDL_GetTicks() - start) / 1000.0;
    for (int x = 0; x < kWidth; ++x) {
      const double u = x / static_cast<double>(kWidth);
      // Two curtains: where each hangs, its folds and its fine rays.
      const double rays = 0.3 * std::sin(u * 71 + t * 1.7);
      const double fold1 = std::sin(u * 9 + t * 0.7) + 0.5 * std::sin(u * 23 - t * 1.3) + rays;
      const double fold2 = std::sin(u * 6 - t * 0.5 + 2) + 0.5 * std::sin(u * 17 + t * 0.9) - rays;
      const double base1 = 70 + 18 * std::sin(u * 4 + t * 0.3);
      const double base2 = 110 + 14 * std::sin(u * 5 - t * 0.4 + 1);
      const double s1 = 0.5 + 0.5 * fold1 / 1.8;
      const double s2 = 0.5 + 0.5 * fold2 / 1.8;
      for (int y = 0; y < kHeight; ++y) {
        // Light hangs above each curtain's lower edge and fades upwards.
        const double d1 = base1 - y;
        const double d2 = base2 - y;
        const double a1 = d1 < 0 ? std::exp(d1 * 0.35) : std::exp(-d1 / 45);
        const double a2 = d2 < 0 ? std::exp(d2 * 0.35) : std::exp(-d2 / 40);
        const double v1 = a1 * s1 * s1 * 1.5;
        const double v2 = a2 * s2 * s2 * 1.2;
        const double v = v1 + v2;
        const double h = v > 0 ? v2 / v : 0;
        pixels[y * kWidth + x] = light(v > 1 ? 1 : v, h);
      }
    }
    for (std::size_t i = 0; i < stars.size(); ++i) {
      const double twinkle = 0.6 + 0.4 * std::sin(t * 3 + static_cast<double>(i));
      const auto c = static_cast<Uint32>(200 * twinkle);
      Uint32& p = pixels[static_cast<std::size_t>(stars[i])];
      const Uint32 old = (p >> 8) & 0xFF;
      if (old < c) p = 0xFF000000u | (c << 16) | (c << 8) | c;
    }
    SDL_UpdateTexture(texture, nullptr, pixels.data(), kWidth * 4);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
    SDL_Delay(10);
  }
  SDL_DestroyTexture(texture);
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
