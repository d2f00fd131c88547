// SPDX-License-Identifier: MIT
#include "host/window/gpu_signs.h"

#include <SDL_syswm.h>
#include <dlfcn.h>
#include <unistd.h>

#include <string>
#include <system_error>

namespace kelmori {

// Looks for signs of a usable GPU without loading an OpenGL driver: a device node this process may
// read and write, and an X display that offers a direct rendering extension. gpu_signs gathers
// both, and a sign that cannot be told stays empty instead of becoming false.
bool has_gpu_device(const std::filesystem::path& dev) {
  const auto may_open = [](const std::filesystem::path& node) {
    return access(node.c_str(), R_OK | W_OK) == 0;
  };
  if (may_open(dev / "nvidiactl")) return true;
  std::error_code error;
  // A missing or unreadable dri directory sets `error` and gives an empty range, so the answer
  // becomes false.
  for (const auto& entry : std::filesystem::directory_iterator(dev / "dri", error)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("renderD", 0) == 0 && may_open(entry.path())) return true;
  }
  return false;
}

std::optional<bool> x_display_renders_directly(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return {};
  // Only an Xlib already in the process: this asks, it loads nothing.
  void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (xlib == nullptr) return {};
  using QueryExtension = int (*)(void*, const char*, int*, int*, int*);
  const auto query = reinterpret_cast<QueryExtension>(dlsym(xlib, "XQueryExtension"));
  std::optional<bool> direct;
  if (query != nullptr) {
    // The answer turns from unknown to no only once the query function is found; one extension
    // present is then enough for yes.
    direct = false;
    for (const char* extension : {"DRI3", "DRI2", "NV-GLX"}) {
      int opcode = 0, event = 0, error = 0;
      if (query(info.info.x11.display, extension, &opcode, &event, &error) != 0) {
        direct = true;
        break;
      }
    }
  }
  dlclose(xlib);
  return direct;
}

GpuSigns gpu_signs(SDL_Window* window) {
  GpuSigns signs;
#if defined(__linux__)
  signs.device = has_gpu_device("/dev");
#endif
  signs.direct = x_display_renders_directly(window);
  return signs;
}

}  // namespace kelmori
