// The outputs of a run against its inputs and the game's files, in every
// layout, however a path reaches them: links, dangling links, chains of
// links, hard links, other letter cases.
#include "shell/run_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../support/temp_dir.h"

namespace kovalmi {
namespace {

namespace fs = std::filesystem;

// Builds a throwaway tree holding a portable game, an installed game, a player's save folder and
// one run's inputs, then asks checkRunFiles about output paths that reach those files by many
// routes. SetUp makes the tree afresh for each test, paths() turns a layout into GamePaths, and
// check() puts one path into a RunFiles under the option given and returns the resulting line. An
// empty line means the outputs are accepted; otherwise the line holds the reason for refusal. The
// tests only ask and never write an output, so many cases can share one tree.
class RunFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A portable game folder (also the working-directory layout's).
    dir_.write("game/Data/savedata.DAT", "save");
    dir_.write("game/Data/push1/Savedata2.dat", "factory");
    dir_.write("game/data.pack", "archive");
    dir_.write("game/image/title.png", "picture");
    dir_.write("game/readme.txt", "loose");
    // An installed game and its player's save folder.
    dir_.write("share/kovalmi/installed.txt", "");
    dir_.write("share/kovalmi/data/push1/Savedata2.dat", "factory");
    dir_.write("xdg/kovalmi/Savedata.dat", "installed save");
    // The run's inputs, the settings and the folder outputs go to.
    dir_.write("keys.txt", "1 1 1\n");
    dir_.write("r.rec", "recording");
    dir_.write("config/settings", "volume = 50\n");
    // Serves twice: as an existing plain file that an output may overwrite, and as a file wrongly
    // used as a folder in "out/old.log/x.bin".
    dir_.write("out/old.log", "old");
    const fs::path out = dir_ / "out";
    // A hard link has no target path to follow: out/save-hard is the save itself under another
    // name, so comparing paths cannot reveal it. The files must already exist here, as a hard link
    // cannot dangle.
    fs::create_hard_link(dir_ / "game/Data/savedata.DAT", out / "save-hard");
    fs::create_hard_link(dir_ / "xdg/kovalmi/Savedata.dat", out / "installed-save-hard");
    fs::create_hard_link(dir_ / "game/readme.txt", out / "readme-hard");
    fs::create_hard_link(dir_ / "keys.txt", out / "keys-hard");
    // With a linked folder, ".." must be taken after the link is followed. "out/data/../Data/x"
    // read as plain text is out/Data/x, but through the link it is game/Data/x, inside the game.
    fs::create_directory_symlink(dir_ / "game/Data", out / "data");
    // The target does not exist, yet opening this link for writing would create it inside the
    // game's data folder.
    fs::create_symlink(dir_ / "game/Data/new.bin", out / "dangling-in-data");
    // A relative target is resolved from the link's own folder, so this leads to
    // out/dangling-in-data and on to game/Data/new.bin.
    fs::create_symlink("dangling-in-data", out / "chain-to-dangling");
    fs::create_symlink(dir_ / "game/Data/push1/Savedata2.dat", out / "chain2");
    fs::create_symlink("chain2", out / "chain1");
    fs::create_symlink(dir_ / "r.rec", out / "replay-link");
    fs::create_symlink(dir_ / "config/settings", out / "settings-link");
    fs::create_symlink(dir_ / "xdg/kovalmi/new.log", out / "dangling-in-save-folder");
    fs::create_symlink(dir_ / "game/readme.txt", out / "game-link");
    fs::create_symlink(dir_ / "out/new.bin", out / "dangling-outside");
    // A symbolic link may be made before its target exists, which lets the two links point at each
    // other and never reach a file.
    fs::create_symlink("loop-b", out / "loop-a");
    fs::create_symlink("loop-a", out / "loop-b");
    // Opening a FIFO for writing normally blocks until a reader appears, so a check that simply
    // opened its outputs would hang here.
    ASSERT_EQ(::mkfifo((out / "fifo").c_str(), 0666), 0);
  }

  // The order shows in failure messages, which print the number: 0 is Portable, 1
  // WorkingDirectory, 2 Installed.
  enum class Layout { Portable, WorkingDirectory, Installed };

