// The settings file: volume, mute, the resolution, the language and the
// first start's help kept between runs; the player's comforts that keep them.
#include "platform/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "platform/player_settings.h"

namespace kovalmi::platform {
namespace {

namespace fs = std::filesystem;

class Log : public assets::LogSink {
 public:
  std::string text;
  int lines = 0;
  void write(std::string_view t) override {
    text.append(t);
    ++lines;
  }
};

class SettingsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("kovalmi-settings-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    path = (dir / "kovalmi/settings").string();
  }
  void TearDown() override { fs::remove_all(dir); }
  void write(const std::string& text) {
    fs::create_directories(dir / "kovalmi");
    std::ofstream(path, std::ios::binary) << text;
  }
  std::string read() {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  fs::path dir;
  std::string path;
};

TEST_F(SettingsFile, RoundTripsAndAMissingFileGivesTheDefaultsQuietly) {
  Log log;
  EXPECT_EQ(loadSettings(path, log), Settings{});
  EXPECT_EQ(log.lines, 0);
  EXPECT_FALSE(fs::exists(path));
  for (const Settings s :
       {Settings{0, false}, Settings{70, true}, Settings{100, false}, Settings{35, false},
        Settings{50, false, Resolution::Window}, Settings{60, true, Resolution::Fixed},
        Settings{40, false, Resolution::Automatic, Language::English, true},
        Settings{40, false, Resolution::Automatic, Language::Japanese, true}}) {
    ASSERT_TRUE(saveSettings(path, s));  // the folder is created
    EXPECT_EQ(loadSettings(path, log), s) << read();
  }
  EXPECT_EQ(log.lines, 0);
  EXPECT_FALSE(fs::exists(path + ".new"));
}

TEST_F(SettingsFile, CommentsSpacesAndUnknownKeysAreFine) {
  Log log;
  write("# mine\n\n  volume=40   # quiet\r\nmute = 1\nfuture = yes\nresolution =640x480 \n");
  const Settings s = loadSettings(path, log);
  EXPECT_EQ(s.volume, 40);
  EXPECT_TRUE(s.mute);
  EXPECT_EQ(s.resolution, Resolution::Fixed);
  EXPECT_EQ(log.lines, 0);
  // Without the line the game chooses, and a file written again leaves it out.
  EXPECT_EQ(formatSettings(Settings{}).find("resolution"), std::string::npos);
}

TEST_F(SettingsFile, ADamagedFileIsIgnoredWithOneLogLineAndWrittenAgain) {
  const std::string damaged[] = {
      "volume = 120\n",
      "volume = -10\n",
      "volume = ten\n",
      "volume = 50x\n",
      "mute = 2\n",
      "volume 50\n",
      "= 3\n",
      std::string("volume = 5\0\n", 12),
      "resolution = 800x600\n",
      "resolution = Window\n",
      "resolution =\n",
      "help_shown = 2\n",
      "help_shown = yes\n",
  };
  for (const std::string& text : damaged) {
    SCOPED_TRACE(text);
    write(text);
    Log log;
    EXPECT_EQ(loadSettings(path, log), Settings{});
    EXPECT_EQ(log.lines, 1);
    EXPECT_NE(log.text.find("damaged"), std::string::npos) << log.text;
    EXPECT_EQ(read(), formatSettings(Settings{}));
  }
  write(std::string(100000, 'v'));
  Log log;
  EXPECT_EQ(loadSettings(path, log), Settings{});
  EXPECT_EQ(log.lines, 1);
}

// What stands at the settings file's name is never waited on and never
// written through: a FIFO, a folder or a device gives the defaults at once
// with one log line and stays; a link planted at a temporary name the writer
// may pick is left alone; a symbolic link at the name (a dotfile manager's)
// stays a link, its target replaced.
TEST_F(SettingsFile, NothingAtTheNameIsWaitedOnOrWrittenThrough) {
  ::alarm(20);  // a wait on the FIFO ends the test instead of hanging it
  fs::create_directories(dir / "kovalmi");
  struct Case {
    const char* name;
    std::function<void()> make;
  };
  const std::vector<Case> cases = {
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0); }},
      {"a folder", [&] { fs::create_directory(path); }},
      {"a link to a device", [&] { fs::create_symlink("/dev/zero", path); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.make();
    const fs::file_type before = fs::symlink_status(path).type();
    Log log;
    EXPECT_EQ(loadSettings(path, log), Settings{});
    EXPECT_EQ(log.lines, 1) << log.text;
    EXPECT_NE(log.text.find("not a regular file"), std::string::npos) << log.text;
    EXPECT_EQ(fs::symlink_status(path).type(), before);
    fs::remove_all(path);
  }
  ::alarm(0);

  // Links planted where the writer makes its new file point at a victim.
  const fs::path victim = dir / "victim";
  std::ofstream(victim) << "victim";
  for (const std::string& planted :
       {path + ".new",
        (dir / "kovalmi" / (".settings." + std::to_string(::getpid()) + ".tmp")).string()})
    fs::create_symlink(victim, planted);
  Settings quiet;
  quiet.volume = 30;
  ASSERT_TRUE(saveSettings(path, quiet));
  EXPECT_EQ(read(), formatSettings(quiet));
  std::ifstream victimIn(victim);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(victimIn), {}), "victim");

  // A settings file that is a link (through a chain) keeps it.
  fs::remove(path);
  fs::create_directories(dir / "dotfiles");
  std::ofstream(dir / "dotfiles/settings") << "volume = 10\n";
  fs::create_symlink(dir / "dotfiles/settings", dir / "kovalmi/middle");
  fs::create_symlink("middle", path);
  Log log;
  Settings loud = loadSettings(path, log);
  EXPECT_EQ(loud.volume, 10);
  loud.volume = 90;
  ASSERT_TRUE(saveSettings(path, loud));
  EXPECT_TRUE(fs::is_symlink(path));
  EXPECT_TRUE(fs::is_symlink(dir / "kovalmi/middle"));
  EXPECT_EQ(read(), formatSettings(loud));
  EXPECT_EQ(loadSettings(path, log).volume, 90);
}

