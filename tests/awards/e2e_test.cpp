// The awards in the real program, headless: stocked spins are played and
// their wins paid by the dispenser, and a bonus game is played to its end,
// once by running out of time and once won with the F2 key. Everything is
// checked from the trace records.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/game_state.h"
#include "support/run_program.h"
#include "support/trace_reader.h"

namespace kovalmi {
namespace {

namespace fs = std::filesystem;

// One trace record: the saved state and the transient fields after it.
using Frame = testing::TraceRecord;

constexpr int kKeyF2 = 60;
constexpr int kKeyF5 = 63;
constexpr int kSlotCoins[6] = {80, 50, 30, 20, 10, 3};
constexpr int kSlotDisplay[6] = {6, 5, 4, 3, 2, 1};
constexpr int kGradePrize[6] = {10, 20, 30, 50, 80, 100};
constexpr int kGradeDisplay[6] = {2, 3, 4, 5, 6, 7};

// Index of the first record from `from` on that satisfies `pred`.
template <class Pred>
std::optional<std::size_t> findFrom(const std::vector<Frame>& t, std::size_t from, Pred pred) {
  for (std::size_t i = from; i < t.size(); ++i) {
    if (pred(t[i])) return i;
  }
  return std::nullopt;
}

struct SpinTally {
  int spins = 0;
  int coinsWon = 0;  // by slot wins, up to the given record
};

// Every spin result in the trace is announced and paid as its outcome says:
// wins show the symbol on all reels and add their coins, losses never show
// three equal symbols.
SpinTally checkSpinResults(const std::vector<Frame>& t, std::size_t upTo) {
  SpinTally tally;
  for (std::size_t i = 1; i < t.size(); ++i) {
    const Frame& before = t[i - 1];
    const Frame& f = t[i];
    if (!(before.slotState() == SlotPhase::Showing && f.slotState() == SlotPhase::Idle)) continue;
    ++tally.spins;
    const int o = f.lotteryOutcome();
    SCOPED_TRACE(::testing::Message() << "frame " << f.frame() << " outcome " << o);
    const int dropped = f.s.dispensedCount - before.s.dispensedCount;
    if (o >= 0 && o <= 5) {
      EXPECT_EQ(f.s.payoutPending, before.s.payoutPending - dropped + kSlotCoins[o]);
      EXPECT_EQ(f.s.winDisplay, kSlotDisplay[o]);
      if (i <= upTo) tally.coinsWon += kSlotCoins[o];
    }
    if (o >= 0) {
      for (int r = 0; r < 3; ++r) EXPECT_EQ(f.reel(r), o);
    } else {
      EXPECT_NE(f.reel(2), f.reel(1));
    }
    if (o == 6) {
      EXPECT_EQ(f.s.bonusPhase, BonusPhase::Running);  // set up in the announcing frame
      EXPECT_EQ(f.s.bonusCount, before.s.bonusCount + 1);
      EXPECT_EQ(f.s.bonusView, 1);
    }
  }
  return tally;
}

class AwardsE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(::testing::TempDir()) / ("kovalmi_awards_e2e_" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "root/data/push1");
    // An all-zero record is an empty machine.
    std::ofstream(dir_ / "root/data/push1/Savedata2.dat", std::ios::binary)
        << std::string(kGameStateBytes, '\0');
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Four presses of F5 stock four spins; each press is a separate key-down.
  static std::string stockSpins() {
    std::ostringstream keys;
    for (int f = 10; f <= 16; f += 2) keys << f << ' ' << f << ' ' << kKeyF5 << '\n';
    return keys.str();
  }

  // Runs a fresh machine (no save yet) for `frames` frames; returns its trace.
  std::vector<Frame> play(uint32_t seed, int frames, const std::string& keys,
                          const char* traceName) {
    fs::remove(dir_ / "root/data/Savedata.dat");
    return resume(seed, frames, keys, traceName);
  }

  // Runs the machine the last run saved.
  std::vector<Frame> resume(uint32_t seed, int frames, const std::string& keys,
                            const char* traceName) {
    std::ofstream(dir_ / "keys.txt") << keys;
    EXPECT_EQ(testing::runProgram(
                  dir_, KOVALMI_BINARY,
                  {"--headless", "-C", "root", "--frames", std::to_string(frames), "--keys",
                   "keys.txt", "--seed", std::to_string(seed), "--trace", traceName}),
              0)
        << "seed " << seed;
    return testing::readTrace(dir_ / traceName);
  }

