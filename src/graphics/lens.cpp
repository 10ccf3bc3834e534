#include "graphics/lens.h"

#include <vector>

#include "embedded/lqg_data_embedded.h"
#include "graphics/draw.h"
#include "input/keys.h"
#include "issue/container.h"
#include "platform/machine.h"
#include "platform/timer_keyboard.h"
#include "screen/display.h"
#include "screen/palette.h"

namespace graphics {

const std::uint8_t* lens_table() { return ::lens_table; }

void LensMotion::step() {
  // A bounce turns the lens round where it stands: x runs 23..217.
  x = static_cast<std::int16_t>(x + dx);
  if (x < 25 || x + kLensSize > 295) dx = static_cast<std::int16_t>(-dx);
  // Pulled towards line 60: y swings 13..111.
  dy = static_cast<std::int16_t>(y > 60 ? dy - 2 : dy + 2);
  y = static_cast<std::int16_t>(y + dy);
}

void apply_lens(std::uint8_t* page, int x, int y, const std::uint8_t* table) {
  for (int i = x; i < x + kLensSize; ++i) {
    const std::uint8_t* column = table + (i - x) * kLensSize;
    for (int j = y; j < y + kLensSize; ++j) {
      const int d = column[j - y];
      page[j * kPageWidth + i] = page[(j - d) * kPageWidth + i + d];
    }
  }
}

void run_lens_effect() {
  // The off-screen page, from the heap for this call.
  std::vector<std::uint8_t> off_screen(kPageBytes);
  std::uint8_t* page = off_screen.data();
  std::uint8_t* picture = issue::work_buffer;
  text::fade_level = 2;
  text::fade_step = +2;
  copy_page(screen_page(), picture);
  LensMotion lens;
  std::uint8_t applied = 0;
  do {
    if (text::fade_level != applied) {
      applied = text::fade_level;
      text::apply_fade_level(applied);
    }
    copy_page(picture, page);
    apply_lens(page, lens.x, lens.y, lens_table());
    text::wait_vertical_retrace();
    copy_page(page, screen_page());
    lens.step();
    // Only a finished fade-in gives way to the key, which stays queued.
    if (input::key_waiting() && text::fade_step == 0 && applied != 2) text::fade_step = -2;
  } while (text::fade_step != 0 || applied != 2);
  keyboard::discard_keys();
}

}  // namespace graphics
