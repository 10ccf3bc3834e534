// Placing a compiled manifest into a content area and filling in the issue
// directory that describes it.
#pragma once

#include <cstdint>
#include <vector>

#include "format/issue_format.h"
#include "manifest.h"

namespace builder {

struct IssueImage {
  issue::IssueDirectory directory;
  std::vector<std::uint8_t> content;  // as stored: scrambled where the reader descrambles
};

// The manifest must have passed every check and be compiled. The root menu
// page lands at offset 0; the rest follows depth first, so the same sources
// always give the same bytes.
IssueImage lay_out(const Manifest& manifest);

// Scrambles (or descrambles) any number of bytes in place.
void scramble(std::span<std::uint8_t> bytes);

}  // namespace builder
