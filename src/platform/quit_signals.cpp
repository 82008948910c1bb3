#include "platform/quit_signals.h"

#include <csignal>
#include <cstring>
#include <mutex>

namespace kovalmi::platform {
namespace {

// A signal handler can only set a flag, so this one flag is process-wide.
volatile std::sig_atomic_t quitSignal = 0;
struct sigaction previousInt, previousTerm, previousHup;

extern "C" void onQuitSignal(int signal) {
  quitSignal = 1;
  const struct sigaction& previous = signal == SIGINT   ? previousInt
                                     : signal == SIGHUP ? previousHup
                                                        : previousTerm;
  if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler != SIG_DFL &&
      previous.sa_handler != SIG_IGN && previous.sa_handler != onQuitSignal)
    previous.sa_handler(signal);
}

// Several kits may start at once on threads (the report runs machines in
// parallel); the handlers and the saved previous ones are process-wide, so
// one kit at a time looks at them and puts them in place.
std::mutex quitSignalsMutex;

}  // namespace

void installQuitSignals() {
  std::lock_guard<std::mutex> lock(quitSignalsMutex);
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = onQuitSignal;
  sigemptyset(&action.sa_mask);
  struct sigaction current;
  if (sigaction(SIGINT, nullptr, &current) == 0 && current.sa_handler != onQuitSignal)
    sigaction(SIGINT, &action, &previousInt);
  if (sigaction(SIGTERM, nullptr, &current) == 0 && current.sa_handler != onQuitSignal)
    sigaction(SIGTERM, &action, &previousTerm);
  if (sigaction(SIGHUP, nullptr, &current) == 0 && current.sa_handler != onQuitSignal &&
      current.sa_handler != SIG_IGN)
    sigaction(SIGHUP, &action, &previousHup);
}

bool quitSignalled() { return quitSignal != 0; }

}  // namespace kovalmi::platform