// An unknown language (a later version's, or a typing error) gives Japanese
// with one log line, and the rest of the file holds; the file is not written.
TEST_F(SettingsFile, TheLanguageIsJaOrEnAndAnyOtherGivesJapanese) {
  struct Case {
    const char* value;
    Language language;
    bool known;
  };
  const Case cases[] = {
      {"en", Language::English, true},      {"ja", Language::Japanese, true},
      {" en ", Language::English, true},  // spaces around a value are not part of it
      {"EN", Language::Japanese, false},    {"english", Language::Japanese, false},
      {"de", Language::Japanese, false},    {"", Language::Japanese, false},
      {"en-GB", Language::Japanese, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const std::string text =
        std::string("volume = 40\nlanguage =") + c.value + "\nhelp_shown = 1\n";
    write(text);
    Log log;
    const Settings s = loadSettings(path, log);
    EXPECT_EQ(s.language, c.language);
    EXPECT_EQ(s.volume, 40);
    EXPECT_TRUE(s.helpShown);
    EXPECT_EQ(log.lines, c.known ? 0 : 1) << log.text;
    if (!c.known) {
      EXPECT_NE(log.text.find("line 2: unknown language"), std::string::npos) << log.text;
      EXPECT_NE(log.text.find(path), std::string::npos) << log.text;
    }
    EXPECT_EQ(read(), text);
  }
}

class SilentAudio : public AudioDevice {
 public:
  int addSound(std::shared_ptr<const assets::Pcm>) override { return -1; }
  void play(int, int, bool) override {}
  void stop(int) override {}
  bool isPlaying(int) override { return false; }
};

// L switches the language and keeps it; a run's --lang holds for that run
// only, so other changes write the file's own language back; the first start
// is seen once.
TEST_F(SettingsFile, TheLanguageSwitchIsKeptAndARunsChoiceIsNot) {
  Log log;
  SilentAudio audio;
  {
    PlayerSettings player(path, log);
    player.load({}, false, Language::English);  // --lang en, no file yet
    EXPECT_EQ(player.language(), Language::English);
    EXPECT_TRUE(player.firstStart());
    EXPECT_FALSE(player.firstStart());
    player.apply(PlayerCommand::VolumeDown, audio);
    EXPECT_EQ(loadSettings(path, log).language, Language::Japanese) << read();
    EXPECT_EQ(player.apply(PlayerCommand::SwitchLanguage, audio), "日本語");
    EXPECT_EQ(player.language(), Language::Japanese);
    EXPECT_EQ(player.apply(PlayerCommand::SwitchLanguage, audio), "English");
  }
  PlayerSettings next(path, log);
  next.load({}, false);
  EXPECT_EQ(next.language(), Language::English) << read();
  EXPECT_EQ(next.settings().volume, 90);
  EXPECT_FALSE(next.firstStart());
  PlayerSettings headlessLike(path, log);
  headlessLike.load({}, false, Language::Japanese);
  EXPECT_EQ(headlessLike.language(), Language::Japanese);
  EXPECT_EQ(log.lines, 0) << log.text;
}

TEST(Settings, VolumeStepsStayInRangeAndUnmute) {
  Settings s{10, true};
  s.stepVolume(-1);
  EXPECT_EQ(s, (Settings{0, false}));
  s.stepVolume(-1);
  EXPECT_EQ(s.volume, 0);
  s.volume = 95;
  s.stepVolume(1);
  EXPECT_EQ(s.volume, 100);
  EXPECT_EQ((Settings{60, true}).effectiveVolume(), 0);
  EXPECT_EQ((Settings{60, false}).effectiveVolume(), 60);
}

TEST(Settings, PathFollowsXdgConfigHomeThenHome) {
  const char* oldXdg = std::getenv("XDG_CONFIG_HOME");
  const char* oldHome = std::getenv("HOME");
  const std::string savedXdg = oldXdg ? oldXdg : "", savedHome = oldHome ? oldHome : "";
  setenv("XDG_CONFIG_HOME", "/tmp/cfg", 1);
  setenv("HOME", "/home/p", 1);
  EXPECT_EQ(settingsPath(), "/tmp/cfg/kovalmi/settings");
  setenv("XDG_CONFIG_HOME", "relative", 1);  // not absolute: ignored
  EXPECT_EQ(settingsPath(), "/home/p/.config/kovalmi/settings");
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(settingsPath(), "/home/p/.config/kovalmi/settings");
  unsetenv("HOME");
  EXPECT_EQ(settingsPath(), "");
  if (oldXdg) setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1);
  if (oldHome) setenv("HOME", savedHome.c_str(), 1);
}

}  // namespace
}  // namespace kovalmi::platform
