// Printing an article on LPT1, offered by the options menu when it is
// opened from an article.
#pragma once

#include <cstdint>

namespace options {

// Print (article address, article size in bytes): asks, then sends the
// article to the printer. Printing is not built yet: this prints nothing
// and returns, and the options menu redraws itself as after printing.
void print(const std::uint8_t* article, std::int32_t size);

}  // namespace options
