/*
 * Answers yes: a browser page ends its game when hidden.
 */
#include "platform/sdl/window_hidden.h"

namespace kovalmi::platform::sdl {

bool hidingEndsTheGame() { return true; }

}  // namespace kovalmi::platform::sdl
