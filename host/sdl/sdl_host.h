// The SDL host: the emulated PC in a window, on the real clock, with the
// keyboard, the mouse and sound.
#pragma once

#include <memory>
#include <string>

#include "host/host.h"
#include "host/options.h"

namespace host {

// Null with a one-line reason when the script does not parse. The display
// is not looked for yet: the window opens when there is a first frame to
// show, and a missing display is reported then.
std::unique_ptr<Host> create_sdl_host(const Options& options, std::string* error);

}  // namespace host
