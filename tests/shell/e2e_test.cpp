// Drives the real program headless, as a player's script or CI would.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/game_state.h"
#include "support/trace_reader.h"

namespace kovalmi {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kRecord = testing::kTraceRecordBytes;

std::vector<uint8_t> readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

int32_t intAt(const std::vector<uint8_t>& b, std::size_t at) {
  return static_cast<int32_t>(static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
                              (static_cast<uint32_t>(b[at + 2]) << 16) |
                              (static_cast<uint32_t>(b[at + 3]) << 24));
}

class Kovalmi : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(::testing::TempDir()) /
           ("e2e_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
            std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "root");
  }
  fs::path root() const { return dir_ / "root"; }

  // Runs the program in dir_ (its start directory); returns the exit code.
  int run(const std::vector<std::string>& args) {
    const pid_t pid = start(args);
    int status = 0;
    waitpid(pid, &status, 0);
    err_ = readText(dir_ / "stderr.txt");
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
  }
  pid_t start(const std::vector<std::string>& args) {
    const pid_t pid = fork();
    if (pid == 0) {
      if (chdir(dir_.c_str()) != 0) _exit(120);
      FILE* err = std::freopen("stderr.txt", "w", stderr);
      FILE* out = std::freopen("stdout.txt", "w", stdout);
      if (!err || !out) _exit(121);
      std::vector<char*> argv;
      static std::string binary = KOVALMI_BINARY;
      argv.push_back(binary.data());
      std::vector<std::string> copy = args;
      for (std::string& a : copy) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(binary.c_str(), argv.data());
      _exit(122);
    }
    return pid;
  }
  static std::string readText(const fs::path& path) {
    const auto bytes = readFile(path);
    return std::string(bytes.begin(), bytes.end());
  }
  void factoryZero() { writeFile(root() / "data/push1/Savedata2.dat", std::vector<uint8_t>(kGameStateBytes, 0)); }

  fs::path dir_;
  std::string err_;
};

TEST_F(Kovalmi, FreshRootRunsThreeFramesAndLeavesAFullSave) {
  factoryZero();
  ASSERT_EQ(run({"--headless", "-C", "root", "--frames", "3", "--trace", "t.bin", "--seed", "1"}), 0) << err_;
  const auto save = readFile(root() / "data/Savedata.dat");
  ASSERT_EQ(save.size(), kGameStateBytes);
  EXPECT_EQ(intAt(save, 28112), 500);  // handCoins, refilled
  // The trace lies beside the start directory's files, not in the root.
  ASSERT_EQ(fs::file_size(dir_ / "t.bin"), 2 * kRecord);
  const auto trace = testing::readTrace(dir_ / "t.bin");
  ASSERT_EQ(trace.size(), 2u);
  EXPECT_EQ(trace[0].frame(), 2);
  EXPECT_EQ(trace[0].frameStart(), 1000000);  // of frame 2
  EXPECT_EQ(trace[1].frame(), 3);
  EXPECT_EQ(trace[1].frameStart(), 1000050);
  // The last record holds the state the save holds.
  EXPECT_EQ(std::memcmp(save.data(), &trace[1].s, kGameStateBytes), 0);
  EXPECT_EQ(readFile(root() / "data/push1/Savedata2.dat"), std::vector<uint8_t>(kGameStateBytes, 0));
}

TEST_F(Kovalmi, EscHeldFromTheFirstFrameLeavesTheSaveByteIdentical) {
  std::vector<uint8_t> save(kGameStateBytes);
  for (std::size_t i = 0; i < save.size(); ++i) save[i] = static_cast<uint8_t>(i * 7 + 3);
  writeFile(root() / "data/Savedata.dat", save);
  writeFile(dir_ / "esc.txt", {'1', ' ', '9', ' ', '1', '\n'});
  ASSERT_EQ(run({"--headless", "-C", "root", "--keys", "esc.txt", "--trace", "t.bin"}), 0) << err_;
  EXPECT_EQ(readFile(root() / "data/Savedata.dat"), save);
  EXPECT_TRUE(readFile(dir_ / "t.bin").empty());
}

