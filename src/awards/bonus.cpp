// The bonus game: a set number of coins must reach the sliding pocket before
// the bonus time runs out. The pocket coins are counted by the coin field and
// the time is counted down by the HUD (56 per frame); this step sets the game
// up, tests for its end and pays a win.
//
// The phases are blocks tested one after another; a block that moves the phase
// on hands over to the later block in the same frame, so a won game is paid in
// the frame its last coin is counted.
#include "awards/awards.h"
#include "core/counters.h"
#include "core/rules.h"

namespace kovalmi {

namespace {

using enum BonusPhase;

// A time-up sound that failed to load is taken to last this many frames (2 s).
constexpr int kSilentTimeUpFrames = 40;

// Games at these places of the twelve-game cycle are fixed rather than drawn.
struct CycleGame {
  int bonusCount;
  int coins;
  int timeLeft;
  int grade;
  int variant;  // -1 keeps the drawn variant
};

constexpr CycleGame kCycle[] = {
    {3, 20, 100000, 5, 3},
    {7, 30, 150000, 5, 3},
    {11, 30, 150000, 5, -1},
    {12, 60, 300000, kGrandGrade, -1},
};

void setUpBlock(Machine& m, Kit& kit) {
  GameState& s = m.state;
  s.bonusReservedA = 0.0f;
  s.bonusReservedB = 0.0f;
  s.bonusVariant = kit.randomUpTo(2);
  s.bonusGrade = kit.randomUpTo(4);
  s.bonusStartMs = kit.nowMs();
  s.bonusCoinsLeft = kBonusGradeTable[s.bonusGrade].coins;
  s.bonusTimeLeft = kBonusGradeTable[s.bonusGrade].timeLeft;
  for (const CycleGame& c : kCycle) {
    if (s.bonusCount != c.bonusCount) continue;
    s.bonusCoinsLeft = c.coins;
    s.bonusTimeLeft = c.timeLeft;
    s.bonusGrade = c.grade;
    if (c.variant >= 0) s.bonusVariant = c.variant;
  }
  s.bonusPhase = Running;
  m.events.add(AwardKind::BonusStart, s.bonusGrade);
}

// Both tests are made; when the last coin and the end of time fall in the same
// frame the second test wins and the game is lost.
void runningBlock(Machine& m, Kit& kit) {
  GameState& s = m.state;
  if (s.bonusCoinsLeft <= 0) {
    s.bonusPhase = Won;
    kit.stopSound(m.assets.bonusMusic);
  }
  if (s.bonusTimeLeft <= 0) {
    s.bonusPhase = TimeUp;
    m.events.add(AwardKind::BonusLost, s.bonusGrade);
    kit.stopSound(m.assets.bonusMusic);
    kit.playSound(m.assets.timeUpSound, kPlayOnce, kPlayFromStart);
    m.bonus.timeUpFrames = 0;
  }
}

// The camera shakes until the time-up sound has ended; the game is then lost
// and the cycle goes back one place.
void timeUpBlock(Machine& m, Kit& kit) {
  GameState& s = m.state;
  BonusState& b = m.bonus;
  s.bonusStartMs = kit.nowMs();
  s.bonusTimeLeft = elapsedMs(kit.nowMs(), s.bonusStartMs);
  b.timeUpFrames += 1;
  const int playing = kit.isSoundPlaying(m.assets.timeUpSound);
  const bool shaking = playing > 0 || (playing < 0 && b.timeUpFrames <= kSilentTimeUpFrames);
  if (shaking) {
    b.cameraShake = static_cast<float>(kit.randomUpTo(10) - 5);
    return;
  }
  s.bonusPhase = None;
  s.bonusView = 0;
  kit.playSound(m.assets.backgroundMusic, kPlayLoop, kPlayFromStart);
  if (s.bonusCount != 0) s.bonusCount = wrapAdd(s.bonusCount, -1);
}

void wonBlock(Machine& m, Kit& kit) {
  GameState& s = m.state;
  s.bonusCoinsLeft = 0;
  kit.playSound(m.assets.awardSound, kPlayOnce, kPlayFromStart);
  if (s.bonusGrade >= 0 && s.bonusGrade < kGrandGrade) {
    const BonusGrade& g = kBonusGradeTable[s.bonusGrade];
    s.payoutPending = g.prize;  // replaces whatever was pending
    s.winDisplay = g.winDisplay;
    m.events.add(AwardKind::BonusWon, s.bonusGrade, g.prize);
    dropSpecialCoin(m, kit, kit.randomUpTo(3) + 1);
  } else if (s.bonusGrade == kGrandGrade) {
    // The grand bonus: 300 now, a star coin on the field, and 300, 100 and 50
    // through the queue; the cycle starts over.
    s.payoutPending = kBonusGradeTable[kGrandGrade].prize;
    s.winDisplay = kBonusGradeTable[kGrandGrade].winDisplay;
    m.events.add(AwardKind::BonusWon, kGrandGrade, kBonusGradeTable[kGrandGrade].prize);
    dropSpecialCoin(m, kit, 4);
    pushSpecialQueue(s, 3);
    pushSpecialQueue(s, 2);
    pushSpecialQueue(s, 1);
    s.bonusCount = 0;
  }
  s.bonusPhase = None;
  s.bonusView = 0;
  kit.playSound(m.assets.backgroundMusic, kPlayLoop, kPlayFromStart);
}

}  // namespace

void bonusStep(Machine& m, Kit& kit) {
  GameState& s = m.state;
  if (s.bonusPhase == SetUp) setUpBlock(m, kit);
  if (s.bonusPhase == Running) runningBlock(m, kit);
  if (s.bonusPhase == TimeUp) timeUpBlock(m, kit);
  if (s.bonusPhase == Won) wonBlock(m, kit);
}

}  // namespace kovalmi
