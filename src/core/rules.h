// The machine's rules by name: the phases of the slot, the dispenser and the
// bonus game with the numbers their records store, the lottery and the prize
// tables, the launcher's aim limits and where coins enter and leave the
// machine. The awards pay from these tables and the report counts with them,
// so each number has one definition.
#pragma once

#include <cstdint>

namespace kovalmi {

// --- phases -----------------------------------------------------------------

// Slot phases, stored in SlotState::slotState. The slot step tests them in
// this order, so a phase that moves on hands over to the next in the frame.
enum class SlotPhase : int32_t {
  Idle = 0,          // waiting for a stocked spin and a quiet machine
  Draw = 1,          // the lottery is drawn
  Spinning = 2,      // all reels run while the spin sound plays
  LeftStopping = 3,  // the left reel stops, then the centre, then the right
  CentreStopping = 4,
  RightStopping = 5,
  Showing = 6,   // the stopped reels show the result
  Announce = 7,  // the win picture, the special-coin drop
  Pay = 8,       // coins to the dispenser, or the bonus game starts
};

// Dispenser phases, stored in DispenserState::dispenserState.
enum class DispenserPhase : int32_t {
  NormalRate = 0,  // also idle
  PaidOut = 1,     // last coin dropped, bar still out
  Returning = 2,   // bar on its way back to rest
  FastRate = 5,    // more than 300 coins pending: a coin a frame
};

// Bonus phases, stored in GameState::bonusPhase (saved).
enum class BonusPhase : int32_t {
  None = 0,
  SetUp = 1,    // set by the slot's pay phase; the bonus step draws the game
  Running = 2,  // coins into the pocket count down bonusCoinsLeft
  TimeUp = 3,   // the camera shakes; the game is lost
  Won = 4,      // the prize is paid in the frame the last coin counts
};

// --- the slot's lottery and prizes ------------------------------------------

// The draw is kit.randomUpTo(kLotteryTop): 0..150.
constexpr int kLotteryTop = 150;
// Outcomes stored in SlotState::lotteryOutcome: a symbol 0..7 or a loss.
constexpr int kLoseOutcome = -1;
constexpr int kCoinSymbols = 6;  // symbols 0..5 pay coins and show a win picture
constexpr int kBonusOutcome = 6;
constexpr int kSpecialOutcome = 7;
constexpr int kOutcomes = 9;  // -1..7; a count by outcome is indexed outcome + 1

// Draws up to `last` (and above the previous range's) give `outcome`; draws
// past the last range lose. The ranges are disjoint and in order.
struct LotteryRange {
  int last;
  int outcome;
};
constexpr LotteryRange kLotteryRanges[] = {
    {20, 5},
    {35, 4},
    {45, 3},
    {55, 2},
    {60, 1},
    {63, 0},
    {90, kBonusOutcome},
    {95, kSpecialOutcome},
};

constexpr int lotteryOutcomeFor(int draw) {
  for (const LotteryRange& r : kLotteryRanges) {
    if (draw <= r.last) return r.outcome;
  }
  return kLoseOutcome;
}

constexpr bool isCoinOutcome(int outcome) { return outcome >= 0 && outcome < kCoinSymbols; }

// Coins a win of symbol 0..5 pays, and the winner display frame it shows.
constexpr int kSlotCoins[kCoinSymbols] = {80, 50, 30, 20, 10, 3};
constexpr int kSlotWinDisplay[kCoinSymbols] = {6, 5, 4, 3, 2, 1};
constexpr int kSpecialWinDisplay = 10;  // a special-coin outcome

// --- the bonus game ---------------------------------------------------------

constexpr int kBonusGrades = 7;
constexpr int kGrandGrade = 6;  // the grand bonus: more than its prize, and the cycle restarts

struct BonusGrade {
  int coins;     // to get into the pocket
  int timeLeft;  // nominal ms
  int prize;     // coins; replaces whatever is pending
  int winDisplay;
};
constexpr BonusGrade kBonusGradeTable[kBonusGrades] = {
    {3, 15000, 10, 2},  {5, 25000, 20, 3},    {8, 40000, 30, 4},    {10, 50000, 50, 5},
    {15, 75000, 80, 6}, {20, 100000, 100, 7}, {60, 300000, 300, 8},
};

// A coin the pocket catches while a bonus game runs gives this many coins to
// the hand besides itself.
constexpr int kBonusCatchExtraCoins = 5;

// --- special coins: the queue awards and the star jackpot ---------------------

constexpr int kSpecialKinds = 4;  // coin kinds 1..4; 0 is the ordinary coin
constexpr bool isSpecialKind(int32_t kind) { return kind >= 1 && kind <= kSpecialKinds; }

// What a queued special coin of each kind awards, by kind 0..4 (0 unused):
// coins to the dispenser and a win picture, or for kind 4 a star.
struct QueueAward {
  int coins;
  int winDisplay;
  int stars;
};
constexpr QueueAward kQueueAwards[kSpecialKinds + 1] = {
    {0, 0, 0}, {50, 5, 0}, {100, 7, 0}, {300, 8, 0}, {0, 0, 1},
};

constexpr int kJackpotStars = 3;
constexpr int kJackpotCoins = 2000;  // replaces whatever is pending
constexpr int kJackpotDisplay = 9;

// --- the launcher's aim -----------------------------------------------------

constexpr float kAimMinX = 180.0f;
constexpr float kAimMaxX = 465.0f;
constexpr float kAimStepX = 5.0f;     // per frame an arrow key is down
constexpr float kAimStartX = 320.0f;  // at start-up

// --- where coins enter and leave ----------------------------------------------

// A launched coin starts at the launcher's x.
constexpr float kLaunchY = -216.0f;
constexpr float kLaunchZ = -100.0f;
// A paid coin enters the chute at the back; at the fast rate every second
// coin enters lower.
constexpr float kChuteX = 500.0f;
constexpr float kChuteZ = 870.0f;
constexpr float kChuteHighY = -175.0f;
constexpr float kChuteLowY = -185.0f;
// A special coin slides in from behind the machine.
constexpr float kSpecialEntryX = 320.0f;
constexpr float kSpecialEntryY = -215.0f;
constexpr float kSpecialEntryZ = 935.0f;
// A coin the pocket catches is parked, then moved one falling step down in
// the same pass: its free slot is left at this height (the tray and the sides
// leave kParkedY).
constexpr float kCaughtCoinY = 980.0f;

}  // namespace kovalmi
