#include "shell/save_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "support/temp_dir.h"

namespace kovalmi {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> pattern(std::size_t size, uint8_t seed) {
  std::vector<uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 13 + seed);
  return bytes;
}

class SaveFileTest : public ::testing::Test {
 protected:
  void SetUp() override { root_ = temp_.path(); }
  void write(const std::string& relative, const std::vector<uint8_t>& bytes) {
    fs::create_directories((root_ / relative).parent_path());
    std::ofstream(root_ / relative, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  std::vector<uint8_t> read(const std::string& relative) {
    std::ifstream in(root_ / relative, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  std::vector<uint8_t> bytesOf(const GameState& s) {
    std::vector<uint8_t> out(kGameStateBytes);
    encodeGameState(s, out.data());
    return out;
  }
  kovalmi::testing::TempDir temp_{"save"};  // removed when the test ends
  fs::path root_;
};

TEST_F(SaveFileTest, LoadPrefersTheSaveThenTheFactoryFile) {
  auto state = std::make_unique<GameState>();
  SaveFiles files(root_);
  EXPECT_EQ(files.load(*state), LoadResult::NoFile) << "neither file";

  write("data/push1/Savedata2.dat", pattern(kGameStateBytes, 1));
  ASSERT_EQ(files.load(*state), LoadResult::Loaded);
  EXPECT_EQ(bytesOf(*state), pattern(kGameStateBytes, 1));

  write("data/Savedata.dat", pattern(kGameStateBytes, 2));
  ASSERT_EQ(files.load(*state), LoadResult::Loaded);
  EXPECT_EQ(bytesOf(*state), pattern(kGameStateBytes, 2));
}

TEST_F(SaveFileTest, ShortAndLongFiles) {
  auto state = std::make_unique<GameState>();
  SaveFiles files(root_);
  // Short: the bytes present, the rest zero (also over a previous state).
  write("data/Savedata.dat", pattern(5, 9));
  std::memset(state.get(), 0xff, sizeof(GameState));
  ASSERT_EQ(files.load(*state), LoadResult::Loaded);
  auto expected = pattern(5, 9);
  expected.resize(kGameStateBytes, 0);
  EXPECT_EQ(bytesOf(*state), expected);
  // Empty: a valid, all-zero record.
  write("data/Savedata.dat", {});
  ASSERT_EQ(files.load(*state), LoadResult::Loaded);
  EXPECT_EQ(bytesOf(*state), std::vector<uint8_t>(kGameStateBytes, 0));
  // Long: the extra bytes are ignored.
  write("data/Savedata.dat", pattern(kGameStateBytes + 100, 3));
  ASSERT_EQ(files.load(*state), LoadResult::Loaded);
  EXPECT_EQ(bytesOf(*state), pattern(kGameStateBytes, 3));
}

TEST_F(SaveFileTest, LittleEndianFieldLayout) {
  auto state = std::make_unique<GameState>();
  state->handCoins = 500;
  state->pusherOffset = 1.5f;  // 0x3fc00000
  state->coins.state[999] = -2;
  const auto bytes = bytesOf(*state);
  EXPECT_EQ(bytes[28112], 0xf4);
  EXPECT_EQ(bytes[28113], 0x01);
  EXPECT_EQ(bytes[11], 0x3f);
  EXPECT_EQ(bytes[10], 0xc0);
  EXPECT_EQ(bytes[16 + 999 * 4], 0xfe);
  EXPECT_EQ(bytes[16 + 999 * 4 + 3], 0xff);
}

TEST_F(SaveFileTest, NamesAreFoundRegardlessOfCase) {
  write("DATA/savedata.DAT", pattern(kGameStateBytes, 4));
  write("DATA/PUSH1/SAVEDATA2.DAT", pattern(kGameStateBytes, 5));
  auto state = std::make_unique<GameState>();
  SaveFiles files(root_);
  ASSERT_EQ(files.load(*state), LoadResult::Loaded);
  EXPECT_EQ(bytesOf(*state), pattern(kGameStateBytes, 4));
  // The save replaces the file that is there, under its own name.
  state->handCoins = 77;
  ASSERT_TRUE(files.save(*state));
  EXPECT_EQ(read("DATA/savedata.DAT"), bytesOf(*state));
  EXPECT_FALSE(fs::exists(root_ / "DATA/Savedata.dat"));
  fs::remove(root_ / "DATA/savedata.DAT");
  ASSERT_EQ(files.load(*state), LoadResult::Loaded);
  EXPECT_EQ(bytesOf(*state), pattern(kGameStateBytes, 5));
  // Backslashes work as separators too.
  EXPECT_EQ(findPathIgnoringCase(root_, "data\\push1\\savedata2.dat"),
            root_ / "DATA/PUSH1/SAVEDATA2.DAT");
}

TEST_F(SaveFileTest, FirstExitCreatesTheSaveAndTheFactoryFileStaysUntouched) {
  write("data/push1/Savedata2.dat", pattern(kGameStateBytes, 6));
  auto state = std::make_unique<GameState>();
  SaveFiles files(root_);
  ASSERT_EQ(files.load(*state), LoadResult::Loaded);
  state->handCoins = 123;
  ASSERT_TRUE(files.save(*state));
  EXPECT_EQ(read("data/Savedata.dat"), bytesOf(*state));
  EXPECT_EQ(read("data/push1/Savedata2.dat"), pattern(kGameStateBytes, 6));
  // Only the save and the factory file are left: no temporary files.
  std::size_t entries = 0;
  for (const auto& e : fs::directory_iterator(root_ / "data")) entries += e.is_regular_file();
  EXPECT_EQ(entries, 1u);
}

TEST_F(SaveFileTest, AFailedWriteKeepsThePreviousSave) {
  write("data/Savedata.dat", pattern(kGameStateBytes, 7));
  auto state = std::make_unique<GameState>();
  state->handCoins = 1;
  // The disk fills up after 4096 bytes.
  std::size_t written = 0;
  SaveFiles failing(root_,
                    [&written](files::OutputFile& out, const void* data, std::size_t size) -> long {
                      if (written >= 4096) {
                        errno = ENOSPC;
                        return -1;
                      }
                      const std::size_t n = std::min<std::size_t>(size, 4096 - written);
                      written += n;
                      return out.write(data, n) ? static_cast<long>(n) : -1;
                    });
  EXPECT_FALSE(failing.save(*state));
  EXPECT_EQ(read("data/Savedata.dat"), pattern(kGameStateBytes, 7));
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(root_ / "data")) ++entries;
  EXPECT_EQ(entries, 1u) << "the temporary file is removed";
  // The reason names the file and what went wrong.
  EXPECT_NE(failing.error().find("Savedata.dat"), std::string::npos) << failing.error();
  EXPECT_NE(failing.error().find(std::strerror(ENOSPC)), std::string::npos) << failing.error();
  // A write that makes no progress fails too instead of looping.
  SaveFiles stuck(root_, [](files::OutputFile&, const void*, std::size_t) -> long { return 0; });
  EXPECT_FALSE(stuck.save(*state));
  EXPECT_EQ(read("data/Savedata.dat"), pattern(kGameStateBytes, 7));
}

TEST_F(SaveFileTest, NoDataFolderMeansNothingIsSaved) {
  auto state = std::make_unique<GameState>();
  SaveFiles files(root_);
  EXPECT_FALSE(files.save(*state));
  EXPECT_FALSE(fs::exists(root_ / "data"));
  EXPECT_NE(files.error().find("is missing"), std::string::npos) << files.error();
}

TEST_F(SaveFileTest, AFolderNamedLikeTheSaveIsNotASave) {
  fs::create_directories(root_ / "data/Savedata.dat");
  write("data/push1/Savedata2.dat", pattern(kGameStateBytes, 8));
  auto state = std::make_unique<GameState>();
  SaveFiles files(root_);
  ASSERT_EQ(files.load(*state), LoadResult::Loaded);
  EXPECT_EQ(bytesOf(*state), pattern(kGameStateBytes, 8));
}

// A save that is there but cannot be read is an error, never a reason to fall
// back to the factory machine (which the exit would then write over it).
// Only a missing save, or a folder in its place, falls back.
TEST_F(SaveFileTest, ASaveThatIsThereButUnreadableIsNotReplacedByTheFactoryFile) {
  write("data/push1/Savedata2.dat", pattern(kGameStateBytes, 1));
  write("elsewhere.dat", pattern(kGameStateBytes, 2));
  struct Case {
    const char* name;
    std::function<void()> plant;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"symbolic link",
       [&] { fs::create_symlink(root_ / "elsewhere.dat", root_ / "data/Savedata.dat"); },
       "symbolic link"},
      {"dangling link",
       [&] { fs::create_symlink(root_ / "nothing.dat", root_ / "data/Savedata.dat"); },
       "symbolic link"},
      {"FIFO", [&] { ASSERT_EQ(::mkfifo((root_ / "data/Savedata.dat").c_str(), 0666), 0); },
       "not a regular file"},
  };
  for (const Case& c : cases) {
    fs::remove(root_ / "data/Savedata.dat");
    c.plant();
    auto state = std::make_unique<GameState>();
    state->handCoins = 42;
    SaveFiles files(root_);
    EXPECT_EQ(files.load(*state), LoadResult::Unreadable) << c.name;
    EXPECT_EQ(state->handCoins, 42) << c.name << ": the record is left as it was";
    EXPECT_NE(files.error().find("Savedata.dat"), std::string::npos)
        << c.name << ": " << files.error();
    EXPECT_NE(files.error().find(c.reason), std::string::npos) << c.name << ": " << files.error();
  }
  // A file without read permission (root reads it regardless).
  fs::remove(root_ / "data/Savedata.dat");
  write("data/Savedata.dat", pattern(kGameStateBytes, 3));
  fs::permissions(root_ / "data/Savedata.dat", fs::perms::none);
  auto state = std::make_unique<GameState>();
  SaveFiles files(root_);
  if (::geteuid() == 0) {
    EXPECT_EQ(files.load(*state), LoadResult::Loaded);
  } else {
    EXPECT_EQ(files.load(*state), LoadResult::Unreadable);
    EXPECT_NE(files.error().find(std::strerror(EACCES)), std::string::npos) << files.error();
  }
  fs::permissions(root_ / "data/Savedata.dat", fs::perms::owner_all);
  EXPECT_EQ(read("data/Savedata.dat"), pattern(kGameStateBytes, 3));
}

// Links planted under the names the save writes never redirect it: not under
// the temporary file's name (a link planted for the name ".Savedata.dat.<pid>.tmp"
// a predictable scheme would use), nor under the final name.
TEST_F(SaveFileTest, SavingNeverFollowsPlantedLinks) {
  write("victim.txt", {'v', 'i', 'c', 't', 'i', 'm'});
  fs::create_directories(root_ / "data");
  const std::string pid = std::to_string(::getpid());
  fs::create_symlink(root_ / "victim.txt", root_ / "data" / (".Savedata.dat." + pid + ".tmp"));
  auto state = std::make_unique<GameState>();
  state->handCoins = 9;
  SaveFiles files(root_);
  ASSERT_TRUE(files.save(*state)) << files.error();
  EXPECT_EQ(read("victim.txt"), std::vector<uint8_t>({'v', 'i', 'c', 't', 'i', 'm'}));
  EXPECT_FALSE(fs::is_symlink(root_ / "data/Savedata.dat"));
  EXPECT_EQ(read("data/Savedata.dat"), bytesOf(*state));

  // A link at the final name is replaced by the save, its target untouched.
  fs::remove(root_ / "data/Savedata.dat");
  fs::create_symlink(root_ / "victim.txt", root_ / "data/Savedata.dat");
  ASSERT_TRUE(files.save(*state)) << files.error();
  EXPECT_EQ(read("victim.txt"), std::vector<uint8_t>({'v', 'i', 'c', 't', 'i', 'm'}));
  EXPECT_FALSE(fs::is_symlink(root_ / "data/Savedata.dat"));
  EXPECT_EQ(read("data/Savedata.dat"), bytesOf(*state));
}

// A run killed while saving leaves its temporary file; the next load removes
// it, and only files of ours whose run is gone.
TEST_F(SaveFileTest, StaleTemporarySavesAreRemovedAtLoad) {
  write("data/push1/Savedata2.dat", pattern(kGameStateBytes, 1));
  const pid_t child = ::fork();
  if (child == 0) _exit(0);
  ASSERT_GT(child, 0);
  ::waitpid(child, nullptr, 0);
  const std::string dead = std::to_string(child);
  const std::vector<std::string> stale = {".Savedata.dat." + dead + ".tmp",
                                          ".Savedata.dat." + dead + ".1a2b3c4d.tmp"};
  const std::vector<std::string> kept = {".Savedata.dat.1.tmp",  // pid 1 is alive
                                         ".Savedata.dat.x.tmp", "Savedata.dat.tmp", "notes.tmp",
                                         ".Savedata.dat." + dead + ".link.tmp"};
  for (const std::string& name : stale) write("data/" + name, pattern(100, 1));
  for (std::size_t i = 0; i + 1 < kept.size(); ++i) write("data/" + kept[i], pattern(100, 1));
  write("target.bin", pattern(10, 1));
  fs::create_symlink(root_ / "target.bin", root_ / "data" / kept.back());  // a link is not our file

  auto state = std::make_unique<GameState>();
  SaveFiles files(root_);
  ASSERT_EQ(files.load(*state), LoadResult::Loaded);
  for (const std::string& name : stale) EXPECT_FALSE(fs::exists(root_ / "data" / name)) << name;
  for (const std::string& name : kept)
    EXPECT_TRUE(fs::exists(fs::symlink_status(root_ / "data" / name))) << name;
  EXPECT_TRUE(isTemporarySaveName(".Savedata.dat.12.tmp"));
  EXPECT_TRUE(isTemporarySaveName(".Savedata.dat.12.ab.tmp"));
  EXPECT_FALSE(isTemporarySaveName(".Savedata.dat..tmp"));
  EXPECT_FALSE(isTemporarySaveName(".Savedata.dat.12..tmp"));
  EXPECT_FALSE(isTemporarySaveName(".Savedata.dat.1x.tmp"));
}

// --reset: the save goes aside as one backup (replacing an older one), the
// factory file is untouched, and the next load is the factory machine.
TEST_F(SaveFileTest, ResetPutsTheSaveAsideAndTheFactoryMachineBack) {
  const std::vector<uint8_t> factory(kGameStateBytes, 7), first(kGameStateBytes, 1),
      second(kGameStateBytes, 2);
  write("data/push1/Savedata2.dat", factory);
  const SaveLocation where{root_, kSaveFilePath, root_, kFactorySavePath};
  std::string message;

  EXPECT_TRUE(resetToFactory(where, message));  // no save yet: nothing to do
  EXPECT_NE(message.find("no save"), std::string::npos) << message;
  EXPECT_FALSE(fs::exists(root_ / "data/Savedata.dat.bak"));

  for (const auto* bytes : {&first, &second}) {
    write("data/Savedata.dat", *bytes);
    ASSERT_TRUE(resetToFactory(where, message)) << message;
    EXPECT_NE(message.find("Savedata.dat.bak"), std::string::npos) << message;
    EXPECT_FALSE(fs::exists(root_ / "data/Savedata.dat"));
    EXPECT_EQ(read("data/Savedata.dat.bak"), *bytes);  // the latest machine is the backup
  }
  EXPECT_EQ(read("data/push1/Savedata2.dat"), factory);

  // A folder where the save belongs is left alone and said.
  fs::create_directories(root_ / "data/Savedata.dat");
  EXPECT_FALSE(resetToFactory(where, message));
  EXPECT_NE(message.find("nothing changed"), std::string::npos) << message;
  EXPECT_TRUE(fs::is_directory(root_ / "data/Savedata.dat"));
}

}  // namespace
}  // namespace kovalmi
