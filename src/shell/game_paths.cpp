/*
 * Picks the run mode and the places of the save and factory files: a given root wins, then an
 * installation located from the executable's path, then the working directory.
 */
#include "shell/game_paths.h"

#include <system_error>

#include "files/files.h"

namespace kovalmi {
namespace fs = std::filesystem;

std::optional<fs::path> installedGameFolder(const fs::path& executable) {
  if (executable.empty() || !executable.is_absolute()) return std::nullopt;
  // Normalised as text only, so symbolic links are not resolved.
  const fs::path folder = (executable.parent_path() / kInstalledGameFolder).lexically_normal();
  std::error_code ec;
  // With `ec` passed, a failed check does not throw and counts as not installed.
  if (!fs::is_regular_file(folder / kInstallMarker, ec)) return std::nullopt;
  return folder;
}

bool findGamePaths(const std::string& root, const Surroundings& s, GamePaths& out,
                   std::string& error) {
  // Filled apart from `out`, which a failure therefore leaves untouched.
  GamePaths paths;
  if (!root.empty()) {
    // Portable: the program changes to DIR; both files are found below it.
    paths.mode = RunMode::Portable;
    paths.gameFolder = files::pathOf(root);  // UTF-8, never through a code page
    paths.save = SaveLocation{".", kSaveFilePath, ".", kFactorySavePath};
  } else if (const auto game = installedGameFolder(s.executable)) {
    const auto data = userDataFolder(s);
    // An installed game fails here instead of falling back to the working directory.
    if (!data) {
      error = std::string("no folder for the save file: ") + kNoUserDataFolder;
      return false;
    }
    paths.mode = RunMode::Installed;
    paths.gameFolder = *game;
    paths.saveFolder = *data / kUserDataFolderName;
    paths.save = SaveLocation{paths.saveFolder, kUserSaveName, *game, kFactorySavePath};
  } else {
    paths.mode = RunMode::WorkingDirectory;
    paths.save = SaveLocation{".", kSaveFilePath, ".", kFactorySavePath};
  }
  out = std::move(paths);
  return true;
}

}  // namespace kovalmi
