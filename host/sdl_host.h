// The SDL host: a window, real time, keyboard and mouse, audio.
#pragma once

#include <memory>
#include <string>

#include "host/host.h"
#include "host/options.h"

namespace host {

std::unique_ptr<Host> create_sdl_host(const Options& options, std::string* error);

}  // namespace host
