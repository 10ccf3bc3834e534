// The emulated machine on a headless host without a hang timeout, for
// benchmarks that call the platform directly.
#pragma once

#include <memory>
#include <string>

#include "host/headless_host.h"
#include "platform/machine.h"
#include "platform/private/machine_wiring.h"

namespace bench {

struct Machine {
  Machine() {
    host::Options options;
    options.headless = true;
    options.hang_timeout = host::kNever;
    std::string error;
    host = host::create_headless_host(options, &error);
    machine::attach(*host);
  }
  std::unique_ptr<host::Host> host;
};

}  // namespace bench
