// The real clock's frame wait; the clock itself, over the system's
// millisecond source and sleep, is real_clock_thread.cpp's or, in the
// browser, real_clock_web.cpp's.
#include "platform/clocks.h"

namespace kovalmi::platform {

void PacedClock::waitFrameEnd(int frameStartMs, int minMs) {
  for (;;) {
    const int32_t remaining = minMs - elapsedMs(nowMs(), frameStartMs);
    if (remaining <= 0) return;
    // A sleep can overrun, so it ends kSpinMs early and the loop rereads the clock through the
    // rest.
    if (remaining > kSpinMs) sleeper_(remaining - kSpinMs);
  }
}

}  // namespace kovalmi::platform
