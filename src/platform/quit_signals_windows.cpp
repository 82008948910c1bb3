// Quitting from the console on Windows: Ctrl+C, Ctrl+Break, closing the
// console window, logging off and shutting down end the game as closing the
// game's window does (the kit's next processMessages answers "quit" and the
// game saves on its way out), as SIGINT, SIGTERM and SIGHUP do on POSIX.
#include <windows.h>

#include <atomic>

#include "platform/quit_signals.h"

namespace kovalmi::platform {
namespace {

std::atomic<bool> quitRequested{false};
std::atomic<bool> installed{false};

// Runs on a thread of its own that the system starts for the event.
BOOL WINAPI onConsoleEvent(DWORD event) {
  quitRequested = true;
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      return TRUE;  // handled: the game goes on to its save and ends itself
    default:
      // Console closed, log-off or shutdown: the process ends as soon as
      // this returns, so it waits while the game saves and returns from
      // main (which ends the process and this thread with it). The system
      // allows about five seconds.
      ::Sleep(4500);
      return TRUE;
  }
}

}  // namespace

void installQuitSignals() {
  // The handler list is process-wide; once is enough for every kit.
  if (!installed.exchange(true)) ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

bool quitSignalled() { return quitRequested; }

}  // namespace kovalmi::platform
