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
  int32_t loadStage = 0;     // 0 loading-text frame next, 1 asset frame next, 2 running
  int32_t frameStartMs = 0;  // clock at the start of the timed part of the frame
};

// The frame's input record, filled once at the frame's start from one
// keyboard reading (shell/keyboard.h); every step reads its keys here.
struct InputState {
  // Per key code, the consecutive frames (this one included) the key has
  // been down; 0 while it is up, 1 in the frame it went down.
  int32_t keyHold[256] = {};
  float launcherX = 0.0f;  // kAimMinX..kAimMaxX, set to kAimStartX at start-up

  bool isDown(int code) const { return keyHold[code] > 0; }
  bool wentDown(int code) const { return keyHold[code] == 1; }
};

// One handle per asset, named after its role; -1 when a load failed or before
// loading. The file each one loads is in the asset manifest
// (shell/asset_manifest.cpp), the one table of the game's asset files.
struct AssetHandles {
  // Models.
  int cabinetModel = -1;            // the machine's fixed body
  int pusherModel = -1;             // the moving pusher table
  int launcherModel = -1;           // the coin launcher's marker
  int dispenserBarModel = -1;       // the dispenser's sliding bar
  int pocketModel = -1;             // the sliding pocket
  int winnerDisplayModel = -1;      // the winner display, frames 0..10
  int bonusAdvanceModel = -1;       // the bonus advance display, frames 0..12
  int mascotModel = -1;             // the mascot on the sign: loaded, never drawn
  int starLampsModel = -1;          // the three star lamps, frames 0..2 unlit, 3..5 lit
  int reelSourceModel = -1;         // a slot reel, one frame per symbol; drawn only as reelModel
  int spinLampsModel = -1;          // the four spin-stock lamps, frames 0..3 unlit, 4..7 lit
  int reelModel[3] = {-1, -1, -1};  // duplicates of reelSourceModel: left, centre, right
  int coinKindModel[5] = {-1, -1, -1, -1, -1};  // the ordinary coin, then special kinds 1..4
  int coinSlotModel[kMaxCoins];  // duplicates of the ordinary coin, one per coin slot
  // Images: the eight reel symbols, loaded, never drawn.
  int reelSymbolImage[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  // Sounds.
  int launchSound = -1;         // a coin is launched
  int trayCoinSound = -1;       // an ordinary coin falls into the tray
  int dispenserDropSound = -1;  // the dispenser drops a coin
  int specialDropSound = -1;    // a special coin is dropped into the machine
  int chimeSound = -1;          // a special coin reaches the tray; the hand refill
  int pocketCatchSound = -1;    // a coin in the pocket stocks a spin
  int reelSpinSound = -1;       // the reels spin while it plays (2.000 s)
  int reelStopSound = -1;       // a reel stops
  int awardSound = -1;          // an award (queue award, slot win, bonus won)
  int timeUpSound = -1;         // bonus time up; the camera shakes while it plays (2.000 s)
  int bonusMusic = -1;          // the bonus game's music, looped
  int backgroundMusic = -1;     // the normal background music, looped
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
