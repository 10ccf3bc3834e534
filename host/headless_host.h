// The headless host: a virtual clock that runs as fast as the CPU allows,
// input from a script, snapshots as text dumps and PNG frames. See
// docs/headless.md for the script language.
#pragma once

#include <memory>
#include <string>

#include "host/host.h"
#include "host/options.h"

namespace host {

std::unique_ptr<Host> create_headless_host(const Options& options, std::string* error);

// Exit code when the script has ended and the program has not exited
// within Options::hang_timeout of virtual time.
inline constexpr int kHangExitCode = 124;

// Writes to stderr the functions from `caller` up the stack (best effort:
// names come from the program's exported symbols).
void print_caller(const void* caller);

}  // namespace host
