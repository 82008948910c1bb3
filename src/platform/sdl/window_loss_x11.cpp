// The window's end from outside, on X11 (window_loss.h).
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdlib>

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

// Xlib calls this when the connection is gone. Inside a guarded call it
// ends that call. Anywhere else (a display call no guard wraps: inside the
// GL driver, or any other Xlib call) it returns, and so does the exit
// handler below, which replaces Xlib's exit(1): Xlib then marks the
// connection dead and the call returns with its failure; every later Xlib
// call returns at once. The game finishes its frame, its next pump finds the
// connection lost, and it saves and ends exactly as from a guarded call.
int onConnectionLost(Display* display) {
  if (display != watchedDisplay) {
    // Another connection (not the window's): Xlib's own exit follows, as
    // before the window was watched; say why first.
    constexpr char kLine[] = "kovalmi: the connection to the display was lost\n";
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, kLine, sizeof kLine - 1);
    ::_exit(1);
  }
  loss = kConnectionLost;
  connectionLost = true;
  if (guarding) std::longjmp(guardPoint, 1);
  return 0;
}

void afterConnectionLost(Display*, void*) {}

// For the window tests only (docs/running.md): KOVALMI_TEST_CUT_DISPLAY=N
// cuts the display connection at the Nth picture, from outside every guard,
// and makes display calls on it, so the loss is met where no guard is.
int cutAtPicture() {
  const char* value = std::getenv("KOVALMI_TEST_CUT_DISPLAY");
  if (!value) return 0;
  char* end = nullptr;
  const long n = std::strtol(value, &end, 10);
  return end != value && *end == '\0' && n > 0 && n < 1000000 ? static_cast<int>(n) : 0;
}
int cutAt = 0;
int pictures = 0;
SDL_Window* cutSdlWindow = nullptr;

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
  XSetIOErrorExitHandler(watchedDisplay, afterConnectionLost, nullptr);
  cutAt = cutAtPicture();
  cutSdlWindow = window;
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

void pictureShown() {
  if (cutAt == 0 || watchedDisplay == nullptr || connectionLost || ++pictures != cutAt) return;
  ::shutdown(ConnectionNumber(watchedDisplay), SHUT_RDWR);
  // An SDL call that talks to the display (it sets a property and flushes),
  // then a plain Xlib round trip: whichever meets the loss first, no guard is
  // around either.
  if (cutSdlWindow) SDL_SetWindowTitle(cutSdlWindow, "Kovalmi");
  XSync(watchedDisplay, False);
}

const char* windowLoss() { return loss; }

bool displayLost() { return connectionLost; }

}  // namespace kovalmi::platform::sdl
