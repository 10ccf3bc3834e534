// Embedded programs: an item of type 7 carries a small program that the
// reader writes out and runs as a child, then puts its own text screen back.
#pragma once

#include <cstdint>

namespace issue {

// Runs the program image of `size` bytes at the start of the work buffer
// (loaded there by the menu) to its end, with the reader's interrupt
// handlers still installed, so the tune and the fades go on meanwhile.
// Afterwards the text mode comes back if the child left another, and the
// text screen is restored (palette, font, cursor, display start). Every
// failure is silent for the reader: the menu simply comes back. Returns the
// DOS error code of the run (0 when the child ran); callers ignore it.
int run_embedded_program(std::int32_t size);

}  // namespace issue
