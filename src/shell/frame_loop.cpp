#include "shell/frame_loop.h"

#include "awards/awards.h"
#include "core/coin_table.h"
#include "core/counters.h"
#include "core/key_codes.h"
#include "core/rules.h"
#include "field/field.h"
#include "render/render.h"
#include "shell/asset_manifest.h"
#include "shell/autosave.h"
#include "shell/icon_resource.h"
#include "shell/keyboard.h"

namespace kovalmi {
namespace {

// What the debug keys F1, F4 and F6 add to the pending payout.
constexpr int32_t kDebugPayoutF1 = 50;
constexpr int32_t kDebugPayoutF4 = 500;
constexpr int32_t kDebugPayoutF6 = -50;

// A debug key that changes the pending payout, and says so.
void debugPayout(Machine& m, int32_t coins) {
  m.state.payoutPending = wrapAdd(m.state.payoutPending, coins);
  m.events.add(AwardKind::DebugPayout, 0, coins);
}

void loadingTextFrame(Machine& m, Kit& kit) {
  kit.setFontSize(25);
  const char* text =
      kit.textLanguage() == Language::English ? "Loading..." : "データの読み込み中...";
  kit.drawText(10, 450, text, kit.makeColor(255, 0, 0), 0);
  kit.setFontSize(15);
  m.loop.loadStage = 1;
}

}  // namespace

void debugKeys(Machine& m, Kit& kit) {
  const int32_t* held = m.input.keyHold;
  GameState& s = m.state;
  if (held[kKeyF1] == 1) debugPayout(m, kDebugPayoutF1);
  if (held[kKeyF2] == 1) s.bonusCoinsLeft = wrapAdd(s.bonusCoinsLeft, -1);
  if (held[kKeyF3] == 1) dropSpecialCoin(m, kit, kit.randomUpTo(3) + 1);
  if (held[kKeyF4] == 1) debugPayout(m, kDebugPayoutF4);
  if (held[kKeyF5] == 1) s.spinStock = wrapAdd(s.spinStock, 1);
  if (held[kKeyF6] == 1) debugPayout(m, kDebugPayoutF6);
}

void handRefill(Machine& m, Kit& kit) {
  if (m.state.handCoins <= 0) {
    m.events.add(AwardKind::Refill, 0, wrapSub(kHandRefill, m.state.handCoins));
    m.state.handCoins = kHandRefill;
    kit.playSound(m.assets.chimeSound, kPlayOnce, kPlayFromStart);
  }
}

// The game's frame, every step in its fixed order. Each step reads what the
// steps before it wrote in this frame; the draw calls use the positions the
// previous frame placed the models at, and the camera set here applies to
// the next frame's picture.
void gameFrame(Machine& m, Kit& kit) {
  m.events.clear();
  m.loop.frameStartMs = kit.nowMs();
  launchStep(m, kit);     // X and Z put coins into the coin table
  dispenserStep(m, kit);  // star jackpot, one queued award, the bar, paid coins
  coinFieldStep(m, kit);  // pocket, pusher table, camera easing, then every coin
  slotStep(m, kit);       // stocked spins, reels, lottery, wins
  bonusStep(m, kit);      // the bonus game's phases
  drawScene(m, kit);      // every model and coin
  aimStep(m);             // Left and Right move the launcher
  cameraStep(m, kit);     // the eased, shaken camera
  hudStep(m, kit);        // payout, hand and bonus texts
  bonusCountdownStep(m);  // the bonus game's time, 56 a frame
  debugKeys(m, kit);      // F1..F6
  handRefill(m, kit);     // an empty hand gets 500 coins
  kit.waitFrameEnd(m.loop.frameStartMs, kFrameMs);
  // Only the timed part of the frame is measured, not the flip.
  const int32_t elapsed = elapsedMs(kit.nowMs(), m.loop.frameStartMs);
  kit.drawTextFormatted(550, 460, kit.makeColor(255, 0, 0), "%.1fFPS", 1000.0 / elapsed);
}

int runGame(Machine& m, Kit& kit, GameStore& store, FrameObserver* observer, Autosave* autosave) {
  kit.setWindowMode(kWindowed);
  kit.setWindowTitle("Kovalmi");
  kit.setLogEnabled(kKitLogOff);
  kit.setWindowIconId(kWindowIconId);
  if (kit.kitInit() == -1) return -1;
  if (kit.setDrawTarget(kDrawBackBuffer) != 0) return -1;
  kit.setArchiveExtension("pack");
  kit.setTransparentColor(kTransparentColor.r, kTransparentColor.g, kTransparentColor.b);
  m.input.launcherX = kAimStartX;
  // Without a save and a factory file there is no machine to run; the kit is
  // left for the process end to release. A save that is there but cannot be
  // read ends the run before the first frame, so that the exit cannot replace
  // it with another machine.
  switch (store.load(m.state)) {
    case LoadResult::Loaded:
      break;
    case LoadResult::NoFile:
      return 0;
    case LoadResult::Unreadable:
      kit.kitEnd();
      return kExitSaveFailed;
  }

  if (kit.processMessages() == 0) {
    int frame = 0;
    for (;;) {
      if (kit.clearScreen() != 0) break;
      ++frame;
      updateKeyHoldCounters(m, kit);
      if (m.input.isDown(kKeyEsc)) break;
      if (m.loop.loadStage == 0) {
        loadingTextFrame(m, kit);
      } else {
        if (m.loop.loadStage == 1) {
          loadAllAssets(m, kit);
          kit.playSound(m.assets.backgroundMusic, kPlayLoop, kPlayFromStart);
          m.loop.loadStage = 2;
        }
        gameFrame(m, kit);
        if (observer) observer->afterFrameRate(m, frame);
      }
      kit.flipScreen();
      if (kit.processMessages() != 0) break;
      if (autosave) autosave->betweenFrames(m.state);
    }
  }

  const bool saved = store.save(m.state);
  kit.kitEnd();
  return saved ? 0 : kExitSaveFailed;
}

}  // namespace kovalmi
