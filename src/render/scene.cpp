// The scene: the machine, its moving parts and displays, every coin; the
// launcher's aim and the camera.
//
// Every model is drawn first and placed afterwards, so a draw always uses the
// position and rotation stored by the previous frame's render step; the
// camera set at the end applies to the next frame's models as well.
#include <numbers>

#include "core/key_codes.h"
#include "core/rules.h"
#include "render/render.h"

namespace kovalmi {
namespace {

static_assert(std::numbers::pi_v<float> == 3.14159265f);  // the half turn's exact bits
constexpr float kOriginX = 320.0f;                        // the machine's origin: (320, -300, 600)
constexpr float kOriginY = -300.0f;
constexpr float kOriginZ = 600.0f;
constexpr float kCameraTilt = 0.5235988f;  // π/6, looking 30° down

// The position for the next frame, and the half turn every model but the
// ordinary coins gets.
void place(Kit& kit, int model, float x, float y, float z) {
  kit.setModelPosition(model, x, y, z);
  kit.setModelRotation(model, 0.0f, std::numbers::pi_v<float>, 0.0f);
}

void placeAtOrigin(Kit& kit, int model) { place(kit, model, kOriginX, kOriginY, kOriginZ); }

// Lamp i shows its lit frame (i + lamps) once `count` > i, else its unlit
// frame i; a count outside 0..lamps shows no lamp at all.
void drawLamps(Kit& kit, int model, int lamps, int32_t count) {
  if (count < 0 || count > lamps) return;
  for (int i = 0; i < lamps; ++i) kit.drawModelFrame(model, count > i ? i + lamps : i);
}

void drawCoins(const Machine& m, Kit& kit) {
  const CoinTable& coins = m.state.coins;
  for (int i = 0; i < kMaxCoins; ++i) {
    if (coins.state[i] == Free) continue;
    const int32_t kind = coins.kind[i];
    if (kind == 0) {
      // Each ordinary coin has its own duplicate, drawn with the zero
      // rotation it was made with.
      const int model = m.assets.coinSlotModel[i];
      kit.drawModel(model);
      kit.setModelPosition(model, coins.x[i], coins.y[i], coins.z[i]);
    } else if (kind >= 1 && kind <= 4) {
      // Special coins of one kind share a model: each is drawn where the
      // previous coin of its kind was placed.
      const int model = m.assets.coinKindModel[kind];
      kit.drawModel(model);
      place(kit, model, coins.x[i], coins.y[i], coins.z[i]);
    }
    // Any other kind can only come from a damaged save file; it has no model.
  }
}

}  // namespace

void aimStep(Machine& m) {
  float& x = m.input.launcherX;
  if (m.input.isDown(kKeyRight)) x += kAimStepX;
  if (m.input.isDown(kKeyLeft)) x -= kAimStepX;
  if (x >= kAimMaxX) {
    x = kAimMaxX;
  } else if (x <= kAimMinX) {
    x = kAimMinX;
  }
}

void drawScene(Machine& m, Kit& kit) {
  const AssetHandles& a = m.assets;
  const GameState& s = m.state;

  kit.drawModel(a.cabinetModel);
  placeAtOrigin(kit, a.cabinetModel);

  kit.drawModel(a.pusherModel);
  place(kit, a.pusherModel, kOriginX, kOriginY, kOriginZ + s.pusherOffset);

  kit.drawModel(a.launcherModel);
  place(kit, a.launcherModel, m.input.launcherX, -216.0f, 880.0f);

  kit.drawModel(a.dispenserBarModel);
  place(kit, a.dispenserBarModel, kOriginX + m.dispenser.barOffset, kOriginY, kOriginZ);

  kit.drawModelFrame(a.bonusAdvanceModel, s.bonusCount);
  placeAtOrigin(kit, a.bonusAdvanceModel);

  kit.drawModel(a.pocketModel);
  place(kit, a.pocketModel, kOriginX + m.field.pocketOffset, kOriginY, kOriginZ);

  kit.drawModelFrame(a.winnerDisplayModel, s.winDisplay);
  placeAtOrigin(kit, a.winnerDisplayModel);

  // Reels: left, centre, right, 90 units apart.
  static constexpr float kReelX[3] = {230.0f, 320.0f, 410.0f};
  for (int r = 0; r < 3; ++r) {
    kit.drawModelFrame(a.reelModel[r], m.slot.reelPosition[r]);
    place(kit, a.reelModel[r], kReelX[r], kOriginY, kOriginZ);
  }

  drawLamps(kit, a.starLampsModel, 3, s.starCount);
  placeAtOrigin(kit, a.starLampsModel);

  drawLamps(kit, a.spinLampsModel, 4, s.spinStock);
  placeAtOrigin(kit, a.spinLampsModel);

  drawCoins(m, kit);
}

void cameraStep(const Machine& m, Kit& kit) {
  kit.setCameraPositionAndAngles(kOriginX + m.bonus.cameraShake, m.field.cameraY, m.field.cameraZ,
                                 kCameraTilt, 0.0f, 0.0f);
}

}  // namespace kovalmi
