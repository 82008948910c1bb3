// Drives the real program headless, as a player's script or CI would.
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "core/game_state.h"
#include "support/temp_dir.h"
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
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

int32_t intAt(const std::vector<uint8_t>& b, std::size_t at) {
  return static_cast<int32_t>(
      static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
      (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24));
}

class Kovalmi : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = temp_.path();
    fs::create_directories(dir_ / "root");
  }
  fs::path root() const { return dir_ / "root"; }

  // Runs the program in dir_ (its start directory); returns the exit code.
  // `unprivileged`: as the user nobody when the test runs as root (see
  // dropPrivileges); a run that takes longer than a minute is killed.
  int run(const std::vector<std::string>& args, bool unprivileged = false) {
    const pid_t pid = start(args, unprivileged);
    int status = 0;
    waitpid(pid, &status, 0);
    err_ = readText(dir_ / "stderr.txt");
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
  }
  pid_t start(const std::vector<std::string>& args, bool unprivileged = false) {
    const pid_t pid = fork();
    if (pid == 0) {
      if (chdir(dir_.c_str()) != 0) _exit(120);
      FILE* err = std::freopen("stderr.txt", "w", stderr);
      FILE* out = std::freopen("stdout.txt", "w", stdout);
      if (!err || !out) _exit(121);
      if (unprivileged && !dropPrivileges()) _exit(123);
      alarm(60);
      for (const auto& [name, value] : env_) setenv(name.c_str(), value.c_str(), 1);
      std::vector<char*> argv;
      std::string binary = binary_;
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
  void factoryZero() {
    writeFile(root() / "data/push1/Savedata2.dat", std::vector<uint8_t>(kGameStateBytes, 0));
  }
  // One model that loads, so that a run says nothing about missing assets.
  void oneModel() {
    const std::string model =
        "Metasequoia Document\r\nFormat Text Ver 1.0\r\n\r\nMaterial 1 {\r\n\t\"m\" col(1 1 1 "
        "1)\r\n}\r\nEof\r\n";
    writeFile(root() / "data/push1/dai.mqo", std::vector<uint8_t>(model.begin(), model.end()));
  }

  // Running as root, a test of what an ordinary player meets runs the game as
  // the user nobody (uid and gid 65534, no groups), as
  // `setpriv --reuid=65534 --regid=65534 --clear-groups` would; an ordinary
  // user already is one.
  static bool dropPrivileges() {
    if (geteuid() != 0) return true;
    return setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0;
  }
  // Whether runs with `unprivileged` work here; gives the test's folder (the
  // start directory and the game folder in it) to the user they run as.
  bool prepareUnprivileged() {
    if (geteuid() != 0) return true;
    const pid_t pid = fork();
    if (pid == 0) _exit(dropPrivileges() && geteuid() == 65534 ? 0 : 1);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
    for (const auto& e : fs::recursive_directory_iterator(dir_))
      if (lchown(e.path().c_str(), 65534, 65534) != 0) return false;
    return lchown(dir_.c_str(), 65534, 65534) == 0;
  }

  // Starts an endless run and returns once its first game frame is traced,
  // so that the game is past its start-up (and its signal handlers are in
  // place) however slow the machine is.
  pid_t startAndWaitForAFrame() {
    fs::remove(dir_ / "running.bin");
    const pid_t pid = start({"--headless", "-C", "root", "--trace", "running.bin"});
    for (int i = 0; i < 3000; ++i) {
      std::error_code ec;
      const auto size = fs::file_size(dir_ / "running.bin", ec);
      if (!ec && size >= kRecord) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return pid;
  }

  // A save of a machine the player cares about: 1000 coins in hand.
  std::vector<uint8_t> valuableSave() const {
    std::vector<uint8_t> save(kGameStateBytes, 0);
    save[28112] = 0xe8;
    save[28113] = 0x03;
    return save;
  }

  // The installed layout: a copy of the program as dir_/games/kovalmi beside
  // dir_/share/kovalmi (the game folder, with the factory file), and the
  // player's save folder dir_/xdg/kovalmi. Later runs start that copy.
  fs::path install() {
    const fs::path game = dir_ / "share/kovalmi";
    fs::create_directories(dir_ / "games");
    fs::copy_file(KOVALMI_BINARY, dir_ / "games/kovalmi");
    writeFile(game / "installed.txt", {});
    writeFile(game / "data/push1/Savedata2.dat", std::vector<uint8_t>(kGameStateBytes, 0));
    fs::create_directories(dir_ / "xdg/kovalmi");
    binary_ = (dir_ / "games/kovalmi").string();
    env_ = {{"XDG_DATA_HOME", (dir_ / "xdg").string()},
            {"XDG_CONFIG_HOME", (dir_ / "config").string()}};
    return dir_ / "xdg/kovalmi";
  }

  // A short recorded session of the game in root(), as `name` in dir_.
  void record(const std::string& name) {
    ASSERT_EQ(run({"--headless", "-C", "root", "--frames", "6", "--seed", "3", "--record", name}),
              0)
        << err_;
  }

  kovalmi::testing::TempDir temp_{"e2e"};  // removed when the test ends
  fs::path dir_;
  std::string err_;
  std::string binary_ = KOVALMI_BINARY;
  std::vector<std::pair<std::string, std::string>> env_;  // set for the runs
};

TEST_F(Kovalmi, FreshRootRunsThreeFramesAndLeavesAFullSave) {
  factoryZero();
  ASSERT_EQ(run({"--headless", "-C", "root", "--frames", "3", "--trace", "t.bin", "--seed", "1"}),
            0)
      << err_;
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
  EXPECT_EQ(readFile(root() / "data/push1/Savedata2.dat"),
            std::vector<uint8_t>(kGameStateBytes, 0));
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
    ASSERT_EQ(run({"--headless", "-C", "root", "--frames", "120", "--keys", "play.txt", "--seed",
                   "99", "--trace", trace}),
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
  EXPECT_EQ(
      run({"--headless", "-C", "root", "--keys", "keys.txt", "--trace", "t.bin", "--log", "l.txt"}),
      2);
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
  const pid_t pid = startAndWaitForAFrame();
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
  // No --log: the log's lines are not written; with not a single asset in
  // the folder, one line says that nothing loaded.
  EXPECT_EQ(err_.find("midi2.ogg"), std::string::npos) << err_;
  EXPECT_EQ(std::count(err_.begin(), err_.end(), '\n'), 1) << err_;
  EXPECT_NE(err_.find("none of the 36 models, images and sounds could be loaded"),
            std::string::npos)
      << err_;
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

// --- hostile input: saves, signals, outputs, archives ------------------------

// A save that is there but cannot be read is never replaced by the factory
// machine: the game says so and ends with status 1 before the first frame.
TEST_F(Kovalmi, UnreadableSaveIsKeptAndTheRunEndsWithStatusOne) {
  factoryZero();
  writeFile(root() / "data/Savedata.dat", valuableSave());
  if (!prepareUnprivileged()) GTEST_SKIP() << "cannot run the game as the user nobody here";
  fs::permissions(root() / "data/Savedata.dat", fs::perms::none);
  EXPECT_EQ(
      run({"--headless", "-C", "root", "--frames", "5", "--log", "log.txt", "--trace", "t.bin"},
          true),
      1)
      << err_;
  EXPECT_NE(err_.find("data/Savedata.dat"), std::string::npos) << err_;
  EXPECT_NE(err_.find("Permission denied"), std::string::npos) << err_;
  EXPECT_NE(readText(dir_ / "log.txt").find("Permission denied"), std::string::npos);
  EXPECT_TRUE(readFile(dir_ / "t.bin").empty()) << "no frame ran";
  fs::permissions(root() / "data/Savedata.dat", fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(readFile(root() / "data/Savedata.dat"), valuableSave());
}

// A save that fails says which file and why, and the exit status is 1; the
// previous save stays. Each way a save can fail that this machine can set up
// is tried; one it cannot (no root for chattr or mount) is skipped with a
// printed reason.
TEST_F(Kovalmi, FailedSaveSaysWhyAndEndsWithStatusOne) {
  auto shell = [](const std::string& command) { return std::system(command.c_str()) == 0; };
  struct Case {
    const char* name;
    bool unprivileged;
    std::function<bool(const fs::path& data)> plant;  // false: cannot be set up here
    std::function<void(const fs::path& data)> undo;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"a folder at the save's name", false,
       [](const fs::path& data) {
         fs::remove(data / "Savedata.dat");
         return fs::create_directories(data / "Savedata.dat");
       },
       [](const fs::path&) {}, "it is a folder, not a regular file"},
      {"a data folder that cannot be written", true,
       [](const fs::path& data) {
         fs::permissions(data, fs::perms::owner_read | fs::perms::owner_exec |
                                   fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
         return true;
       },
       [](const fs::path& data) { fs::permissions(data, fs::perms::all); }, "Permission denied"},
      {"an immutable data folder (chattr +i)", false,
       [&](const fs::path& data) { return shell("chattr +i '" + data.string() + "' 2>/dev/null"); },
       [&](const fs::path& data) { shell("chattr -i '" + data.string() + "' 2>/dev/null"); },
       "Operation not permitted"},
      {"a full file system", false,
       [&](const fs::path& data) {
         // 15 pages: the save and the factory file take 7 each.
         if (!shell("mount -t tmpfs -o size=60k tmpfs '" + data.string() + "' 2>/dev/null"))
           return false;
         writeFile(data / "push1/Savedata2.dat", std::vector<uint8_t>(kGameStateBytes, 0));
         writeFile(data / "Savedata.dat", valuableSave());
         return true;
       },
       [&](const fs::path& data) { shell("umount '" + data.string() + "' 2>/dev/null"); },
       "No space left on device"},
  };
  for (const Case& c : cases) {
    fs::remove_all(root() / "data");
    factoryZero();
    writeFile(root() / "data/Savedata.dat", valuableSave());
    if (c.unprivileged && !prepareUnprivileged()) {
      std::printf("skipped \"%s\": cannot run the game as the user nobody here\n", c.name);
      continue;
    }
    if (!c.plant(root() / "data")) {
      std::printf("skipped \"%s\": cannot set it up here (needs root)\n", c.name);
      continue;
    }
    const int status =
        run({"--headless", "-C", "root", "--frames", "3", "--log", "log.txt"}, c.unprivileged);
    const bool saveIsFile = fs::is_regular_file(root() / "data/Savedata.dat");
    const auto save = saveIsFile ? readFile(root() / "data/Savedata.dat") : std::vector<uint8_t>();
    std::size_t temporaries = 0;
    for (const auto& e : fs::directory_iterator(root() / "data"))
      temporaries += e.path().filename().string().rfind(".Savedata.dat.", 0) == 0;
    c.undo(root() / "data");
    EXPECT_EQ(status, 1) << c.name << ": " << err_;
    // One line about the save (the empty folder also gets the line that no
    // asset loaded).
    const std::size_t saveLine = err_.find("kovalmi: cannot save to ");
    ASSERT_NE(saveLine, std::string::npos) << c.name << ": " << err_;
    EXPECT_EQ(err_.find("kovalmi: cannot save to ", saveLine + 1), std::string::npos)
        << c.name << ": " << err_;
    EXPECT_NE(err_.find("Savedata.dat", saveLine), std::string::npos) << c.name << ": " << err_;
    EXPECT_NE(err_.find(c.reason), std::string::npos) << c.name << ": " << err_;
    EXPECT_NE(readText(dir_ / "log.txt").find(c.reason), std::string::npos) << c.name;
    if (saveIsFile) {
      EXPECT_EQ(save, valuableSave()) << c.name;
    }
    EXPECT_EQ(temporaries, 0u) << c.name;
  }
}

// Closing the terminal a game was started from (SIGHUP) saves as SIGTERM and
// SIGINT do.
TEST_F(Kovalmi, HangupAndInterruptSaveAsSigtermDoes) {
  for (int signal : {SIGHUP, SIGINT}) {
    fs::remove_all(root() / "data");
    factoryZero();
    const pid_t pid = startAndWaitForAFrame();
    kill(pid, signal);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status))
        << strsignal(signal) << ": killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << strsignal(signal);
    const auto save = readFile(root() / "data/Savedata.dat");
    ASSERT_EQ(save.size(), kGameStateBytes) << strsignal(signal);
    EXPECT_EQ(intAt(save, 28112), 500) << strsignal(signal);
  }
}

// Every option and output is checked before any file is opened: a bad one
// exits 2 and leaves every file as it was, also the outputs named before it.
TEST_F(Kovalmi, BadOutputsExitTwoBeforeAnyFileIsTouched) {
  factoryZero();
  writeFile(root() / "data/Savedata.dat", valuableSave());
  fs::create_directories(dir_ / "folder");
  ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0666), 0);
  const std::vector<uint8_t> keep = {'k', 'e', 'e', 'p', '\n'};
  struct Case {
    std::vector<std::string> args;
    const char* mention;
  };
  const std::vector<Case> cases = {
      {{"--trace", "/nonexistent/t.bin"}, "/nonexistent"},
      {{"--screenshot", "3:/nonexistent/dir/x.png"}, "/nonexistent/dir"},
      {{"--screenshot", "9:x.png"}, "frame 9"},  // after --frames 5: never written
      {{"--trace", "folder"}, "folder"},
      {{"--trace", "fifo"}, "regular file"},
      {{"--screenshot", "2:a.png", "--screenshot", "3:folder"}, "folder"},
  };
  for (const Case& c : cases) {
    writeFile(dir_ / "keep.log", keep);
    writeFile(dir_ / "keep.bin", keep);
    std::vector<std::string> args = {"--headless", "-C",    "root",    "--frames",
                                     "5",          "--log", "keep.log"};
    if (c.args[0] != "--trace") args.insert(args.end(), {"--trace", "keep.bin"});
    args.insert(args.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(run(args), 2) << c.args.back() << ": " << err_;
    EXPECT_NE(err_.find(c.mention), std::string::npos) << c.args.back() << ": " << err_;
    EXPECT_EQ(readFile(dir_ / "keep.log"), keep) << c.args.back();
    EXPECT_EQ(readFile(dir_ / "keep.bin"), keep) << c.args.back();
    EXPECT_FALSE(fs::exists(dir_ / "a.png")) << c.args.back();
    EXPECT_EQ(readFile(root() / "data/Savedata.dat"), valuableSave()) << c.args.back();
  }
}

// No output may be the save, the factory file or a file in the game's data
// folder, however it is named: through a link, a hard link, another case.
TEST_F(Kovalmi, OutputsMayNotPointIntoTheGamesData) {
  factoryZero();
  writeFile(root() / "data/Savedata.dat", valuableSave());
  fs::create_hard_link(root() / "data/Savedata.dat", dir_ / "hardlink.dat");
  fs::create_directory_symlink(root() / "data", dir_ / "datalink");
  const std::vector<std::vector<std::string>> cases = {
      {"--trace", "root/data/Savedata.dat"},
      {"--log", "root/data/push1/Savedata2.dat"},
      {"--screenshot", "2:root/data/push1/shot.png"},
      {"--trace", "root/data/new.bin"},
      {"--trace", "hardlink.dat"},
      {"--log", "datalink/Savedata.dat"},
      {"--log", "datalink/../data/other.txt"},
  };
  for (const auto& option : cases) {
    std::vector<std::string> args = {"--headless", "-C", "root", "--frames", "3"};
    args.insert(args.end(), option.begin(), option.end());
    EXPECT_EQ(run(args), 2) << option.back() << ": " << err_;
    EXPECT_NE(err_.find(option[0]), std::string::npos) << err_;
    EXPECT_EQ(readFile(root() / "data/Savedata.dat"), valuableSave()) << option.back();
    EXPECT_EQ(readFile(root() / "data/push1/Savedata2.dat"),
              std::vector<uint8_t>(kGameStateBytes, 0));
    EXPECT_FALSE(fs::exists(root() / "data/new.bin"));
    EXPECT_FALSE(fs::exists(root() / "data/push1/shot.png"));
  }
}

// Only archives for folders inside the game folder stand in for them: one
// for the game folder itself or a folder above it is never opened. And when
// not a single asset loads, standard error says so once.
TEST_F(Kovalmi, ArchivesBesideOrAboveTheGameFolderAreIgnored) {
  factoryZero();
  const std::string model =
      "Metasequoia Document\r\nFormat Text Ver 1.0\r\n\r\nMaterial 1 {\r\n\t\"m\" col(1 1 1 "
      "1)\r\n}\r\nEof\r\n";
  writeFile(root() / "data/push1/dai.mqo", std::vector<uint8_t>(model.begin(), model.end()));
  // An empty archive (no entries) standing for the game folder itself.
  {
    const fs::path empty = dir_ / "empty";
    fs::create_directories(empty);
    ASSERT_EQ(std::system(("'" KOVALMI_PACK_BINARY "' create '" + (dir_ / "root.pack").string() +
                           "' '" + empty.string() + "'")
                              .c_str()),
              0);
  }
  ASSERT_EQ(run({"--headless", "-C", "root", "--frames", "2", "--log", "log.txt"}), 0) << err_;
  const std::string log = readText(dir_ / "log.txt");
  EXPECT_NE(log.find("loaded model data\\push1\\dai.mqo"), std::string::npos) << log;
  EXPECT_TRUE(err_.empty()) << err_;

  fs::remove(root() / "data/push1/dai.mqo");
  ASSERT_EQ(run({"--headless", "-C", "root", "--frames", "2"}), 0) << err_;
  EXPECT_NE(err_.find("none of the 36 models, images and sounds could be loaded"),
            std::string::npos)
      << err_;
}

// Control bytes from a key script are shown escaped, never sent raw to the
// terminal.
TEST_F(Kovalmi, ControlBytesInMessagesAreEscaped) {
  factoryZero();
  writeFile(dir_ / "keys.txt", {'1', ' ', '2', ' ', 0x1b, '[', '2', 'J', '\n'});
  EXPECT_EQ(run({"--headless", "-C", "root", "--keys", "keys.txt"}), 2);
  EXPECT_EQ(err_.find('\x1b'), std::string::npos) << err_;
  EXPECT_NE(err_.find("\\x1b[2J"), std::string::npos) << err_;
}

// --- the file rules: inputs, outputs and the game's files --------------------

// No output of a run may be one of its inputs or a file of the game, by any
// name: each case leaves every file as it was and exits 2 with one line.
TEST_F(Kovalmi, OutputsThatAreTheRunsInputsOrTheGamesFilesAreRefused) {
  factoryZero();
  writeFile(root() / "data/Savedata.dat", valuableSave());
  record("r.rec");
  writeFile(dir_ / "k.txt", {'1', ' ', '2', ' ', '5', '7', '\n'});
  // A packed game folder: its data in an archive beside the loose files.
  {
    fs::create_directories(dir_ / "packsource/push1");
    writeFile(dir_ / "packsource/push1/note.txt", {'x'});
    ASSERT_EQ(std::system(("'" KOVALMI_PACK_BINARY "' create '" + (root() / "data.pack").string() +
                           "' '" + (dir_ / "packsource").string() + "' >/dev/null")
                              .c_str()),
              0);
  }
  fs::create_symlink(root() / "data/new.bin", dir_ / "dangling");
  fs::create_symlink("dangling", dir_ / "chain");
  fs::create_symlink(root() / "data/Savedata.dat", dir_ / "savelink");
  struct Case {
    std::vector<std::string> args;
    const char* mention;
  };
  const std::vector<Case> cases = {
      {{"--replay", "r.rec", "--trace", "r.rec"}, "input of this run (--replay)"},
      {{"--keys", "k.txt", "--record", "k.txt"}, "input of this run (--keys)"},
      {{"--keys", "k.txt", "--log", "k.txt"}, "input of this run (--keys)"},
      {{"--trace", "root/data.pack"}, "inside the game folder"},
      {{"--trace", "dangling"}, "inside the game folder"},
      {{"--screenshot", "2:chain"}, "inside the game folder"},
      {{"--record", "savelink"}, "the save file"},
      {{"--trace", "t.bin", "--log", "t.bin"}, "also the output of --log"},
      {{"--screenshot", "2:a.png", "--screenshot", "3:a.png"}, "also the output of --screenshot"},
  };
  const std::vector<fs::path> kept = {dir_ / "r.rec", dir_ / "k.txt", root() / "data.pack",
                                      root() / "data/Savedata.dat"};
  std::vector<std::vector<uint8_t>> before;
  for (const fs::path& f : kept) before.push_back(readFile(f));
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--headless", "-C", "root", "--frames", "3"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::string shown;
    for (const std::string& a : c.args) shown += a + " ";
    SCOPED_TRACE(shown);
    EXPECT_EQ(run(args), 2) << err_;
    EXPECT_NE(err_.find(c.mention), std::string::npos) << err_;
    EXPECT_EQ(std::count(err_.begin(), err_.end(), '\n'), 1) << err_;
    for (std::size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(readFile(kept[i]), before[i]);
    EXPECT_FALSE(fs::exists(root() / "data/new.bin"));
    EXPECT_FALSE(fs::exists(dir_ / "t.bin"));
    EXPECT_FALSE(fs::exists(dir_ / "a.png"));
  }
}

// In the installed layout the save lies in the player's save folder: a hard
// link to it outside that folder is the save all the same, and nothing may be
// written inside the folder or the installed game folder.
TEST_F(Kovalmi, InstalledOutputsMayNotBeTheSaveOrLieInItsFolders) {
  const fs::path saves = install();
  writeFile(saves / "Savedata.dat", valuableSave());
  fs::create_hard_link(saves / "Savedata.dat", dir_ / "hard.dat");
  fs::create_symlink(saves / "new.log", dir_ / "dangling");
  const std::vector<std::vector<std::string>> cases = {
      {"--log", "hard.dat"},
      {"--trace", "hard.dat"},
      {"--log", "dangling"},
      {"--record", "xdg/kovalmi/other.rec"},
      {"--trace", "share/kovalmi/data/push1/Savedata2.dat"},
      {"--screenshot", "2:share/kovalmi/new.png"},
  };
  for (const auto& option : cases) {
    std::vector<std::string> args = {"--headless", "--frames", "3"};
    args.insert(args.end(), option.begin(), option.end());
    EXPECT_EQ(run(args), 2) << option.back() << ": " << err_;
    EXPECT_EQ(err_.rfind("kovalmi: " + option[0], 0), 0u) << err_;
    EXPECT_EQ(readFile(saves / "Savedata.dat"), valuableSave());
    EXPECT_FALSE(fs::exists(saves / "new.log"));
    EXPECT_FALSE(fs::exists(saves / "other.rec"));
    EXPECT_FALSE(fs::exists(dir_ / "share/kovalmi/new.png"));
  }
  // The same run with its outputs elsewhere plays and saves.
  ASSERT_EQ(run({"--headless", "--frames", "3", "--log", "log.txt"}), 0) << err_;
  EXPECT_EQ(readFile(saves / "Savedata.dat").size(), kGameStateBytes);
}

// Inputs are opened without waiting: a FIFO, a folder or a device named as
// one is refused at once (the run's alarm would end a run that waits).
TEST_F(Kovalmi, InputsThatAreNoRegularFilesAreRefusedAtOnce) {
  factoryZero();
  ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0666), 0);
  fs::create_directories(dir_ / "folder");
  const std::vector<std::vector<std::string>> cases = {
      {"--replay", "fifo"}, {"--replay", "folder"}, {"--replay", "/dev/zero"},
      {"--keys", "fifo"},   {"--keys", "folder"},   {"--keys", "/dev/zero"},
  };
  for (const auto& option : cases) {
    std::vector<std::string> args = {"--headless", "-C", "root", "--frames", "3"};
    args.insert(args.end(), option.begin(), option.end());
    EXPECT_EQ(run(args), 2) << option.back() << ": " << err_;
    EXPECT_NE(err_.find("not a regular file"), std::string::npos) << err_;
    EXPECT_FALSE(fs::exists(root() / "data/Savedata.dat"));
  }
}

