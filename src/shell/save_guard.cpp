#include "shell/save_guard.h"

#include <iostream>
#include <string>

#include "assets/printable.h"

namespace kovalmi {

namespace fs = std::filesystem;

fs::path saveLockPath(const GamePaths& paths) {
  SaveLocation where = paths.save;
  // A save below the game folder is named relative to it.
  if (where.saveRoot.is_relative() && !paths.gameFolder.empty())
    where.saveRoot = paths.gameFolder / where.saveRoot;
  const std::size_t slash = where.saveName.find_last_of("\\/");
  const std::string name =
      (slash == std::string::npos ? where.saveName : where.saveName.substr(slash + 1)) +
      kSaveLockSuffix;
  const fs::path folder =
      slash == std::string::npos
          ? where.saveRoot
          : findPathIgnoringCase(where.saveRoot, where.saveName.substr(0, slash));
  std::error_code ec;
  if (folder.empty() || !fs::is_directory(folder, ec)) return {};
  return (fs::absolute(folder, ec) / name).lexically_normal();
}

bool runWritesSave(const Options& options) {
  return options.replayPath.empty() || options.saveAfterReplay;
}

std::optional<int> lockSave(const Options& options, const GamePaths& paths, files::SaveLock& lock,
                            const ShowMessage& showMessage) {
  if (!runWritesSave(options)) return std::nullopt;
  std::string error;
  if (!paths.saveFolder.empty() && !makeSaveFolder(paths.saveFolder, error)) {
    std::cerr << "kovalmi: " << assets::escapeControls(error) << "\n";
    return 1;
  }
  const fs::path lockPath = saveLockPath(paths);
  if (lockPath.empty()) return std::nullopt;
  switch (lock.take(files::pathText(lockPath), "kovalmi")) {
    case files::SaveLock::Result::Taken:
      return std::nullopt;
    case files::SaveLock::Result::Held: {
      // One game at a time: the second would silently lose its session to
      // whichever of the two quits last.
      std::cerr << "kovalmi: " << lock.error() << "; one game at a time plays a machine\n";
      if (!options.headless && !options.reset && showMessage)
        showMessage("Kovalmi", "This machine is already being played by " + lock.holder() +
                                   ".\nClose that game first.");
      return 1;
    }
    case files::SaveLock::Result::Failed:
      break;
  }
  // A folder where no lock file can be made (read-only, no permission) can
  // take no save either: the game goes on, and its save at the end says why
  // it failed.
  std::cerr << "kovalmi: " << lock.error() << "; the game goes on without the lock\n";
  return std::nullopt;
}

}  // namespace kovalmi
