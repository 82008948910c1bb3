/*
 * Answers no: on the desktop, hiding the window ends nothing.
 */
#include "platform/sdl/window_hidden.h"

namespace kovalmi::platform::sdl {

bool hidingEndsTheGame() { return false; }

}  // namespace kovalmi::platform::sdl
