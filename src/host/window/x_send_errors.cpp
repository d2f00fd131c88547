// SPDX-License-Identifier: MIT
#include "host/window/x_send_errors.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <dlfcn.h>

namespace kelmori {
namespace {

using ErrorHandler = int (*)(Display*, XErrorEvent*);
ErrorHandler g_previous = nullptr;

// Both tests must hold: a BadWindow from any other request, or another error from a sent event,
// still goes on to g_previous.
int on_x_error(Display* display, XErrorEvent* error) {
  if (error->error_code == BadWindow && error->request_code == X_SendEvent) return 0;
  return g_previous != nullptr ? g_previous(display, error) : 0;
}

}  // namespace

void pass_over_sends_to_gone_windows() {
  // Kept loaded: SDL loads this same library, and the handler stays Xlib's.
  void* xlib = dlopen("libX11.so.6", RTLD_LAZY);
  if (xlib == nullptr) return;
  using SetErrorHandler = ErrorHandler (*)(ErrorHandler);
  const auto set = reinterpret_cast<SetErrorHandler>(dlsym(xlib, "XSetErrorHandler"));
  if (set != nullptr) {
    const ErrorHandler previous = set(on_x_error);
    // A second call gets on_x_error back as the previous handler; storing it in g_previous would
    // make on_x_error call itself without end.
    if (previous != on_x_error) g_previous = previous;
  }
}

}  // namespace kelmori
