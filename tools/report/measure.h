// What one run of the machine did: after every game frame the recorder
// counts the frame's award events (core/award_events.h) and reads the
// record's own counters and the coin table.
//
// Where each number comes from:
// - launched, returned, lost, dispensed: the record's own counters.
// - pocket catches, tray returns, special coins to the tray, coins lost over
//   a side: the coin field's events, one per coin.
// - bonus pocket extra: the coins more each pocket catch gives the hand
//   during a bonus game (the catch event carries them).
// - hand refill, slot spins and results, bonus games started, won and lost,
//   queue awards, the star jackpot, the debug keys' payout: their events.
// - forfeited: what was pending, plus what the frame credited, less what
//   dropped, and less what is pending now.
// - coins on the field: the slots of the coin table not free.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "core/game_state.h"
#include "core/rules.h"
#include "shell/frame_loop.h"

namespace kovalmi::report {

class PolicyDriver;

// The lottery as designed: how many of the draws 0..kLotteryTop give each
// outcome, in the order -1 (lose), 0..7; index = outcome + 1.
struct LotteryDraws {
  int draws[kOutcomes] = {};
  constexpr int operator[](int k) const { return draws[k]; }
};
constexpr LotteryDraws lotteryDraws() {
  LotteryDraws d;
  for (int draw = 0; draw <= kLotteryTop; ++draw) ++d.draws[lotteryOutcomeFor(draw) + 1];
  return d;
}
constexpr LotteryDraws kLotteryDraws = lotteryDraws();
constexpr int kLotteryRange = kLotteryTop + 1;

struct RunResult {
  uint32_t seed = 0;
  int64_t frames = 0;  // game frames run (the loop's frames less the loading frame)

  int64_t launched = 0;
  int64_t returned = 0;  // ordinary coins back to the hand: tray + pocket
  int64_t trayReturns = 0;
  int64_t pocketCatches = 0;
  int64_t bonusPocketExtra = 0;
  int64_t lost = 0;
  int64_t lostSpecial = 0;                        // special coins among `lost`
  int64_t specialToTray[kSpecialKinds + 1] = {};  // by kind 1..4
  int64_t dispensed = 0;

  int64_t spins = 0;
  int64_t outcomes[kOutcomes] = {};
  int64_t slotWins[kCoinSymbols] = {};   // completed wins by symbol 0..5
  int64_t slotCoins[kCoinSymbols] = {};  // coins those wins put in the dispenser
  int64_t slotSpecialDrops = 0;
  int64_t slotBonusStarts = 0;

  int64_t bonusPlayed[kBonusGrades] = {};
  int64_t bonusWon[kBonusGrades] = {};
  int64_t bonusLost[kBonusGrades] = {};
  int64_t bonusCoins = 0;

  int64_t queueAwards[kSpecialKinds + 1] = {};  // by kind 1..4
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
  // What was pending before the frame and the record's counters then.
  struct Counters {
    int32_t launched, returned, lost, dispensed, pending;
  };
  static Counters countersOf(const GameState& s);

  void countCounters(const GameState& s);
  // Returns the coins the frame's awards credited to the pending payout.
  int64_t countEvents(const AwardEvents& events, int64_t gameFrame);
  int64_t countEvent(const AwardEvent& e, int64_t gameFrame);
  void countField(const CoinTable& t);
  void endFrame(const GameState& s, int64_t gameFrame);
  void sample(int32_t hand, double field);
  void reportProgress();

  RunResult r_;
  PolicyDriver* driver_;
  std::atomic<int64_t>* framesDone_;
  int64_t unreported_ = 0;
  int32_t field_ = 0;
  int64_t fieldSum_ = 0;  // since the last sample
  Counters prev_;
  int32_t dispensedNow_ = 0;  // coins dropped in this frame
};

}  // namespace kovalmi::report
