// SIGINT, SIGTERM and SIGHUP (the terminal the game was started from was
// closed) end the game as closing the window does: the kit's next
// processMessages answers "quit" and the game saves on its way out. On
// Windows (quit_signals_windows.cpp) the console's Ctrl+C, Ctrl+Break and
// close events do the same.
#pragma once

namespace kovalmi::platform {

// Puts the handlers in place; safe to call from several kits on several
// threads, and again. A handler that was there before (SDL's, which turns the
// signal into a quit event) is still called; a hang-up ignored on purpose
// (nohup) stays ignored.
void installQuitSignals();

// True once one of the signals arrived (process-wide).
bool quitSignalled();

}  // namespace kovalmi::platform
