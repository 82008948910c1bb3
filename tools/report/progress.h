// The progress line on standard error for long reports: frames done, runs
// done and the time left. Silent when standard error is not a terminal.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>

namespace kovalmi::report {

// Shows progress from two counters that the runs raise. The counters are atomic, so other threads
// may add to them while draw() reads.
class Progress {
 public:
  Progress(int64_t totalFrames, int64_t totalRuns, bool enabled)
      : totalFrames_(totalFrames),
        totalRuns_(totalRuns),
        enabled_(enabled),
        start_(std::chrono::steady_clock::now()) {}

  std::atomic<int64_t> frames{0};
  std::atomic<int64_t> runs{0};

  void draw() {
    if (!enabled_) return;
    // Relaxed order is enough, as the count is only displayed and no other data depends on it.
    const int64_t done = frames.load(std::memory_order_relaxed);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    const double share = totalFrames_ > 0 ? static_cast<double>(done) / totalFrames_ : 0.0;
    constexpr int kWidth = 30;
    char bar[kWidth + 1];
    const int filled = static_cast<int>(share * kWidth);
    for (int i = 0; i < kWidth; ++i) bar[i] = i < filled ? '#' : '-';
    bar[kWidth] = 0;
    char left[32] = "--";
    // Below 0.1 % the estimate would be wild, and at 0 it would divide by zero, so "--" stays.
    if (share > 0.001) {
      // Assumes a steady pace: 30 s at a share of 0.25 means 120 s in all, so 90 s remain, shown
      // as 1m30s.
      const int rest = static_cast<int>(seconds / share - seconds + 0.5);
      std::snprintf(left, sizeof left, "%dm%02ds", rest / 60, rest % 60);
    }
    const double unit = totalFrames_ >= 10000000 ? 1e6 : 1e3;
    const char* unitName = unit == 1e6 ? "M" : "k";
    // The carriage return redraws in place; the trailing spaces cover leftovers of a longer
    // earlier line.
    std::fprintf(stderr,
                 "\r[%s] %3.0f%%  frames %.1f%s/%.1f%s  runs %lld/%lld  %.1fk frames/s  left %s   ",
                 bar, share * 100.0, done / unit, unitName, totalFrames_ / unit, unitName,
                 static_cast<long long>(runs.load()), static_cast<long long>(totalRuns_),
                 seconds > 0 ? done / seconds / 1000.0 : 0.0, left);
    std::fflush(stderr);
  }
  // Draws the last state and ends the line, so later output starts on its own.
  void finish() {
    if (!enabled_) return;
    draw();
    std::fprintf(stderr, "\n");
  }

 private:
  int64_t totalFrames_;
  int64_t totalRuns_;
  bool enabled_;
  std::chrono::steady_clock::time_point start_;
};

}  // namespace kovalmi::report
