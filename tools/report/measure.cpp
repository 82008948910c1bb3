/*
 * Turns what the machine shows after each frame into the running totals of one RunResult. The
 * constructor takes the start state as the first baseline, and afterFrameRate then does all the
 * work of a frame: counters as differences from the baseline, award events into their totals, the
 * balance of the pending payout, and the coins on the field. endFrame closes the frame by moving
 * the baseline prev_ forward and, at the sampling interval, storing a sample. Progress goes out in
 * batches through an atomic counter, so a caller needs flushProgress for the remainder.
 */
#include "measure.h"

#include "core/award_events.h"
#include "policy.h"

namespace kovalmi::report {
namespace {

constexpr int64_t kProgressBatch = 256;

// Difference of two readings of a wrapping counter.
int32_t counterDelta(int32_t now, int32_t before) {
  // The subtraction is done unsigned, where wrapping is defined; signed overflow is not. From
  // 2147483647 to -2147483648 it gives 1.
  return static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(before));
}

int32_t coinsOnField(const CoinTable& t) {
  int32_t n = 0;
  for (int i = 0; i < kMaxCoins; ++i) n += t.state[i] != Free ? 1 : 0;
  return n;
}

bool isGrade(int32_t grade) { return grade >= 0 && grade < kBonusGrades; }

}  // namespace

Recorder::Recorder(const GameState& start, int64_t sampleEvery, PolicyDriver* driver,
                   std::atomic<int64_t>* framesDone)
    : driver_(driver), framesDone_(framesDone), prev_(countersOf(start)) {
  // At least 1, since endFrame divides by it and takes a remainder.
  r_.sampleEvery = sampleEvery > 0 ? sampleEvery : 1;
  field_ = coinsOnField(start.coins);
  r_.startHand = r_.endHand = start.handCoins;
  r_.startField = r_.endField = field_;
  r_.maxField = field_;
  r_.endPending = start.payoutPending;
  sample(start.handCoins, field_);
}

Recorder::Counters Recorder::countersOf(const GameState& s) {
  return {s.launchedCount, s.returnedCount, s.lostCount, s.dispensedCount, s.payoutPending};
}

void Recorder::sample(int32_t hand, double field) {
  r_.handSamples.push_back(hand);
  r_.fieldSamples.push_back(field);
}

void Recorder::flushProgress() {
  // Relaxed order is enough for a plain sum that publishes no other data. After 600 frames, two
  // batches make 512 and this adds the other 88.
  if (framesDone_ && unreported_ > 0)
    framesDone_->fetch_add(unreported_, std::memory_order_relaxed);
  unreported_ = 0;
}

void Recorder::reportProgress() {
  if (framesDone_ && ++unreported_ == kProgressBatch) flushProgress();
}

void Recorder::afterFrameRate(const Machine& m, int frame) {
  const int64_t gameFrame = frame - 1;
  // This must come before endFrame replaces prev_, and before the balance below, which needs
  // dispensedNow_.
  countCounters(m.state);
  const int64_t credited = countEvents(m.events, gameFrame);
  // What was pending, plus what was credited, less what dropped, is pending
  // now; the rest was replaced (a jackpot or a bonus prize overwrites).
  r_.forfeited += static_cast<int64_t>(prev_.pending) + credited - dispensedNow_ -
                  static_cast<int64_t>(m.state.payoutPending);
  countField(m.state.coins);
  endFrame(m.state, gameFrame);
  if (driver_) driver_->prepareFrame(frame + 1, m.input.launcherX);
  reportProgress();
}

// The record's counters, as wrapping differences (the counters wrap).
void Recorder::countCounters(const GameState& s) {
  r_.launched += counterDelta(s.launchedCount, prev_.launched);
  r_.returned += counterDelta(s.returnedCount, prev_.returned);
  r_.lost += counterDelta(s.lostCount, prev_.lost);
  dispensedNow_ = counterDelta(s.dispensedCount, prev_.dispensed);
  r_.dispensed += dispensedNow_;
}

int64_t Recorder::countEvents(const AwardEvents& events, int64_t gameFrame) {
  int64_t credited = 0;
  for (const AwardEvent& e : events) credited += countEvent(e, gameFrame);
  return credited;
}

// Counts one event; returns the coins it credits to the pending payout.
int64_t Recorder::countEvent(const AwardEvent& e, int64_t gameFrame) {
  switch (e.kind) {
    case AwardKind::SlotSpin:
      ++r_.spins;
      // Outcome -1 (lose) goes to index 0, so each outcome is stored one place up.
      if (e.detail >= kLoseOutcome && e.detail < kOutcomes - 1) ++r_.outcomes[e.detail + 1];
      return 0;
    case AwardKind::SlotWin:
      ++r_.slotWins[e.detail];
      r_.slotCoins[e.detail] += e.coins;
      return e.coins;
    case AwardKind::SlotBonus:
      ++r_.slotBonusStarts;
      return 0;
    case AwardKind::SlotSpecial:
      ++r_.slotSpecialDrops;
      return 0;
    case AwardKind::BonusStart:
      if (isGrade(e.detail)) ++r_.bonusPlayed[e.detail];
      return 0;
    case AwardKind::BonusWon:
      ++r_.bonusWon[e.detail];
      r_.bonusCoins += e.coins;
      return e.coins;
    case AwardKind::BonusLost:
      if (isGrade(e.detail)) ++r_.bonusLost[e.detail];
      return 0;
    case AwardKind::QueueAward:
      ++r_.queueAwards[e.detail];
      r_.queueCoins += e.coins;
      return e.coins;
    case AwardKind::Jackpot:
      ++r_.jackpots;
      r_.jackpotCoins += e.coins;
      return e.coins;
    case AwardKind::PocketCatch:
      ++r_.pocketCatches;
      r_.bonusPocketExtra += e.coins;
      // The extra is not credited to the pending payout, so returning it would upset the forfeited
      // balance.
      return 0;
    case AwardKind::TrayReturn:
      ++r_.trayReturns;
      return 0;
    case AwardKind::SpecialToTray:
      ++r_.specialToTray[e.detail];
      return 0;
    case AwardKind::CoinLost:
      if (isSpecialKind(e.detail)) ++r_.lostSpecial;
      return 0;
    case AwardKind::Refill:
      ++r_.refills;
      r_.refillCoins += e.coins;
      if (r_.firstRefillFrame < 0) r_.firstRefillFrame = gameFrame;
      return 0;
    case AwardKind::DebugPayout:
      r_.debugCoins += e.coins;
      return e.coins;
  }
  return 0;
}

void Recorder::countField(const CoinTable& t) {
  field_ = coinsOnField(t);
  if (field_ > r_.maxField) r_.maxField = field_;
}

void Recorder::endFrame(const GameState& s, int64_t gameFrame) {
  // From here on the old baseline is gone; the next frame's differences start at this state.
  prev_ = countersOf(s);
  r_.frames = gameFrame;
  r_.endHand = s.handCoins;
  r_.endField = field_;
  r_.endPending = s.payoutPending;
  fieldSum_ += field_;
  if (gameFrame % r_.sampleEvery == 0) {
    // With sampleEvery 4 and 10, 12, 12 and 14 coins on the field, the sum 48 gives a mean of 12.
    sample(s.handCoins, static_cast<double>(fieldSum_) / static_cast<double>(r_.sampleEvery));
    fieldSum_ = 0;
  }
}

}  // namespace kovalmi::report
