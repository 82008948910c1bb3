// kovalmi: the game program. Reads the command line, prepares the kit
// (windowed, or headless with the virtual clock and sound) and runs the game.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "assets/printable.h"
#include "core/machine.h"
#include "platform/game_kit.h"
#include "platform/key_script.h"
#include "platform/log_file.h"
#include "platform/replay_file.h"
#include "platform/replay_kit.h"
#include "shell/frame_loop.h"
#include "shell/game_paths.h"
#include "shell/icon_resource.h"
#include "shell/options.h"
#include "shell/save_file.h"
#include "shell/session_store.h"
#include "shell/trace.h"

namespace {

namespace fs = std::filesystem;

// Files named in options are relative to where the program started, not to
// the game folder it changes to.
std::string fromStartDirectory(const std::string& path) {
  if (path.empty() || path == "-") return path;
  std::error_code ec;
  const fs::path absolute = fs::absolute(path, ec);
  return ec ? path : absolute.string();
}

uint32_t seedFromTime() {
  const auto ticks =
      static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
  return static_cast<uint32_t>(ticks ^ (ticks >> 32));
}

int fail(const std::string& line) {
  std::cerr << "kovalmi: " << kovalmi::assets::escapeControls(line) << "\n";
  return 2;
}

using namespace kovalmi;
using ExitCode = std::optional<int>;  // set: end the program with it

// --keys: a script that cannot be read ends the run before anything else.
ExitCode loadKeyScript(const Options& options, platform::KeyScript& keys) {
  if (options.keysPath.empty()) return std::nullopt;
  std::string error;
  if (platform::KeyScript::load(options.keysPath, keys, error)) return std::nullopt;
  std::cerr << "kovalmi: " << error << "\n" << usageText();
  return 2;
}

// --replay: the recording is checked before any file is touched.
ExitCode openReplay(const Options& options, platform::ReplayReader& replay) {
  if (options.replayPath.empty() || replay.open(fromStartDirectory(options.replayPath)))
    return std::nullopt;
  std::cerr << "kovalmi: " << replay.error() << "\n";
  return 2;
}

// The files the run writes, by their paths from the start directory.
struct OutputPaths {
  std::string log, trace, record;
  std::vector<platform::Screenshot> screenshots;
};

OutputPaths outputPaths(const Options& options) {
  OutputPaths out{fromStartDirectory(options.logPath),
                  fromStartDirectory(options.tracePath),
                  fromStartDirectory(options.recordPath),
                  {}};
  for (const ScreenshotRequest& s : options.screenshots)
    out.screenshots.push_back({s.frame, fromStartDirectory(s.path)});
  return out;
}

// Every output is checked before the first is opened: a bad one leaves all
// files as they were.
ExitCode checkOutputs(const Options& options, const OutputPaths& out, const GamePaths& paths) {
  std::error_code ec;
  const fs::path gameRoot =
      fs::absolute(paths.gameFolder.empty() ? fs::path(".") : fs::path(paths.gameFolder), ec);
  if (ec || !fs::is_directory(gameRoot, ec))
    return fail("--root: cannot change to " + options.root);
  std::vector<std::pair<std::string, std::string>> outputs;  // option, path
  if (!out.log.empty() && out.log != "-") outputs.emplace_back("--log", out.log);
  if (!out.trace.empty()) outputs.emplace_back("--trace", out.trace);
  if (!out.record.empty()) outputs.emplace_back("--record", out.record);
  for (const platform::Screenshot& s : out.screenshots)
    outputs.emplace_back("--screenshot", s.path);
  for (const auto& [option, path] : outputs)
    if (const std::string reason = checkOutputPath(path, gameRoot, paths.saveFolder);
        !reason.empty()) {
      fail(option + ": cannot write " + path + ": " + reason);
      std::cerr << usageText();
      return 2;
    }
  return std::nullopt;
}

// The random generator's seed: the recording's when replaying, else --seed,
// else the time.
uint32_t chooseSeed(const Options& options, const platform::ReplayReader& replay) {
  if (!options.replayPath.empty()) return replay.seed();
  return options.seed ? *options.seed : seedFromTime();
}

// The log, the trace and the recording, opened in that order.
struct OutputFiles {
  std::unique_ptr<platform::FileLog> log;
  TraceWriter trace;
  platform::ReplayWriter recording;
};

ExitCode openOutputs(const OutputPaths& paths, uint32_t seed, OutputFiles& files) {
  if (!paths.log.empty()) {
    files.log = std::make_unique<platform::FileLog>(paths.log);
    if (!files.log->isOpen()) return fail("--log: cannot write " + paths.log);
  }
  if (!paths.trace.empty() && !files.trace.open(paths.trace))
    return fail("--trace: cannot write " + paths.trace);
  if (!paths.record.empty() && !files.recording.open(paths.record, seed))
    return fail("--record: cannot write " + paths.record);
  return std::nullopt;
}

// Makes the player's save folder (an installed game) and changes to the game folder.
ExitCode enterGameFolder(const GamePaths& paths) {
  std::string error;
  if (!paths.saveFolder.empty() && !makeSaveFolder(paths.saveFolder, error)) {
    std::cerr << "kovalmi: " << error << "\n";
    return 1;
  }
  if (!paths.gameFolder.empty() && ::chdir(paths.gameFolder.c_str()) != 0)
    return fail(
        (paths.mode == RunMode::Portable ? "--root: cannot change to " : "cannot change to ") +
        paths.gameFolder.string());
  return std::nullopt;
}

// --reset: the factory machine back, the old save kept beside it.
int resetMachine(const GamePaths& paths) {
  std::string message;
  const bool done = resetToFactory(paths.save, message);
  (done ? std::cout : std::cerr) << "kovalmi: " << assets::escapeControls(message) << "\n";
  return done ? 0 : 1;
}

platform::KitOptions kitOptions(const Options& options, const platform::KeyScript& keys,
                                uint32_t seed, OutputPaths& paths, platform::FileLog* log) {
  platform::KitOptions kit;
  kit.headless = options.headless;
  kit.keys = options.keysPath.empty() ? nullptr : &keys;
  kit.seed = seed;
  kit.frameLimit = options.frames;
  kit.screenshots = std::move(paths.screenshots);
  kit.log = log;
  kit.iconResource = iconResource;
  if (!options.headless) kit.settingsPath = platform::settingsPath();
  kit.volume = options.volume;
  kit.mute = options.mute;
  // Plain play in a window: the player's language and, at a first start, the
  // help. Runs that write or replay something keep to Japanese unless --lang
  // says otherwise, and never stop for the help.
  const bool plainPlay = !options.headless && options.keysPath.empty() &&
                         options.tracePath.empty() && options.screenshots.empty() &&
                         options.recordPath.empty() && options.replayPath.empty() &&
                         options.frames < 0;
  kit.language = options.language;
  if (!plainPlay && !kit.language) kit.language = Language::Japanese;
  kit.firstStartHelp = plainPlay;
  return kit;
}

// The kit and the store the game runs with: the plain ones, or both wrapped
// for a recorded session or a replay.
struct Session {
  Kit* kit = nullptr;
  GameStore* store = nullptr;
  std::unique_ptr<platform::RecordingKit> recordingKit;
  std::unique_ptr<RecordingStore> recordingStore;
  std::unique_ptr<platform::ReplayKit> replayKit;
  std::unique_ptr<ReplayStore> replayStore;
};

void wrapSession(const Options& options, platform::GameKit& kit, SaveFiles& saveFiles,
                 platform::ReplayWriter& recording, platform::ReplayReader& replay,
                 Session& session) {
  session.kit = &kit;
  session.store = &saveFiles;
  if (!options.recordPath.empty()) {
    session.recordingKit = std::make_unique<platform::RecordingKit>(kit, recording);
    session.recordingStore = std::make_unique<RecordingStore>(saveFiles, *session.recordingKit);
    session.kit = session.recordingKit.get();
    session.store = session.recordingStore.get();
  } else if (!options.replayPath.empty()) {
    session.replayKit = std::make_unique<platform::ReplayKit>(kit, replay);
    session.replayStore = std::make_unique<ReplayStore>(
        *session.replayKit, options.saveAfterReplay ? &saveFiles : nullptr);
    session.kit = session.replayKit.get();
    session.store = session.replayStore.get();
  }
}

// One line for each thing that went wrong in the run; the exit code with them.
int reportEnd(int exitCode, const platform::GameKit& kit, const Session& session,
              const OutputPaths& paths, OutputFiles& files) {
  if (exitCode == -1) std::cerr << "kovalmi: the kit cannot start: " << kit.startupError() << "\n";
  if (exitCode == kExitSaveFailed) {
    const std::string line = assets::escapeControls(session.store->error());
    std::cerr << "kovalmi: " << line << "\n";
    if (files.log) files.log->write(line + "\n");
  }
  if (!files.trace.ok())
    std::cerr << "kovalmi: writing the trace " << assets::escapeControls(paths.trace)
              << " failed\n";
  if (!paths.record.empty() && !files.recording.close()) {
    std::cerr << "kovalmi: writing the recording " << assets::escapeControls(paths.record)
              << " failed\n";
    if (exitCode == 0) exitCode = 1;
  }
  if (session.replayKit && session.replayKit->failed()) {
    std::cerr << "kovalmi: the replay stops: " << assets::escapeControls(session.replayKit->error())
              << "\n";
    if (exitCode == 0) exitCode = 1;
  }
  return exitCode;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (auto exitCode = parseOptions(argc, argv, options, std::cout, std::cerr)) return *exitCode;
  platform::KeyScript keys;
  if (auto exitCode = loadKeyScript(options, keys)) return *exitCode;
  platform::ReplayReader replay;
  if (auto exitCode = openReplay(options, replay)) return *exitCode;
  OutputPaths outputs = outputPaths(options);

  // -C, the installed game folder or the current directory: shell/game_paths.h.
  GamePaths paths;
  std::string pathError;
  if (!findGamePaths(options.root, currentSurroundings(), paths, pathError)) {
    std::cerr << "kovalmi: " << pathError << "\n";
    return 1;
  }
  if (auto exitCode = checkOutputs(options, outputs, paths)) return *exitCode;
  const uint32_t seed = chooseSeed(options, replay);
  OutputFiles files;
  if (auto exitCode = openOutputs(outputs, seed, files)) return *exitCode;
  if (auto exitCode = enterGameFolder(paths)) return *exitCode;
  if (options.reset) return resetMachine(paths);

  platform::KitBackends backends;
  backends.video = platform::createSdlVideo;
  backends.audio = platform::createMixerAudio;
  platform::GameKit kit(kitOptions(options, keys, seed, outputs, files.log.get()),
                        std::move(backends));
  auto machine = std::make_unique<Machine>();
  kit.showFiguresOf(&machine->state);
  SaveFiles saveFiles(paths.save);
  Session session;
  wrapSession(options, kit, saveFiles, files.recording, replay, session);

  const int exitCode = runGame(*machine, *session.kit, *session.store,
                               outputs.trace.empty() ? nullptr : &files.trace);
  return reportEnd(exitCode, kit, session, outputs, files);
}