// A failure to write an output ends the run with status 1 and a line naming
// it, the machine saved all the same. /dev/full takes no byte.
TEST_F(Kovalmi, AnOutputThatCannotBeWrittenEndsWithStatusOne) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  factoryZero();
  oneModel();
  const std::vector<std::vector<std::string>> cases = {
      {"--trace", "/dev/full"},
      {"--log", "/dev/full"},
      {"--record", "/dev/full"},
      {"--screenshot", "2:/dev/full"},
  };
  for (const auto& option : cases) {
    fs::remove(root() / "data/Savedata.dat");
    std::vector<std::string> args = {"--headless", "-C", "root", "--frames", "3"};
    args.insert(args.end(), option.begin(), option.end());
    EXPECT_EQ(run(args), 1) << option[0] << ": " << err_;
    EXPECT_NE(err_.find(option[0] + " /dev/full"), std::string::npos) << err_;
    EXPECT_NE(err_.find("No space left"), std::string::npos) << err_;
    EXPECT_EQ(std::count(err_.begin(), err_.end(), '\n'), 1) << err_;
    EXPECT_EQ(readFile(root() / "data/Savedata.dat").size(), kGameStateBytes) << option[0];
  }
}

// A save folder the player may not search hides whether a save is there: the
// run says so and ends with status 1 rather than starting another machine.
TEST_F(Kovalmi, AnUnsearchableSaveFolderEndsWithStatusOneAndSaysSo) {
  struct Case {
    const char* name;
    bool installed;
  };
  for (const Case c : {Case{"portable", false}, Case{"installed", true}}) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_);
    fs::create_directories(root());
    factoryZero();
    const fs::path folder = c.installed ? install() : root() / "data";
    writeFile(folder / "Savedata.dat", valuableSave());
    if (!prepareUnprivileged()) GTEST_SKIP() << "cannot run the game as the user nobody here";
    fs::permissions(folder, fs::perms::none);
    std::vector<std::string> args = {"--headless", "--frames", "3", "--trace", "t.bin"};
    if (!c.installed) args.insert(args.end(), {"-C", "root"});
    EXPECT_EQ(run(args, true), 1) << err_;
    EXPECT_NE(err_.find("Permission denied"), std::string::npos) << err_;
    EXPECT_NE(err_.find("Savedata.dat"), std::string::npos) << err_;
    EXPECT_TRUE(readFile(dir_ / "t.bin").empty()) << "no frame ran";
    fs::permissions(folder, fs::perms::owner_all);
    EXPECT_EQ(readFile(folder / "Savedata.dat"), valuableSave());
    binary_ = KOVALMI_BINARY;
    env_.clear();
  }
}

