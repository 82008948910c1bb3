// kovalmi-report: runs the machine headless, in-process, many times under
// play policies, and tells where the coins go. See docs/report.md.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <limits>
#include <map>
#include <mutex>
#include <thread>

#include "files/files.h"
#include "files/printable.h"
#include "plot.h"
#include "progress.h"
#include "report.h"
#include "run.h"
#include "shell/game_paths.h"

namespace {

namespace fs = std::filesystem;
using namespace kovalmi;
using namespace kovalmi::report;

constexpr int64_t kFramesPerMinute = 1200;

// Ctrl+C, SIGTERM or a hang-up (the terminal closed): the kit ends every run
// at its next frame (its own handler calls this one after setting its quit
// flag), no run is started after it, and the report says so and writes
// nothing. Watched from the start, so a signal during the checks ends the
// report the same way. A hang-up ignored on purpose (nohup) stays ignored.
volatile std::sig_atomic_t interrupted = 0;
extern "C" void onInterrupt(int) { interrupted = 1; }

void watchInterrupts() {
  struct sigaction action {};
  action.sa_handler = onInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  struct sigaction hangUp {};
  if (sigaction(SIGHUP, nullptr, &hangUp) == 0 && hangUp.sa_handler != SIG_IGN)
    sigaction(SIGHUP, &action, nullptr);
}

// One line on standard error, its control bytes escaped.
void complain(const std::string& text) {
  std::cerr << "kovalmi-report: " << files::escapeControls(text) << "\n";
}

std::string absoluteFrom(const std::string& path) {
  if (path.empty()) return path;
  std::error_code ec;
  const fs::path p = fs::absolute(path, ec);
  return ec ? path : p.string();
}

// The game folder the build makes beside the program, if there is one.
std::string defaultRoot(const char* argv0) {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) exe = fs::absolute(argv0, ec);
  const fs::path beside = exe.parent_path() / "game";
  if (fs::is_directory(beside / "data", ec)) return beside.string();
  return ".";
}

// Everything the command line sets.
struct Options {
  std::string root, savePath, jsonPath, plotDir, keysOut;
  std::vector<std::string> policyTexts;
  int64_t frames = -1;
  double minutesWanted = -1.0;
  int runs = 10;
  uint32_t seed = 1;
  std::vector<uint32_t> seeds;  // given with --seeds; else run i has seed + i
  unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  int samples = 240;
  bool noProgress = false, quiet = false;
};

void addOptions(CLI::App& app, Options& o) {
  app.add_option("-C,--root", o.root,
                 "The game folder (default: the build's game folder beside the program)")
      ->type_name("DIR")
      ->check(CLI::ExistingDirectory);
  app.add_option("--save", o.savePath,
                 "Start every run from this save file instead of the factory machine")
      ->type_name("FILE");
  app.add_option("-p,--policy", o.policyTexts,
                 "Play policy, may be repeated: fixed[:X] (auto-fire, aim held at X, 180..465; "
                 "default 320), sweep (auto-fire, aim swept end to end), random[:N] (auto-fire, a "
                 "new random aim every N frames; 100), single[:K[:X]] (one X press every K "
                 "frames; 20, aim 320), keys:FILE (a key script). Default: fixed")
      ->type_name("POLICY")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  auto* framesOption =
      app.add_option(
             "--frames", o.frames,
             "Frames per run, counted as the game's --frames (frame 1 shows the loading text)")
          ->type_name("N")
          ->check(CLI::Range(int64_t{2}, int64_t{std::numeric_limits<int32_t>::max()}));
  // NaN passes every comparison, so a range alone would let it through.
  const CLI::Validator finite(
      [](std::string& text) -> std::string {
        double value = 0.0;
        if (CLI::detail::lexical_cast(text, value) && !std::isfinite(value))
          return "Value " + text + " is not a finite number";
        return {};
      },
      "FINITE");
  app.add_option("--minutes", o.minutesWanted,
                 "Simulated minutes per run instead (1,200 game frames a minute; default 60)")
      ->type_name("M")
      ->check(finite)
      ->check(CLI::Range(0.001, 1.0e6))
      ->excludes(framesOption);
  auto* runsOption = app.add_option("-n,--runs", o.runs, "Runs per policy (default 10)")
                         ->type_name("N")
                         ->check(CLI::Range(1, 1000000));
  app.add_option("--seed", o.seed, "Seed of the first run; run i has seed + i (default 1)")
      ->type_name("S");
  app.add_option("--seeds", o.seeds, "The seeds, one run each (instead of --seed and --runs)")
      ->type_name("S,...")
      ->delimiter(',')
      ->excludes(runsOption);
  app.add_option("-j,--threads", o.threads, "Runs at once (default: the number of cores)")
      ->type_name("N")
      ->check(CLI::Range(1u, 256u));
  app.add_option("--json", o.jsonPath, "Write the whole report as JSON to FILE")->type_name("FILE");
  app.add_option("--plot", o.plotDir, "Draw the pictures (PNG and SVG) into DIR")->type_name("DIR");
  app.add_option("--samples", o.samples,
                 "Points per run of the hand and field over time (default 240)")
      ->type_name("N")
      ->check(CLI::Range(2, 100000));
  app.add_option(
         "--write-keys", o.keysOut,
         "Write the keys of the run as a key script for kovalmi --keys (one policy, one run)")
      ->type_name("FILE");
  app.add_flag("--no-progress", o.noProgress, "No progress line on standard error");
  app.add_flag("-q,--quiet", o.quiet, "No summary on standard output");
}

