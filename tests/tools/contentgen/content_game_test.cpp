// The game itself started on the generated folders: every asset loads from
// loose files and from the archives, and the screenshots show the machine.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <sstream>

#include "assets/image.h"
#include "content_test_support.h"
#include "core/game_state.h"

namespace kovalmi::content_test {
namespace {

namespace fs = std::filesystem;

// Runs the game binary headless on scratch copies of a game folder and judges it from outside, by
// exit status, log text and one screenshot. runAndCount starts the process, waits for it, then
// turns the log into counts that the loading tests compare with fixed totals. The view test edits
// a save before the run and passes the resulting picture to distinctColours. Each run gets its own
// ScratchDir, while the pictures go to kScreens and outlive the test.
const fs::path kGame = KOVALMI_GAME_BINARY;
const fs::path kScreens = KOVALMI_SCREENS_DIR;

// The whole log is kept in text, so a wrong count can print what the game really reported.
struct LoadCounts {
  int models = 0, images = 0, sounds = 0, errors = 0;
  std::string text;
};

// Blocks until the game exits. A non-zero exit is recorded as a failure but does not stop the
// counting, and a log that was not written reads as empty, so the load counts stay 0 and the
// totals fail too.
LoadCounts runAndCount(const fs::path& root, const fs::path& log, const std::string& extra = "") {
  const std::string cmd = kGame.string() + " --headless -C " + root.string() + " --seed 7 --log " +
                          log.string() + " " + extra + " > /dev/null 2>&1";
  LoadCounts c;
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  const std::vector<uint8_t> bytes = readBytes(log);
  c.text.assign(bytes.begin(), bytes.end());
  std::istringstream lines(c.text);
  for (std::string line; std::getline(lines, line);) {
    // rfind with position 0 can match only at the start of the line, so this is a prefix test; the
    // bool adds 0 or 1.
    c.models += line.rfind("loaded model ", 0) == 0;
    c.images += line.rfind("loaded image ", 0) == 0;
    c.sounds += line.rfind("loaded sound ", 0) == 0;
    // Matches anywhere in the line, with case counting, and a line holding both words still counts
    // once.
    c.errors += line.find("Error") != std::string::npos || line.find("cannot") != std::string::npos;
  }
  return c;
}

TEST(ContentInGame, EveryAssetLoadsFromTheLooseFolder) {
  ScratchDir dir("loose");
  fs::copy(kGameDir, dir.path() / "game", fs::copy_options::recursive);
  // Savedata2.dat stays, but the run must start without a Savedata.dat copied from the build.
  // Removing a file that is not there is no error.
  fs::remove(dir.path() / "game/data/Savedata.dat");
  const LoadCounts c = runAndCount(dir.path() / "game", dir.path() / "log.txt", "--frames 3");
  // Exact totals: an asset logged twice fails just as a missing one does. The 16 models are as
  // many as the inspector table below lists.
  EXPECT_EQ(c.models, 16) << c.text;
  EXPECT_EQ(c.images, 8) << c.text;
  EXPECT_EQ(c.sounds, 12) << c.text;
  EXPECT_EQ(c.errors, 0) << c.text;
}

#ifdef KOVALMI_MQO_TOOL
// The model inspector reads every generated model with the game's reader and
// builder and reports the frames the scene drawing relies on.
TEST(ContentTools, ModelInspectorShowsEveryModelsFrames) {
  const struct {
    const char* name;
    int frames;
  } table[] = {{"dai", 4},     {"push", 1},  {"wa", 1},    {"ber", 1},  {"ll", 1},   {"winer", 11},
               {"susumu", 13}, {"dooll", 1}, {"hosi", 6},  {"loo", 8},  {"ranp", 8}, {"coin", 1},
               {"coin1", 1},   {"coin2", 1}, {"coin3", 1}, {"coin4", 1}};
  ScratchDir dir("mqo");
  for (const auto& row : table) {
    SCOPED_TRACE(row.name);
    const fs::path json = dir.path() / (std::string(row.name) + ".json");
    // Standard error goes into the same file, so the text shown on a failed count also holds the
    // tool's messages.
    const std::string cmd = std::string(KOVALMI_MQO_TOOL) + " info " +
                            (kGameDir / "data/push1" / (std::string(row.name) + ".mqo")).string() +
                            " > " + json.string() + " 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    const std::vector<uint8_t> bytes = readBytes(json);
    const std::string text(bytes.begin(), bytes.end());
    int frames = 0, meshes = 0;
    // Counts the frames by their "index" keys, each search starting one character past the last
    // hit; dai must give 4.
    for (std::size_t at = text.find("\"index\""); at != std::string::npos;
         at = text.find("\"index\"", at + 1))
      ++frames;
    // The literal includes the space after the colon, so this count depends on the tool's JSON
    // spacing.
    for (std::size_t at = text.find("\"hasMesh\": true"); at != std::string::npos;
         at = text.find("\"hasMesh\": true", at + 1))
      ++meshes;
    EXPECT_EQ(frames, row.frames) << text.substr(0, 400);
    EXPECT_EQ(meshes, row.frames) << "every frame has a mesh";
  }
}
#endif

#ifdef KOVALMI_HAVE_PACKED
TEST(ContentInGame, EveryAssetLoadsFromTheArchives) {
  // Only the archives and the factory save: nothing can come from loose files.
  std::set<std::string> plain;
  for (const auto& e : fs::recursive_directory_iterator(kPackedDir))
    if (e.is_regular_file()) plain.insert(fs::relative(e.path(), kPackedDir).generic_string());
  // A Savedata.dat may or may not be in the folder; erasing an absent name does nothing, so the
  // comparison below holds either way.
  plain.erase("data/Savedata.dat");
  EXPECT_EQ(plain, (std::set<std::string>{"data.pack", "image.pack", "data/push1/Savedata2.dat"}));

  ScratchDir dir("packed");
  fs::copy(kPackedDir, dir.path() / "game", fs::copy_options::recursive);
  fs::remove(dir.path() / "game/data/Savedata.dat");
  const LoadCounts c = runAndCount(dir.path() / "game", dir.path() / "log.txt", "--frames 3");
  EXPECT_EQ(c.models, 16) << c.text;
  EXPECT_EQ(c.images, 8) << c.text;
  EXPECT_EQ(c.sounds, 12) << c.text;
  EXPECT_EQ(c.errors, 0) << c.text;
}
#endif

// Distinct colours in the picture: a machine full of coins, displays and
// lamps has thousands; an empty or broken scene a handful.
std::size_t distinctColours(const fs::path& png) {
  const std::vector<uint8_t> bytes = readBytes(png);
  assets::Image image;
  std::string error;
  EXPECT_TRUE(assets::decodeImage(bytes.data(), bytes.size(), image, &error)) << error;
  EXPECT_EQ(image.width, 640);
  EXPECT_EQ(image.height, 480);
  std::set<uint32_t> colours;
  // Steps over four bytes per pixel and leaves alpha out: (255, 128, 0) becomes 0xFF8000. Testing
  // i + 3 ends the loop at once on an empty buffer, so a failed decode cannot read past the end.
  for (std::size_t i = 0; i + 3 < image.rgba.size(); i += 4)
    colours.insert(
        static_cast<uint32_t>(image.rgba[i] << 16 | image.rgba[i + 1] << 8 | image.rgba[i + 2]));
  return colours.size();
}

// The pictures stay in the build tree (content/screens) for a person to look at.
TEST(ContentInGame, NormalAndBonusViewsShowTheMachine) {
  fs::create_directories(kScreens);
  const struct {
    const char* name;
    int32_t bonusView;
  } views[] = {{"normal", 0}, {"bonus", 1}};
  for (const auto& view : views) {
    SCOPED_TRACE(view.name);
    ScratchDir dir(std::string("view-") + view.name);
    fs::copy(kGameDir, dir.path() / "game", fs::copy_options::recursive);
    std::vector<uint8_t> save = readBytes(kGameDir / "data/push1/Savedata2.dat");
    // Must come before the copy below, which writes at a fixed offset inside the buffer.
    ASSERT_EQ(save.size(), kGameStateBytes);
    // Only this field changes, so both views start from otherwise equal saves.
    std::memcpy(save.data() + offsetof(GameState, bonusView), &view.bonusView, 4);
    {
      // The inner block closes the stream, so the save is fully written before the game starts.
      std::ofstream out(dir.path() / "game/data/Savedata.dat", std::ios::binary);
      out.write(reinterpret_cast<const char*>(save.data()),
                static_cast<std::streamsize>(save.size()));
    }
    const fs::path shot = kScreens / (std::string(view.name) + ".png");
    // kScreens is kept between runs; an old picture left here would satisfy the exists check even
    // if the game wrote none.
    fs::remove(shot);
    runAndCount(dir.path() / "game", dir.path() / "log.txt",
                "--frames 40 --screenshot 40:" + shot.string());
    ASSERT_TRUE(fs::exists(shot));
    EXPECT_GT(distinctColours(shot), 2000u);
  }
}

}  // namespace
}  // namespace kovalmi::content_test
