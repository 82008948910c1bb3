// SDL scancodes to the DirectInput key codes the game's 256-entry key state uses.
#pragma once

namespace kovalmi::platform::sdl {

// The DirectInput code (1..255) of an SDL scancode, or 0 for a key that has none.
int directInputCode(int sdlScancode);

}  // namespace kovalmi::platform::sdl
