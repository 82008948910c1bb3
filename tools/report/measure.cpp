#include "measure.h"

#include <cstring>

#include "policy.h"
#include "shell/keyboard.h"

namespace kovalmi::report {
namespace {

constexpr float kPocketFreedY = 980.0f;
constexpr int64_t kProgressBatch = 256;

bool isSpecialKind(int32_t kind) { return kind >= 1 && kind <= 4; }

}  // namespace

Recorder::Recorder(const GameState& start, int64_t sampleEvery, PolicyDriver* driver,
                   std::atomic<int64_t>* framesDone)
    : driver_(driver), framesDone_(framesDone) {
  r_.sampleEvery = sampleEvery > 0 ? sampleEvery : 1;
  prev_ = {start.handCoins, start.launchedCount,   start.returnedCount,
           start.lostCount, start.dispensedCount,  start.payoutPending,
           start.starCount, start.specialQueue[0], 0,
           start.bonusPhase};
  std::memcpy(prevState_, start.coins.state, sizeof prevState_);
  std::memcpy(prevKind_, start.coins.kind, sizeof prevKind_);
  for (int i = 0; i < kMaxCoins; ++i)
    if (prevState_[i] != Free) ++field_;
  r_.startHand = r_.endHand = start.handCoins;
  r_.startField = r_.endField = field_;
  r_.maxField = field_;
  r_.endPending = start.payoutPending;
  sample(start.handCoins, field_);
}

void Recorder::sample(int32_t hand, double field) {
  r_.handSamples.push_back(hand);
  r_.fieldSamples.push_back(field);
}

void Recorder::flushProgress() {
  if (framesDone_ && unreported_ > 0)
    framesDone_->fetch_add(unreported_, std::memory_order_relaxed);
  unreported_ = 0;
}

void Recorder::afterFrameRate(const Machine& m, int frame) {
  const GameState& s = m.state;
  const CoinTable& t = s.coins;
  const int64_t gameFrame = frame - 1;

  // Counters of the record (wrapping differences, as the counters wrap).
  const int32_t launched = static_cast<int32_t>(static_cast<uint32_t>(s.launchedCount) -
                                                static_cast<uint32_t>(prev_.launched));
  const int32_t returned = static_cast<int32_t>(static_cast<uint32_t>(s.returnedCount) -
                                                static_cast<uint32_t>(prev_.returned));
  const int32_t lost =
      static_cast<int32_t>(static_cast<uint32_t>(s.lostCount) - static_cast<uint32_t>(prev_.lost));
  const int32_t dispensed = static_cast<int32_t>(static_cast<uint32_t>(s.dispensedCount) -
                                                 static_cast<uint32_t>(prev_.dispensed));
  r_.launched += launched;
  r_.returned += returned;
  r_.lost += lost;
  r_.dispensed += dispensed;

  // The coin table: coins that left and coins that came.
  int32_t pocket = 0;
  static_assert(kMaxCoins % 8 == 0);
  for (int base = 0; base < kMaxCoins; base += 8) {
    // Most slots keep their state from frame to frame: eight at a time.
    int32_t changed = 0;
    for (int k = 0; k < 8; ++k) changed |= prevState_[base + k] ^ t.state[base + k];
    if (changed == 0) continue;
    for (int i = base; i < base + 8; ++i) {
      const int32_t before = prevState_[i], now = t.state[i];
      if (before == now) continue;  // a slot's kind changes only with its state
      if (before == Free) {
        ++field_;
      } else if (now == Free) {
        --field_;
        if (before == FallingOut) {
          if (isSpecialKind(prevKind_[i]))
            ++r_.specialToTray[prevKind_[i]];
          else if (prevKind_[i] == 0 && t.y[i] == kPocketFreedY)
            ++pocket;
        } else if (before == LowerFront && isSpecialKind(prevKind_[i])) {
          ++r_.lostSpecial;
        }
      } else if (now == SpecialEntry && (before == FallingOut || before == LowerFront)) {
        // Freed and taken again in one frame by a special coin the slot or the
        // bonus game dropped: a special coin in state 7 can only have reached
        // the tray, one in state 6 only have fallen off a side.
        if (isSpecialKind(prevKind_[i]) && before == FallingOut) ++r_.specialToTray[prevKind_[i]];
        if (isSpecialKind(prevKind_[i]) && before == LowerFront) ++r_.lostSpecial;
      }
      prevState_[i] = now;
      prevKind_[i] = t.kind[i];
    }
  }
  r_.pocketCatches += pocket;
  r_.trayReturns += returned - pocket;
  if (field_ > r_.maxField) r_.maxField = field_;

  // The hand: refilled when it was 0 or less after the steps; otherwise what
  // it gained beyond launches and returns is the bonus extra of pocket catches.
  const int32_t base = prev_.hand - launched + returned;
  if (base <= 0) {
    ++r_.refills;
    r_.refillCoins += s.handCoins - base;
    if (r_.firstRefillFrame < 0) r_.firstRefillFrame = gameFrame;
  } else {
    r_.bonusPocketExtra += s.handCoins - base;
  }

  // Awards, in the order of the frame: jackpot or queue award (dispenser),
  // slot result, bonus result, debug keys.
  int64_t credited = 0;
  if (prev_.starCount == 3) {
    ++r_.jackpots;
    r_.jackpotCoins += kJackpotCoins;
    credited += kJackpotCoins;
  } else if (prev_.queueHead >= 1 && prev_.queueHead <= 4 && prev_.pending == 0 &&
             prev_.slotState == 0 && prev_.bonusPhase == 0) {
    const int kind = prev_.queueHead;
    ++r_.queueAwards[kind];
    r_.queueCoins += kQueueCoins[kind];
    credited += kQueueCoins[kind];
  }

  const int32_t slotNow = m.slot.slotState;
  if (prev_.slotState == 0 && slotNow != 0) {
    const int32_t outcome = m.slot.lotteryOutcome;
    ++r_.spins;
    if (outcome >= -1 && outcome <= 7) ++r_.outcomes[outcome + 1];
  }
  if (prev_.slotState == 6 && slotNow == 0) {
    const int32_t outcome = m.slot.lotteryOutcome;
    if (outcome >= 0 && outcome <= 5) {
      ++r_.slotWins[outcome];
      r_.slotCoins[outcome] += kSymbolCoins[outcome];
      credited += kSymbolCoins[outcome];
    } else if (outcome == 6) {
      ++r_.slotBonusStarts;
    } else if (outcome == 7) {
      ++r_.slotSpecialDrops;
    }
  }

  const int32_t grade = s.bonusGrade;
  const bool gradeOk = grade >= 0 && grade < kBonusGrades;
  if (prev_.bonusPhase == 0 && s.bonusPhase != 0 && gradeOk) ++r_.bonusPlayed[grade];
  if ((prev_.bonusPhase == 1 || prev_.bonusPhase == 2) && s.bonusPhase == 3 && gradeOk)
    ++r_.bonusLost[grade];
  if ((prev_.bonusPhase == 1 || prev_.bonusPhase == 2 || prev_.bonusPhase == 4) &&
      s.bonusPhase == 0 && gradeOk) {
    ++r_.bonusWon[grade];
    // A won game replaces whatever was pending with its prize.
    r_.bonusCoins += kBonusPrize[grade];
    credited += kBonusPrize[grade];
  }

  const int32_t* held = m.input.keyHold;
  int32_t debug = 0;
  if (held[kKeyF1] == 1) debug += 50;
  if (held[kKeyF4] == 1) debug += 500;
  if (held[kKeyF6] == 1) debug -= 50;
  r_.debugCoins += debug;
  credited += debug;

  // What was pending, plus what was credited, less what dropped, is pending
  // now; the rest was replaced (a jackpot or a bonus prize overwrites).
  const int64_t forfeited = static_cast<int64_t>(prev_.pending) + credited - dispensed -
                            static_cast<int64_t>(s.payoutPending);
  r_.forfeited += forfeited;

  prev_ = {s.handCoins,     s.launchedCount, s.returnedCount,   s.lostCount, s.dispensedCount,
           s.payoutPending, s.starCount,     s.specialQueue[0], slotNow,     s.bonusPhase};
  r_.frames = gameFrame;
  r_.endHand = s.handCoins;
  r_.endField = field_;
  r_.endPending = s.payoutPending;
  fieldSum_ += field_;
  if (gameFrame % r_.sampleEvery == 0) {
    sample(s.handCoins, static_cast<double>(fieldSum_) / static_cast<double>(r_.sampleEvery));
    fieldSum_ = 0;
  }

  if (driver_) driver_->prepareFrame(frame + 1, m.input.launcherX);
  if (framesDone_ && ++unreported_ == kProgressBatch) {
    framesDone_->fetch_add(unreported_, std::memory_order_relaxed);
    unreported_ = 0;
  }
}

}  // namespace kovalmi::report
