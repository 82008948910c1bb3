// The window's end from outside: the connection to the display lost (the X
// server gone, or the window's client killed with `xdotool windowkill`), or
// the window destroyed by another program. Either ends the game as closing
// the window does, so it saves on its way out.
//
// On X11 a lost connection reaches Xlib's I/O error handler. The calls that
// talk to the display most (the event pump, the buffer swap, the full-screen
// switch) run through guarded(): a connection lost inside one ends that call.
// Lost anywhere else (inside the GL driver, or any Xlib call no guard wraps),
// Xlib is kept from ending the process: the call returns with its failure and
// so does every later one. Either way nothing talks to the display again, the
// game finishes its frame and saves from the state between frames, and it
// ends with the same line and status. An error about the destroyed window, or
// the news that it was destroyed, only marks it lost. window_loss_x11.cpp
// watches X11; on other systems (window_loss_none.cpp) nothing is watched and
// nothing is lost.
#pragma once

#include <SDL2/SDL.h>

namespace kovalmi::platform::sdl {

// Starts watching `window` (once it is open) and its display connection.
void watchWindow(SDL_Window* window);

// Runs call(context); false when the display connection was lost during it
// (the call did not finish and no display call may follow).
bool guarded(void (*call)(void* context), void* context);

// Looks at a system event (SDL_SYSWMEVENT) for the window's destruction.
void systemEvent(const SDL_Event& event);

// Called after each picture is shown, outside every guard: where the window
// tests lose the display with no guard around (KOVALMI_TEST_CUT_DISPLAY).
void pictureShown();

// What ended the window, for one line ("the window was destroyed by another
// program"); nullptr while it is there.
const char* windowLoss();

// True once the display connection is lost: nothing may talk to it again,
// not even to close the window.
bool displayLost();

}  // namespace kovalmi::platform::sdl
