// Where the game's files live: the game folder (models, pictures, sounds, the
// factory save), the player's save file, and how the program tells which
// layout it runs in.
//
// - Portable (`-C DIR`): everything below DIR in the game's own layout: the
//   assets, DIR/data/Savedata.dat and DIR/data/push1/Savedata2.dat.
// - Installed: the program is PREFIX/games/kovalmi and PREFIX/share/kovalmi
//   holds the game folder with the marker file kInstallMarker in it (written
//   by `cmake --install` and the package). The game folder is found from the
//   program's own location, so a moved install keeps working. It is read
//   only; the player's machine lives in $XDG_DATA_HOME/kovalmi/Savedata.dat
//   (default ~/.local/share/kovalmi/), and the factory save is read from the
//   game folder while that file does not exist yet.
// - Working directory (anything else, such as the build tree): the current
//   directory is the game folder, with the save file below it, as with `-C .`.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "shell/save_file.h"

namespace kovalmi {

// Beside the installed game folder: PREFIX/share/kovalmi/kInstallMarker.
constexpr const char* kInstallMarker = "installed.txt";
// The save file's name in the player's data folder.
constexpr const char* kUserSaveName = "Savedata.dat";

// What differs between systems (game_paths_posix.cpp, game_paths_windows.cpp):
// - the installed game folder, relative to the folder of the program
//   ("../share/kovalmi"; "game" beside kovalmi.exe on Windows);
extern const char* const kInstalledGameFolder;
// - the game's folder in the player's data folder ("kovalmi"; "Kovalmi" in
//   %APPDATA% on Windows);
extern const char* const kUserDataFolderName;
// - why there is no data folder, for the message.
extern const char* const kNoUserDataFolder;

enum class RunMode { Portable, Installed, WorkingDirectory };

// What the program's start-up reads from its surroundings.
struct Surroundings {
  std::filesystem::path executable;  // the running program ("" when unknown)
  std::optional<std::string> xdgDataHome;
  std::optional<std::string> home;               // $HOME, else the password database's home folder
  std::optional<std::filesystem::path> appData;  // %APPDATA% on Windows
};

struct GamePaths {
  RunMode mode = RunMode::WorkingDirectory;
  // The folder the program changes to before the game starts; the assets are
  // found relative to it. Empty: stay in the current directory.
  std::filesystem::path gameFolder;
  SaveLocation save;
  // Made (with its parents) before the game starts; empty when nothing is made.
  std::filesystem::path saveFolder;
};

// The process's own surroundings: /proc/self/exe (GetModuleFileNameW on
// Windows) and the environment.
Surroundings currentSurroundings();

// The player's data folder: $XDG_DATA_HOME when it is an absolute path, else
// $HOME/.local/share; nullopt when neither gives an absolute path. On
// Windows: %APPDATA% when it is an absolute path.
std::optional<std::filesystem::path> userDataFolder(const Surroundings& s);

// The installed game folder beside `executable`, when it holds the marker.
std::optional<std::filesystem::path> installedGameFolder(const std::filesystem::path& executable);

// Decides the layout. `root` is the -C folder ("" without -C). False, with
// `error` set, when the program is installed but the player has no data folder.
bool findGamePaths(const std::string& root, const Surroundings& s, GamePaths& out,
                   std::string& error);

// Makes `folder` and its missing parents (new folders are private to the
// player, 0700, as the XDG base directories are). False with `error` set
// when it cannot be made or is not a folder.
bool makeSaveFolder(const std::filesystem::path& folder, std::string& error);

}  // namespace kovalmi
