// Systems without a watch on the window's end from outside: the window's
// own close event is all there is.
#include "platform/sdl/window_loss.h"

namespace kovalmi::platform::sdl {

void watchWindow(SDL_Window*) {}

bool guarded(void (*call)(void* context), void* context) {
  call(context);
  return true;
}

void systemEvent(const SDL_Event&) {}

void pictureShown() {}

const char* windowLoss() { return nullptr; }

bool displayLost() { return false; }

}  // namespace kovalmi::platform::sdl
