// The render step's calls to the kit: order, positions, frame choices, coins,
// aim keys and camera.
#include <gtest/gtest.h>

#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "render/render.h"
#include "support/fake_kit.h"

namespace kovalmi {
namespace {

// The presentation steps of one frame, in the frame's order.
void renderSteps(Machine& m, Kit& kit) {
  drawScene(m, kit);
  aimStep(m);
  cameraStep(m, kit);
  // The HUD reads the bonus time before the countdown takes this frame's share off it; swapping
  // the two would show each running time one frame too low.
  hudStep(m, kit);
  bonusCountdownStep(m);
}

// One recorded call. Fields a kind doesn't use keep their defaults: a position or rotation fills
// v[0] to v[2], the camera all six, and a text records nothing but its kind. A failed load also
// passes model -1, so kind has to be checked first.
struct Call {
  enum Kind { Draw, DrawFrame, Position, Rotation, Camera, Text } kind;
  int model = -1;
  int frame = -1;
  float v[6] = {};
};

// The overrides record the call and answer 0 without reaching FakeKit; drawText alone also
// forwards, so the base still handles the text. One list for all kinds lets a test compare the
// order between models, camera and text.
class DrawLogKit : public testing::FakeKit {
 public:
  std::vector<Call> calls;

  int drawModel(int model) override {
    calls.push_back({Call::Draw, model});
    return 0;
  }
  int drawModelFrame(int model, int frame) override {
    calls.push_back({Call::DrawFrame, model, frame});
    return 0;
  }
  int setModelPosition(int model, float x, float y, float z) override {
    calls.push_back({Call::Position, model, -1, {x, y, z}});
    return 0;
  }
  int setModelRotation(int model, float x, float y, float z) override {
    calls.push_back({Call::Rotation, model, -1, {x, y, z}});
    return 0;
  }
  int setCameraPositionAndAngles(float x, float y, float z, float v, float h, float t) override {
    calls.push_back({Call::Camera, -1, -1, {x, y, z, v, h, t}});
    return 0;
  }
  int drawText(int x, int y, const char* text, uint32_t color, uint32_t edge) override {
    calls.push_back({Call::Text});
    return FakeKit::drawText(x, y, text, color, edge);
  }

