// The coin-field step: the machine's physics and referee. Each state has its
// own fixed moves, walls and exit test; coins meet only through the push.
//
// [SECTION] walls (boundCoin)
// [SECTION] full-scan push (pushTier)
// [SECTION] state moves and removals
// [SECTION] the step, indexed and full-scan
#include "core/coin_table.h"
#include "core/counters.h"
#include "core/rules.h"
#include "field/coin_grid.h"
#include "field/coin_push.h"
#include "field/field.h"
#include "field/field_geometry.h"

namespace kovalmi {

using namespace field;

// [SECTION] walls (boundCoin) -------------------------------------------------

void boundCoin(Machine& m) {
  CoinTable& t = m.state.coins;
  const int i = m.field.currentCoin;
  const float face = m.state.pusherOffset + kTableEdgeZ;  // table edge and pusher face
  switch (t.state[i]) {
    case OnPusher:
      if (t.x[i] <= kTableLeftWall) t.x[i] = kTableLeftWall;
      if (t.x[i] >= kTableRightWall) t.x[i] = kTableRightWall;
      if (t.z[i] >= kTableBackWall) t.z[i] = kTableBackWall;
      break;
    case FallingFromPusher:
      if (t.z[i] >= face) t.z[i] = face;
      break;
    case LowerBack:
      if (t.z[i] >= face) t.z[i] = face;
      // The side walls stand only behind the point where the stage widens.
      if (t.z[i] >= kStageWideningZ) {
        if (t.x[i] <= kTableLeftWall) t.x[i] = kTableLeftWall;
        if (t.x[i] >= kTableRightWall) t.x[i] = kTableRightWall;
      }
      break;
    case LowerFront:
      if (t.z[i] >= face) t.z[i] = face;
      if (t.z[i] >= kStageWideningZ) t.z[i] = kStageWideningZ;
      if (t.x[i] <= kStageLeftEdge || t.x[i] >= kStageRightEdge) {
        // Over a side: lost. The slot keeps its tier and position.
        t.state[i] = Free;
        t.y[i] = kParkedY;
        m.state.lostCount = wrapAdd(m.state.lostCount, 1);
        m.events.add(AwardKind::CoinLost, t.kind[i]);
      }
      // The rules below still run for a coin just lost; they only move it.
      if (t.x[i] >= kRightCornerBlockX && t.z[i] <= kCornerBlockZ) t.z[i] = kCornerBlockZ;
      if (t.x[i] <= kLeftCornerBlockX && t.z[i] <= kCornerBlockZ) t.z[i] = kCornerBlockZ;
      if (t.x[i] <= kOpeningLeftX && t.z[i] <= kOpeningZ) t.x[i] = kOpeningLeftX;
      if (t.x[i] >= kOpeningRightTestX && t.z[i] <= kOpeningZ) t.x[i] = kOpeningRightX;
      break;
    default:
      break;
  }
}

// [SECTION] full-scan push (pushTier) -----------------------------------------

// The plain form: every call looks at all 1000 slots, as the machine always
// did; the indexed step in coin_grid.cpp must give the same bytes.
void pushTier(Machine& m, int k) {
  CoinTable& t = m.state.coins;
  const int c = m.field.currentCoin;
  for (int i = 0; i < kMaxCoins; ++i) {
    if (i == c || t.tier[i] != k || t.tier[c] != k) continue;
    pushCoin<false>(t, i, t.x[c], t.z[c]);
  }
}

// [SECTION] state moves and removals -------------------------------------------

namespace {

// The two ways a coin may push: a full scan, or through the index, which
// then has to hear about every slot whose tier or position changed.
// pushTiers(m, first, last) is pushTier for tiers first..last in turn.
struct ScanPushes {
  void begin(Machine&) {}
  void pushTiers(Machine& m, int first, int last) {
    for (int k = first; k <= last; ++k) pushTier(m, k);
  }
  void settled(Machine&, int) {}
};

struct IndexedPushes {
  void begin(Machine& m) { rebuildCoinGrid(m.field.grid, m.state.coins); }
  // A coin pushes only the coins of its own tier, and pushing never changes
  // the pusher: of the tiers in turn only its own does anything.
  void pushTiers(Machine& m, int first, int last) {
    const int c = m.field.currentCoin;
    const int32_t k = m.state.coins.tier[c];
    if (k >= first && k <= last) pushTierIndexed(m.field.grid, m.state.coins, c, k);
  }
  // Loose coins are read by every query of their tier; once many coins have
  // gone loose, indexing the table afresh between two slots is cheaper.
  void settled(Machine& m, int i) {
    CoinGrid& g = m.field.grid;
    syncCoinGrid(g, m.state.coins, i);
    if (g.looseTotal - g.looseAtBuild > kRebuildAfterLoose) rebuildCoinGrid(g, m.state.coins);
  }
  static constexpr int kRebuildAfterLoose = 24;
};

static_assert(kParkedY - kOutStep == kCaughtCoinY, "a caught coin is parked, then falls one step");

void playOnce(Kit& kit, int sound) { kit.playSound(sound, kPlayOnce, kPlayFromStart); }

// The state moves of slot i, tested in the fixed order -1, -2, 1..7. A move
// that changes the state hands the coin on to the later tests of this pass.
template <class Pushes>
void moveCoin(Machine& m, Kit& kit, int i, Pushes& pushes) {
  GameState& s = m.state;
  CoinTable& t = s.coins;
  const float barOffset = m.dispenser.barOffset;

  if (t.state[i] == Chute) {
    if (t.x[i] >= barOffset + kBarClearance) {
      t.x[i] = t.x[i] - kChuteStep;
    } else {
      t.state[i] = Dropping;
    }
  }
  if (t.state[i] == SpecialEntry) {
    if (t.z[i] >= kEntryEndZ) {
      t.z[i] = t.z[i] - kSpecialEntryStep;
    } else {
      t.state[i] = Dropping;
    }
  }
  if (t.state[i] == Flying) {
    // A draw in every flying frame; it decides only where the flight ends.
    const int r = kit.randomUpTo(10);
    if (t.z[i] < static_cast<float>(kFlightEndZ - r)) {
      t.z[i] = t.z[i] + kFlightStep;
    } else {
      t.state[i] = Dropping;
    }
  }
  if (t.state[i] == Dropping) {
    // The sweeping bar keeps high coins right of its edge.
    if (t.x[i] < barOffset + kBarClearance && t.y[i] >= kBarReachY)
      t.x[i] = barOffset + kBarPushOutX;
    if (t.y[i] > kTableLandingY) {
      t.y[i] = t.y[i] - kDropStep;
    } else {
      t.state[i] = OnPusher;
      if (t.kind[i] != 0) {
        t.tier[i] = 2;
      } else {
        t.tier[i] = 1 + kit.randomUpTo(1);
      }
      if (t.tier[i] == 2) t.y[i] = kUpperTierY;  // tier 1 keeps the height it reached
    }
  }
  if (t.state[i] == OnPusher) {
    t.z[i] = t.z[i] + s.pusherVelocity;  // rides on the table
    pushes.pushTiers(m, 1, 2);
    if (t.z[i] <= s.pusherOffset + kTableEdgeZ) t.state[i] = FallingFromPusher;
  }
  if (t.state[i] == FallingFromPusher) {
    pushes.pushTiers(m, 1, 2);
    if (t.y[i] > kLowerLandingY) {
      t.y[i] = t.y[i] - kFallStep;
    } else {
      if (t.kind[i] != 0) {
        t.tier[i] = 5;  // special coins always land on top
        t.y[i] = kTierY[2];
      } else {
        const int r = kit.randomUpTo(2);
        t.tier[i] = 3 + r;
        t.y[i] = kTierY[r];
      }
      t.state[i] = LowerBack;
    }
  }
  if (t.state[i] == LowerBack) {
    pushes.pushTiers(m, 3, 5);
    if (t.z[i] <= kStageWideningZ) t.state[i] = LowerFront;
  }
  if (t.state[i] == LowerFront) {
    pushes.pushTiers(m, 3, 5);
    if (t.z[i] <= kStageFrontEdgeZ) t.state[i] = FallingOut;
  }
  if (t.state[i] == FallingOut) {
    const float pocket = m.field.pocketOffset;
    if (pocket + kPocketMouthLeft <= t.x[i] && t.x[i] <= pocket + kPocketMouthRight &&
        t.y[i] <= kPocketMouthY && t.kind[i] == 0) {
      // Caught by the pocket: the coin comes back and a spin is stocked.
      if (s.spinStock < kMaxSpinStock) {
        s.spinStock = wrapAdd(s.spinStock, 1);
        playOnce(kit, m.assets.pocketCatchSound);
      }
      s.returnedCount = wrapAdd(s.returnedCount, 1);
      t.state[i] = Free;
      t.y[i] = kParkedY;
      s.handCoins = wrapAdd(s.handCoins, 1);
      int32_t extra = 0;
      if (s.bonusPhase >= BonusPhase::Running) {
        s.bonusCoinsLeft = wrapAdd(s.bonusCoinsLeft, -1);
        extra = kBonusCatchExtraCoins;
        s.handCoins = wrapAdd(s.handCoins, extra);
      }
      m.events.add(AwardKind::PocketCatch, 0, extra);
    }
    // Runs for a coin just caught too, which is left free at kCaughtCoinY.
    if (t.y[i] >= kTrayY) t.y[i] = t.y[i] - kOutStep;
    if (t.y[i] < kTrayY) {
      const int32_t kind = t.kind[i];
      if (isSpecialKind(kind)) {
        playOnce(kit, m.assets.chimeSound);
        t.state[i] = Free;
        t.y[i] = kParkedY;
        pushSpecialQueue(s, kind);
        m.events.add(AwardKind::SpecialToTray, kind);
      } else {
        s.handCoins = wrapAdd(s.handCoins, 1);
        s.returnedCount = wrapAdd(s.returnedCount, 1);
        t.state[i] = Free;
        t.y[i] = kParkedY;
        playOnce(kit, m.assets.trayCoinSound);
        m.events.add(AwardKind::TrayReturn, kind);
      }
    }
  }
}

// [SECTION] the step, indexed and full-scan ----------------------------------

template <class Pushes>
void stepCoinField(Machine& m, Kit& kit, Pushes& pushes) {
  pocketStep(m);
  pusherStep(m);
  cameraEasingStep(m);
  pushes.begin(m);
  FieldState& f = m.field;
  // Slots in increasing order: a coin pushed by a lower slot is stepped later
  // in this frame from where it was pushed to.
  for (f.currentCoin = 0; f.currentCoin < kMaxCoins; ++f.currentCoin) {
    const int i = f.currentCoin;
    boundCoin(m);
    moveCoin(m, kit, i, pushes);
    pushes.settled(m, i);
  }
}

}  // namespace

void coinFieldStep(Machine& m, Kit& kit) {
  IndexedPushes pushes;
  stepCoinField(m, kit, pushes);
}

void coinFieldStepReference(Machine& m, Kit& kit) {
  ScanPushes pushes;
  stepCoinField(m, kit, pushes);
}

}  // namespace kovalmi
