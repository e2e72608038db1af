// The window system going away under a live window (its X server ended).
// The display library would end the program from inside its next call, and
// the program's exit would then wait for that display for ever. Instead the
// loss is only noted here; the host stops using the display and takes the
// forced-close road (the editor's rescue file, its message), which then
// ends the program without touching the display again.
#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>

#include "platform/host/host_internal.h"

namespace machine {

namespace {

bool lost = false;

#if defined(SDL_VIDEO_DRIVER_X11)
// The connection broke: noted, and nothing printed or ended here.
int OnIoError(Display*) {
  lost = true;
  return 0;
}
// Called by the display library after OnIoError returned; returning from it
// leaves the program running with the display marked dead.
void OnIoErrorExit(Display*, void*) { lost = true; }
#endif

}  // namespace

bool DisplayLost() { return lost; }

void WatchDisplay(SDL_Window* window) {
  lost = false;
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  // The display library is SDL's, already loaded: its own functions, found
  // without linking it.
  void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (!x11) return;
  using SetExit = void (*)(Display*, XIOErrorExitHandler, void*);
  using SetIo = XIOErrorHandler (*)(XIOErrorHandler);
  const auto set_exit = reinterpret_cast<SetExit>(dlsym(x11, "XSetIOErrorExitHandler"));
  const auto set_io = reinterpret_cast<SetIo>(dlsym(x11, "XSetIOErrorHandler"));
  // Without an exit handler to return through, the library's own end stays.
  if (set_exit && set_io) {
    set_exit(info.info.x11.display, OnIoErrorExit, nullptr);
    set_io(OnIoError);
  }
  dlclose(x11);
#else
  (void)window;
#endif
}

}  // namespace machine