TEST_F(Kovalmi, SameSeedAndKeyScriptWriteIdenticalTraces) {
  factoryZero();
  const std::string script =
      "# launch, aim, debug keys\n"
      "2 40 44\n3 3 45\n10 30 205\n35 60 203\n12 12 61\n20 20 62\n25 25 63\n50 50 61\n";
  writeFile(dir_ / "play.txt", std::vector<uint8_t>(script.begin(), script.end()));
  for (const char* trace : {"a.bin", "b.bin"}) {
    fs::remove(root() / "data/Savedata.dat");
    ASSERT_EQ(run({"--headless", "-C", "root", "--frames", "120", "--keys", "play.txt", "--seed", "99",
                   "--trace", trace}),
              0)
        << err_;
  }
  ASSERT_EQ(fs::file_size(dir_ / "a.bin"), 119 * kRecord);
  EXPECT_EQ(testing::traceMismatch(dir_ / "a.bin", dir_ / "b.bin"), "");
  // The script did reach the game: coins were launched.
  EXPECT_GT(testing::readTrace(dir_ / "a.bin")[118].s.launchedCount, 0);
}

TEST_F(Kovalmi, BadKeyScriptExitsTwoBeforeAnyFileIsTouched) {
  factoryZero();
  writeFile(dir_ / "keys.txt", {'1', ' ', '2', ' ', '3', '\n', '4', ' ', '5', '\n'});
  EXPECT_EQ(run({"--headless", "-C", "root", "--keys", "keys.txt", "--trace", "t.bin", "--log", "l.txt"}), 2);
  EXPECT_NE(err_.find("keys.txt:2:"), std::string::npos) << err_;
  EXPECT_NE(err_.find("Usage:"), std::string::npos) << err_;
  EXPECT_FALSE(fs::exists(root() / "data/Savedata.dat"));
  EXPECT_FALSE(fs::exists(dir_ / "t.bin"));
  EXPECT_FALSE(fs::exists(dir_ / "l.txt"));

  EXPECT_EQ(run({"--headless", "-C", "root", "--frames", "x"}), 2);
  EXPECT_NE(err_.find("--frames"), std::string::npos) << err_;
  EXPECT_FALSE(fs::exists(root() / "data/Savedata.dat"));
}

TEST_F(Kovalmi, NoSaveAndNoFactoryFileExitsZeroAtOnce) {
  EXPECT_EQ(run({"--headless", "-C", "root", "--frames", "5"}), 0) << err_;
  EXPECT_TRUE(fs::is_empty(root()));
}

TEST_F(Kovalmi, SigtermEndsTheGameWithASave) {
  factoryZero();
  const pid_t pid = start({"--headless", "-C", "root"});
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const auto save = readFile(root() / "data/Savedata.dat");
  ASSERT_EQ(save.size(), kGameStateBytes);
  EXPECT_EQ(intAt(save, 28112), 500);
}

TEST_F(Kovalmi, LogGoesWhereAskedAndNamesMissingAssets) {
  factoryZero();
  ASSERT_EQ(run({"--headless", "-C", "root", "--frames", "2", "--log", "log.txt"}), 0) << err_;
  const std::string log = readText(dir_ / "log.txt");
  EXPECT_NE(log.find("midi2.ogg"), std::string::npos) << log;
  ASSERT_EQ(run({"--headless", "-C", "root", "--frames", "2"}), 0);
  EXPECT_TRUE(err_.empty()) << err_;  // no --log: nothing written
}

TEST_F(Kovalmi, HeadlessScreenshotsLandBesideTheStartDirectory) {
  factoryZero();
  ASSERT_EQ(run({"--headless", "-C", "root", "--frames", "2", "--screenshot", "1:one.png",
                 "--screenshot", "2:two.png"}),
            0)
      << err_;
  for (const char* name : {"one.png", "two.png"}) {
    const auto png = readFile(dir_ / name);
    ASSERT_GT(png.size(), 24u) << name;
    EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");
    // IHDR: width and height, big-endian, at bytes 16 and 20.
    EXPECT_EQ((png[18] << 8) | png[19], 640);
    EXPECT_EQ((png[22] << 8) | png[23], 480);
  }
  EXPECT_FALSE(fs::exists(root() / "one.png"));
}

}  // namespace
}  // namespace kovalmi
