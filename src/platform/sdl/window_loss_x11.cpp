// The window's end from outside, on X11 (window_loss.h).
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <csetjmp>
#include <cstring>

#include "platform/sdl/window_loss.h"

namespace kovalmi::platform::sdl {
namespace {

// Process-wide, as Xlib's handlers are; only the main thread talks to the display.
Display* watchedDisplay = nullptr;
Window watchedWindow = 0;
XErrorHandler previousErrorHandler = nullptr;
const char* loss = nullptr;
bool connectionLost = false;
bool guarding = false;
std::jmp_buf guardPoint;

constexpr const char* kDestroyed = "the window was destroyed by another program";
constexpr const char* kConnectionLost = "the connection to the display was lost";

// Xlib calls this when the connection is gone; it must not return.
int onConnectionLost(Display*) {
  loss = kConnectionLost;
  connectionLost = true;
  if (guarding) std::longjmp(guardPoint, 1);
  // Outside the frame loop's display calls (opening the window): there is no
  // machine in play yet to save.
  constexpr char kLine[] = "kovalmi: the connection to the display was lost\n";
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, kLine, sizeof kLine - 1);
  ::_exit(1);
}

// An error about the window another program destroyed only marks it lost;
// any other error goes where it went before (SDL's handler, then Xlib's).
int onError(Display* display, XErrorEvent* error) {
  if (display == watchedDisplay && watchedWindow != 0 &&
      (error->resourceid == watchedWindow || loss == kDestroyed)) {
    if (!loss) loss = kDestroyed;
    return 0;
  }
  return previousErrorHandler ? previousErrorHandler(display, error) : 0;
}

}  // namespace

void watchWindow(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  watchedDisplay = info.info.x11.display;
  watchedWindow = info.info.x11.window;
  const XErrorHandler previous = XSetErrorHandler(onError);
  if (previous != onError) previousErrorHandler = previous;
  XSetIOErrorHandler(onConnectionLost);
  // DestroyNotify reaches the program as a system event.
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

bool guarded(void (*call)(void* context), void* context) {
  if (connectionLost) return false;
  // Nothing with a destructor lives between here and the handler's jump:
  // `call` only calls into SDL, which calls into Xlib.
  if (setjmp(guardPoint) != 0) {
    guarding = false;
    return false;
  }
  guarding = true;
  call(context);
  guarding = false;
  return true;
}

void systemEvent(const SDL_Event& event) {
  if (event.type != SDL_SYSWMEVENT || !event.syswm.msg ||
      event.syswm.msg->subsystem != SDL_SYSWM_X11)
    return;
  const XEvent& x = event.syswm.msg->msg.x11.event;
  if (x.type == DestroyNotify && watchedWindow != 0 && x.xdestroywindow.window == watchedWindow &&
      !loss)
    loss = kDestroyed;
}

const char* windowLoss() { return loss; }

bool displayLost() { return connectionLost; }

}  // namespace kovalmi::platform::sdl