  GamePaths paths(Layout layout) const {
    Surroundings s;
    s.xdgDataHome = (dir_ / "xdg").string();
    // Both other layouts than Portable pass an empty root; the executable's path is what sets
    // Installed apart from WorkingDirectory. SetUp creates no file at that path.
    if (layout == Layout::Installed) s.executable = dir_ / "games/kovalmi";
    GamePaths p;
    std::string error;
    // EXPECT rather than ASSERT, because a fatal gtest assertion cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(
        findGamePaths(layout == Layout::Portable ? (dir_ / "game").string() : "", s, p, error))
        << error;
    // The working-directory layout's game folder is the current directory:
    // here the same folder, named.
    if (layout == Layout::WorkingDirectory) p.gameFolder = dir_ / "game";
    return p;
  }

  // The one line of a run with `option` PATH among its outputs.
  std::string check(Layout layout, const std::string& option, const std::string& path) const {
    RunFiles run;
    run.keys = (dir_ / "keys.txt").string();
    run.replay = (dir_ / "r.rec").string();
    run.settings = (dir_ / "config/settings").string();
    const std::string full = path[0] == '/' ? path : (dir_ / path).string();
    // An option missing from these four would leave the run without outputs, and a case expecting
    // "" would pass without testing its path.
    if (option == "--log") run.log = full;
    if (option == "--trace") run.trace = full;
    if (option == "--record") run.record = full;
    if (option == "--screenshot") run.screenshots.push_back(full);
    return checkRunFiles(run, paths(layout));
  }

  kovalmi::testing::TempDir dir_{"run-files"};
};

TEST_F(RunFilesTest, EveryOutputIsCheckedAgainstTheRunsFilesInEveryLayout) {
  using L = Layout;
  const std::vector<L> all = {L::Portable, L::WorkingDirectory, L::Installed};
  struct Case {
    // The row is tried in these layouts only; the same path may be judged differently elsewhere,
    // as out/readme-hard is refused in Portable alone.
    std::vector<L> layouts;
    std::string path;
    std::string reason;  // "" = may be written
  };
  // Each row runs once per layout and option: a row for all three layouts makes 3 x 4 = 12 checks.
  const std::vector<Case> cases = {
      // May be written.
      {all, "out/new.bin", ""},
      {all, "out/old.log", ""},
      {all, "/dev/null", ""},
      {all, "out/dangling-outside", ""},
      {{L::WorkingDirectory}, "game/new.bin", ""},  // beside the game's content
      {{L::WorkingDirectory, L::Installed}, "out/readme-hard", ""},
      // Not a file that can be written.
      {all, "missing/x.bin", "does not exist"},
      {all, "out/old.log/x.bin", "Not a directory"},
      {all, "out", "folder"},
      {all, "out/fifo", "a FIFO, not a regular file"},
      {all, "out/loop-a", "loop"},
      // The run's inputs, however they are named.
      {all, "keys.txt", "input of this run (--keys)"},
      {all, "out/keys-hard", "input of this run (--keys)"},
      {all, "r.rec", "input of this run (--replay)"},
      {all, "out/replay-link", "input of this run (--replay)"},
      {all, "config/settings", "the settings file"},
      {all, "out/settings-link", "the settings file"},
      // The game's own files.
      {{L::Portable, L::WorkingDirectory}, "game/Data/savedata.DAT", "save file"},
      {{L::Portable, L::WorkingDirectory}, "out/save-hard", "save file"},
      {{L::Portable, L::WorkingDirectory}, "game/Data/push1/Savedata2.dat", "factory save file"},
      {{L::Portable, L::WorkingDirectory}, "out/chain1", "factory save file"},
      {{L::Portable, L::WorkingDirectory}, "game/Data/new.png", "inside the game"},
      {{L::Portable, L::WorkingDirectory}, "out/data/new.png", "inside the game"},
      {{L::Portable, L::WorkingDirectory}, "out/data/../Data/x", "inside the game"},
      {{L::Portable, L::WorkingDirectory}, "out/dangling-in-data", "inside the game"},
      {{L::Portable, L::WorkingDirectory}, "out/chain-to-dangling", "inside the game"},
      {{L::Portable, L::WorkingDirectory}, "game/image/new.png", "inside the game"},
      {{L::Portable, L::WorkingDirectory}, "game/data.pack", "data.pack"},
      {{L::Portable}, "game/new.bin", "inside the game folder"},
      {{L::Portable}, "out/game-link", "inside the game folder"},
      {{L::Portable}, "out/readme-hard", "hard link of a file inside the game folder"},
      {{L::Installed}, "xdg/kovalmi/Savedata.dat", "save file"},
      {{L::Installed}, "out/installed-save-hard", "save file"},
      {{L::Installed}, "xdg/kovalmi/other.log", "inside the save folder"},
      {{L::Installed}, "out/dangling-in-save-folder", "inside the save folder"},
      {{L::Installed}, "share/kovalmi/data/push1/Savedata2.dat", "factory save file"},
      {{L::Installed}, "share/kovalmi/new.bin", "inside the game folder"},
  };
  for (const Case& c : cases) {
    for (const L layout : c.layouts) {
      for (const char* option : {"--log", "--trace", "--record", "--screenshot"}) {
        // All cases share the same assertions, so without this a failure would not tell which
        // option, path and layout it came from.
        SCOPED_TRACE(std::string(option) + " " + c.path + " in layout " +
                     std::to_string(static_cast<int>(layout)));
        const std::string line = check(layout, option, c.path);
        if (c.reason.empty()) {
          EXPECT_EQ(line, "");
        } else {
          // The reason is matched as a part of the line, so the factory rows spell out "factory
          // save file" where "save file" would match too.
          EXPECT_NE(line.find(c.reason), std::string::npos) << line;
          // rfind from position 0 can match only at the start, so the line must begin with the
          // option that named the output.
          EXPECT_EQ(line.rfind(option, 0), 0u) << line;
        }
      }
    }
  }
  // Nothing was created or changed by the checks.
  EXPECT_FALSE(fs::exists(dir_ / "out/new.bin"));
  // This is where out/dangling-in-data points, so a check that opened that link for writing would
  // have left a file here.
  EXPECT_FALSE(fs::exists(dir_ / "game/Data/new.bin"));
  std::ifstream save(dir_ / "game/Data/savedata.DAT");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(save), {}), "save");
}

