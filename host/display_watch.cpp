#include "host/display_watch.h"

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <unistd.h>

#include <string_view>

#include "files/give_way.h"
#include "files/leftovers.h"
#include "host/stop_signals.h"

namespace {

// Xlib's handlers, found in the copy SDL uses (the program itself does not link Xlib).
using SetErrorHandler = XErrorHandler (*)(XErrorHandler);
using SetIOErrorHandler = XIOErrorHandler (*)(XIOErrorHandler);

// A request on a window or a drawable that is gone: the show ends as a close ends it, and the
// requests that SDL makes on the way out fail the same way, unheard.
int on_error(Display*, XErrorEvent*) {
  StopSignals::request();
  return 0;
}

// The connection is lost: Xlib would end the process on return.
int on_connection_lost(Display*) {
  remove_leftovers();
  constexpr std::string_view said = "vgaintro: the connection to the display was lost\n";
  write_giving_way(STDERR_FILENO, said);
  _exit(1);
}

}  // namespace

void watch_x_display() {
  void* xlib = dlopen("libX11.so.6", RTLD_LAZY);
  if (xlib == nullptr) return;
  const auto set_error = reinterpret_cast<SetErrorHandler>(dlsym(xlib, "XSetErrorHandler"));
  const auto set_io_error = reinterpret_cast<SetIOErrorHandler>(dlsym(xlib, "XSetIOErrorHandler"));
  if (set_error != nullptr) set_error(on_error);
  if (set_io_error != nullptr) set_io_error(on_connection_lost);
  // Kept loaded: the handlers are called from it until the program ends.
}
