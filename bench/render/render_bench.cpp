// The render step on this machine's OpenGL (Mesa's llvmpipe where there is
// no GPU): the real scene, the generated models and a machine holding 0 or
// 1000 coins, drawn through the kit into the offscreen framebuffer and waited
// for. The figures that matter against the game's 50 ms frame: the time until
// the picture is complete (Time, share_of_50ms_frame), the game thread's own
// part before the frame starts its wait (game_thread_ms), and the CPU time of
// all threads (all_threads_cpu_ms).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include "core/machine.h"
#include "platform/backends.h"
#include "platform/clocks.h"
#include "platform/game_kit.h"
#include "render/render.h"
#include "shell/asset_manifest.h"

namespace kovalmi {
namespace {

// The presentation steps of one game frame, in the frame's order.
void drawFrame(Machine& m, Kit& kit) {
  drawScene(m, kit);
  aimStep(m);
  cameraStep(m, kit);
  hudStep(m, kit);
  bonusCountdownStep(m);
}

class StderrLog : public assets::LogSink {
 public:
  void write(std::string_view text) override { std::fwrite(text.data(), 1, text.size(), stderr); }
};

std::string shotPath() {
  return (std::filesystem::temp_directory_path() / "kovalmi-render-bench.png").string();
}

struct Loaded {
  std::unique_ptr<platform::GameKit> kit;
  std::unique_ptr<Machine> machine;
};

// The kit as the windowed game uses it, with an offscreen picture and silent sound.
Loaded& loaded() {
  static Loaded l = [] {
    Loaded out;
    // KOVALMI_BENCH_GAME_DIR draws another game folder (another build's
    // content) with this build's renderer: content and renderer apart.
    const char* other = std::getenv("KOVALMI_BENCH_GAME_DIR");
    const char* gameDir = other && *other ? other : KOVALMI_GAME_DIR;
    if (chdir(gameDir) != 0) std::perror(gameDir);
    platform::KitOptions options;
    options.headless = false;
    static StderrLog log;
    options.log = &log;
    // One picture to check that the frames really draw the machine.
    std::filesystem::remove(shotPath());
    options.screenshots.push_back({2, shotPath()});
    platform::KitBackends backends;
    backends.video = [](assets::LogSink& log, bool) { return platform::createSdlVideo(log, true); };
    backends.audio = nullptr;
    backends.clock = [] { return std::make_unique<platform::VirtualClock>(); };
    out.kit = std::make_unique<platform::GameKit>(options, backends);
    out.machine = std::make_unique<Machine>();
    if (out.kit->kitInit() != 0 || out.kit->setDrawTarget(kDrawBackBuffer) != 0) {
      std::fprintf(stderr, "the kit does not start\n");
      std::abort();
    }
    out.kit->setArchiveExtension("pack");
    loadAllAssets(*out.machine, *out.kit);
    if (out.machine->assets.cabinetModel < 0 || out.machine->assets.coinSlotModel[999] < 0) {
      std::fprintf(stderr, "the game's models do not load from %s\n", gameDir);
      std::abort();
    }
    out.machine->input.launcherX = 320.0f;
    return out;
  }();
  return l;
}

// `count` coins spread over the pusher table and the lower stage, one in
// twenty special.
void fillCoins(Machine& m, int count, bool outOfView) {
  CoinTable& t = m.state.coins;
  for (int i = 0; i < kMaxCoins; ++i) {
    t.state[i] = i < count ? (i % 2 ? LowerFront : OnPusher) : Free;
    t.kind[i] = i % 20 == 19 ? 1 + i % 4 : 0;
    const int column = i % 25, row = (i / 25) % 20;
    t.x[i] = 140.0f + column * 15.0f + (outOfView ? 5000.0f : 0.0f);
    t.z[i] = (i % 2 ? 340.0f : 580.0f) + row * 13.0f;
    t.y[i] = (i % 2 ? -280.0f : -255.0f) + static_cast<float>(i / 500) * 5.0f;
  }
  m.field.cameraY = 0.0f;
  m.field.cameraZ = 100.0f;
}

// CPU time of every thread of the process (llvmpipe rasterizes on its own
// threads): on a busy machine a steadier figure than the wall clock.
double cpuMs(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

void BM_RenderStep(benchmark::State& state) {
  Loaded& l = loaded();
  fillCoins(*l.machine, static_cast<int>(state.range(0)), state.range(1) != 0);
  // Two frames first: positions are drawn one frame late, and the first
  // frame uploads every model.
  for (int i = 0; i < 2; ++i) {
    l.kit->clearScreen();
    drawFrame(*l.machine, *l.kit);
    l.kit->flipScreen();
  }
  // A drawn machine compresses to far more than a blank picture.
  std::error_code error;
  const auto bytes = std::filesystem::file_size(shotPath(), error);
  if (error || bytes < 20000) {
    state.SkipWithError("the frames do not show the machine");
    return;
  }
  const double cpuStart = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
  double gameThreadMs = 0.0;
  for (auto _ : state) {
    // The game thread's part: the scene recorded and handed to the driver;
    // the raster threads finish the picture while the frame waits out its 50 ms.
    const double start = cpuMs(CLOCK_THREAD_CPUTIME_ID);
    l.kit->clearScreen();
    drawFrame(*l.machine, *l.kit);
    l.kit->waitFrameEnd(l.kit->nowMs(),
                        0);  // hands the frame to the driver (virtual clock: no sleep)
    gameThreadMs += cpuMs(CLOCK_THREAD_CPUTIME_ID) - start;
    l.kit->flipScreen();  // waits until the picture is complete
  }
  const double frames = static_cast<double>(state.iterations());
  state.counters["all_threads_cpu_ms"] = (cpuMs(CLOCK_PROCESS_CPUTIME_ID) - cpuStart) / frames;
  state.counters["game_thread_ms"] = gameThreadMs / frames;
  state.counters["share_of_50ms_frame"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 0.050,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// Arguments: coins, and 1 to put them all out of view (their vertices are
// still processed, but no pixel is drawn).
BENCHMARK(BM_RenderStep)
    ->Args({0, 0})
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

}  // namespace
}  // namespace kovalmi

// --frames=N draws N frames of 1000 coins and leaves, for instruction
// counts under callgrind (bench/render/instructions.sh): unlike the clock,
// they do not move with what else the machine is doing.
int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--frames=", 0) != 0) continue;
    char* end = nullptr;
    const long frames = std::strtol(arg.c_str() + 9, &end, 10);
    if (*end != '\0' || frames < 1 || frames > 100000) {
      std::fprintf(stderr, "render_bench: --frames takes a count of 1 to 100000 frames\n");
      return 2;
    }
    using namespace kovalmi;
    Loaded& l = loaded();
    fillCoins(*l.machine, 1000, false);
    for (long frame = 0; frame < frames; ++frame) {
      l.kit->clearScreen();
      drawFrame(*l.machine, *l.kit);
      l.kit->waitFrameEnd(l.kit->nowMs(), 0);
      l.kit->flipScreen();
    }
    return 0;
  }
  // What BENCHMARK_MAIN does.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
