// Recording a session's answers and serving them back.
#include "platform/replay_kit.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <vector>

#include "support/fake_kit.h"

namespace kovalmi::platform {
namespace {

namespace fs = std::filesystem;

// A fake kit whose asset loads give handles from `firstHandle` on.
class LoadingKit : public testing::FakeKit {
 public:
  explicit LoadingKit(int firstHandle) : next_(firstHandle) {}
  int loadModel(const char*) override { return next_++; }
  int loadSound(const char*, int, int) override { return next_++; }

 private:
  // One counter serves models and sounds, so playFrames, which loads a model and then a sound,
  // gets 1 and 2 from a kit that starts at 1, and 100 and 101 from one that starts at 100.
  int next_;
};

// What a game does in a frame, with every answer it gets written down.
void playFrames(Kit& kit, int frames, std::vector<int>& answers, int randomN = 10) {
  answers.push_back(kit.clearScreen());
  uint8_t keys[256];
  kit.getKeyStateAll(keys);
  // Only pressed keys leave an entry, their index plus 1000: key 44 is written as 1044, key 203 as
  // 1203.
  for (int k = 0; k < 256; ++k)
    if (keys[k]) answers.push_back(1000 + k);
  const int model = kit.loadModel("m.mqo");
  const int sound = kit.loadSound("s.wav", 3, 0);
  answers.push_back(model);
  answers.push_back(sound);
  for (int f = 0; f < frames; ++f) {
    answers.push_back(kit.nowMs());
    answers.push_back(kit.randomUpTo(randomN));
    answers.push_back(kit.isSoundPlaying(sound));
    kit.playSound(sound, 1, 1);
    kit.drawModel(model);
    kit.waitFrameEnd(answers.back(), 50);
    answers.push_back(kit.nowMs());
    answers.push_back(kit.processMessages());
    // The last frame skips the next frame's opening calls, so the answers end with
    // processMessages; the mismatch test reads that one through answers.back().
    if (f + 1 < frames) {
      answers.push_back(kit.clearScreen());
      kit.getKeyStateAll(keys);
      for (int k = 0; k < 256; ++k)
        if (keys[k]) answers.push_back(1000 + k);
    }
  }
}

class ReplayKitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time from sharing a recording.
    path =
        (fs::temp_directory_path() / ("kovalmi-replaykit-" + std::to_string(::getpid()))).string();
    LoadingKit real(1);
    real.setNowMs(123456);
    real.keysDown = {44, 203};
    // Handle 2 is the sound here, because playFrames loads the model first and that takes 1.
    real.soundPlaying[2] = 1;
    ReplayWriter writer;
    // A fatal failure in SetUp keeps the test body from running, so no test replays a recording
    // that could not be written.
    ASSERT_TRUE(writer.open(path, 42));
    RecordingKit recording(real, writer);
    recorded.push_back(recording.kitInit());
    uint8_t machine[kGameStateBytes];
    // The cast wraps every 256 bytes, so byte 1000 holds 1000 - 3 * 256 = 232.
    for (std::size_t i = 0; i < sizeof machine; ++i) machine[i] = static_cast<uint8_t>(i);
    recording.machineLoaded(machine);
    recorded.push_back(recording.processMessages());
    playFrames(recording, 3, recorded);
    recording.kitEnd();
    ASSERT_TRUE(writer.ok());
  }
  void TearDown() override { fs::remove(path); }

  std::string path;
  std::vector<int> recorded;
};

TEST_F(ReplayKitTest, AnswersComeBackAsRecordedAndHandlesAreMapped) {
  ReplayReader reader;
  ASSERT_TRUE(reader.open(path)) << reader.error();
  EXPECT_EQ(reader.seed(), 42u);
  LoadingKit other(100);  // another clock, other keys, other handles
  // The recording ran at 123456, so equal answers at the end mean the time came from the file and
  // not from this kit.
  other.setNowMs(5);
  ReplayKit replay(other, reader);
  std::vector<int> answers;
  answers.push_back(replay.kitInit());
  uint8_t machine[kGameStateBytes];
  bool present = false;
  // Read at the point where SetUp stored the machine, between kitInit and the first
  // processMessages.
  ASSERT_TRUE(replay.readMachine(machine, present));
  EXPECT_TRUE(present);
  EXPECT_EQ(machine[1000], static_cast<uint8_t>(1000));
  answers.push_back(replay.processMessages());
  playFrames(replay, 3, answers);
  replay.kitEnd();
  EXPECT_FALSE(replay.failed()) << replay.error();
  EXPECT_EQ(answers, recorded);
  // The sounds went to the wrapped kit under its own handle.
  ASSERT_EQ(other.played.size(), 3u);
  // The game itself was handed the recorded 2, as the equal answers show.
  EXPECT_EQ(other.played[0].sound, 101);
}

TEST_F(ReplayKitTest, AGameThatAsksForSomethingElseStopsTheReplayNamingTheFrame) {
  ReplayReader reader;
  ASSERT_TRUE(reader.open(path));
  LoadingKit other(1);
  ReplayKit replay(other, reader);
  std::vector<int> answers;
  replay.kitInit();
  uint8_t machine[kGameStateBytes];
  bool present = false;
  replay.readMachine(machine, present);
  replay.processMessages();
  // Everything before the random number matches the recording, so that call is the first to
  // differ. playFrames does not check for failure and runs on to processMessages.
  playFrames(replay, 1, answers, /*randomN=*/3);
  EXPECT_TRUE(replay.failed());
  EXPECT_NE(
      replay.error().find(
          "frame 1: the game asks for a random number 0..3 where the recording has one 0..10"),
      std::string::npos)
      << replay.error();
  EXPECT_NE(answers.back(), 0);  // processMessages: quit
}

// ESC on the wrapped kit's own keyboard stops a replay early, read with the
// same meaning of "down" as the game's keys (only a byte of 1).
TEST_F(ReplayKitTest, EscOnTheRealKeyboardStopsTheReplayEarly) {
  struct KeyByteKit : LoadingKit {
    uint8_t esc = 0;
    KeyByteKit() : LoadingKit(1) {}
    // Passes the byte on as it stands, so the replay can meet a raw 2 as well as 0 and 1.
    int getKeyStateAll(uint8_t keys[256]) override {
      for (int k = 0; k < 256; ++k) keys[k] = 0;
      keys[1] = esc;
      return 0;
    }
  };
  // The 2 is the telling case: a test for any nonzero byte would stop there too.
  const struct {
    uint8_t esc;
    bool stops;
  } cases[] = {{0, false}, {1, true}, {2, false}};
  for (const auto& c : cases) {
    // Without the cast the byte would print as a character.
    SCOPED_TRACE(static_cast<int>(c.esc));
    ReplayReader reader;
    // Each case opens the file anew to start from the first recorded answer.
    ASSERT_TRUE(reader.open(path));
    KeyByteKit own;
    own.esc = c.esc;
    ReplayKit replay(own, reader);
    replay.kitInit();
    uint8_t machine[kGameStateBytes];
    bool present = false;
    replay.readMachine(machine, present);
    EXPECT_EQ(replay.processMessages() != 0, c.stops);
    EXPECT_EQ(replay.stoppedEarly(), c.stops);
    // Stopping by ESC is not a failure, so this holds in all three cases.
    EXPECT_FALSE(replay.failed()) << replay.error();
  }
}

}  // namespace
}  // namespace kovalmi::platform