// --- replays and the save ------------------------------------------------------

// The recording's events of its last block, changed by `change`: the block
// is packed again with a right header, so only the events are wrong.
std::vector<uint8_t> withLastEvents(std::vector<uint8_t> recording,
                                    const std::function<void(std::vector<uint8_t>&)>& change) {
  auto u32 = [&](std::size_t at) {
    return static_cast<uint32_t>(recording[at]) | static_cast<uint32_t>(recording[at + 1]) << 8 |
           static_cast<uint32_t>(recording[at + 2]) << 16 |
           static_cast<uint32_t>(recording[at + 3]) << 24;
  };
  std::size_t last = 24;
  while (last + 16 + u32(last + 4) < recording.size()) last += 16 + u32(last + 4);
  std::vector<uint8_t> raw(u32(last));
  uLongf rawSize = raw.size();
  EXPECT_EQ(uncompress(raw.data(), &rawSize, recording.data() + last + 16, u32(last + 4)), Z_OK);
  change(raw);
  uLongf storedSize = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> stored(storedSize);
  EXPECT_EQ(compress(stored.data(), &storedSize, raw.data(), static_cast<uLong>(raw.size())), Z_OK);
  stored.resize(storedSize);
  const uint32_t firstFrame = u32(last + 12);
  recording.resize(last);
  for (const uint32_t v :
       {static_cast<uint32_t>(raw.size()), static_cast<uint32_t>(stored.size()),
        static_cast<uint32_t>(crc32(0, stored.data(), stored.size())), firstFrame})
    for (int i = 0; i < 4; ++i) recording.push_back(static_cast<uint8_t>(v >> (8 * i)));
  recording.insert(recording.end(), stored.begin(), stored.end());
  return recording;
}