std::size_t runsPerPolicy(const Options& o) {
  return o.seeds.empty() ? static_cast<std::size_t>(o.runs) : o.seeds.size();
}

uint32_t seedOf(const Options& o, std::size_t run) {
  return o.seeds.empty() ? o.seed + static_cast<uint32_t>(run) : o.seeds[run];
}

// The policies and the frames per run, from the options; false with the
// reason when they do not make a report.
bool checkOptions(Options& o, std::vector<Policy>& policies, int64_t& loopFrames,
                  std::string& error) {
  if (o.policyTexts.empty()) o.policyTexts.push_back("fixed");
  policies.resize(o.policyTexts.size());
  for (std::size_t i = 0; i < o.policyTexts.size(); ++i) {
    if (!parsePolicy(o.policyTexts[i], policies[i], error)) return false;
  }
  if (!o.keysOut.empty() && (policies.size() != 1 || runsPerPolicy(o) != 1)) {
    error = "--write-keys needs one policy and one run";
    return false;
  }
  const double minutes = o.minutesWanted > 0 ? o.minutesWanted : 60.0;
  loopFrames = o.frames >= 0 ? o.frames : static_cast<int64_t>(minutes * kFramesPerMinute) + 1;
  if (loopFrames < 2 || loopFrames > std::numeric_limits<int32_t>::max()) {
    error = "a run needs 2 to 2147483647 frames";
    return false;
  }
  return true;
}

// Every file named on the command line is relative to where we started;
// the game's own paths are relative to the game folder.
void resolvePaths(Options& o, const char* argv0) {
  if (o.root.empty()) o.root = defaultRoot(argv0);
  o.root = absoluteFrom(o.root);
  o.savePath = absoluteFrom(o.savePath);
  o.jsonPath = absoluteFrom(o.jsonPath);
  o.plotDir = absoluteFrom(o.plotDir);
  while (o.plotDir.size() > 1 && o.plotDir.back() == '/') o.plotDir.pop_back();
  o.keysOut = absoluteFrom(o.keysOut);
}

// Every output is checked against every input, the game folder, the installed
// game's save folder and every other output before anything runs; "" when
// all may be written. The pictures' folder may not exist yet: then the first
// folder of it that is missing is what is checked, as a new name.
std::string planOutputs(const Options& o, const std::vector<Policy>& policies) {
  files::OutputPlan plan;
  if (!o.savePath.empty()) plan.addInput(o.savePath, "--save");
  for (const Policy& p : policies)
    if (p.kind == Policy::Kind::Script) plan.addInput(p.scriptPath, "the policy " + p.name);
  const fs::path factory = findPathIgnoringCase(o.root, kFactorySavePath);
  plan.protectFile(
      factory.empty() ? (fs::path(o.root) / "data/push1/Savedata2.dat").string() : factory.string(),
      "the factory machine");
  plan.protectTree(o.root, "the game folder");
  if (const auto data = userDataFolder(currentSurroundings()))
    plan.protectTree((*data / "kovalmi").string(), "the installed game's save folder");
  if (!o.jsonPath.empty()) plan.addOutput(o.jsonPath, "--json");
  if (!o.keysOut.empty()) plan.addOutput(o.keysOut, "--write-keys");
  if (!o.plotDir.empty()) {
    std::error_code ec;
    const fs::file_status status = fs::status(o.plotDir, ec);
    if (fs::is_directory(status)) {
      for (const std::string& name : plotFileNames(policies))
        plan.addOutput(o.plotDir + "/" + name, "--plot");
    } else if (fs::exists(status)) {
      return "--plot " + o.plotDir + ": it is not a folder";
    } else {
      fs::path missing = o.plotDir;
      while (missing.has_parent_path() && missing.parent_path() != missing &&
             !fs::exists(missing.parent_path(), ec))
        missing = missing.parent_path();
      plan.addOutput(missing.string(), "--plot");
    }
  }
  return plan.check();
}

// A report of the policies, without runs yet.
Report emptyReport(const Options& o, const std::vector<Policy>& policies, int64_t loopFrames) {
  Report report;
  report.loopFrames = loopFrames;
  report.start = o.savePath.empty() ? "factory" : o.savePath;
  report.policies.resize(policies.size());
  for (std::size_t p = 0; p < policies.size(); ++p) report.policies[p].policy = policies[p];
  return report;
}