  // Finds a seed whose stocked spins draw a coin win and then an early bonus
  // game of grade 0..2, and the index of the record in which it was set up.
  // Seed 34 does with today's coin field; the other candidates keep the test
  // meaningful if the field's use of the random generator changes.
  std::pair<uint32_t, std::size_t> findBonusSeed(std::vector<Frame>& probe) {
    for (uint32_t candidate : {34u, 19u, 12u, 16u, 5u, 17u, 1u, 21u}) {
      probe = play(candidate, 900, stockSpins(), "probe.bin");
      const auto found =
          findFrom(probe, 0, [](const Frame& f) { return f.s.bonusPhase != BonusPhase::None; });
      if (found && probe[*found].s.bonusGrade <= 2 &&
          checkSpinResults(probe, *found).coinsWon > 0) {
        return {candidate, *found};
      }
    }
    return {0u, 0u};
  }

  fs::path dir_;
};

TEST_F(AwardsE2E, StockedSpinsPayAndABonusGameIsPlayedToItsEnd) {
  const std::string keys = stockSpins();
  std::vector<Frame> lost;
  const auto [seed, start] = findBonusSeed(lost);
  ASSERT_NE(seed, 0u) << "no seed drew an early bonus game";
  const Frame bonusStart = lost[start];
  const int grade = bonusStart.s.bonusGrade;
  const int coinsToGet = bonusStart.s.bonusCoinsLeft;
  // The HUD already counted the set-up frame down.
  const int framesOfTime = (bonusStart.s.bonusTimeLeft + 56) / 56;

  // --- Lost by time: run past the end of the bonus time and the time-up phase.
  lost = play(seed, static_cast<int>(start) + framesOfTime + 200, keys, "lost.bin");
  const SpinTally before = checkSpinResults(lost, start);
  EXPECT_GE(before.spins, 2);
  EXPECT_EQ(lost[start].frame(), bonusStart.frame());
  // The slot's coin wins went through the dispenser: dropped or still pending.
  EXPECT_GE(bonusStart.s.dispensedCount + bonusStart.s.payoutPending, before.coinsWon);
  EXPECT_GT(bonusStart.s.dispensedCount, 0);
  const auto timeUp =
      findFrom(lost, start, [](const Frame& f) { return f.s.bonusPhase == BonusPhase::TimeUp; });
  ASSERT_TRUE(timeUp) << "the bonus game never ran out of time";
  EXPECT_EQ(lost[*timeUp - 1].s.bonusTimeLeft, 0);  // counted down to 0 by the previous frame
  EXPECT_GT(lost[*timeUp - 1].s.bonusCoinsLeft, 0);
  // No sound files in this root: the time-up phase is bounded at 40 frames.
  const auto over =
      findFrom(lost, *timeUp, [](const Frame& f) { return f.s.bonusPhase == BonusPhase::None; });
  ASSERT_TRUE(over);
  EXPECT_EQ(*over - *timeUp, 40u);
  for (std::size_t i = *timeUp; i < *over; ++i) {
    EXPECT_EQ(lost[i].s.bonusTimeLeft, 0);
    EXPECT_GE(lost[i].cameraShake(), -5.0f);
    EXPECT_LE(lost[i].cameraShake(), 5.0f);
    EXPECT_EQ(lost[i].slotState(), SlotPhase::Idle);  // no spin during the bonus game
  }
  EXPECT_EQ(lost[*over].s.bonusCount, bonusStart.s.bonusCount - 1);
  EXPECT_EQ(lost[*over].s.bonusView, 0);
  EXPECT_EQ(lost[*over].cameraShake(), lost[*over - 1].cameraShake());

  // --- Won: F2 presses count the coins from twenty frames into the game.
  std::ostringstream winKeys;
  winKeys << keys;
  const int firstPress = bonusStart.frame() + 20;
  for (int p = 0; p < coinsToGet; ++p) {
    winKeys << firstPress + 2 * p << ' ' << firstPress + 2 * p << ' ' << kKeyF2 << '\n';
  }
  const int frames = firstPress + 2 * coinsToGet + 400;
  const std::vector<Frame> won = play(seed, frames, winKeys.str(), "won_a.bin");
  EXPECT_GE(checkSpinResults(won, won.size()).spins, 2);
  const auto win =
      findFrom(won, start, [](const Frame& f) { return f.s.bonusPhase == BonusPhase::None; });
  ASSERT_TRUE(win);
  const Frame& w = won[*win];
  // The last press comes after the bonus step; the next frame pays.
  EXPECT_EQ(w.frame(), firstPress + 2 * (coinsToGet - 1) + 1);
  EXPECT_EQ(w.s.bonusCoinsLeft, 0);
  EXPECT_EQ(w.s.payoutPending, kGradePrize[grade]);
  EXPECT_EQ(w.s.winDisplay, kGradeDisplay[grade]);
  EXPECT_EQ(w.s.bonusCount, bonusStart.s.bonusCount);
  EXPECT_EQ(w.s.bonusView, 0);
  int specialEntering = 0;
  for (int c = 0; c < kMaxCoins; ++c) specialEntering += w.s.coins.state[c] == SpecialEntry;
  EXPECT_GE(specialEntering, 1);
  // The dispenser drops the prize coin by coin.
  const auto paid = findFrom(won, *win, [](const Frame& f) { return f.s.payoutPending == 0; });
  ASSERT_TRUE(paid);
  EXPECT_EQ(won[*paid].s.dispensedCount - w.s.dispensedCount, kGradePrize[grade]);
  EXPECT_GE(*paid - *win, 4u * (kGradePrize[grade] - 1));

  // --- The same seed and script give the same trace.
  play(seed, frames, winKeys.str(), "won_b.bin");
  EXPECT_EQ(testing::traceMismatch(dir_ / "won_a.bin", dir_ / "won_b.bin"), "");
}

TEST_F(AwardsE2E, RestartResumesABonusGameAndEndsATimeUpPhase) {
  std::vector<Frame> probe;
  const auto [seed, start] = findBonusSeed(probe);
  ASSERT_NE(seed, 0u) << "no seed drew an early bonus game";
  const int startFrame = probe[start].frame();

  // Quit forty frames into the bonus game, then start again from the save.
  std::vector<Frame> first = play(seed, startFrame + 40, stockSpins(), "first.bin");
  const GameState saved = first.back().s;
  ASSERT_EQ(saved.bonusPhase, BonusPhase::Running);
  std::vector<Frame> again = resume(seed + 1, 30, "", "again.bin");
  ASSERT_EQ(again.size(), 29u);
  // The game goes on where it stopped, counting its time down from there.
  EXPECT_EQ(again[0].s.bonusPhase, BonusPhase::Running);
  EXPECT_EQ(again[0].s.bonusTimeLeft, saved.bonusTimeLeft - 56);
  EXPECT_EQ(again.back().s.bonusTimeLeft, saved.bonusTimeLeft - 29 * 56);
  EXPECT_EQ(again[0].s.bonusStartMs, saved.bonusStartMs);
  EXPECT_EQ(again[0].s.bonusGrade, saved.bonusGrade);
  EXPECT_EQ(again.back().s.bonusCount, saved.bonusCount);
  EXPECT_LE(again.back().s.bonusCoinsLeft, saved.bonusCoinsLeft);
  for (const Frame& f : again) EXPECT_EQ(f.slotState(), SlotPhase::Idle);

  // Quit five frames into the time-up phase: after the restart the missing
  // time-up sound still bounds the phase, to forty frames from the restart.
  const int framesOfTime = (probe[start].s.bonusTimeLeft + 56) / 56;
  first = play(seed, startFrame + framesOfTime + 10, stockSpins(), "first_up.bin");
  const auto timeUp =
      findFrom(first, start, [](const Frame& f) { return f.s.bonusPhase == BonusPhase::TimeUp; });
  ASSERT_TRUE(timeUp);
  first = play(seed, first[*timeUp].frame() + 5, stockSpins(), "first_up.bin");
  const GameState upSaved = first.back().s;
  ASSERT_EQ(upSaved.bonusPhase, BonusPhase::TimeUp);
  again = resume(seed, 60, "", "again_up.bin");
  const auto over =
      findFrom(again, 0, [](const Frame& f) { return f.s.bonusPhase == BonusPhase::None; });
  ASSERT_TRUE(over);
  EXPECT_EQ(*over, 40u);
  EXPECT_EQ(again[*over].s.bonusCount, upSaved.bonusCount - 1);
  EXPECT_EQ(again[*over].s.bonusView, 0);
}

}  // namespace
}  // namespace kovalmi
