// The coin-field step on a busy machine (all 1000 slots in play on both
// stages), indexed against full-scan, and the check that both leave the same
// bytes after 10,000 frames.
#include <benchmark/benchmark.h>
#include <time.h>

#include <cstring>

#include "support/busy_machine.h"

namespace kovalmi {
namespace {

using testing::BusyMachine;

constexpr int kWarmUpFrames = 300;  // from the initial spread to a working pile

void coinFieldFrame(benchmark::State& state, bool reference) {
  BusyMachine busy(11);
  for (int n = 0; n < kWarmUpFrames; ++n) busy.frame(false);
  for (auto _ : state) {
    state.PauseTiming();
    busy.prepare();
    state.ResumeTiming();
    if (reference) {
      coinFieldStepReference(busy.m, busy.kit);
    } else {
      coinFieldStep(busy.m, busy.kit);
    }
    state.PauseTiming();
    busy.finish();
    state.ResumeTiming();
  }
  int inPlay = 0;
  for (int i = 0; i < kMaxCoins; ++i) inPlay += busy.m.state.coins.state[i] >= OnPusher;
  state.counters["coins_on_stages"] = inPlay;
}

void BM_CoinFieldStepFullScan(benchmark::State& state) { coinFieldFrame(state, true); }
void BM_CoinFieldStepIndexed(benchmark::State& state) { coinFieldFrame(state, false); }
BENCHMARK(BM_CoinFieldStepFullScan)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CoinFieldStepIndexed)->Unit(benchmark::kMicrosecond);

// CPU time of this thread in ns: the build machines are shared, and wall time
// would count other processes' slices against whichever step was running.
int64_t threadNs() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Both steps side by side over the same frames: their GameState bytes must
// agree after every frame, and the CPU time of each is summed per frame. Each
// step runs after the other has had the caches, as in the game it runs after
// the rest of a frame.
void framesSideBySide(benchmark::State& state, int frames) {
  for (auto _ : state) {
    BusyMachine indexed(23);
    BusyMachine scan(23);
    int64_t indexedTime = 0, scanTime = 0;
    int firstDifference = 0;
    for (int frame = 1; frame <= frames; ++frame) {
      indexed.prepare();
      scan.prepare();
      const int64_t t0 = threadNs();
      coinFieldStep(indexed.m, indexed.kit);
      const int64_t t1 = threadNs();
      coinFieldStepReference(scan.m, scan.kit);
      const int64_t t2 = threadNs();
      indexedTime += t1 - t0;
      scanTime += t2 - t1;
      indexed.finish();
      scan.finish();
      if (firstDifference == 0 &&
          std::memcmp(&indexed.m.state, &scan.m.state, sizeof indexed.m.state) != 0) {
        firstDifference = frame;
      }
    }
    const double indexedMs = static_cast<double>(indexedTime) / 1e6;
    const double scanMs = static_cast<double>(scanTime) / 1e6;
    state.counters["indexed_us_per_frame"] = indexedMs * 1000.0 / frames;
    state.counters["full_scan_us_per_frame"] = scanMs * 1000.0 / frames;
    state.counters["speed_ratio"] = scanMs / indexedMs;
    state.counters["returned"] = indexed.m.state.returnedCount;
    state.counters["lost"] = indexed.m.state.lostCount;
    if (firstDifference != 0) {
      state.SkipWithError("GameState bytes differ between the indexed and full-scan steps");
      state.counters["first_differing_frame"] = firstDifference;
    } else {
      state.counters["identical_bytes"] = 1;
    }
  }
}
void BM_TenThousandFramesSideBySide(benchmark::State& state) { framesSideBySide(state, 10000); }
BENCHMARK(BM_TenThousandFramesSideBySide)->Iterations(1)->Unit(benchmark::kSecond);
// The first thousand of them, for comparing two builds a few times over.
void BM_ThousandFramesSideBySide(benchmark::State& state) { framesSideBySide(state, 1000); }
BENCHMARK(BM_ThousandFramesSideBySide)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace kovalmi