// Runs every run of the report on o.threads threads, with the progress line;
// 0 when all ran, else the exit code (1 a run failed, 130 interrupted).
//
// Job i is run i % runs of policy i / runs. Nothing is kept for a job before
// it has run: a finished result waits in `finished` only until every job
// before it has finished too, and then joins its policy's runs in seed order,
// so what the report holds grows with the runs done, not the runs asked for.
int runAll(const Options& o, const GameState& start, Report& report, std::string& keyScript) {
  const std::size_t runs = runsPerPolicy(o);
  const std::size_t jobs = report.policies.size() * runs;
  const int64_t gameFrames = report.loopFrames - 1;
  const int64_t sampleEvery = std::max<int64_t>(1, (gameFrames + o.samples - 1) / o.samples);
  // Only the JSON and the pictures show the samples over time.
  const bool keepSamples = !o.jsonPath.empty() || !o.plotDir.empty();

  Runner runner(start);
  Progress progress(gameFrames * static_cast<int64_t>(jobs), static_cast<int64_t>(jobs),
                    !o.noProgress && ::isatty(2));
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::string failure;
  std::mutex mutex;  // failure, finished, filed
  std::map<std::size_t, RunResult> finished;
  std::size_t filed = 0;
  auto worker = [&] {
    for (;;) {
      if (interrupted || failed.load()) return;
      const std::size_t i = next.fetch_add(1);
      if (i >= jobs) return;
      RunPlan plan;
      plan.policy = &report.policies[i / runs].policy;
      plan.seed = seedOf(o, i % runs);
      plan.loopFrames = report.loopFrames;
      plan.sampleEvery = sampleEvery;
      plan.recordKeys = !o.keysOut.empty();
      RunOutput out = runner.run(plan, &progress.frames);
      std::lock_guard<std::mutex> lock(mutex);
      if (!out.ok) {
        failure = out.error;
        failed = true;
        return;
      }
      if (plan.recordKeys) keyScript = out.keyScript;
      if (!keepSamples) {
        out.result.handSamples = {};
        out.result.fieldSamples = {};
      }
      finished.emplace(i, std::move(out.result));
      for (auto first = finished.begin(); first != finished.end() && first->first == filed;
           first = finished.erase(first), ++filed)
        report.policies[filed / runs].runs.push_back(std::move(first->second));
      progress.runs.fetch_add(1);
    }
  };
  const unsigned workers =
      static_cast<unsigned>(std::min<std::size_t>(o.threads, std::max<std::size_t>(jobs, 1)));
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < workers; ++t) pool.emplace_back(worker);
  std::atomic<bool> done{false};
  std::thread painter([&] {
    while (!done.load()) {
      progress.draw();
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  });
  for (std::thread& t : pool) t.join();
  done = true;
  painter.join();
  progress.finish();
  if (failed) {
    complain(failure);
    return 1;
  }
  if (interrupted || filed != jobs) {
    complain("interrupted; nothing written");
    return 130;
  }
  return 0;
}

// The JSON, the key script and the pictures the options ask for, each a new
// file that takes its name when complete; the exit code.
int writeOutputs(const Options& o, const Report& report, const std::string& keyScript) {
  int exitCode = 0;
  std::string error;
  if (!o.jsonPath.empty() && !files::replaceFile(o.jsonPath, jsonText(report), error)) {
    complain(error);
    exitCode = 1;
  }
  if (!o.keysOut.empty() && !files::replaceFile(o.keysOut, keyScript, error)) {
    complain(error);
    exitCode = 1;
  }
  if (!o.plotDir.empty()) {
    std::vector<std::string> written;
    if (!writePlots(report, o.plotDir, written, error)) {
      complain(error);
      exitCode = 1;
    }
  }
  return exitCode;
}

// A bad option: its line, then the usage; exit 2.
int badOption(const CLI::App& app, const std::string& text) {
  complain(text);
  std::cerr << app.help();
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app(
      "kovalmi-report: runs the coin pusher headless (the game's own frame loop, coin field and "
      "awards, on the game's content) under play policies and reports where the coins go: "
      "payout by source, the payout ratio, slot outcomes against the lottery, bonus games, the "
      "coins on the field and how long a hand of coins lasts.",
      "kovalmi-report");
  Options o;
  addOptions(app, o);
  watchInterrupts();
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    return badOption(app, e.what());
  }

  // Options, inputs and outputs are all checked before the first run.
  std::vector<Policy> policies;
  int64_t loopFrames = 0;
  std::string error;
  if (!checkOptions(o, policies, loopFrames, error)) return badOption(app, error);
  resolvePaths(o, argv[0]);
  error = planOutputs(o, policies);
  if (!error.empty()) {
    complain(error);
    return 2;
  }
  GameState start{};
  if (!loadStartMachine(o.root, o.savePath, start, error)) {
    complain(error);
    return 2;
  }
  if (::chdir(o.root.c_str()) != 0) {
    complain("cannot change to the game folder " + o.root);
    return 2;
  }
  if (interrupted) {
    complain("interrupted; nothing written");
    return 130;
  }

  Report report = emptyReport(o, policies, loopFrames);
  std::string keyScript;
  const int runCode = runAll(o, start, report, keyScript);
  if (runCode != 0) return runCode;
  for (PolicyReport& p : report.policies)
    for (const RunResult& r : p.runs) addInto(p.total, r);
  if (!o.quiet) std::cout << summaryText(report);
  return writeOutputs(o, report, keyScript);
}
