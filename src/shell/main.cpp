// kovalmi: the game program. Reads the command line, prepares the kit
// (windowed, or headless with the virtual clock and sound) and runs the game.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>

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

}  // namespace

int main(int argc, char** argv) {
  using namespace kovalmi;
  Options options;
  if (auto exitCode = parseOptions(argc, argv, options, std::cout, std::cerr)) return *exitCode;

  platform::KeyScript keys;
  if (!options.keysPath.empty()) {
    std::string error;
    if (!platform::KeyScript::load(options.keysPath, keys, error)) {
      std::cerr << "kovalmi: " << error << "\n" << usageText();
      return 2;
    }
  }
  // A recording to replay is checked before any file is touched.
  platform::ReplayReader replay;
  if (!options.replayPath.empty() && !replay.open(fromStartDirectory(options.replayPath))) {
    std::cerr << "kovalmi: " << replay.error() << "\n";
    return 2;
  }
  const std::string logPath = fromStartDirectory(options.logPath);
  const std::string tracePath = fromStartDirectory(options.tracePath);
  const std::string recordPath = fromStartDirectory(options.recordPath);
  std::vector<platform::Screenshot> screenshots;
  for (const ScreenshotRequest& s : options.screenshots)
    screenshots.push_back({s.frame, fromStartDirectory(s.path)});

  // -C, the installed game folder or the current directory: shell/game_paths.h.
  GamePaths paths;
  std::string pathError;
  if (!findGamePaths(options.root, currentSurroundings(), paths, pathError)) {
    std::cerr << "kovalmi: " << pathError << "\n";
    return 1;
  }

  // Every output is checked before the first is opened: a bad one leaves
  // all files as they were.
  std::error_code ec;
  const fs::path gameRoot =
      fs::absolute(paths.gameFolder.empty() ? fs::path(".") : fs::path(paths.gameFolder), ec);
  if (ec || !fs::is_directory(gameRoot, ec))
    return fail("--root: cannot change to " + options.root);
  std::vector<std::pair<std::string, std::string>> outputs;  // option, path
  if (!logPath.empty() && logPath != "-") outputs.emplace_back("--log", logPath);
  if (!tracePath.empty()) outputs.emplace_back("--trace", tracePath);
  if (!recordPath.empty()) outputs.emplace_back("--record", recordPath);
  for (const platform::Screenshot& s : screenshots) outputs.emplace_back("--screenshot", s.path);
  for (const auto& [option, path] : outputs)
    if (const std::string reason = checkOutputPath(path, gameRoot, paths.saveFolder);
        !reason.empty()) {
      fail(option + ": cannot write " + path + ": " + reason);
      std::cerr << usageText();
      return 2;
    }

  std::unique_ptr<platform::FileLog> log;
  if (!logPath.empty()) {
    log = std::make_unique<platform::FileLog>(logPath);
    if (!log->isOpen()) return fail("--log: cannot write " + logPath);
  }
  TraceWriter trace;
  if (!tracePath.empty() && !trace.open(tracePath))
    return fail("--trace: cannot write " + tracePath);
  const uint32_t seed = !options.replayPath.empty() ? replay.seed()
                        : options.seed              ? *options.seed
                                                    : seedFromTime();
  platform::ReplayWriter recording;
  if (!recordPath.empty() && !recording.open(recordPath, seed))
    return fail("--record: cannot write " + recordPath);
  if (!paths.saveFolder.empty() && !makeSaveFolder(paths.saveFolder, pathError)) {
    std::cerr << "kovalmi: " << pathError << "\n";
    return 1;
  }
  if (!paths.gameFolder.empty() && ::chdir(paths.gameFolder.c_str()) != 0)
    return fail(
        (paths.mode == RunMode::Portable ? "--root: cannot change to " : "cannot change to ") +
        paths.gameFolder.string());

  platform::KitOptions kitOptions;
  kitOptions.headless = options.headless;
  kitOptions.keys = options.keysPath.empty() ? nullptr : &keys;
  kitOptions.seed = seed;
  kitOptions.frameLimit = options.frames;
  kitOptions.screenshots = std::move(screenshots);
  kitOptions.log = log.get();
  kitOptions.iconResource = iconResource;
  if (!options.headless) kitOptions.settingsPath = platform::settingsPath();
  kitOptions.volume = options.volume;
  kitOptions.mute = options.mute;
  platform::KitBackends backends;
  backends.video = platform::createSdlVideo;
  backends.audio = platform::createMixerAudio;
  platform::GameKit kit(std::move(kitOptions), std::move(backends));

  auto machine = std::make_unique<Machine>();
  SaveFiles saveFiles(paths.save);
  // A recorded session and a replay wrap the kit and the store.
  Kit* gameKit = &kit;
  GameStore* store = &saveFiles;
  std::unique_ptr<platform::RecordingKit> recordingKit;
  std::unique_ptr<RecordingStore> recordingStore;
  std::unique_ptr<platform::ReplayKit> replayKit;
  std::unique_ptr<ReplayStore> replayStore;
  if (!recordPath.empty()) {
    recordingKit = std::make_unique<platform::RecordingKit>(kit, recording);
    recordingStore = std::make_unique<RecordingStore>(saveFiles, *recordingKit);
    gameKit = recordingKit.get();
    store = recordingStore.get();
  } else if (!options.replayPath.empty()) {
    replayKit = std::make_unique<platform::ReplayKit>(kit, replay);
    replayStore =
        std::make_unique<ReplayStore>(*replayKit, options.saveAfterReplay ? &saveFiles : nullptr);
    gameKit = replayKit.get();
    store = replayStore.get();
  }

  int exitCode = runGame(*machine, *gameKit, *store, tracePath.empty() ? nullptr : &trace);
  if (exitCode == -1) std::cerr << "kovalmi: the kit cannot start: " << kit.startupError() << "\n";
  if (exitCode == kExitSaveFailed) {
    const std::string line = assets::escapeControls(store->error());
    std::cerr << "kovalmi: " << line << "\n";
    if (log) log->write(line + "\n");
  }
  if (!trace.ok())
    std::cerr << "kovalmi: writing the trace " << assets::escapeControls(tracePath) << " failed\n";
  if (!recordPath.empty() && !recording.close()) {
    std::cerr << "kovalmi: writing the recording " << assets::escapeControls(recordPath)
              << " failed\n";
    if (exitCode == 0) exitCode = 1;
  }
  if (replayKit && replayKit->failed()) {
    std::cerr << "kovalmi: the replay stops: " << assets::escapeControls(replayKit->error())
              << "\n";
    if (exitCode == 0) exitCode = 1;
  }
  return exitCode;
}
