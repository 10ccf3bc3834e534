// Whether frames should reach the window through a GL renderer.
//
// A GL renderer pays where a graphics processor scales the frame. Where
// the only GL there is draws on the CPU (Mesa's llvmpipe under a virtual X
// server, a remote display, a machine without a GPU), the host's own scaler
// is cheaper: it redraws only the rows that changed, where the rasteriser
// redraws the window.
#pragma once

#include <SDL.h>

namespace host {

// True when `renderer` draws on the CPU (SDL's software renderer, or GL
// from a software rasteriser).
bool renderer_is_software(SDL_Renderer* renderer);

}  // namespace host
