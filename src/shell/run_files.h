// The files one run of the game reads, guards and writes, checked together
// before any output is opened (files::OutputPlan): no output may be an input
// of the run (--keys, --replay), the save, the factory save, the settings
// file, anything in the game's folder or the installed save folder, or
// another output, however it is reached (links, dangling links, chains of
// links, hard links, other letter cases).
//
// What is guarded of the game folder depends on the layout (game_paths.h):
// - portable (-C DIR) and installed: the whole game folder;
// - working directory (the current directory is the game folder, as in a
//   build tree): the game's content in it, the folders `data` and `image`
//   and the archives `data.pack` and `image.pack` (in any letter case), so
//   that outputs may still be written beside them.
#pragma once

#include <string>
#include <vector>

#include "shell/game_paths.h"

namespace kovalmi {

struct RunFiles {
  // Inputs named on the command line ("" when not given).
  std::string keys, replay;
  // Outputs ("" when not given; a log of "-" is standard error).
  std::string log, trace, record;
  std::vector<std::string> screenshots;
  // The player's settings file ("" when there is none).
  std::string settings;
};

// "" when every output of `files` may be written in the layout `paths`; else
// one line naming the option, the path and why not. Paths are absolute or
// relative to the current directory (the start directory); a game folder
// that is not a folder is refused too ("--root: cannot change to ...").
std::string checkRunFiles(const RunFiles& files, const GamePaths& paths);

}  // namespace kovalmi
