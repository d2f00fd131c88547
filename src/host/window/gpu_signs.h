// SPDX-License-Identifier: MIT
#pragma once
#include <SDL.h>

#include <filesystem>
#include <optional>

namespace kelmori {

// What the machine and the window's display tell about a GPU before any OpenGL driver is loaded.
// Loading one only to find it is Mesa's software rasteriser costs the window tens of megabytes
// (libLLVM stays resident) and about a tenth of a second at start, for drawing that the window's
// own surface does faster. Each sign is unknown where it cannot be told.
struct GpuSigns {
  std::optional<bool> device;  // a GPU device node this user may open
  std::optional<bool> direct;  // the window's X display offers direct rendering
};

// Whether `dev` (the machine's /dev) holds a GPU device node this user may open: a DRM render
// node, dri/renderD*, or NVIDIA's control device. A display-only DRM device (dri/card* alone, as
// simpledrm or a virtual display adapter make) does not count: it cannot run OpenGL.
bool has_gpu_device(const std::filesystem::path& dev);

// Whether the X display the window is on offers direct rendering (DRI3, DRI2 or NVIDIA's GLX),
// asked through the Xlib that SDL has already loaded; nothing off X11 or where Xlib is not there.
std::optional<bool> x_display_renders_directly(SDL_Window* window);

// The signs for this window: the device on Linux, the display's offer on X11.
GpuSigns gpu_signs(SDL_Window* window);

// Whether OpenGL could only draw in software here: no GPU device, or a display that renders
// nothing directly (Xvfb, a VNC server). Where a sign is unknown the GPU is given its chance.
inline bool opengl_would_be_software(const GpuSigns& signs) {
  return signs.device == false || signs.direct == false;
}

}  // namespace kelmori
