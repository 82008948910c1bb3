// Millisecond clocks behind the kit's nowMs and waitFrameEnd (readings of 31
// bits, differences by elapsedMs of the kit interface).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "core/kit.h"
#include "platform/backends.h"

namespace kovalmi::platform {

// Headless time, the one clock of every kit without real time (the headless
// GameKit, NullKit and the test kits built on it): reads 1000000 at start and
// moves only in waitFrameEnd, which sets it to frameStartMs + minMs at once.
// Nothing waits on real time.
class VirtualClock final : public Clock {
 public:
  static constexpr int32_t kStartMs = 1000000;
  int nowMs() override { return now_; }
  // Puts the clock at `ms` (test kits start runs at other times with it).
  void setNowMs(int ms) { now_ = ms; }
  void waitFrameEnd(int frameStartMs, int minMs) override {
    now_ =
        static_cast<int32_t>((static_cast<uint32_t>(frameStartMs) + static_cast<uint32_t>(minMs)) &
                             static_cast<uint32_t>(kClockMask));
  }

 private:
  int32_t now_ = kStartMs;
};

// The real clock over an arbitrary millisecond source. waitFrameEnd sleeps
// while more than kSpinMs remain and reads the clock for the rest, so a frame
// costs a few percent of a core instead of a whole one.
class PacedClock final : public Clock {
 public:
  static constexpr int32_t kSpinMs = 2;
  using Source = std::function<int64_t()>;       // milliseconds, any epoch
  using Sleeper = std::function<void(int32_t)>;  // sleeps about that many ms
  PacedClock(Source source, Sleeper sleeper)
      : source_(std::move(source)), sleeper_(std::move(sleeper)) {}
  int nowMs() override {
    return static_cast<int32_t>(static_cast<uint64_t>(source_()) &
                                static_cast<uint64_t>(kClockMask));
  }
  void waitFrameEnd(int frameStartMs, int minMs) override;

 private:
  Source source_;
  Sleeper sleeper_;
};

}  // namespace kovalmi::platform
