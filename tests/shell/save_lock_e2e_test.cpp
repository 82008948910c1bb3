// One game per save, with the real program: a second game on a save that is
// being played is refused and names the first, whatever the layout; the
// first's session is what the save keeps; a lock left by a killed game never
// blocks.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/game_state.h"
#include "support/temp_dir.h"
#include "support/trace_reader.h"

namespace kovalmi {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kRecord = testing::kTraceRecordBytes;

std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A game folder in one of the two layouts: portable (-C root) or installed
// (the program copied to PREFIX/games with the game folder in
// PREFIX/share/kovalmi, the save in XDG_DATA_HOME/kovalmi).
class SaveLockE2E : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    installed_ = GetParam();
    const fs::path game = installed_ ? dir_ / "prefix/share/kovalmi" : dir_ / "root";
    fs::create_directories(game / "data/push1");
    std::ofstream(game / "data/push1/Savedata2.dat", std::ios::binary)
        << std::string(kGameStateBytes, '\0');
    if (installed_) {
      std::ofstream(game / "installed.txt") << "installed\n";
      fs::create_directories(dir_ / "prefix/games");
      fs::copy_file(KOVALMI_BINARY, dir_ / "prefix/games/kovalmi");
      program_ = (dir_ / "prefix/games/kovalmi").string();
      save_ = dir_ / "xdg/kovalmi/Savedata.dat";
    } else {
      program_ = KOVALMI_BINARY;
      save_ = game / "data/Savedata.dat";
    }
  }

  // The program with `args` (and -C root in the portable layout), started in
  // dir_ with its standard error in `errFile`.
  pid_t start(std::vector<std::string> args, const std::string& errFile = "err.txt") {
    if (!installed_) args.insert(args.begin(), {"-C", "root"});
    const pid_t pid = fork();
    if (pid == 0) {
      if (chdir(dir_.c_str()) != 0) _exit(120);
      if (!std::freopen(errFile.c_str(), "w", stderr)) _exit(121);
      ::setenv("XDG_DATA_HOME", (dir_ / "xdg").c_str(), 1);
      ::unsetenv("DISPLAY");  // never a window, nor a message box
      alarm(60);
      std::vector<char*> argv{program_.data()};
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(program_.c_str(), argv.data());
      _exit(122);
    }
    return pid;
  }
  int wait(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
  }
  int run(const std::vector<std::string>& args) {
    const int code = wait(start(args, "run.err"));
    err_ = readText(dir_ / "run.err");
    return code;
  }
  // An endless headless game, returned once its first frame is traced (its
  // lock is then held) and held still there (SIGSTOP), so that its trace
  // stays short; stop() lets it end as a player's quit does.
  pid_t startGame(const std::string& trace) {
    const pid_t pid = start({"--headless", "--trace", trace, "--seed", "3"}, trace + ".err");
    for (int i = 0; i < 3000; ++i) {
      std::error_code ec;
      if (fs::file_size(dir_ / trace, ec) >= kRecord && !ec) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGSTOP);
    return pid;
  }
  int stop(pid_t pid) {
    kill(pid, SIGTERM);
    kill(pid, SIGCONT);
    return wait(pid);
  }
  fs::path lockFile() const { return save_.parent_path() / "Savedata.dat.lock"; }

  kovalmi::testing::TempDir temp_{"save-lock"};
  fs::path dir_ = temp_.path();
  bool installed_ = false;
  std::string program_;
  fs::path save_;
  std::string err_;
};

TEST_P(SaveLockE2E, ASecondGameIsRefusedAndTheFirstsSessionIsKept) {
  ASSERT_EQ(run({"--headless", "--frames", "5", "--record", "r.rec"}), 0) << err_;
  const pid_t first = startGame("first.trace");
  ASSERT_TRUE(fs::exists(lockFile()));
  const std::string holder = "kovalmi (process " + std::to_string(first) + ")";
  struct Case {
    const char* name;
    std::vector<std::string> args;
  };
  const Case refused[] = {
      {"headless game", {"--headless", "--frames", "50", "--trace", "second.trace"}},
      {"--reset", {"--reset"}},
      {"replay saving after", {"--headless", "--replay", "r.rec", "--save-after-replay"}},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run(c.args), 1);
    EXPECT_NE(err_.find("the save is in use by " + holder), std::string::npos) << err_;
    EXPECT_EQ(std::count(err_.begin(), err_.end(), '\n'), 1) << err_;
  }
  EXPECT_FALSE(fs::exists(dir_ / "second.trace"));    // no output opened
  EXPECT_FALSE(fs::exists(save_.string() + ".bak"));  // no reset happened

  ASSERT_EQ(stop(first), 0) << readText(dir_ / "first.trace.err");
  // The save is the first game's last frame.
  const auto trace = testing::readTrace(dir_ / "first.trace");
  ASSERT_FALSE(trace.empty());
  const std::string save = readText(save_);
  ASSERT_EQ(save.size(), kGameStateBytes);
  EXPECT_EQ(std::memcmp(save.data(), &trace.back().s, kGameStateBytes), 0);
  // The lock went with it, and the next game plays.
  EXPECT_FALSE(fs::exists(lockFile()));
  EXPECT_EQ(run({"--headless", "--frames", "3"}), 0) << err_;
  EXPECT_FALSE(fs::exists(lockFile()));
}

TEST_P(SaveLockE2E, APlainReplayTakesNoLock) {
  ASSERT_EQ(run({"--headless", "--frames", "5", "--record", "r.rec"}), 0) << err_;
  const pid_t first = startGame("first.trace");
  EXPECT_EQ(run({"--headless", "--replay", "r.rec"}), 0) << err_;
  EXPECT_TRUE(fs::exists(lockFile()));  // still the first game's
  EXPECT_EQ(stop(first), 0);
}

TEST_P(SaveLockE2E, ALockLeftByAKilledGameDoesNotBlock) {
  const pid_t first = startGame("first.trace");
  kill(first, SIGKILL);
  EXPECT_EQ(wait(first), 1000 + SIGKILL);
  ASSERT_TRUE(fs::exists(lockFile()));  // left behind, held by no one
  EXPECT_EQ(run({"--headless", "--frames", "3"}), 0) << err_;
  EXPECT_EQ(err_.find("in use"), std::string::npos) << err_;
  EXPECT_FALSE(fs::exists(lockFile()));
}

INSTANTIATE_TEST_SUITE_P(Layouts, SaveLockE2E, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Installed" : "Portable";
                         });

}  // namespace
}  // namespace kovalmi
