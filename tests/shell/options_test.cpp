/*
 * Feeds argument lists to parseOptions and checks the exit status, the filled Options and the text
 * written to the two streams. Each test goes through parse, which builds the argument array and
 * returns all the results in one Parsed. An empty exit means the options were accepted, 0 follows
 * --help or --version, and 2 follows a refused command line.
 */
#include "shell/options.h"

#include <gtest/gtest.h>

#include <sstream>

#include "../support/temp_dir.h"

namespace kovalmi {
namespace {

struct Parsed {
  std::optional<int> exit;
  Options options;
  std::string out, err;
};

Parsed parse(std::vector<const char*> args) {
  // Index 0 is the program's own name, as in main; without it the first real option would be taken
  // for that name. {"-C", "/"} thus goes in with a count of 3.
  args.insert(args.begin(), "kovalmi");
  Parsed p;
  std::ostringstream out, err;
  p.exit = parseOptions(static_cast<int>(args.size()), args.data(), p.options, out, err);
  p.out = out.str();
  p.err = err.str();
  return p;
}

// -C takes a folder of any name (UTF-8, as the file layer reads it) and
// refuses a file or nothing there with CLI11's two messages.
TEST(Options, RootIsAFolder) {
  testing::TempDir dir("options");
  dir.write("ゲーム é/data/x", "x");
  dir.write("file", "x");
  // parse takes bare pointers, so these named strings own the characters during the call; they are
  // also the exact text expected back in root and in the messages.
  const std::string folder = (dir / "ゲーム é").string(), file = (dir / "file").string(),
                    missing = (dir / "nowhere").string();
  const auto taken = parse({"-C", folder.c_str(), "--headless"});
  ASSERT_FALSE(taken.exit) << taken.err;
  EXPECT_EQ(taken.options.root, folder);
  const struct {
    std::string path, message;
  } refused[] = {{file, "Directory is actually a file: " + file},
                 {missing, "Directory does not exist: " + missing}};
  for (const auto& c : refused) {
    const auto p = parse({"-C", c.path.c_str()});
    EXPECT_EQ(p.exit, 2) << c.path;
    // The message stands between the "kovalmi: " prefix and the usage text, so it is searched for,
    // not compared whole.
    EXPECT_NE(p.err.find(c.message), std::string::npos) << p.err;
  }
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
  // Only the first colon separates frame from path: "10:dir/b:c.png" gives frame 10 and keeps the
  // second colon in the path.
  EXPECT_EQ(o.screenshots[1].path, "dir/b:c.png");
  EXPECT_EQ(o.logPath, "-");

  const auto none = parse({});
  ASSERT_FALSE(none.exit);
  EXPECT_FALSE(none.options.headless);
  // A typed -1 is refused, so this value can only mean that --frames was not given.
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
  // 0 and 100 are the accepted ends of the volume range; -5 and 101 are refused below.
  EXPECT_EQ(record.options.volume, 0);
  EXPECT_EQ(record.options.recordPath, "s.rec");
  const auto replay =
      parse({"--replay", "s.rec", "--save-after-replay", "--volume", "100", "--headless"});
  ASSERT_FALSE(replay.exit) << replay.err;
  // --save-after-replay is accepted here because --replay is present; alone it is refused.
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
  // rfind from position 0 is a starts-with test, so the version text after the name is free to
  // change.
  EXPECT_EQ(version.out.rfind("kovalmi ", 0), 0u) << version.out;
}

TEST(Options, BadOptionsGiveOneLineAndTheUsageAndExitTwo) {
  // Limits are tested one step outside: 4294967296 is one more than the largest 32-bit seed, and
  // screenshot frames count from 1 up to --frames, so 6 of 5 fails. The later rows pair options
  // that exclude each other, such as --replay with --keys.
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
    // Searching from the first newline proves that the usage follows the error line. With no
    // newline the search starts at npos and finds nothing, so the check fails then too.
    const std::size_t firstNewline = p.err.find('\n');
    EXPECT_NE(p.err.find("Usage:", firstNewline), std::string::npos) << p.err;
  }
}

}  // namespace
}  // namespace kovalmi
