// The GPU probe: DRI devices, the X server's direct rendering, and the GL
// renderer's name once one is made.
#include "host/sdl/gpu_probe.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstring>
#include <initializer_list>
#include <filesystem>
#include <string_view>

// Last: with X11 it brings Xlib's macros.
#include <SDL_syswm.h>

namespace host {
namespace {

// A device node through which this user could reach a graphics processor:
// a DRI render or card node, or the proprietary NVIDIA driver's.
bool gpu_device_present() {
  namespace fs = std::filesystem;
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator("/dev/dri", ec)) {
    const std::string name = e.path().filename().string();
    if ((name.starts_with("renderD") || name.starts_with("card")) && access(e.path().c_str(), R_OK | W_OK) == 0) {
      return true;
    }
  }
  return access("/dev/nvidiactl", R_OK | W_OK) == 0;
}

// On X11, GL reaches the GPU only through a local connection to a server
// that offers direct rendering (DRI3, DRI2, or NVIDIA's own GLX). Xlib is
// SDL's, already loaded; where it cannot be asked, the answer is yes and
// the renderer's name decides.
bool x_server_renders_directly(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return true;
  void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (xlib == nullptr) return true;
  using DisplayString = char* (*)(Display*);
  using QueryExtension = int (*)(Display*, const char*, int*, int*, int*);
  const auto display_string = reinterpret_cast<DisplayString>(dlsym(xlib, "XDisplayString"));
  const auto query_extension = reinterpret_cast<QueryExtension>(dlsym(xlib, "XQueryExtension"));
  bool direct = true;
  if (display_string != nullptr && query_extension != nullptr) {
    Display* display = info.info.x11.display;
    const char* name = display_string(display);
    const std::string_view where = name != nullptr ? name : "";
    // ":0" and "unix:0" are local sockets; "host:0" (ssh forwarding
    // included) goes over the network, where no GPU is reachable.
    const bool local = where.starts_with(":") || where.starts_with("unix:") || where.starts_with("/");
    bool offered = false;
    for (const char* extension : {"DRI3", "DRI2", "NV-GLX"}) {
      int opcode = 0, event = 0, error = 0;
      offered = offered || query_extension(display, extension, &opcode, &event, &error) != 0;
    }
    direct = local && offered;
  }
  dlclose(xlib);
  return direct;
}

}  // namespace

bool gpu_likely(SDL_Window* window) {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr) return true;
  if (std::strcmp(driver, "kmsdrm") == 0) return true;
  if (std::strcmp(driver, "x11") == 0) return gpu_device_present() && x_server_renders_directly(window);
  if (std::strcmp(driver, "wayland") == 0) return gpu_device_present();
  return true;
}

bool renderer_is_software(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) != 0) return false;
  if ((info.flags & SDL_RENDERER_SOFTWARE) != 0) return true;
  if (std::strncmp(info.name, "opengl", 6) != 0) return false;
  using GetString = const unsigned char* (*)(unsigned);
  const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (get_string == nullptr) return false;
  constexpr unsigned kGlRenderer = 0x1F01;
  const auto* name = reinterpret_cast<const char*>(get_string(kGlRenderer));
  if (name == nullptr) return false;
  for (const char* soft : {"llvmpipe", "softpipe", "Software Rasterizer", "SWR"}) {
    if (std::strstr(name, soft) != nullptr) return true;
  }
  return false;
}

}  // namespace host
