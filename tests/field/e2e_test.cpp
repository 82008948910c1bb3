// The coin field in the real program, headless: with Z held and the aim keys
// moving the launcher, coins fly, land, ride, fall and come back to the hand
// over thousands of frames, and a second run with the same seed writes the
// same trace. Everything is checked from the trace records.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/game_state.h"
#include "support/run_program.h"
#include "support/trace_reader.h"

namespace kovalmi {
namespace {

namespace fs = std::filesystem;

using Frame = testing::TraceRecord;
constexpr std::size_t kRecordBytes = testing::kTraceRecordBytes;
constexpr int kFrames = 3000;

class FieldE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(::testing::TempDir()) / ("kovalmi_field_e2e_" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "root/data/push1");
    // An all-zero record: an empty machine, hand refilled to 500 at once.
    std::ofstream(dir_ / "root/data/push1/Savedata2.dat", std::ios::binary)
        << std::string(kGameStateBytes, '\0');
    // Z held from the first game frame; the launcher swept right, then left.
    std::ofstream(dir_ / "keys.txt") << "# Z held\n2 " << kFrames << " 44\n"
                                     << "# right arrow, then left arrow\n"
                                     << "200 260 205\n600 700 203\n1500 1530 205\n";
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::vector<Frame> play(uint32_t seed, const char* traceName, int frames = kFrames) {
    fs::remove(dir_ / "root/data/Savedata.dat");
    EXPECT_EQ(testing::runProgram(
                  dir_, KOVALMI_BINARY,
                  {"--headless", "-C", "root", "--frames", std::to_string(frames), "--keys",
                   "keys.txt", "--seed", std::to_string(seed), "--trace", traceName}),
              0);
    return testing::readTrace(dir_ / traceName);
  }

  fs::path dir_;
};

TEST_F(FieldE2E, CoinsTravelThroughTheMachineAndBackToTheHand) {
  const std::vector<Frame> t = play(41, "trace.bin");
  ASSERT_EQ(t.size(), static_cast<std::size_t>(kFrames - 1));

  // Z from a cool-down of 0: the first coin leaves in the sixth game frame
  // (frame 7), then one every fifth frame while a slot and coins are there.
  std::vector<int> launchFrames;
  for (std::size_t n = 1; n < t.size(); ++n) {
    if (t[n].s.launchedCount != t[n - 1].s.launchedCount) launchFrames.push_back(t[n].frame());
  }
  EXPECT_EQ(t[0].s.launchedCount, 0);
  ASSERT_GE(launchFrames.size(), 100u);
  EXPECT_EQ(launchFrames[0], 7);
  EXPECT_EQ(launchFrames[1], 12);
  EXPECT_EQ(launchFrames[2], 17);

  // Every new coin leaves from where the aim step left the launcher in the
  // frame before, flies 30 a frame, and the launcher really moved.
  std::set<float> launchXs;
  int flights = 0;
  bool landed = false, rode = false, fellOver = false, reachedLower = false, fellOut = false;
  for (std::size_t n = 1; n < t.size(); ++n) {
    const CoinTable& before = t[n - 1].s.coins;
    const CoinTable& now = t[n].s.coins;
    for (int i = 0; i < kMaxCoins; ++i) {
      if (before.state[i] == Free && now.state[i] == Flying) {
        EXPECT_EQ(now.x[i], t[n - 1].launcherX()) << "frame " << t[n].frame();
        EXPECT_EQ(now.z[i], -70.0f);  // launched at -100 and flown once in the same frame
        launchXs.insert(now.x[i]);
      }
      if (before.state[i] == Flying && now.state[i] == Flying) {
        EXPECT_EQ(now.z[i], before.z[i] + 30.0f);
        ++flights;
      }
      if (before.state[i] == Dropping && now.state[i] == OnPusher) {
        landed = true;
        EXPECT_TRUE(now.tier[i] == 1 || now.tier[i] == 2);
      }
      // A coin on the table rides with it; pushes and the back wall aside.
      if (before.state[i] == OnPusher && now.state[i] == OnPusher &&
          now.z[i] == before.z[i] + t[n].s.pusherVelocity && now.z[i] != before.z[i]) {
        rode = true;
      }
      fellOver |= before.state[i] == OnPusher && now.state[i] == FallingFromPusher;
      if (before.state[i] == FallingFromPusher && now.state[i] == LowerBack) {
        reachedLower = true;
        EXPECT_TRUE(now.tier[i] >= 3 && now.tier[i] <= 5);
      }
      fellOut |= before.state[i] == FallingOut && now.state[i] == Free;
    }
  }
  EXPECT_GE(launchXs.size(), 3u);
  EXPECT_GT(flights, 1000);
  EXPECT_TRUE(landed);
  EXPECT_TRUE(rode);
  EXPECT_TRUE(fellOver);
  EXPECT_TRUE(reachedLower);
  EXPECT_TRUE(fellOut);

  // Coins came back to the hand, through the tray or the pocket: the hand
  // moves by exactly the returns less the launches (no bonus game runs here),
  // and an empty hand is refilled to 500 at the end of the frame.
  const GameState& last = t.back().s;
  EXPECT_GT(last.returnedCount, 5);
  int returnFrames = 0, refills = 0;
  for (std::size_t n = 1; n < t.size(); ++n) {
    const GameState& a = t[n - 1].s;
    const GameState& b = t[n].s;
    ASSERT_LT(b.bonusPhase, BonusPhase::Running);
    int expected =
        a.handCoins + (b.returnedCount - a.returnedCount) - (b.launchedCount - a.launchedCount);
    if (expected <= 0) {
      expected = 500;
      ++refills;
    }
    EXPECT_EQ(b.handCoins, expected) << "frame " << t[n].frame();
    returnFrames += b.returnedCount != a.returnedCount;
  }
  EXPECT_GE(refills, 1);  // about 600 launches from a hand of 500
  EXPECT_GT(returnFrames, 5);
  // Coins in the machine plus coins returned or lost account for every coin
  // launched or paid out (special coins aside, none were dropped here).
  int inMachine = 0;
  for (int i = 0; i < kMaxCoins; ++i) inMachine += last.coins.state[i] != Free;
  EXPECT_EQ(inMachine + last.returnedCount + last.lostCount,
            last.launchedCount + last.dispensedCount);
}

TEST_F(FieldE2E, SameSeedSameTrace) {
  constexpr int kShortRun = 1200;  // past the first landings and the first aim moves
  play(7, "first.bin", kShortRun);
  play(7, "second.bin", kShortRun);
  ASSERT_EQ(fs::file_size(dir_ / "first.bin"), (kShortRun - 1) * kRecordBytes);
  EXPECT_EQ(testing::traceMismatch(dir_ / "first.bin", dir_ / "second.bin"), "");
}

}  // namespace
}  // namespace kovalmi
