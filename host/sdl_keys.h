// The PC key behind each SDL key: USB usage codes to scan-code set 1.
#pragma once

#include <SDL.h>

#include "host/host.h"

namespace host {

// False for keys a PC/AT keyboard did not have.
bool pc_key_for(SDL_Scancode sc, PcKey& key);

}  // namespace host
