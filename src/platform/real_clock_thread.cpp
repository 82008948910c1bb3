// The real clock: the steady clock, and the thread sleeping while a frame
// waits.
#include <chrono>
#include <thread>

#include "platform/clocks.h"

namespace kovalmi::platform {

std::unique_ptr<Clock> createRealClock() {
  return std::make_unique<PacedClock>(
      [] {
        using namespace std::chrono;
        return static_cast<int64_t>(
            duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
      },
      [](int32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); });
}

}  // namespace kovalmi::platform
