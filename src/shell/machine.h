// Everything one running machine holds: the saved record and the transient
// records beside it. Steps take the machine and the kit explicitly.
#pragma once

#include <cstdint>

#include "awards/awards_state.h"
#include "field/field_state.h"
#include "shell/game_state.h"

namespace kovalmi {

struct LoopState {
  int32_t loadStage = 0;   // 0 loading-text frame next, 1 asset frame next, 2 running
  int32_t frameStart = 0;  // clock at the start of the timed part of the frame
};

struct InputState {
  int32_t keyHold[256] = {};  // consecutive frames each key has been down
  float launcherX = 0.0f;     // 180..465, set to 320 at start-up
};

// One handle per asset; -1 when a load failed or before loading.
struct AssetHandles {
  int dai = -1, push = -1, wa = -1, ber = -1, ll = -1, winer = -1, susumu = -1, dooll = -1,
      hosi = -1, loo = -1, ranp = -1, coin = -1, coin1 = -1, coin2 = -1, coin3 = -1, coin4 = -1;
  int reelModel[3] = {-1, -1, -1};          // left, centre, right
  int coinKindModel[5] = {-1, -1, -1, -1, -1};
  int coinSlotModel[1000];                  // duplicates of coin, one per slot
  int looImage[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  int kouka1 = -1, kouka2 = -1, kouka3 = -1, kouka4 = -1, kouka5 = -1, kouka6 = -1,
      kouka7 = -1, kouka8 = -1, kouka9 = -1, kouka10 = -1, midi1 = -1, midi2 = -1;
  AssetHandles() {
    for (int& h : coinSlotModel) h = -1;
  }
};

struct Machine {
  GameState state{};
  LoopState loop{};
  InputState input{};
  FieldState field{};
  DispenserState dispenser{};
  SlotState slot{};
  BonusState bonus{};
  AssetHandles assets{};
};

}  // namespace kovalmi
