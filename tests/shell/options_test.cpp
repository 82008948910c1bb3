#include "shell/options.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace kovalmi {
namespace {

struct Parsed {
  std::optional<int> exit;
  Options options;
  std::string out, err;
};

Parsed parse(std::vector<const char*> args) {
  args.insert(args.begin(), "kovalmi");
  Parsed p;
  std::ostringstream out, err;
  p.exit = parseOptions(static_cast<int>(args.size()), args.data(), p.options, out, err);
  p.out = out.str();
  p.err = err.str();
  return p;
}

TEST(Options, EveryOptionParsed) {
  const auto p = parse({"-C", "/", "--headless", "--frames", "30", "--keys", "k.txt", "--seed",
                        "4294967295", "--trace", "t.bin", "--screenshot", "2:a.png", "--screenshot",
                        "10:dir/b:c.png", "--log", "-"});
  ASSERT_FALSE(p.exit) << p.err;
  const Options& o = p.options;
  EXPECT_EQ(o.root, "/");
  EXPECT_TRUE(o.headless);
  EXPECT_EQ(o.frames, 30);
  EXPECT_EQ(o.keysPath, "k.txt");
  EXPECT_EQ(o.seed, 4294967295u);
  EXPECT_EQ(o.tracePath, "t.bin");
  ASSERT_EQ(o.screenshots.size(), 2u);
  EXPECT_EQ(o.screenshots[0].frame, 2);
  EXPECT_EQ(o.screenshots[0].path, "a.png");
  EXPECT_EQ(o.screenshots[1].frame, 10);
  EXPECT_EQ(o.screenshots[1].path, "dir/b:c.png");
  EXPECT_EQ(o.logPath, "-");

  const auto none = parse({});
  ASSERT_FALSE(none.exit);
  EXPECT_FALSE(none.options.headless);
  EXPECT_EQ(none.options.frames, -1);
  EXPECT_FALSE(none.options.seed);
  EXPECT_TRUE(none.options.screenshots.empty());
  EXPECT_FALSE(none.options.mute);
  EXPECT_FALSE(none.options.volume);
  EXPECT_TRUE(none.options.recordPath.empty());
  EXPECT_TRUE(none.options.replayPath.empty());
  EXPECT_FALSE(none.options.saveAfterReplay);
}

TEST(Options, ComfortsAndSessionRecordings) {
  const auto record = parse({"--mute", "--volume", "0", "--record", "s.rec", "--keys", "k.txt"});
  ASSERT_FALSE(record.exit) << record.err;
  EXPECT_TRUE(record.options.mute);
  EXPECT_EQ(record.options.volume, 0);
  EXPECT_EQ(record.options.recordPath, "s.rec");
  const auto replay =
      parse({"--replay", "s.rec", "--save-after-replay", "--volume", "100", "--headless"});
  ASSERT_FALSE(replay.exit) << replay.err;
  EXPECT_EQ(replay.options.replayPath, "s.rec");
  EXPECT_TRUE(replay.options.saveAfterReplay);
  EXPECT_EQ(replay.options.volume, 100);
  EXPECT_FALSE(replay.options.language);  // the kit decides: settings or Japanese
  EXPECT_EQ(parse({"--lang", "en"}).options.language, Language::English);
  EXPECT_EQ(parse({"--lang=ja", "--headless"}).options.language, Language::Japanese);
}

TEST(Options, HelpAndVersionExitZero) {
  const auto help = parse({"--help"});
  EXPECT_EQ(help.exit, 0);
  for (const char* option :
       {"--root", "--headless", "--frames", "--keys", "--seed", "--trace", "--screenshot", "--log",
        "--version", "--mute", "--volume", "--record", "--replay", "--save-after-replay", "--lang"})
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  const auto version = parse({"--version"});
  EXPECT_EQ(version.exit, 0);
  EXPECT_EQ(version.out.rfind("kovalmi ", 0), 0u) << version.out;
}

TEST(Options, BadOptionsGiveOneLineAndTheUsageAndExitTwo) {
  const std::vector<std::vector<const char*>> cases = {
      {"--bogus"},
      {"extra"},
      {"--frames"},
      {"--frames", "-1"},
      {"--frames", "ten"},
      {"--frames", "99999999999"},
      {"--seed", "-1"},
      {"--seed", "4294967296"},
      {"--seed", "12x"},
      {"--screenshot", "3"},
      {"--screenshot", "0:a.png"},
      {"--screenshot", "x:a.png"},
      {"--screenshot", "3:"},
      {"-C", "/nonexistent/folder"},
      {"--keys", ""},
      {"--frames", "5", "--screenshot", "6:a.png"},  // after the last frame: never written
      {"--frames", "0", "--screenshot", "1:a.png"},
      {"--seed", "\x1b[2J"},
      {"--volume", "101"},
      {"--volume", "-5"},
      {"--volume", "loud"},
      {"--lang", "de"},
      {"--lang", "EN"},
      {"--lang", ""},
      {"--lang"},
      {"--record", ""},
      {"--replay", ""},
      {"--replay", "s.rec", "--keys", "k.txt"},
      {"--replay", "s.rec", "--seed", "3"},
      {"--replay", "s.rec", "--record", "t.rec"},
      {"--save-after-replay"},
      {"--reset", "--headless"},
      {"--reset", "--frames", "3"},
      {"--reset", "--replay", "s.rec"},
  };
  for (const auto& args : cases) {
    const auto p = parse(args);
    EXPECT_EQ(p.exit, 2) << args[0];
    EXPECT_EQ(p.err.rfind("kovalmi: ", 0), 0u) << p.err;
    EXPECT_EQ(p.err.find('\x1b'), std::string::npos)
        << "control bytes are shown escaped: " << p.err;
    const std::size_t firstNewline = p.err.find('\n');
    EXPECT_NE(p.err.find("Usage:", firstNewline), std::string::npos) << p.err;
  }
}

// Outputs are checked before any is opened; the game's own files are never
// an output, whatever the name.
TEST(Options, OutputPathsAreCheckedBeforeAnyIsOpened) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(::testing::TempDir()) / "options_outputs";
  fs::remove_all(dir);
  fs::create_directories(dir / "game/Data/push1");
  fs::create_directories(dir / "out");
  std::ofstream(dir / "game/Data/savedata.DAT") << "save";
  std::ofstream(dir / "game/Data/push1/Savedata2.dat") << "factory";
  std::ofstream(dir / "out/old.log") << "old";
  fs::create_hard_link(dir / "game/Data/savedata.DAT", dir / "out/linked.dat");
  fs::create_directory_symlink(dir / "game/Data", dir / "out/data");
  ASSERT_EQ(::mkfifo((dir / "out/fifo").c_str(), 0666), 0);
  struct Case {
    std::string path;
    std::string reason;  // "" = may be written
  };
  const std::vector<Case> cases = {
      {"out/new.bin", ""},
      {"out/old.log", ""},
      {"/dev/null", ""},
      {"game/new.bin", ""},  // the game folder itself is not the data folder
      {"missing/x.bin", "does not exist"},
      {"out/old.log/x.bin", "is not a folder"},
      {"out", "is a folder"},
      {"out/fifo", "not a regular file"},
      {"game/Data/savedata.DAT", "save file"},
      {"game/Data/push1/Savedata2.dat", "factory save file"},
      {"out/linked.dat", "save file"},
      {"game/Data/new.png", "data folder"},
      {"game/Data/push1/new.png", "data folder"},
      {"out/data/new.png", "data folder"},
      {"out/data/../Data/x", "data folder"},
  };
  for (const Case& c : cases) {
    const std::string path = c.path[0] == '/' ? c.path : (dir / c.path).string();
    const std::string reason = checkOutputPath(path, dir / "game");
    if (c.reason.empty())
      EXPECT_EQ(reason, "") << c.path;
    else
      EXPECT_NE(reason.find(c.reason), std::string::npos) << c.path << ": " << reason;
  }
  EXPECT_FALSE(fs::exists(dir / "out/new.bin"));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace kovalmi
