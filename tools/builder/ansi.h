// ANSI art (.ans) to a text page: the CP437 bytes and escape sequences are
// played on an 80-column page as an ANSI terminal would, the terminal's top
// line being a chosen page line. The SAUCE record that art tools append (and
// everything after the 1Ah end-of-file byte) is not part of the picture.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "diagnostics.h"
#include "text_page.h"

namespace builder {

// The longest page the reader can show: 160,768 bytes of extended memory.
inline constexpr int kMaxPageLines = 1004;

// The art without its SAUCE record, comment block and end-of-file byte.
std::span<const std::uint8_t> strip_sauce(std::span<const std::uint8_t> bytes);

// The page is as long as the last line that was written to. The art's first
// line lands on page line `first_line` (1-based, 1 or 2); the lines above it
// stay blank, beyond the reach of the cursor.
TextPage compile_ansi(std::span<const std::uint8_t> bytes, const std::string& file, Diagnostics& diagnostics,
                      int first_line);

}  // namespace builder
