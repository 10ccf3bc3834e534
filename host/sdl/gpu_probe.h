// Whether frames should reach the window through a GL renderer.
//
// A GL renderer pays where a graphics processor scales the frame. Where
// the only GL there is draws on the CPU (Mesa's llvmpipe under a virtual X
// server, a remote display, a machine without a GPU), the host's own scaler
// is cheaper: it redraws only the rows that changed, where the rasteriser
// redraws the window. Making a GL renderer just to find that out would load
// the rasteriser and its compiler (some 50 MB resident, kept after the
// renderer is gone), so the likely answer is found first from what the
// system shows without GL: a DRI device the user may open, and on X11 a
// local connection to a server that offers direct rendering. Only where a
// GPU is likely is the renderer made, and then it is still checked.
#pragma once

#include <SDL.h>

namespace host {

// False when a GL renderer here would surely draw on the CPU.
bool gpu_likely(SDL_Window* window);

// True when `renderer` draws on the CPU (SDL's software renderer, or GL
// from a software rasteriser).
bool renderer_is_software(SDL_Renderer* renderer);

}  // namespace host
