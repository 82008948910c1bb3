// kovalmi: the game program. Reads the command line, prepares the kit
// (windowed, or headless with the virtual clock and sound) and runs the game.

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
#include "files/files.h"
#include "platform/game_kit.h"
#include "platform/key_script.h"
#include "platform/log_file.h"
#include "platform/message_box.h"
#include "platform/replay_file.h"
#include "platform/replay_kit.h"
#include "platform/settings.h"
#include "shell/autosave.h"
#include "shell/frame_loop.h"
#include "shell/game_paths.h"
#include "shell/icon_resource.h"
#include "shell/options.h"
#include "shell/run_files.h"
#include "shell/save_file.h"
#include "shell/save_guard.h"
#include "shell/session_store.h"
#include "shell/trace.h"

namespace {

namespace fs = std::filesystem;

// Files named in options are relative to where the program started, not to
// the game folder it changes to.
std::string fromStartDirectory(const std::string& path) {
  if (path.empty() || path == "-") return path;
  std::error_code ec;
  const fs::path absolute = fs::absolute(kovalmi::files::pathOf(path), ec);
  return ec ? path : kovalmi::files::pathText(absolute);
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

// Every output is checked against every input, every file of the game and
// every other output before the first is opened (shell/run_files.h): a bad
// one leaves all files as they were.
ExitCode checkOutputs(const Options& options, const OutputPaths& out, const GamePaths& paths) {
  RunFiles run;
  run.keys = fromStartDirectory(options.keysPath);
  run.replay = fromStartDirectory(options.replayPath);
  run.log = out.log;
  run.trace = out.trace;
  run.record = out.record;
  for (const platform::Screenshot& s : out.screenshots) run.screenshots.push_back(s.path);
  run.settings = platform::settingsPath();
  if (const std::string refused = checkRunFiles(run, paths); !refused.empty()) return fail(refused);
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
  // Each was checked; one that still cannot be made (the folder changed
  // since) ends the run before the game starts.
  auto cannot = [](const std::string& option, const std::string& error) {
    std::cerr << "kovalmi: " << option << " " << error << "\n";
    return 1;
  };
  if (!paths.log.empty()) {
    files.log = std::make_unique<platform::FileLog>(paths.log);
    if (!files.log->isOpen()) return cannot("--log", files.log->error());
  }
  if (!paths.trace.empty() && !files.trace.open(paths.trace))
    return cannot("--trace", files.trace.error());
  if (!paths.record.empty() && !files.recording.open(paths.record, seed))
    return cannot("--record", files.recording.error());
  return std::nullopt;
}

// Makes the player's save folder (an installed game) and changes to the game folder.
ExitCode enterGameFolder(const GamePaths& paths) {
  std::string error;
  if (!paths.saveFolder.empty() && !makeSaveFolder(paths.saveFolder, error)) {
    std::cerr << "kovalmi: " << error << "\n";
    return 1;
  }
  std::error_code ec;
  if (!paths.gameFolder.empty() && (std::filesystem::current_path(paths.gameFolder, ec), ec))
    return fail(
        (paths.mode == RunMode::Portable ? "--root: cannot change to " : "cannot change to ") +
        files::pathText(paths.gameFolder));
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
              OutputFiles& files) {
  auto say = [](const std::string& line) {
    std::cerr << "kovalmi: " << assets::escapeControls(line) << "\n";
  };
  auto atLeastOne = [&exitCode] {
    if (exitCode == 0) exitCode = 1;
  };
  const bool replayFailed = session.replayKit && session.replayKit->failed();
  const bool saveRefused = session.replayStore && session.replayStore->refused();
  if (exitCode == -1) {
    // A recording damaged at its very first answers stops the start-up too:
    // that is the replay's fault, said below, not the kit's.
    if (replayFailed)
      exitCode = 1;
    else
      say("the kit cannot start: " + kit.startupError());
  }
  if (exitCode == kExitSaveFailed) {
    const std::string line = session.store->error();
    if (!line.empty()) {
      say(line);
      if (files.log) files.log->write(line + "\n");
    }
  }
  if (replayFailed && !saveRefused) {
    say("the replay stops: " + session.replayKit->error() +
        (session.replayStore->savesAtEnd() ? "; the machine is not saved" : ""));
    atLeastOne();
  }
  // The outputs: every one synced and closed, each failure one line.
  if (!files.trace.close()) {
    say("--trace " + files.trace.error());
    atLeastOne();
  }
  if (!files.recording.close()) {
    say("--record " + files.recording.error());
    atLeastOne();
  }
  if (kit.screenshotsFailed()) atLeastOne();  // each said as it failed
  if (files.log && !files.log->close()) {
    say("--log " + files.log->error());
    atLeastOne();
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

  // One game per save, held to the end (shell/save_guard.h); before any output is opened.
  files::SaveLock saveLock;
  if (auto exitCode = lockSave(options, paths, saveLock, platform::showSdlErrorBox))
    return *exitCode;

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

  // A minute of play at most is lost (shell/autosave.h): windowed games only.
  const std::unique_ptr<Autosave> autosave = makeAutosave(options, kit, saveFiles);

  const int exitCode = runGame(*machine, *session.kit, *session.store,
                               outputs.trace.empty() ? nullptr : &files.trace, autosave.get());
  // A window that ended from outside (platform/sdl/window_loss.h) says how, in one line.
  if (!kit.windowLoss().empty())
    std::cerr << "kovalmi: " << kit.windowLoss()
              << (exitCode == 0 ? "; the machine is saved\n" : "\n");
  return reportEnd(exitCode, kit, session, files);
}
