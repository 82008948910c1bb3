#include "shell/frame_loop.h"

#include "awards/awards.h"
#include "field/field.h"
#include "platform/clocks.h"
#include "render/render.h"
#include "shell/asset_manifest.h"
#include "shell/keyboard.h"

namespace kovalmi {
namespace {

// The debug keys change counters without limits; two's-complement wrapping
// keeps a long run of F1 or F6 defined.
int32_t wrappingAdd(int32_t value, int32_t delta) {
  return static_cast<int32_t>(static_cast<uint32_t>(value) + static_cast<uint32_t>(delta));
}

void loadingTextFrame(Machine& m, Kit& kit) {
  kit.setFontSize(25);
  kit.drawText(10, 450, "データの読み込み中...", kit.makeColor(255, 0, 0), 0);
  kit.setFontSize(15);
  m.loop.loadStage = 1;
}

}  // namespace

void debugKeys(Machine& m, Kit& kit) {
  const int32_t* held = m.input.keyHold;
  GameState& s = m.state;
  if (held[kKeyF1] == 1) s.payoutPending = wrappingAdd(s.payoutPending, 50);
  if (held[kKeyF2] == 1) s.bonusCoinsLeft = wrappingAdd(s.bonusCoinsLeft, -1);
  if (held[kKeyF3] == 1) dropSpecialCoin(m, kit, kit.randomUpTo(3) + 1);
  if (held[kKeyF4] == 1) s.payoutPending = wrappingAdd(s.payoutPending, 500);
  if (held[kKeyF5] == 1) s.spinStock = wrappingAdd(s.spinStock, 1);
  if (held[kKeyF6] == 1) s.payoutPending = wrappingAdd(s.payoutPending, -50);
}

void handRefill(Machine& m, Kit& kit) {
  if (m.state.handCoins <= 0) {
    m.state.handCoins = kHandRefill;
    kit.playSound(m.assets.kouka5, kPlayOnce, 1);
  }
}

void gameFrame(Machine& m, Kit& kit) {
  m.loop.frameStart = kit.nowMs();
  launchStep(m, kit);
  dispenserStep(m, kit);
  coinFieldStep(m, kit);
  slotStep(m, kit);  // ends with the bonus step
  renderStep(m, kit);  // ends with the aim step's camera and the HUD; font size 15
  debugKeys(m, kit);
  handRefill(m, kit);
  kit.waitFrameEnd(m.loop.frameStart, kFrameMs);
  // Only the timed part of the frame is measured, not the flip.
  const int32_t elapsed = platform::elapsedMs(kit.nowMs(), m.loop.frameStart);
  kit.drawTextFormatted(550, 460, kit.makeColor(255, 0, 0), "%.1fFPS", 1000.0 / elapsed);
}

int runGame(Machine& m, Kit& kit, GameStore& store, FrameObserver* observer) {
  kit.setWindowMode(1);
  kit.setWindowTitle("Kovalmi");
  kit.setLogEnabled(0);
  kit.setWindowIconId(101);
  if (kit.kitInit() == -1) return -1;
  if (kit.setDrawTarget(-2) != 0) return -1;
  kit.setArchiveExtension("pack");
  kit.setTransparentColor(86, 56, 56);
  m.input.launcherX = 320.0f;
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
      if (m.input.keyHold[kKeyEsc] != 0) break;
      if (m.loop.loadStage == 0) {
        loadingTextFrame(m, kit);
      } else {
        if (m.loop.loadStage == 1) {
          loadAllAssets(m, kit);
          kit.playSound(m.assets.midi2, kPlayLoop, 1);
          m.loop.loadStage = 2;
        }
        gameFrame(m, kit);
        if (observer) observer->afterFrameRate(m, frame);
      }
      kit.flipScreen();
      if (kit.processMessages() != 0) break;
    }
  }

  const bool saved = store.save(m.state);
  kit.kitEnd();
  return saved ? 0 : kExitSaveFailed;
}

}  // namespace kovalmi
