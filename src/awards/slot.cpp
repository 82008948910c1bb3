// The three-reel slot: plays stocked spins once the machine has been quiet for
// 3.5 s, draws the outcome, stops the reels left to right on it, announces and
// pays the result, then runs the bonus game.
//
// The slot states are blocks tested one after another; a block that moves the
// state on hands over to the next block in the same frame, so a reel that
// stops lets the remaining reels advance a second time in that frame.
#include "awards/awards.h"
#include "core/counters.h"
#include "core/rules.h"

namespace kovalmi {

namespace {

using enum SlotPhase;

constexpr int kQuietMs = 3500;
constexpr int kReelCount = 3;
constexpr int kSymbols = 8;
constexpr int kMinStopFrames = 10;  // frames each reel runs on before it may stop
constexpr int kShowFrames = 30;     // frames the stopped reels show the result
// A spin sound that failed to load is taken to last this many frames (2 s).
constexpr int kSilentSpinFrames = 40;

void idleTimer(Machine& m, Kit& kit) {
  GameState& s = m.state;
  if (s.payoutPending > 0) {
    m.slot.idleSinceMs = kit.nowMs();
  } else if (s.payoutPending == 0 && elapsedMs(kit.nowMs(), m.slot.idleSinceMs) >= kQuietMs) {
    s.winDisplay = 0;
  }
}

void idleBlock(Machine& m, Kit& kit) {
  GameState& s = m.state;
  SlotState& sl = m.slot;
  if (s.spinStock >= 1 && s.payoutPending == 0 &&
      elapsedMs(kit.nowMs(), sl.idleSinceMs) >= kQuietMs && s.bonusPhase == BonusPhase::None) {
    s.spinStock -= 1;
    sl.slotState = Draw;
    kit.playSound(m.assets.reelSpinSound, kPlayOnce, kPlayFromStart);
  }
}

void drawBlock(Machine& m, Kit& kit) {
  SlotState& sl = m.slot;
  sl.lotteryOutcome = lotteryOutcomeFor(kit.randomUpTo(kLotteryTop));
  sl.spinFrames = 0;
  sl.slotState = Spinning;
  m.events.add(AwardKind::SlotSpin, sl.lotteryOutcome);
}

// The reels spin for as long as the spin sound plays.
void spinBlock(Machine& m, Kit& kit) {
  SlotState& sl = m.slot;
  for (int r = 0; r < kReelCount; ++r) sl.reelPosition[r] += kit.randomUpTo(1) + 1;
  sl.spinFrames += 1;
  const int playing = kit.isSoundPlaying(m.assets.reelSpinSound);
  const bool over = playing == 0 || (playing < 0 && sl.spinFrames > kSilentSpinFrames);
  if (over) {
    sl.slotState = LeftStopping;
    sl.slotTimer = 0;
  }
}

// Left or centre reel: after kMinStopFrames a losing reel stops on whatever it
// shows (and still moves one more symbol); a winning reel stops on the outcome
// symbol and stays there.
void stoppingBlock(Machine& m, Kit& kit, int reel, SlotPhase nextState) {
  SlotState& sl = m.slot;
  const bool stops = sl.slotTimer >= kMinStopFrames && (sl.lotteryOutcome == kLoseOutcome ||
                                                        sl.reelPosition[reel] == sl.lotteryOutcome);
  if (stops) {
    kit.playSound(m.assets.reelStopSound, kPlayOnce, kPlayFromStart);
    sl.slotState = nextState;
    sl.slotTimer = 0;
  }
  const bool restsOnSymbol = stops && sl.lotteryOutcome != kLoseOutcome;
  if (!restsOnSymbol) sl.reelPosition[reel] += 1;
  for (int r = reel + 1; r < kReelCount; ++r) sl.reelPosition[r] += 1;
  sl.slotTimer += 1;
}

// The right reel of a losing spin never stops on the centre reel's symbol, so
// a loss never shows three equal symbols.
void rightBlock(Machine& m, Kit& kit) {
  SlotState& sl = m.slot;
  const int right = sl.reelPosition[2];
  const bool onTarget =
      sl.lotteryOutcome == kLoseOutcome ? right != sl.reelPosition[1] : right == sl.lotteryOutcome;
  if (sl.slotTimer >= kMinStopFrames && onTarget) {
    kit.playSound(m.assets.reelStopSound, kPlayOnce, kPlayFromStart);
    sl.slotState = Showing;
    sl.slotTimer = 0;
  } else {
    sl.reelPosition[2] += 1;
  }
  sl.slotTimer += 1;
}

void showBlock(Machine& m) {
  SlotState& sl = m.slot;
  if (sl.slotTimer >= kShowFrames) {
    sl.slotState = Announce;
    sl.slotTimer = 0;
  } else {
    sl.slotTimer += 1;
  }
}

void announceBlock(Machine& m, Kit& kit) {
  GameState& s = m.state;
  SlotState& sl = m.slot;
  const int outcome = sl.lotteryOutcome;
  if (isCoinOutcome(outcome)) {
    s.winDisplay = kSlotWinDisplay[outcome];
  } else if (outcome == kBonusOutcome) {
    s.winDisplay = 0;
  } else if (outcome == kSpecialOutcome) {
    s.winDisplay = kSpecialWinDisplay;
    sl.idleSinceMs = kit.nowMs();
    const int kind = kit.randomUpTo(2) + 1;
    dropSpecialCoin(m, kit, kind);
    m.events.add(AwardKind::SlotSpecial, kind);
  }
  if (outcome != kBonusOutcome && outcome != kLoseOutcome)
    kit.playSound(m.assets.awardSound, kPlayOnce, kPlayFromStart);
  sl.slotState = Pay;
}

void payBlock(Machine& m, Kit& kit) {
  GameState& s = m.state;
  SlotState& sl = m.slot;
  const int outcome = sl.lotteryOutcome;
  if (isCoinOutcome(outcome)) {
    s.payoutPending = wrapAdd(s.payoutPending, kSlotCoins[outcome]);
    m.events.add(AwardKind::SlotWin, outcome, kSlotCoins[outcome]);
  } else if (outcome == kBonusOutcome) {
    s.bonusCount = wrapAdd(s.bonusCount, 1);
    s.bonusPhase = BonusPhase::SetUp;
    m.events.add(AwardKind::SlotBonus);
    kit.stopSound(m.assets.backgroundMusic);
    kit.playSound(m.assets.bonusMusic, kPlayLoop, kPlayFromStart);
    s.bonusView = 1;
  }
  sl.slotState = Idle;
  sl.slotTimer = 0;
}

}  // namespace

void slotStep(Machine& m, Kit& kit) {
  SlotState& sl = m.slot;
  idleTimer(m, kit);
  if (sl.slotState == Idle) idleBlock(m, kit);
  if (sl.slotState == Draw) drawBlock(m, kit);
  if (sl.slotState == Spinning) spinBlock(m, kit);
  if (sl.slotState == LeftStopping) stoppingBlock(m, kit, 0, CentreStopping);
  if (sl.slotState == CentreStopping) stoppingBlock(m, kit, 1, RightStopping);
  if (sl.slotState == RightStopping) rightBlock(m, kit);
  if (sl.slotState == Showing) showBlock(m);
  if (sl.slotState == Announce) announceBlock(m, kit);
  if (sl.slotState == Pay) payBlock(m, kit);
  // A reel past its last symbol starts over at 0, not at the remainder.
  for (int32_t& p : sl.reelPosition) {
    if (p >= kSymbols) p = 0;
  }
}

}  // namespace kovalmi
