// What the steps of one frame awarded, in the order they awarded it: a list
// on the machine, emptied at the start of every game frame. Nothing reads it
// inside the frame; it is there for whoever watches the machine (the report,
// tests). Transient, never saved.
#pragma once

#include <cstdint>

#include "core/game_state.h"

namespace kovalmi {

enum class AwardKind : uint8_t {
  SlotSpin,       // a stocked spin starts; detail = the drawn outcome -1..7
  SlotWin,        // detail = symbol 0..5, coins = its payout
  SlotBonus,      // the slot starts a bonus game
  SlotSpecial,    // the slot drops a special coin; detail = its kind
  BonusStart,     // a bonus game is set up; detail = grade 0..6
  BonusWon,       // detail = grade, coins = the prize (replaces what was pending)
  BonusLost,      // time ran out; detail = grade
  QueueAward,     // a queued special coin is awarded; detail = kind 1..4, coins
  Jackpot,        // three stars; coins (replace what was pending)
  PocketCatch,    // an ordinary coin caught by the pocket; coins = the hand's bonus extra
  TrayReturn,     // an ordinary coin reached the tray
  SpecialToTray,  // a special coin reached the tray and joined the queue; detail = kind
  CoinLost,       // a coin fell over a side; detail = its kind
  Refill,         // the empty hand was refilled; coins = what it gained
  DebugPayout,    // a debug key changed the pending payout by coins
};

struct AwardEvent {
  AwardKind kind;
  int32_t detail;
  int32_t coins;
};

// Every coin slot leaves the field at most once in a frame (pocket, tray or a
// side); the other steps award at most a dozen things. The list therefore
// never fills; an event beyond its room would be counted in `dropped`.
constexpr int kMaxAwardEvents = kMaxCoins + 24;

struct AwardEvents {
  int32_t count = 0;
  int32_t dropped = 0;  // events that found the list full this frame
  AwardEvent list[kMaxAwardEvents];

  void clear() {
    count = 0;
    dropped = 0;
  }
  void add(AwardKind kind, int32_t detail = 0, int32_t coins = 0) {
    if (count == kMaxAwardEvents) {
      ++dropped;
      return;
    }
    list[count++] = {kind, detail, coins};
  }
  const AwardEvent* begin() const { return list; }
  const AwardEvent* end() const { return list + count; }
};

}  // namespace kovalmi
