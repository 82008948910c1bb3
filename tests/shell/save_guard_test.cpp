// One game per save: where the lock lies in both layouts, which runs take
// it, and what the one refused says.
#include "shell/save_guard.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace kovalmi {
namespace {

namespace fs = std::filesystem;

// A game folder and, for the installed layout, a program beside it and the
// player's data folder.
struct Layouts {
  kovalmi::testing::TempDir temp{"save-guard"};
  Layouts() {
    fs::create_directories(temp / "portable/DATA/push1");
    fs::create_directories(temp / "prefix/games");
    fs::create_directories(temp / "prefix/share/kovalmi/data/push1");
    std::ofstream(temp / "prefix/games/kovalmi") << "";
    std::ofstream(temp / ("prefix/share/kovalmi/" + std::string(kInstallMarker))) << "installed\n";
  }
  GamePaths portable() const { return find((temp / "portable").string(), {}); }
  GamePaths installed() const {
    return find("", (temp / "prefix/games/kovalmi"), (temp / "xdg").string());
  }
  static GamePaths find(const std::string& root, const fs::path& executable,
                        const std::string& xdg = "") {
    Surroundings s;
    s.executable = executable;
    if (!xdg.empty()) s.xdgDataHome = xdg;
    GamePaths paths;
    std::string error;
    EXPECT_TRUE(findGamePaths(root, s, paths, error)) << error;
    return paths;
  }
};

TEST(SaveGuard, TheLockLiesBesideTheSaveInBothLayouts) {
  Layouts l;
  // Portable: the data folder found regardless of letter case, as the save is.
  EXPECT_EQ(saveLockPath(l.portable()), l.temp / "portable/DATA/Savedata.dat.lock");
  // Installed: in the player's data folder, once it is made.
  const GamePaths installed = l.installed();
  EXPECT_EQ(saveLockPath(installed), fs::path());
  files::SaveLock lock;
  ASSERT_EQ(lockSave(Options{}, installed, lock), std::nullopt);
  EXPECT_TRUE(lock.isHeld());
  EXPECT_TRUE(fs::exists(l.temp / "xdg/kovalmi/Savedata.dat.lock"));
  EXPECT_FALSE(fs::exists(l.temp / "prefix/share/kovalmi/data/Savedata.dat.lock"));
  // No data folder, nothing to save to and nothing to lock.
  fs::remove_all(l.temp / "portable/DATA");
  EXPECT_EQ(saveLockPath(l.portable()), fs::path());
}

TEST(SaveGuard, EveryRunThatMayWriteTheSaveTakesTheLock) {
  struct Case {
    const char* name;
    bool headless, reset;
    const char* replay;
    bool saveAfterReplay;
    bool locks;
  };
  const Case cases[] = {
      {"windowed game", false, false, "", false, true},
      {"headless game", true, false, "", false, true},
      {"--reset", false, true, "", false, true},
      {"replay saving after", true, false, "r.rec", true, true},
      {"plain replay", true, false, "r.rec", false, false},
      {"plain windowed replay", false, false, "r.rec", false, false},
  };
  Layouts l;
  const GamePaths paths = l.portable();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Options options;
    options.headless = c.headless;
    options.reset = c.reset;
    options.replayPath = c.replay;
    options.saveAfterReplay = c.saveAfterReplay;
    EXPECT_EQ(runWritesSave(options), c.locks);
    files::SaveLock lock;
    EXPECT_EQ(lockSave(options, paths, lock), std::nullopt);
    EXPECT_EQ(lock.isHeld(), c.locks);
    EXPECT_EQ(fs::exists(l.temp / "portable/DATA/Savedata.dat.lock"), c.locks);
  }
}

TEST(SaveGuard, TheSecondGameNamesTheHolderAndExits1) {
  struct Case {
    const char* name;
    bool headless, reset;
    bool messageBox;
  };
  const Case cases[] = {
      {"windowed game", false, false, true},
      {"headless game", true, false, false},
      {"--reset", false, true, false},
  };
  Layouts l;
  const GamePaths paths = l.portable();
  files::SaveLock first;
  ASSERT_EQ(lockSave(Options{}, paths, first), std::nullopt);
  const std::string holder = "kovalmi (process " + std::to_string(::getpid()) + ")";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Options options;
    options.headless = c.headless;
    options.reset = c.reset;
    std::vector<std::string> boxes;
    files::SaveLock second;
    ::testing::internal::CaptureStderr();
    const auto exitCode =
        lockSave(options, paths, second, [&](const std::string& title, const std::string& text) {
          boxes.push_back(title + ": " + text);
        });
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(exitCode, 1);
    EXPECT_FALSE(second.isHeld());
    // One line, naming the holder.
    EXPECT_EQ(err.rfind("kovalmi: the save is in use by " + holder, 0), 0u) << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
    ASSERT_EQ(boxes.size(), c.messageBox ? 1u : 0u);
    if (c.messageBox) {
      EXPECT_NE(boxes[0].find(holder), std::string::npos) << boxes[0];
    }
  }
  // Once the first lets go the save is free again.
  first.release();
  files::SaveLock again;
  EXPECT_EQ(lockSave(Options{}, paths, again), std::nullopt);
  EXPECT_TRUE(again.isHeld());
}

// A lock file that cannot be made leaves the save to say why at the end.
TEST(SaveGuard, ALockThatCannotBeMadeIsOneLineAndTheGameGoesOn) {
  Layouts l;
  fs::create_directories(l.temp / "portable/DATA/Savedata.dat.lock");  // a folder in its place
  files::SaveLock lock;
  int boxes = 0;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(lockSave(Options{}, l.portable(), lock, [&](const auto&, const auto&) { ++boxes; }),
            std::nullopt);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(lock.isHeld());
  EXPECT_EQ(err.rfind("kovalmi: cannot lock ", 0), 0u) << err;
  EXPECT_NE(err.find("the game goes on without the lock\n"), std::string::npos) << err;
  EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
  EXPECT_EQ(boxes, 0);
}

}  // namespace
}  // namespace kovalmi
