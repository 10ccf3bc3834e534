/*
 * Reads keys through the BIOS; a 0 character makes a second read for the scan code.
 */
#include "input/keys.h"

namespace input {

bool key_waiting() { return keyboard::key_pressed(); }

Key read_key() {
  Key k;
  k.key = upper_case(keyboard::read_key());
  if (k.key == 0) k.scan = keyboard::read_key();
  return k;
}

}  // namespace input
