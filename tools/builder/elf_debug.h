// How much debug information a reader program file carries. The builder
// copies the reader into every issue byte for byte, so debug sections left
// in it would travel with each copy of the issue; the build says so. It does
// not strip them itself: the program part stays exactly the reader
// that was given (only its directory filled in), and the project's build
// already hands over a reader without them.
#pragma once

#include <cstdint>
#include <span>

namespace builder {

// The bytes that .debug_* and .zdebug_* sections take in a 64-bit
// little-endian ELF file; 0 for any other file and for section headers that
// cannot be read whole.
std::uint64_t debug_section_bytes(std::span<const std::uint8_t> file);

}  // namespace builder
