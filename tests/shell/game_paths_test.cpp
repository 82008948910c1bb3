// Where the program finds its game folder and keeps the player's save:
// portable (-C), installed (found from the program's own place) or the
// current directory.
#include "shell/game_paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "shell/save_file.h"

namespace kovalmi {
namespace {

namespace fs = std::filesystem;

// Each test works in its own folder under the temporary directory, named after the test. Paths
// reach the code through a Surroundings value filled in by the test, so the real HOME and
// XDG_DATA_HOME need not be changed.
class GamePathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ =
        fs::path(::testing::TempDir()) /
        ("paths_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Clears what an aborted earlier run left behind, since TearDown would not have run for it.
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  // An installed tree: PREFIX/bin/kovalmi and PREFIX/share/kovalmi with the marker.
  fs::path install(const std::string& prefix, bool marker = true) {
    // Returns the program's path, the value that Surroundings::executable and installedGameFolder
    // take. With marker false the tree is the same except for the missing marker file, so a
    // different outcome can only come from the marker.
    const fs::path p = root_ / prefix;
    fs::create_directories(p / "bin");
    fs::create_directories(p / "share/kovalmi/data/push1");
    std::ofstream(p / "bin/kovalmi") << "";
    if (marker) std::ofstream(p / "share/kovalmi" / kInstallMarker) << "installed\n";
    return p / "bin/kovalmi";
  }
  // Writes a file of the full save size with one repeated byte, so that firstByte() after a load
  // tells which file the state came from.
  void write(const fs::path& path, uint8_t fill) {
    fs::create_directories(path.parent_path());
    std::vector<char> bytes(kGameStateBytes, static_cast<char>(fill));
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  static uint8_t firstByte(const GameState& s) { return *reinterpret_cast<const uint8_t*>(&s); }

  fs::path root_;
};

TEST_F(GamePathsTest, DataFolderFollowsXdgDataHomeThenHome) {
  struct Case {
    std::optional<std::string> xdg, home;
    std::optional<std::string> expected;
  } cases[] = {
      {"/x/data", "/home/p", "/x/data"},
      {"relative/data", "/home/p", "/home/p/.local/share"},  // a relative value is ignored
      {"", "/home/p", "/home/p/.local/share"},
      {std::nullopt, "/home/p", "/home/p/.local/share"},
      {std::nullopt, "relative", std::nullopt},
      {std::nullopt, std::nullopt, std::nullopt},
      {"/x/data", std::nullopt, "/x/data"},
  };
  for (const Case& c : cases) {
    Surroundings s;
    s.xdgDataHome = c.xdg;
    s.home = c.home;
    const auto got = userDataFolder(s);
    // Presence is compared first, so the dereferences below run only when both sides hold a value.
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.xdg.value_or("(unset)");
    if (got) {
      EXPECT_EQ(got->string(), *c.expected);
    }
  }
}

TEST_F(GamePathsTest, InstalledGameFolderNeedsTheMarkerBesideTheProgram) {
  const fs::path installed = install("usr");
  ASSERT_TRUE(installedGameFolder(installed));
  // Path equality compares the spelling, not the folder reached, so the expected path is brought
  // to normal form too.
  EXPECT_EQ(*installedGameFolder(installed), (root_ / "usr/share/kovalmi").lexically_normal());
  // Moved elsewhere, the install still finds its own folder.
  const fs::path moved = root_ / "opt/games";
  // Only the parent is made; the rename creates the last element itself.
  fs::create_directories(moved.parent_path());
  fs::rename(root_ / "usr", moved);
  ASSERT_TRUE(installedGameFolder(moved / "bin/kovalmi"));
  EXPECT_EQ(*installedGameFolder(moved / "bin/kovalmi"),
            (moved / "share/kovalmi").lexically_normal());

  EXPECT_FALSE(installedGameFolder(install("nomarker", false)));  // a build tree or a copied folder
  EXPECT_FALSE(installedGameFolder("bin/kovalmi"));               // not an absolute path
  EXPECT_FALSE(installedGameFolder(""));                          // /proc/self/exe unreadable
}

TEST_F(GamePathsTest, PortableInstalledAndWorkingDirectoryLayouts) {
  Surroundings s;
  s.executable = install("usr");
  s.xdgDataHome = (root_ / "xdg").string();
  // One result object serves all the calls below, so the working directory case also shows that no
  // folder from the installed case lingers in it.
  GamePaths p;
  std::string error;

  // -C wins over an install: everything below DIR, nothing made.
  ASSERT_TRUE(findGamePaths("some/dir", s, p, error));
  EXPECT_EQ(p.mode, RunMode::Portable);
  EXPECT_EQ(p.gameFolder, "some/dir");
  EXPECT_EQ(p.save.saveRoot, ".");
  EXPECT_EQ(p.save.saveName, kSaveFilePath);
  EXPECT_EQ(p.save.factoryRoot, ".");
  EXPECT_EQ(p.save.factoryName, kFactorySavePath);
  EXPECT_TRUE(p.saveFolder.empty());

  // An empty first argument means that no -C was given, which lets the marker beside the program
  // decide.
  ASSERT_TRUE(findGamePaths("", s, p, error));
  EXPECT_EQ(p.mode, RunMode::Installed);
  EXPECT_EQ(p.gameFolder, (root_ / "usr/share/kovalmi").lexically_normal());
  EXPECT_EQ(p.saveFolder, root_ / "xdg/kovalmi");
  EXPECT_EQ(p.save.saveRoot, root_ / "xdg/kovalmi");
  EXPECT_EQ(p.save.saveName, "Savedata.dat");
  EXPECT_EQ(p.save.factoryRoot, p.gameFolder);
  EXPECT_EQ(p.save.factoryName, kFactorySavePath);

  // Installed, but nowhere to keep the save: an error, not a save in the shared folder.
  Surroundings homeless = s;
  // Both have to go: with only xdgDataHome unset, the save would move to .local/share below the
  // home folder.
  homeless.xdgDataHome.reset();
  homeless.home.reset();
  EXPECT_FALSE(findGamePaths("", homeless, p, error));
  EXPECT_NE(error.find("HOME"), std::string::npos) << error;

  // A usable home folder alone does not make the run an installed one. Without the marker the save
  // stays relative to the current directory, and no save folder is named.
  Surroundings buildTree;
  buildTree.executable = install("build", false);
  buildTree.home = "/home/p";
  ASSERT_TRUE(findGamePaths("", buildTree, p, error));
  EXPECT_EQ(p.mode, RunMode::WorkingDirectory);
  EXPECT_TRUE(p.gameFolder.empty());
  EXPECT_TRUE(p.saveFolder.empty());
  EXPECT_EQ(p.save.saveRoot, ".");
  EXPECT_EQ(p.save.saveName, kSaveFilePath);
}

TEST_F(GamePathsTest, SaveFolderIsMadePrivateOnceAndAFileInTheWayIsAnError) {
  // None of the parents exist yet, so the whole chain has to be created.
  const fs::path folder = root_ / "home/.local/share/kovalmi";
  std::string error;
  ASSERT_TRUE(makeSaveFolder(folder, error)) << error;
  EXPECT_TRUE(fs::is_directory(folder));
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also carries; 0700 leaves access to the owner
  // alone.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(makeSaveFolder(folder, error)) << "an existing folder is fine: " << error;

  std::ofstream(root_ / "file") << "x";
  // A regular file stands where a parent folder is needed, and the message has to name it. In the
  // last check the file is at the save folder's own path, where existing is not enough: it must be
  // a folder.
  EXPECT_FALSE(makeSaveFolder(root_ / "file/kovalmi", error));
  EXPECT_NE(error.find("file"), std::string::npos) << error;
  EXPECT_FALSE(makeSaveFolder(root_ / "file", error));
}

TEST_F(GamePathsTest, InstalledSaveReadsTheFactoryFileUntilThePlayersSaveExists) {
  const fs::path game = root_ / "share/kovalmi";
  const fs::path user = root_ / "xdg/kovalmi";
  write(game / "data/push1/Savedata2.dat", 7);
  // The folder is made here because save() does not create it, as the end of this test shows.
  fs::create_directories(user);
  SaveFiles files(SaveLocation{user, "Savedata.dat", game, kFactorySavePath});

  auto state = std::make_unique<GameState>();
  ASSERT_EQ(files.load(*state), LoadResult::Loaded);
  EXPECT_EQ(files.loadedFrom(), game / "data/push1/Savedata2.dat");
  EXPECT_EQ(firstByte(*state), 7);

  // The factory file holds 7s and the player's save 9s, so the first byte identifies the source of
  // the second load.
  std::memset(state.get(), 9, sizeof(GameState));
  ASSERT_TRUE(files.save(*state));
  EXPECT_EQ(fs::file_size(user / "Savedata.dat"), kGameStateBytes);
  EXPECT_FALSE(fs::exists(game / "data/Savedata.dat")) << "nothing is written to the game folder";
  EXPECT_EQ(fs::file_size(game / "data/push1/Savedata2.dat"), kGameStateBytes);
  for (const auto& e : fs::directory_iterator(user))
    EXPECT_EQ(e.path().filename(), "Savedata.dat") << "no temporary file is left";

  // Zeroed so that the 9 found below must have been read from the file, not left over in memory.
  std::memset(state.get(), 0, sizeof(GameState));
  ASSERT_EQ(files.load(*state), LoadResult::Loaded);
  EXPECT_EQ(files.loadedFrom(), user / "Savedata.dat");
  EXPECT_EQ(firstByte(*state), 9);

  // Without the folder there is no save.
  fs::remove_all(user);
  EXPECT_FALSE(files.save(*state));
}

}  // namespace
}  // namespace kovalmi