// --save-after-replay keeps the machine only of a recording replayed whole:
// to its end mark, undamaged, nothing after it, not stopped by --frames. Each
// other case leaves the save as it was and ends with status 1 and one line;
// so does every damaged recording without the option.
TEST_F(Kovalmi, OnlyARecordingReplayedWholeIsSaved) {
  factoryZero();
  oneModel();
  record("r.rec");
  const std::vector<uint8_t> recording = readFile(dir_ / "r.rec");
  constexpr uint8_t kEnd = 13, kKitInit = 1;
  std::vector<uint8_t> whole;
  const auto checked = withLastEvents(recording, [&](std::vector<uint8_t>& raw) {
    EXPECT_EQ(raw.back(), kEnd);
    EXPECT_EQ(raw.front(), kKitInit);
  });
  ASSERT_EQ(checked, recording) << "the recording is packed as the test packs it";
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    std::vector<std::string> extra;
    const char* words;
  };
  const std::vector<Case> cases = {
      {"without its end mark",
       withLastEvents(recording, [](std::vector<uint8_t>& raw) { raw.pop_back(); }),
       {},
       "cut short"},
      {"an unknown event for its end mark",
       withLastEvents(recording, [](std::vector<uint8_t>& raw) { raw.back() = 99; }),
       {},
       "unknown event 99"},
      {"events after its end mark",
       withLastEvents(recording, [&](std::vector<uint8_t>& raw) { raw.push_back(kEnd); }),
       {},
       "after its end mark"},
      {"damaged at its first event",
       withLastEvents(recording, [](std::vector<uint8_t>& raw) { raw.front() = 99; }),
       {},
       "unknown event 99"},
      {"stopped by --frames", recording, {"--frames", "3"}, "before the end of its recording"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(dir_ / "bad.rec", c.bytes);
    for (const bool save : {true, false}) {
      writeFile(root() / "data/Savedata.dat", valuableSave());
      std::vector<std::string> args = {"--headless", "-C", "root", "--replay", "bad.rec"};
      if (save) args.push_back("--save-after-replay");
      args.insert(args.end(), c.extra.begin(), c.extra.end());
      const int status = run(args);
      EXPECT_EQ(readFile(root() / "data/Savedata.dat"), valuableSave());
      if (!save && !c.extra.empty()) {
        EXPECT_EQ(status, 0) << err_;  // a replay stopped early is no fault
        continue;
      }
      EXPECT_EQ(status, 1) << err_;
      EXPECT_NE(err_.find(c.words), std::string::npos) << err_;
      EXPECT_NE(err_.find(save ? "the machine is not saved" : "bad.rec"), std::string::npos)
          << err_;
      EXPECT_EQ(std::count(err_.begin(), err_.end(), '\n'), 1) << err_;
      EXPECT_EQ(err_.find("the kit cannot start"), std::string::npos) << err_;
    }
  }
  // The whole recording is saved.
  writeFile(root() / "data/Savedata.dat", valuableSave());
  EXPECT_EQ(run({"--headless", "-C", "root", "--replay", "r.rec", "--save-after-replay"}), 0)
      << err_;
  EXPECT_NE(readFile(root() / "data/Savedata.dat"), valuableSave());
}

}  // namespace
}  // namespace kovalmi
