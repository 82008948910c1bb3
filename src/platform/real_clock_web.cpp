// The real clock in the browser: the steady clock, and a frame's wait spent
// in the browser (Emscripten's sleep, under ASYNCIFY): the page takes its
// events and shows the last picture meanwhile, where a thread's sleep would
// hold the page's only thread for the whole wait. Every picture is drawn
// off-screen until the frame's end (the window's picture is made at the
// flip), so the browser never shows a frame half drawn.
#include <emscripten.h>

#include <chrono>

#include "platform/clocks.h"

namespace kovalmi::platform {

std::unique_ptr<Clock> createRealClock() {
  return std::make_unique<PacedClock>(
      [] {
        using namespace std::chrono;
        return static_cast<int64_t>(
            duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
      },
      [](int32_t ms) { emscripten_sleep(static_cast<unsigned>(ms)); });
}

}  // namespace kovalmi::platform
