// One game per save: the lock file beside the save, held by every run that
// may write the save (a game, windowed or headless, `--reset`, a replay with
// `--save-after-replay`) from before its outputs are opened to its end. A
// plain replay never writes the save and takes no lock.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "files/files.h"
#include "shell/game_paths.h"
#include "shell/options.h"

namespace kovalmi {

// The lock file's name beside the save.
constexpr const char* kSaveLockSuffix = ".lock";

// The lock file of the save `paths` name: "<save name>.lock" in the save's
// folder (found regardless of letter case, as the save is), absolute, from
// the start directory (before the program changes to the game folder).
// Empty when that folder does not exist: nothing can be saved there either.
std::filesystem::path saveLockPath(const GamePaths& paths);

// Whether a run with these options may write the save.
bool runWritesSave(const Options& options);

// Takes `lock` for a run that may write the save (making the installed
// layout's save folder first). std::nullopt to go on; else the exit code, 1,
// after one line on standard error that names the holder ("the save is in
// use by kovalmi (process 1234) ..."), and for a game in a window the same
// news through `showMessage` (a message box: platform/message_box.h). A lock
// file that cannot be made (a folder that cannot be written) is one line on
// standard error, and the run goes on.
using ShowMessage = std::function<void(const std::string& title, const std::string& text)>;
std::optional<int> lockSave(const Options& options, const GamePaths& paths, files::SaveLock& lock,
                            const ShowMessage& showMessage = {});

}  // namespace kovalmi
