// The saved machine: one fixed-size record whose little-endian byte image is
// the save file. Every field is 4 bytes; there is no header, version or padding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/rules.h"

namespace kovalmi {

constexpr int kMaxCoins = 1000;
constexpr int kSpecialQueueLength = 10;
constexpr std::size_t kGameStateBytes = 28128;

// Coin motion states stored in CoinTable::state.
enum CoinState : int32_t {
  SpecialEntry = -2,      // special coin sliding in from behind (z falls from 935)
  Chute = -1,             // paid coin sliding along the chute toward -x
  Free = 0,               // empty slot
  Flying = 1,             // launched coin flying toward the back
  Dropping = 2,           // dropping onto the pusher table
  OnPusher = 3,           // riding the pusher table (tiers 1, 2)
  FallingFromPusher = 4,  // falling over the table's front edge
  LowerBack = 5,          // lower stage, behind z 575 (tiers 3..5)
  LowerFront = 6,         // lower stage, front part
  FallingOut = 7,         // falling over the front edge toward the tray
};

// Height a slot is parked at when its coin leaves the machine: out of view.
constexpr float kParkedY = 1000.0f;

// Seven parallel arrays; slot i is entry i of every array.
struct CoinTable {
  int32_t state[kMaxCoins];
  int32_t tier[kMaxCoins];  // -1 entering, 1..2 pusher table, 3..5 lower stage
  int32_t kind[kMaxCoins];  // 0 ordinary, 1..4 special
  float x[kMaxCoins];       // world units
  float y[kMaxCoins];
  float z[kMaxCoins];
  float heading[kMaxCoins];  // radians of the last push received; carried only
};

struct GameState {
  int32_t pusherDirection;  // 0 velocity stepped toward +z, 1 toward -z
  int32_t bonusView;        // 1 while a bonus game runs
  float pusherOffset;       // z offset of the pusher table
  float pusherVelocity;     // change of pusherOffset per frame
  CoinTable coins;
  int32_t lostCount;                          // coins lost over a side (counted only)
  int32_t returnedCount;                      // ordinary coins returned to the hand (counted only)
  int32_t launchedCount;                      // coins launched (counted only)
  int32_t payoutPending;                      // coins the dispenser still has to drop
  int32_t dispensedCount;                     // coins dropped by the dispenser (counted only)
  int32_t spinStock;                          // stocked slot spins, normally 0..4
  int32_t winDisplay;                         // frame of the winner display, 0..10
  int32_t specialQueue[kSpecialQueueLength];  // special kinds awaiting award, 0 = empty
  int32_t bonusCount;                         // place in the twelve-game bonus cycle
  BonusPhase bonusPhase;                      // 4 bytes, core/rules.h
  int32_t bonusVariant;                       // written at set-up, never read
  int32_t bonusGrade;                         // 0..6
  int32_t bonusCoinsLeft;                     // coins still to get into the pocket
  int32_t bonusStartMs;                       // clock reading written by the bonus game
  int32_t bonusTimeLeft;  // nominal ms left, counted down 56 per frame by the HUD
  int32_t handCoins;      // coins the player can launch
  int32_t starCount;      // stars toward the jackpot, 0..3
  float bonusReservedA;   // zeroed at bonus set-up, never read
  float bonusReservedB;   // zeroed at bonus set-up, never read
};

static_assert(std::is_standard_layout_v<GameState>);
static_assert(std::is_trivially_copyable_v<GameState>);
static_assert(sizeof(float) == 4 && sizeof(int32_t) == 4 && sizeof(BonusPhase) == 4);
static_assert(sizeof(GameState) == kGameStateBytes);
static_assert(offsetof(GameState, pusherDirection) == 0);
static_assert(offsetof(GameState, bonusView) == 4);
static_assert(offsetof(GameState, pusherOffset) == 8);
static_assert(offsetof(GameState, pusherVelocity) == 12);
static_assert(offsetof(GameState, coins) + offsetof(CoinTable, state) == 16);
static_assert(offsetof(GameState, coins) + offsetof(CoinTable, tier) == 4016);
static_assert(offsetof(GameState, coins) + offsetof(CoinTable, kind) == 8016);
static_assert(offsetof(GameState, coins) + offsetof(CoinTable, x) == 12016);
static_assert(offsetof(GameState, coins) + offsetof(CoinTable, y) == 16016);
static_assert(offsetof(GameState, coins) + offsetof(CoinTable, z) == 20016);
static_assert(offsetof(GameState, coins) + offsetof(CoinTable, heading) == 24016);
static_assert(offsetof(GameState, lostCount) == 28016);
static_assert(offsetof(GameState, returnedCount) == 28020);
static_assert(offsetof(GameState, launchedCount) == 28024);
static_assert(offsetof(GameState, payoutPending) == 28028);
static_assert(offsetof(GameState, dispensedCount) == 28032);
static_assert(offsetof(GameState, spinStock) == 28036);
static_assert(offsetof(GameState, winDisplay) == 28040);
static_assert(offsetof(GameState, specialQueue) == 28044);
static_assert(offsetof(GameState, bonusCount) == 28084);
static_assert(offsetof(GameState, bonusPhase) == 28088);
static_assert(offsetof(GameState, bonusVariant) == 28092);
static_assert(offsetof(GameState, bonusGrade) == 28096);
static_assert(offsetof(GameState, bonusCoinsLeft) == 28100);
static_assert(offsetof(GameState, bonusStartMs) == 28104);
static_assert(offsetof(GameState, bonusTimeLeft) == 28108);
static_assert(offsetof(GameState, handCoins) == 28112);
static_assert(offsetof(GameState, starCount) == 28116);
static_assert(offsetof(GameState, bonusReservedA) == 28120);
static_assert(offsetof(GameState, bonusReservedB) == 28124);

}  // namespace kovalmi
