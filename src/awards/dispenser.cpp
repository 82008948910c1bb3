// The payout dispenser: turns payoutPending into coins dropped into the chute
// at the back of the machine, sweeps the bar that spreads them, pays queued
// special-coin awards and the star jackpot.
//
// The bar moves like the pusher and the pocket: the velocity is stepped toward
// a speed limit that is tested before the step and never reset at a turn, so
// the bar overshoots both of its turning points.
#include "awards/awards.h"
#include "core/counters.h"
#include "core/rules.h"

namespace kovalmi {

namespace {

using enum DispenserPhase;

constexpr float kBarStep = 0.2f;        // velocity change per frame
constexpr float kBarSpeedLimit = 5.0f;  // tested before the step: tops out near 5.2
constexpr float kSweepFar = 200.0f;     // sweep turns back at or beyond this offset
constexpr float kSweepNear = 70.0f;     // and forward again at or below this one
constexpr float kBarRest = 0.0f;

constexpr int kFastRateAbove = 300;  // a payout above this many coins drops one a frame
constexpr int kDropEvery = 4;        // normal rate: a coin when dropCounter reaches this
constexpr int kDropCounterMax = 5;

void forwardMove(DispenserState& d) {
  if (d.barVelocity <= kBarSpeedLimit) d.barVelocity += kBarStep;
  d.barOffset += d.barVelocity;
}

void backwardMove(DispenserState& d) {
  if (d.barVelocity >= -kBarSpeedLimit) d.barVelocity -= kBarStep;
  d.barOffset += d.barVelocity;
}

void sweepMove(DispenserState& d) {
  if (d.barDirection == 0) {
    forwardMove(d);
    if (d.barOffset >= kSweepFar) {
      d.barDirection = 1;
      backwardMove(d);
      if (d.barOffset <= kSweepNear) d.barDirection = 0;
    }
  } else if (d.barDirection == 1) {
    backwardMove(d);
    if (d.barOffset <= kSweepNear) d.barDirection = 0;
  }
}

// The backward half of the return: runs until the bar is at rest or beyond it,
// where it stops dead without being put back to 0.
void returnBackward(DispenserState& d) {
  backwardMove(d);
  if (d.barOffset <= kBarRest) {
    d.barVelocity = 0.0f;
    d.barDirection = 0;
    d.dispenserState = NormalRate;
  }
}

void returnMove(DispenserState& d) {
  if (d.barDirection == 1) {
    if (d.dispenserState == PaidOut) d.dispenserState = Returning;
    returnBackward(d);
  } else if (d.barDirection == 0 && d.dispenserState == PaidOut) {
    // A bar still moving out finishes its run to the far point first.
    forwardMove(d);
    if (d.barOffset >= kSweepFar) {
      d.barDirection = 1;
      d.dispenserState = Returning;
      returnBackward(d);
    }
  }
}

// A paid coin enters the chute; the other fields of the slot keep what it held.
void writePaidCoin(CoinTable& c, int i, float y) {
  c.state[i] = Chute;
  c.tier[i] = -1;
  c.kind[i] = 0;
  c.x[i] = kChuteX;
  c.y[i] = y;
  c.z[i] = kChuteZ;
}

// Bookkeeping shared by every drop, after the coin is written.
void countDrop(Machine& m) {
  m.state.dispensedCount = wrapAdd(m.state.dispensedCount, 1);
  if (m.state.payoutPending == 0) m.dispenser.dispenserState = PaidOut;
}

void starJackpot(Machine& m) {
  GameState& s = m.state;
  if (s.starCount != kJackpotStars) return;
  s.starCount = 0;
  s.payoutPending = kJackpotCoins;  // replaces whatever was pending
  s.winDisplay = kJackpotDisplay;
  m.events.add(AwardKind::Jackpot, 0, kJackpotCoins);
}

// One queued special coin is awarded when nothing is pending, the slot is idle
// and no bonus game runs.
void queueAward(Machine& m, Kit& kit) {
  GameState& s = m.state;
  const int kind = s.specialQueue[0];
  if (!isSpecialKind(kind)) return;
  if (s.payoutPending != 0 || m.slot.slotState != SlotPhase::Idle ||
      s.bonusPhase != BonusPhase::None)
    return;
  const QueueAward& award = kQueueAwards[kind];
  if (award.stars == 0) {
    s.winDisplay = award.winDisplay;
    s.payoutPending = award.coins;
  } else {
    // A star: the jackpot fires in the next frame's first block.
    s.starCount = wrapAdd(s.starCount, award.stars);
  }
  m.events.add(AwardKind::QueueAward, kind, award.coins);
  for (int i = 0; i + 1 < kSpecialQueueLength; ++i) s.specialQueue[i] = s.specialQueue[i + 1];
  s.specialQueue[kSpecialQueueLength - 1] = 0;
  kit.playSound(m.assets.awardSound, kPlayOnce, kPlayFromStart);
}

void payNormalRate(Machine& m, Kit& kit) {
  DispenserState& d = m.dispenser;
  GameState& s = m.state;
  // The fast rate takes over later in this same frame.
  if (s.payoutPending > kFastRateAbove) d.dispenserState = FastRate;
  sweepMove(d);
  const int slot = d.dropCounter >= kDropEvery ? findFreeSlot(m) : kMaxCoins;
  if (slot < kMaxCoins) {
    kit.playSound(m.assets.dispenserDropSound, kPlayOnce, kPlayFromStart);
    s.payoutPending -= 1;
    writePaidCoin(s.coins, slot, kChuteHighY);
    countDrop(m);
    d.dropCounter = 1;
  } else if (d.dropCounter < kDropCounterMax) {
    d.dropCounter += 1;
  }
}

// One coin a frame, alternately high and silent, low and with the drop sound.
void payFastRate(Machine& m, Kit& kit) {
  DispenserState& d = m.dispenser;
  GameState& s = m.state;
  sweepMove(d);
  if (d.dropCounter == 1) {
    const int slot = findFreeSlot(m);
    if (slot < kMaxCoins) {
      writePaidCoin(s.coins, slot, kChuteHighY);
      s.payoutPending -= 1;
      countDrop(m);
    }
    d.dropCounter = 2;
    return;
  }
  const int slot = findFreeSlot(m);
  if (slot < kMaxCoins) {
    kit.playSound(m.assets.dispenserDropSound, kPlayOnce, kPlayFromStart);
    writePaidCoin(s.coins, slot, kChuteLowY);
    s.payoutPending -= 1;
    countDrop(m);
    d.dropCounter = 1;
  } else if (d.dropCounter < kDropCounterMax) {
    d.dropCounter += 1;
  }
}

}  // namespace

void dispenserStep(Machine& m, Kit& kit) {
  DispenserState& d = m.dispenser;
  starJackpot(m);
  queueAward(m, kit);
  if (d.dispenserState == PaidOut || d.dispenserState == Returning) returnMove(d);
  if (m.state.payoutPending <= 0) return;
  if (d.dispenserState == NormalRate) payNormalRate(m, kit);
  if (m.state.payoutPending > 0 && d.dispenserState == FastRate) payFastRate(m, kit);
}

}  // namespace kovalmi
