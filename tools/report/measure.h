// What one run of the machine did, read from the outside: after every game
// frame the recorder compares the machine with how the previous frame left
// it (the counters of the saved record, the coin table, the slot and bonus
// states, the award queue and the key hold counters).
//
// Where each number comes from:
// - launched, returned, lost, dispensed: the record's own counters.
// - pocket catches: coins freed by the pocket (a freed slot is left at y 980;
//   the tray and the sides leave y 1000); tray returns = returned - pocket.
// - bonus pocket extra: the 5 coins more each pocket catch gives during a
//   bonus game, from the hand: hand now = hand before - launched + returned
//   + extra (+ the refill).
// - hand refill: the hand was 0 or less after the frame's steps.
// - slot: a spin starts when the slot leaves state 0 (the draw is then in
//   lotteryOutcome) and ends when it comes back to 0 from state 6.
// - queue awards and the star jackpot: the dispenser acts on how the previous
//   frame left the machine (three stars; or a queued kind with nothing
//   pending, the slot idle and no bonus game).
// - bonus games: started when bonusPhase leaves 0, won when it goes from
//   running straight back to 0, lost when time runs out (phase 3).
// - debug keys F1/F4/F6: from the key hold counters (pressed this frame).
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "core/game_state.h"
#include "shell/frame_loop.h"

namespace kovalmi::report {

class PolicyDriver;

// Slot outcomes in the order -1 (lose), 0..7; index = outcome + 1.
constexpr int kOutcomes = 9;
// The lottery as designed: how many of the 151 draws 0..150 give each outcome.
constexpr int kLotteryDraws[kOutcomes] = {55, 3, 5, 10, 10, 15, 21, 27, 5};
constexpr int kLotteryRange = 151;
// Coins a win of symbol 0..5 pays.
constexpr int kSymbolCoins[6] = {80, 50, 30, 20, 10, 3};
constexpr int kBonusGrades = 7;
constexpr int kBonusPrize[kBonusGrades] = {10, 20, 30, 50, 80, 100, 300};
constexpr int kQueueCoins[5] = {0, 50, 100, 300, 0};  // kind 4 is a star
constexpr int kJackpotCoins = 2000;

struct RunResult {
  uint32_t seed = 0;
  int64_t frames = 0;  // game frames run (the loop's frames less the loading frame)

  int64_t launched = 0;
  int64_t returned = 0;  // ordinary coins back to the hand: tray + pocket
  int64_t trayReturns = 0;
  int64_t pocketCatches = 0;
  int64_t bonusPocketExtra = 0;
  int64_t lost = 0;
  int64_t lostSpecial = 0;        // special coins among `lost`
  int64_t specialToTray[5] = {};  // by kind 1..4
  int64_t dispensed = 0;

  int64_t spins = 0;
  int64_t outcomes[kOutcomes] = {};
  int64_t slotWins[6] = {};   // completed wins by symbol 0..5
  int64_t slotCoins[6] = {};  // coins those wins put in the dispenser
  int64_t slotSpecialDrops = 0;
  int64_t slotBonusStarts = 0;

  int64_t bonusPlayed[kBonusGrades] = {};
  int64_t bonusWon[kBonusGrades] = {};
  int64_t bonusLost[kBonusGrades] = {};
  int64_t bonusCoins = 0;

  int64_t queueAwards[5] = {};  // by kind 1..4
  int64_t queueCoins = 0;
  int64_t jackpots = 0;
  int64_t jackpotCoins = 0;
  int64_t debugCoins = 0;  // F1 +50, F4 +500, F6 -50
  int64_t forfeited = 0;   // pending coins replaced before they dropped

  int64_t refills = 0;
  int64_t refillCoins = 0;
  int64_t firstRefillFrame = -1;  // game frame of the first refill; -1 none

  int32_t startHand = 0, endHand = 0;
  int32_t startField = 0, endField = 0;
  int32_t endPending = 0;
  int64_t maxField = 0;

  // Sample 0 is the start; sample k > 0 is taken after game frame
  // k * sampleEvery: the hand then, and the mean of the coins on the field
  // over the frames since the last sample.
  int64_t sampleEvery = 0;
  std::vector<int32_t> handSamples;
  std::vector<double> fieldSamples;

  int64_t awardCoins() const {
    int64_t slot = 0;
    for (int64_t c : slotCoins) slot += c;
    return slot + bonusCoins + queueCoins + jackpotCoins;
  }
  int64_t slotCoinsTotal() const {
    int64_t slot = 0;
    for (int64_t c : slotCoins) slot += c;
    return slot;
  }
  // Coins back in the hand: tray returns, pocket catches and their bonus extra.
  int64_t backToHand() const { return returned + bonusPocketExtra; }
};

class Recorder final : public FrameObserver {
 public:
  // `driver` (may be null) is told the launcher's place after every frame;
  // `framesDone` (may be null) is advanced for the progress display.
  Recorder(const GameState& start, int64_t sampleEvery, PolicyDriver* driver,
           std::atomic<int64_t>* framesDone);
  void afterFrameRate(const Machine& m, int frame) override;
  RunResult& result() { return r_; }
  // Adds the frames not yet counted to `framesDone`.
  void flushProgress();

 private:
  void sample(int32_t hand, double field);

  RunResult r_;
  PolicyDriver* driver_;
  std::atomic<int64_t>* framesDone_;
  int64_t unreported_ = 0;
  int32_t field_ = 0;
  int64_t fieldSum_ = 0;  // since the last sample
  // How the previous frame left the machine.
  struct Scalars {
    int32_t hand, launched, returned, lost, dispensed, pending, starCount, queueHead, slotState,
        bonusPhase;
  } prev_;
  int32_t prevState_[kMaxCoins];
  int32_t prevKind_[kMaxCoins];
};

}  // namespace kovalmi::report
