#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "shell/save_file.h"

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
  void SetUp() override {
    root_ = fs::path(::testing::TempDir()) /
            ("save_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void write(const std::string& relative, const std::vector<uint8_t>& bytes) {
    fs::create_directories((root_ / relative).parent_path());
    std::ofstream(root_ / relative, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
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
  fs::path root_;
};

TEST_F(SaveFileTest, LoadPrefersTheSaveThenTheFactoryFile) {
  auto state = std::make_unique<GameState>();
  SaveFiles files(root_);
  EXPECT_FALSE(files.load(*state)) << "neither file";

  write("data/push1/Savedata2.dat", pattern(kGameStateBytes, 1));
  ASSERT_TRUE(files.load(*state));
  EXPECT_EQ(bytesOf(*state), pattern(kGameStateBytes, 1));

  write("data/Savedata.dat", pattern(kGameStateBytes, 2));
  ASSERT_TRUE(files.load(*state));
  EXPECT_EQ(bytesOf(*state), pattern(kGameStateBytes, 2));
}

TEST_F(SaveFileTest, ShortAndLongFiles) {
  auto state = std::make_unique<GameState>();
  SaveFiles files(root_);
  // Short: the bytes present, the rest zero (also over a previous state).
  write("data/Savedata.dat", pattern(5, 9));
  std::memset(state.get(), 0xff, sizeof(GameState));
  ASSERT_TRUE(files.load(*state));
  auto expected = pattern(5, 9);
  expected.resize(kGameStateBytes, 0);
  EXPECT_EQ(bytesOf(*state), expected);
  // Empty: a valid, all-zero record.
  write("data/Savedata.dat", {});
  ASSERT_TRUE(files.load(*state));
  EXPECT_EQ(bytesOf(*state), std::vector<uint8_t>(kGameStateBytes, 0));
  // Long: the extra bytes are ignored.
  write("data/Savedata.dat", pattern(kGameStateBytes + 100, 3));
  ASSERT_TRUE(files.load(*state));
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
  ASSERT_TRUE(files.load(*state));
  EXPECT_EQ(bytesOf(*state), pattern(kGameStateBytes, 4));
  // The save replaces the file that is there, under its own name.
  state->handCoins = 77;
  ASSERT_TRUE(files.save(*state));
  EXPECT_EQ(read("DATA/savedata.DAT"), bytesOf(*state));
  EXPECT_FALSE(fs::exists(root_ / "DATA/Savedata.dat"));
  fs::remove(root_ / "DATA/savedata.DAT");
  ASSERT_TRUE(files.load(*state));
  EXPECT_EQ(bytesOf(*state), pattern(kGameStateBytes, 5));
  // Backslashes work as separators too.
  EXPECT_EQ(findPathIgnoringCase(root_, "data\\push1\\savedata2.dat"), root_ / "DATA/PUSH1/SAVEDATA2.DAT");
}

TEST_F(SaveFileTest, FirstExitCreatesTheSaveAndTheFactoryFileStaysUntouched) {
  write("data/push1/Savedata2.dat", pattern(kGameStateBytes, 6));
  auto state = std::make_unique<GameState>();
  SaveFiles files(root_);
  ASSERT_TRUE(files.load(*state));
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
  SaveFiles failing(root_, [&written](int fd, const void* data, std::size_t size) -> long {
    if (written >= 4096) {
      errno = ENOSPC;
      return -1;
    }
    const std::size_t n = std::min<std::size_t>(size, 4096 - written);
    written += n;
    return static_cast<long>(::write(fd, data, n));
  });
  EXPECT_FALSE(failing.save(*state));
  EXPECT_EQ(read("data/Savedata.dat"), pattern(kGameStateBytes, 7));
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(root_ / "data")) ++entries;
  EXPECT_EQ(entries, 1u) << "the temporary file is removed";
  // A write that makes no progress fails too instead of looping.
  SaveFiles stuck(root_, [](int, const void*, std::size_t) -> long { return 0; });
  EXPECT_FALSE(stuck.save(*state));
  EXPECT_EQ(read("data/Savedata.dat"), pattern(kGameStateBytes, 7));
}

TEST_F(SaveFileTest, NoDataFolderMeansNothingIsSaved) {
  auto state = std::make_unique<GameState>();
  SaveFiles files(root_);
  EXPECT_FALSE(files.save(*state));
  EXPECT_FALSE(fs::exists(root_ / "data"));
}

TEST_F(SaveFileTest, AFolderNamedLikeTheSaveIsNotASave) {
  fs::create_directories(root_ / "data/Savedata.dat");
  write("data/push1/Savedata2.dat", pattern(kGameStateBytes, 8));
  auto state = std::make_unique<GameState>();
  SaveFiles files(root_);
  ASSERT_TRUE(files.load(*state));
  EXPECT_EQ(bytesOf(*state), pattern(kGameStateBytes, 8));
}

}  // namespace
}  // namespace kovalmi
