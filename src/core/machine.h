// Everything one running machine holds: the saved record and the transient
// records beside it. Steps take the machine and the kit explicitly.
#pragma once

#include <cstdint>

#include "core/award_events.h"
#include "core/awards_state.h"
#include "core/field_state.h"
#include "core/game_state.h"

namespace kovalmi {

struct LoopState {
  int32_t loadStage = 0;   // 0 loading-text frame next, 1 asset frame next, 2 running
  int32_t frameStart = 0;  // clock at the start of the timed part of the frame
};

struct InputState {
  int32_t keyHold[256] = {};  // consecutive frames each key has been down
  float launcherX = 0.0f;     // kAimMinX..kAimMaxX, set to kAimStartX at start-up
};

// One handle per asset, named after its file; -1 when a load failed or
// before loading.
struct AssetHandles {
  // Models (data/push1/*.mqo).
  int dai = -1;     // dai.mqo: the machine's fixed body
  int push = -1;    // push.mqo: the moving pusher table
  int wa = -1;      // wa.mqo: the coin launcher
  int ber = -1;     // ber.mqo: the dispenser's sliding bar
  int ll = -1;      // ll.mqo: the sliding pocket
  int winer = -1;   // winer.mqo: the winner display, frames 0..10
  int susumu = -1;  // susumu.mqo: the bonus advance display, frames 0..12
  int dooll = -1;   // dooll.mqo: loaded, never drawn
  int hosi = -1;    // hosi.mqo: the three star lamps, frames 0..2 unlit, 3..5 lit
  int loo = -1;     // loo.mqo: a slot reel, one frame per symbol; drawn only as reelModel
  int ranp = -1;    // ranp.mqo: the four spin-stock lamps, frames 0..3 unlit, 4..7 lit
  int coin = -1;    // coin.mqo: the ordinary coin, source of coinSlotModel
  int coin1 = -1;   // coin1.mqo .. coin4.mqo: the special coins of kinds 1..4
  int coin2 = -1;
  int coin3 = -1;
  int coin4 = -1;
  int reelModel[3] = {-1, -1, -1};              // duplicates of loo: left, centre, right reel
  int coinKindModel[5] = {-1, -1, -1, -1, -1};  // coin, coin1 .. coin4, by coin kind
  int coinSlotModel[kMaxCoins];                 // duplicates of coin, one per coin slot
  // Images (image/image/loo01.png .. loo08.png): loaded, never drawn.
  int looImage[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  // Sounds (image/Sound/).
  int kouka1 = -1;   // kouka1.wav: a coin is launched
  int kouka2 = -1;   // kouka2.wav: an ordinary coin falls into the tray
  int kouka3 = -1;   // kouka3.wav: the dispenser drops a coin
  int kouka4 = -1;   // kouka4.wav: a special coin is dropped into the machine
  int kouka5 = -1;   // kouka5.wav: a special coin reaches the tray; the hand refill
  int kouka6 = -1;   // kouka6.wav: a coin in the pocket stocks a spin
  int kouka7 = -1;   // kouka7.wav: the reels spin while it plays (2.000 s)
  int kouka8 = -1;   // kouka8.wav: a reel stops
  int kouka9 = -1;   // kouka9.wav: an award (queue award, slot win, bonus won)
  int kouka10 = -1;  // kouka10.wav: bonus time up; the camera shakes while it plays (2.000 s)
  int midi1 = -1;    // midi1.wav: the bonus game's music, looped
  int midi2 = -1;    // midi2.ogg: the normal background music, looped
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
  AwardEvents events{};  // what this frame awarded; emptied as the game frame starts
};

}  // namespace kovalmi
