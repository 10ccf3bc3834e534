// Placeholder until the SDL host lands.
#include "host/sdl_host.h"

namespace host {

std::unique_ptr<Host> create_sdl_host(const Options&, std::string* error) {
  *error = "no display host yet; run headless: LQG_HOST=headless";
  return nullptr;
}

}  // namespace host
