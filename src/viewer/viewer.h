// The article viewer: pixel-smooth scrolling over an article of any length.
//
// A 200-line stretch of the article lies in colour text memory, in two
// halves of 100 lines; the view moves through the CRTC display start and
// preset row scan, one pixel row at a time, and the stretch is refilled
// 100 lines at a time as the view moves.
#pragma once

#include <cstdint>

#include "format/issue_format.h"

namespace text {

// Shows an article of `size` bytes from `buffer` (the work buffer). Returns
// when the reader leaves; the palette is then black and the display start 0.
void view_article(std::uint8_t* buffer, std::int32_t size, const issue::SectionTable* sections);

// The viewer's state, global as the search and the tests look at it.
struct ViewerState {
  std::int32_t window_base = 0;  // W: virtual line k holds article line W + k
  std::int32_t position = 0;     // P: top article line x 80
  std::int32_t row_scan = 0;     // R: 0..15 pixel rows of the top line scrolled off
  // The last input Show view found; it stays until the next input, or
  // until the viewer clears it after a dialog.
  std::uint8_t last_key = 0;
  std::uint8_t last_scan = 0;
};
extern ViewerState viewer;

// Fetch article bytes: copies `count` bytes of the article from `source`
// to `destination`.
void fetch_article_bytes(const std::uint8_t* buffer, std::int32_t size, std::int32_t source,
                         std::uint8_t* destination, std::int32_t count);

// Step the view by one pixel row (pure, for tests).
void step_up(std::int32_t& position, std::int32_t& row_scan);
void step_down(std::int32_t& position, std::int32_t& row_scan);

}  // namespace text
