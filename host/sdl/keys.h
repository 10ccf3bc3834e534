// The PC key behind each SDL key: SDL's scan codes (USB usage codes) to
// scan-code set 1, so that the emulated keyboard sees what a PC/AT keyboard
// would send for the same key, whatever the user's layout.
#pragma once

#include <SDL.h>

#include "host/host.h"

namespace host {

// False for keys a PC/AT keyboard did not have.
bool pc_key_for(SDL_Scancode sc, PcKey& key);

}  // namespace host