  // Collects the frames in drawing order, repeats included, so comparing with a one-element vector
  // also proves that the model was drawn by frame exactly once. Draws through drawModel don't
  // count.
  std::vector<int> framesDrawn(int model) const {
    std::vector<int> frames;
    for (const Call& c : calls) {
      if (c.kind == Call::DrawFrame && c.model == model) frames.push_back(c.frame);
    }
    return frames;
  }
};

// Distinct handles for every model, as after a successful load.
enum : int {
  // Numbered from 1, so kKind4 is 17 and the kinds form an unbroken range the coin test can filter
  // by. Slot i has handle 100 + i, which puts slot 999 at 1099 and keeps the slots clear of all
  // the others.
  kCabinet = 1,
  kPusher,
  kLauncher,
  kDispenserBar,
  kPocket,
  kWinnerDisplay,
  kBonusAdvance,
  kStarLamps,
  kSpinLamps,
  kReelLeft,
  kReelCentre,
  kReelRight,
  kKind0,
  kKind1,
  kKind2,
  kKind3,
  kKind4,
  kFirstCoin = 100,
};

std::unique_ptr<Machine> loadedMachine() {
  auto m = std::make_unique<Machine>();
  AssetHandles& a = m->assets;
  a.cabinetModel = kCabinet, a.pusherModel = kPusher, a.launcherModel = kLauncher,
  a.dispenserBarModel = kDispenserBar, a.pocketModel = kPocket,
  a.winnerDisplayModel = kWinnerDisplay;
  // The handles 50 and 51 belong to models the scene must not draw: either one would break the
  // exact call sequence checked below.
  a.bonusAdvanceModel = kBonusAdvance, a.starLampsModel = kStarLamps, a.spinLampsModel = kSpinLamps,
  a.reelSourceModel = 50, a.mascotModel = 51;
  a.reelModel[0] = kReelLeft, a.reelModel[1] = kReelCentre, a.reelModel[2] = kReelRight;
  const int kinds[5] = {kKind0, kKind1, kKind2, kKind3, kKind4};
  for (int k = 0; k < 5; ++k) a.coinKindModel[k] = kinds[k];
  for (int i = 0; i < kMaxCoins; ++i) a.coinSlotModel[i] = kFirstCoin + i;
  // Inside the range aimStep clamps to, 180 to 465, so it stays put as long as no key is held.
  m->input.launcherX = 320.0f;
  return m;
}

void expectDraw(const Call& c, Call::Kind kind, int model, int frame = -1) {
  EXPECT_EQ(c.kind, kind);
  EXPECT_EQ(c.model, model);
  if (kind == Call::DrawFrame) {
    EXPECT_EQ(c.frame, frame) << "model " << model;
  }
}

// Takes a position call and the rotation call after it; the model must be turned by pi about the y
// axis and by nothing else.
void expectPlaced(const Call& position, const Call& rotation, int model, float x, float y,
                  float z) {
  EXPECT_EQ(position.kind, Call::Position);
  EXPECT_EQ(position.model, model);
  EXPECT_FLOAT_EQ(position.v[0], x) << "model " << model;
  EXPECT_FLOAT_EQ(position.v[1], y) << "model " << model;
  EXPECT_FLOAT_EQ(position.v[2], z) << "model " << model;
  EXPECT_EQ(rotation.kind, Call::Rotation);
  EXPECT_EQ(rotation.model, model);
  EXPECT_EQ(rotation.v[0], 0.0f);
  EXPECT_FLOAT_EQ(rotation.v[1], std::numbers::pi_v<float>);
  EXPECT_EQ(rotation.v[2], 0.0f);
}

// The machine's parts are each drawn first and placed afterwards, in the
// scene's fixed order; then the camera; then the HUD text.
TEST(RenderStep, MachinePartsInOrderDrawnThenPlaced) {
  auto m = loadedMachine();
  // The offsets add to the base position 320, -300, 600: the pusher lands at z 600 + 12.5 = 612.5,
  // the bar at x 320 - 7 = 313, the pocket at x 320 + 33 = 353. The launcher takes its x as it is.
  m->state.pusherOffset = 12.5f;
  m->input.launcherX = 400.0f;
  m->dispenser.barOffset = -7.0f;
  m->field.pocketOffset = 33.0f;
  m->state.bonusCount = 4;
  m->state.winDisplay = 9;
  m->slot.reelPosition[0] = 1, m->slot.reelPosition[1] = 2, m->slot.reelPosition[2] = 7;
  m->state.starCount = 0, m->state.spinStock = 0;
  m->bonus.cameraShake = -3.5f;
  m->field.cameraY = 40.0f, m->field.cameraZ = 60.0f;
  DrawLogKit kit;
  renderSteps(*m, kit);

  const auto& c = kit.calls;
  // Ten parts at three calls, 3 + 2 for the star lamps, 4 + 2 for the spin lamps and one camera
  // make 42. Stopping here keeps the indexing below inside the list.
  ASSERT_GE(c.size(), 42u);
  size_t i = 0;
  auto whole = [&](int model, float x, float y, float z) {
    expectDraw(c[i], Call::Draw, model);
    expectPlaced(c[i + 1], c[i + 2], model, x, y, z);
    i += 3;
  };
  auto oneFrame = [&](int model, int frame, float x, float y, float z) {
    expectDraw(c[i], Call::DrawFrame, model, frame);
    expectPlaced(c[i + 1], c[i + 2], model, x, y, z);
    i += 3;
  };
  whole(kCabinet, 320, -300, 600);
  whole(kPusher, 320, -300, 612.5f);
  whole(kLauncher, 400, -216, 880);
  whole(kDispenserBar, 313, -300, 600);
  oneFrame(kBonusAdvance, 4, 320, -300, 600);
  whole(kPocket, 353, -300, 600);
  oneFrame(kWinnerDisplay, 9, 320, -300, 600);
  oneFrame(kReelLeft, 1, 230, -300, 600);
  oneFrame(kReelCentre, 2, 320, -300, 600);
  oneFrame(kReelRight, 7, 410, -300, 600);
  // The lamps share one model: it is drawn once per lamp and placed only once, after the last of
  // them.
  for (int f : {0, 1, 2}) expectDraw(c[i++], Call::DrawFrame, kStarLamps, f);
  expectPlaced(c[i], c[i + 1], kStarLamps, 320, -300, 600);
  i += 2;
  for (int f : {0, 1, 2, 3}) expectDraw(c[i++], Call::DrawFrame, kSpinLamps, f);
  expectPlaced(c[i], c[i + 1], kSpinLamps, 320, -300, 600);
  i += 2;
  // No coins in the table: the camera comes next.
  ASSERT_EQ(c[i].kind, Call::Camera);
  // The shake is added to x: 320 - 3.5 = 316.5.
  EXPECT_FLOAT_EQ(c[i].v[0], 316.5f);
  EXPECT_FLOAT_EQ(c[i].v[1], 40.0f);
  EXPECT_FLOAT_EQ(c[i].v[2], 60.0f);
  // pi / 6, an angle of 30 degrees.
  EXPECT_FLOAT_EQ(c[i].v[3], 0.5235988f);
  EXPECT_EQ(c[i].v[4], 0.0f);
  EXPECT_EQ(c[i].v[5], 0.0f);
  for (++i; i < c.size(); ++i) EXPECT_EQ(c[i].kind, Call::Text) << "after the camera: text only";
}

TEST(RenderStep, StarLampsFollowStarCount) {
  // A lit lamp s shows frame s + 3 and an unlit one frame s: with two stars, lamps 0 and 1 give 3
  // and 4 and lamp 2 stays at 2. A count outside 0 to 3 draws no lamp at all.
  const std::pair<int, std::vector<int>> cases[] = {
      {0, {0, 1, 2}}, {1, {3, 1, 2}}, {2, {3, 4, 2}}, {3, {3, 4, 5}}, {4, {}}, {-1, {}}, {99, {}}};
  for (const auto& [stars, frames] : cases) {
    auto m = loadedMachine();
    m->state.starCount = stars;
    DrawLogKit kit;
    renderSteps(*m, kit);
    EXPECT_EQ(kit.framesDrawn(kStarLamps), frames) << "starCount " << stars;
  }
}

TEST(RenderStep, SpinLampsFollowSpinStock) {
  // The same scheme with four lamps: lit adds 4, so a stock of 3 gives 4, 5, 6 and an unlit 3.
  // Outside 0 to 4 nothing is drawn.
  const std::pair<int, std::vector<int>> cases[] = {
      {0, {0, 1, 2, 3}}, {1, {4, 1, 2, 3}}, {2, {4, 5, 2, 3}}, {3, {4, 5, 6, 3}},
      {4, {4, 5, 6, 7}}, {5, {}},           {-2, {}}};
  for (const auto& [stock, frames] : cases) {
    auto m = loadedMachine();
    m->state.spinStock = stock;
    DrawLogKit kit;
    renderSteps(*m, kit);
    EXPECT_EQ(kit.framesDrawn(kSpinLamps), frames) << "spinStock " << stock;
  }
}

// Coins in slot order; empty slots are skipped wherever they lie; ordinary
// coins on their own duplicate without rotation; special coins on the model of
// their kind with the half turn; a kind no model exists for is not drawn.
TEST(RenderStep, CoinsBySlotAndKind) {
  auto m = loadedMachine();
  CoinTable& t = m->state.coins;
  auto put = [&](int slot, int state, int kind, float x, float y, float z) {
    t.state[slot] = state, t.kind[slot] = kind, t.x[slot] = x, t.y[slot] = y, t.z[slot] = z;
  };
  put(0, Flying, 0, 300, -200, 400);
  put(1, Free, 0, 111, 111, 111);  // stale position of an empty slot
  put(5, Chute, 2, 250, -100, 900);
  put(7, SpecialEntry, 7, 1, 2, 3);  // kind from a damaged save
  put(8, OnPusher, 0, 330, -290, 650);
  put(999, LowerFront, 4, 340, -300, 320);
  put(998, Free, 3, 0, 0, 0);
  DrawLogKit kit;
  renderSteps(*m, kit);

  std::vector<Call> coins;
  for (const Call& c : kit.calls) {
    if ((c.model >= kKind0 && c.model <= kKind4) || c.model >= kFirstCoin) coins.push_back(c);
  }
  // Slots 0 and 8 give a draw and a position each, slots 5 and 999 a rotation as well: 2 + 3 + 2 +
  // 3 = 10. Slot 7 adds nothing, as kind 7 has no model.
  ASSERT_EQ(coins.size(), 10u);
  expectDraw(coins[0], Call::Draw, kFirstCoin + 0);
  EXPECT_EQ(coins[1].kind, Call::Position);
  EXPECT_EQ(coins[1].model, kFirstCoin + 0);
  EXPECT_EQ(coins[1].v[0], 300.0f);
  expectDraw(coins[2], Call::Draw, kKind2);
  expectPlaced(coins[3], coins[4], kKind2, 250, -100, 900);
  expectDraw(coins[5], Call::Draw, kFirstCoin + 8);
  EXPECT_EQ(coins[6].kind, Call::Position);
  EXPECT_EQ(coins[6].v[2], 650.0f);
  expectDraw(coins[7], Call::Draw, kKind4);
  expectPlaced(coins[8], coins[9], kKind4, 340, -300, 320);
  // The coins come after the lamps and before the camera.
  size_t lastLamp = 0, firstCoin = 0, camera = 0;
  for (size_t i = 0; i < kit.calls.size(); ++i) {
    const Call& c = kit.calls[i];
    if (c.model == kSpinLamps) lastLamp = i;
    // 0 can stand for "not found yet" because call 0 is the cabinet's draw. If this coin were
    // never drawn it would stay 0 and the first comparison below would fail.
    if (c.model == kFirstCoin && !firstCoin) firstCoin = i;
    if (c.kind == Call::Camera) camera = i;
  }
  EXPECT_LT(lastLamp, firstCoin);
  EXPECT_LT(firstCoin, camera);
}

TEST(RenderStep, DisplayFramesPassedAsStored) {
  // The kit decides what an index without a frame draws; the scene passes it on.
  auto m = loadedMachine();
  m->state.winDisplay = 11;
  m->state.bonusCount = -1;
  m->slot.reelPosition[2] = 8;
  DrawLogKit kit;
  renderSteps(*m, kit);
  EXPECT_EQ(kit.framesDrawn(kWinnerDisplay), std::vector<int>{11});
  EXPECT_EQ(kit.framesDrawn(kBonusAdvance), std::vector<int>{-1});
  EXPECT_EQ(kit.framesDrawn(kReelRight), std::vector<int>{8});
}

TEST(RenderStep, FailedLoadsStillCallWithMinusOne) {
  Machine m;  // every handle -1
  m.input.launcherX = 320.0f;
  // One occupied slot, so that drawing the coins also has to call with a missing model.
  m.state.coins.state[3] = Flying;
  DrawLogKit kit;
  renderSteps(m, kit);
  for (const Call& c : kit.calls) {
    if (c.kind != Call::Camera && c.kind != Call::Text) {
      EXPECT_EQ(c.model, -1);
    }
  }
}

TEST(AimStep, ArrowKeysMoveAndClamp) {
  // One step is 5: 320 goes to 325 or 315, and both keys cancel out. The clamp to 180 to 465
  // follows the step, so 462 ends at 465, and it works without a key too: 500 comes back to 465.
  struct Case {
    float start;
    bool left, right;
    float expected;
  } cases[] = {
      {320, false, false, 320}, {320, false, true, 325},  {320, true, false, 315},
      {320, true, true, 320},   {462, false, true, 465},  {465, false, true, 465},
      {183, true, false, 180},  {180, true, false, 180},  {465, true, true, 465},
      {180, true, true, 180},   {500, false, false, 465}, {100, false, false, 180},
      {460, false, true, 465},  {185, true, false, 180},
  };
  for (const Case& c : cases) {
    Machine m;
    m.input.launcherX = c.start;
    // aimStep gets no kit, so the held keys are set in the machine directly: 203 is left and 205
    // right.
    if (c.left) m.input.keyHold[203] = 1;
    if (c.right) m.input.keyHold[205] = 1;
    aimStep(m);
    EXPECT_EQ(m.input.launcherX, c.expected)
        << c.start << (c.left ? " left" : "") << (c.right ? " right" : "");
  }
}

// The aim keys act inside the render step after the launcher was drawn, so
// the launcher model is placed at the position from before this frame's keys.
TEST(RenderStep, AimAfterTheLauncherIsPlaced) {
  auto m = loadedMachine();
  m->input.launcherX = 300.0f;
  DrawLogKit kit;
  m->input.keyHold[205] = 1;
  renderSteps(*m, kit);
  EXPECT_EQ(m->input.launcherX, 305.0f);
  for (const Call& c : kit.calls) {
    if (c.kind == Call::Position && c.model == kLauncher) {
      EXPECT_EQ(c.v[0], 300.0f);
    }
  }
}

}  // namespace
}  // namespace kovalmi