TEST_F(RunFilesTest, OneOutputNamedTwiceIsRefused) {
  RunFiles run;
  run.trace = (dir_ / "out/same.bin").string();
  run.screenshots = {(dir_ / "out/a.png").string(), (dir_ / "out/same.bin").string()};
  EXPECT_NE(checkRunFiles(run, paths(Layout::Portable)).find("also the output of --trace"),
            std::string::npos);
  // The trace is cleared below, leaving the repeated a.png as the only clash to report.
  run.screenshots = {(dir_ / "out/a.png").string(), (dir_ / "out/a.png").string()};
  run.trace.clear();
  EXPECT_NE(checkRunFiles(run, paths(Layout::Portable)).find("also the output of --screenshot"),
            std::string::npos);
  // A link to another output is that output.
  run.screenshots.clear();
  // The link leads to out/new.bin, which does not exist, so the match has to come from where the
  // paths lead, not from comparing two existing files.
  run.log = (dir_ / "out/dangling-outside").string();
  run.record = (dir_ / "out/new.bin").string();
  EXPECT_NE(checkRunFiles(run, paths(Layout::Portable)).find("also the output of --log"),
            std::string::npos);
  // Standard error is no file.
  run.log = "-";
  EXPECT_EQ(checkRunFiles(run, paths(Layout::Portable)), "");
}

TEST_F(RunFilesTest, AGameFolderThatIsNoFolderIsRefused) {
  GamePaths p = paths(Layout::Portable);
  // Replaced after paths() has succeeded, so the bad folder reaches checkRunFiles itself.
  p.gameFolder = dir_ / "keys.txt";
  // The run names no outputs at all, so the refusal must come from the game folder alone.
  EXPECT_EQ(checkRunFiles(RunFiles{}, p).rfind("--root: cannot change to", 0), 0u);
}

}  // namespace
}  // namespace kovalmi
