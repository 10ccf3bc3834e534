// F12: the frame on screen saved as lqg-shot-NNN.png in the output folder
// (--out DIR, made if missing), at the frame's own resolution, with the
// first number not yet taken, so that no earlier shot is overwritten.
#pragma once

#include <string>

#include "host/host.h"

namespace host {

// The saved file's name (without the folder), or "" with a one-line reason
// in `error`.
std::string save_screenshot(const Frame& frame, const std::string& out_dir, std::string* error);

}  // namespace host
