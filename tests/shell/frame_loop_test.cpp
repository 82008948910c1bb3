#include "shell/frame_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "call_log_kit.h"
#include "shell/asset_manifest.h"
#include "shell/keyboard.h"

namespace kovalmi {
namespace {

using testing::CallLogKit;
using testing::MemoryStore;

struct GameRun {
  CallLogKit kit;
  MemoryStore store{kit};
  std::unique_ptr<Machine> m = std::make_unique<Machine>();
  int exitCode = 0;
  void go() { exitCode = runGame(*m, kit, store); }
  // The calls that tell the shell's own order, without the game steps' draws.
  std::vector<std::string> shellCalls() const {
    std::vector<std::string> out;
    for (const std::string& c : kit.calls) {
      const bool keep = c.rfind("loadModel", 0) != 0 && c.rfind("loadImage", 0) != 0 &&
                        c.rfind("loadSound", 0) != 0;
      if (keep) out.push_back(c);
    }
    return out;
  }
};

std::size_t indexOf(const std::vector<std::string>& calls, const std::string& call,
                    std::size_t from = 0) {
  auto it = std::find(calls.begin() + static_cast<std::ptrdiff_t>(from), calls.end(), call);
  return static_cast<std::size_t>(it - calls.begin());
}

TEST(FrameLoop, StartUpLoadingFrameAndFirstGameFrameInOrder) {
  GameRun r;
  r.store.file.handCoins = 0;  // refilled on the asset frame, after the HUD showed 0
  r.kit.quitAfterFrame = 2;
  r.go();
  EXPECT_EQ(r.exitCode, 0);
  const int midi2 = r.m->assets.backgroundMusic;
  const int kouka5 = r.m->assets.chimeSound;
  const std::vector<std::string> expected = {
      "setWindowMode 1", "setWindowTitle Kovalmi", "setLogEnabled 0", "setWindowIconId 101",
      "kitInit", "setDrawTarget -2", "setArchiveExtension pack", "setTransparentColor 86,56,56",
      "load", "processMessages",
      // frame 1: the loading text only
      "clearScreen", "getKeyStateAll", "setFontSize 25", "drawText 10,450 データの読み込み中...",
      "setFontSize 15", "flipScreen", "processMessages",
      // frame 2: assets, music, the game steps ending with the HUD, refill, pacing, frame rate
      "clearScreen", "getKeyStateAll", "playSound " + std::to_string(midi2) + " 3 1",
      "setFontSize 25", "drawText 385,10 払い出し0枚", "drawText 385,35 残り枚数0枚",
      "setFontSize 15", "playSound " + std::to_string(kouka5) + " 1 1", "waitFrameEnd 50",
      "drawText 550,460 20.0FPS", "flipScreen", "processMessages",
      // shutdown
      "save", "kitEnd"};
  EXPECT_EQ(r.shellCalls(), expected);
  EXPECT_EQ(r.m->state.handCoins, 500);
  EXPECT_EQ(r.store.saves, 1);
  EXPECT_EQ(r.m->loop.loadStage, 2);
  EXPECT_EQ(r.m->loop.frameStartMs, 1000000);
  EXPECT_EQ(r.m->input.launcherX, 320.0f);
  // The assets load on frame 2, after its key update and before the music.
  const auto& calls = r.kit.calls;
  const std::size_t firstLoad = indexOf(calls, "loadModel data\\push1\\dai.mqo");
  EXPECT_LT(indexOf(calls, "flipScreen"), firstLoad);
  EXPECT_LT(firstLoad, indexOf(calls, "playSound " + std::to_string(midi2) + " 3 1"));
}

TEST(FrameLoop, LaterFramesAreTimedFromTheirOwnStart) {
  GameRun r;
  r.kit.quitAfterFrame = 4;
  r.kit.extraWaitMs = 30;  // a slow frame: the text shows the measured rate
  r.go();
  EXPECT_EQ(r.m->loop.frameStartMs, 1000000 + 2 * 80);
  EXPECT_EQ(std::count(r.kit.calls.begin(), r.kit.calls.end(), "drawText 550,460 12.5FPS"), 3);
  EXPECT_EQ(std::count(r.kit.calls.begin(), r.kit.calls.end(), "loadModel data\\push1\\dai.mqo"),
            1);
}

TEST(FrameLoop, FrameRateAcrossTheClockWrap) {
  GameRun r;
  r.kit.setNowMs(kClockMask - 20);
  r.kit.quitAfterFrame = 2;
  r.go();
  EXPECT_EQ(r.kit.nowMs(), 29);
  EXPECT_NE(indexOf(r.kit.calls, "drawText 550,460 20.0FPS"), r.kit.calls.size());
}

TEST(FrameLoop, EscHeldFromTheStartSavesTheLoadedStateUnchanged) {
  GameRun r;
  uint8_t* bytes = reinterpret_cast<uint8_t*>(&r.store.file);
  for (std::size_t i = 0; i < kGameStateBytes; ++i) bytes[i] = static_cast<uint8_t>(i * 31 + 7);
  const GameState original = r.store.file;
  for (int f = 1; f <= 10; ++f) r.kit.keysByFrame[f] = {kKeyEsc};
  r.go();
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(std::memcmp(&r.store.file, &original, kGameStateBytes), 0);
  const std::vector<std::string> tail = {"processMessages", "clearScreen", "getKeyStateAll", "save",
                                         "kitEnd"};
  const auto calls = r.shellCalls();
  ASSERT_GE(calls.size(), tail.size());
  EXPECT_EQ(std::vector<std::string>(calls.end() - 5, calls.end()), tail);
  EXPECT_EQ(r.m->assets.cabinetModel, -1);  // no asset was loaded
}

TEST(FrameLoop, EscOnALaterFrameEndsBeforeThatFrameRuns) {
  GameRun r;
  r.kit.keysByFrame[4] = {kKeyEsc};
  r.go();
  EXPECT_EQ(std::count(r.kit.calls.begin(), r.kit.calls.end(), "flipScreen"), 3);
  EXPECT_EQ(std::count(r.kit.calls.begin(), r.kit.calls.end(), "waitFrameEnd 50"), 2);
  EXPECT_EQ(r.kit.calls.back(), "kitEnd");
  EXPECT_EQ(r.store.saves, 1);
}

TEST(FrameLoop, EndsAndExitCodes) {
  {  // no save and no factory file: exit 0 at once, nothing saved, kit not shut down
    GameRun r;
    r.store.present = false;
    r.go();
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.kit.calls.back(), "load");
    EXPECT_EQ(r.store.saves, 0);
  }
  {  // the kit cannot start: -1 before any file is touched
    GameRun r;
    r.kit.initResult = -1;
    r.go();
    EXPECT_EQ(r.exitCode, -1);
    EXPECT_EQ(r.kit.calls.back(), "kitInit");
  }
  {
    GameRun r;
    r.kit.drawTargetResult = 1;
    r.go();
    EXPECT_EQ(r.exitCode, -1);
    EXPECT_EQ(r.kit.calls.back(), "setDrawTarget -2");
  }
  {  // the window closed before the first frame: saves
    GameRun r;
    r.kit.quitAfterFrame = 0;
    r.go();
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(indexOf(r.kit.calls, "clearScreen"), r.kit.calls.size());
    EXPECT_EQ(r.store.saves, 1);
  }
  {  // a failed screen clear is a normal exit
    GameRun r;
    r.kit.clearFailsAtFrame = 3;
    r.go();
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(std::count(r.kit.calls.begin(), r.kit.calls.end(), "flipScreen"), 2);
    EXPECT_EQ(r.store.saves, 1);
  }
  {  // a save that is there but cannot be read: status 1 before the first
     // frame, and no save over it
    GameRun r;
    r.store.readable = false;
    r.kit.quitAfterFrame = 3;
    r.go();
    EXPECT_EQ(r.exitCode, kExitSaveFailed);
    EXPECT_EQ(indexOf(r.kit.calls, "clearScreen"), r.kit.calls.size());
    EXPECT_EQ(indexOf(r.kit.calls, "save"), r.kit.calls.size());
    EXPECT_EQ(r.kit.calls.back(), "kitEnd");
  }
  {  // a save that fails at the end: the frames ran, status 1
    GameRun r;
    r.store.writable = false;
    r.kit.quitAfterFrame = 3;
    r.go();
    EXPECT_EQ(r.exitCode, kExitSaveFailed);
    EXPECT_EQ(std::count(r.kit.calls.begin(), r.kit.calls.end(), "flipScreen"), 3);
    EXPECT_NE(indexOf(r.kit.calls, "save"), r.kit.calls.size());
    EXPECT_EQ(r.kit.calls.back(), "kitEnd");
  }
}

TEST(KeyHoldCounters, CountConsecutiveFramesAndResetOnRelease) {
  testing::FakeKit kit;
  auto m = std::make_unique<Machine>();
  const std::vector<std::set<int>> frames = {{45}, {45, 1}, {45}, {}, {45}};
  std::vector<int> x, esc;
  for (const auto& down : frames) {
    kit.keysDown = down;
    updateKeyHoldCounters(*m, kit);
    x.push_back(m->input.keyHold[45]);
    esc.push_back(m->input.keyHold[1]);
  }
  EXPECT_EQ(x, (std::vector<int>{1, 2, 3, 0, 1}));
  EXPECT_EQ(esc, (std::vector<int>{0, 1, 0, 0, 0}));
}

// A kit whose key state holds values other than 0 and 1: only exactly 1
// counts as down, for the counters and for every step that reads them.
TEST(KeyHoldCounters, OnlyAByteOfOneIsDown) {
  const struct {
    uint8_t byte;
    bool down;
  } cases[] = {{0, false}, {1, true}, {2, false}, {0x80, false}, {0xff, false}};
  struct OddKit : testing::FakeKit {
    uint8_t byte = 0;
    int getKeyStateAll(uint8_t keys[256]) override {
      for (int k = 0; k < 256; ++k) keys[k] = 0;
      keys[10] = byte;
      keys[kKeyRight] = byte;
      keys[11] = 1;
      return 0;
    }
  } kit;
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.byte));
    EXPECT_EQ(keyByteIsDown(c.byte), c.down);
    kit.byte = c.byte;
    auto m = std::make_unique<Machine>();
    m->input.keyHold[10] = 5;
    m->input.launcherX = 320.0f;
    updateKeyHoldCounters(*m, kit);
    EXPECT_EQ(m->input.keyHold[10], c.down ? 6 : 0);
    EXPECT_EQ(m->input.keyHold[11], 1);
    EXPECT_EQ(m->input.isDown(10), c.down);
    gameFrame(*m, kit);  // the aim reads the same record
    EXPECT_EQ(m->input.launcherX, c.down ? 325.0f : 320.0f);
  }
}

// The steps of a game frame read their keys from the frame's input record
// only: a kit that fails the test when asked about keys still launches and aims.
TEST(GameFrame, StepsReadKeysOnlyFromTheInputRecord) {
  struct KeylessKit : testing::FakeKit {
    int getKeyStateAll(uint8_t keys[256]) override {
      ADD_FAILURE() << "a game step asked the kit for the keys";
      return FakeKit::getKeyStateAll(keys);
    }
  } kit;
  kit.keysDown = {kKeyZ, kKeyX, kKeyLeft};  // what the kit would say: ignored
  const struct {
    int32_t zHeld, xHeld, rightHeld;
    int32_t launched;
    float launcherX;
  } cases[] = {
      {0, 0, 0, 0, 320.0f},  // nothing in the record: nothing happens
      {7, 0, 0, 1, 320.0f},  // Z held at the spacing
      {0, 1, 0, 1, 320.0f},  // X went down
      {0, 2, 0, 0, 320.0f},  // X still held
      {0, 0, 3, 0, 325.0f},  // Right held
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::vector<int32_t>{c.zHeld, c.xHeld, c.rightHeld}));
    auto m = std::make_unique<Machine>();
    m->state.handCoins = 10;
    m->input.launcherX = 320.0f;
    m->field.launchCooldownFrames = 5;
    m->input.keyHold[kKeyZ] = c.zHeld;
    m->input.keyHold[kKeyX] = c.xHeld;
    m->input.keyHold[kKeyRight] = c.rightHeld;
    gameFrame(*m, kit);
    EXPECT_EQ(m->state.launchedCount, c.launched);
    EXPECT_EQ(m->input.launcherX, c.launcherX);
  }
}

TEST(DebugKeys, EachKeyActsOnceWhenItGoesDown) {
  struct Case {
    int key;
    int32_t GameState::*field;
    int32_t start, after;
  };
  const Case cases[] = {
      {kKeyF1, &GameState::payoutPending, 7, 57},
      {kKeyF2, &GameState::bonusCoinsLeft, 0, -1},
      {kKeyF4, &GameState::payoutPending, -100, 400},
      {kKeyF5, &GameState::spinStock, 4, 5},         // no upper limit
      {kKeyF6, &GameState::payoutPending, 20, -30},  // no lower limit
  };
  for (const Case& c : cases) {
    testing::FakeKit kit;
    auto m = std::make_unique<Machine>();
    m->state.*c.field = c.start;
    m->input.keyHold[c.key] = 1;
    debugKeys(*m, kit);
    EXPECT_EQ(m->state.*c.field, c.after) << "key " << c.key;
    m->input.keyHold[c.key] = 2;  // still held
    debugKeys(*m, kit);
    EXPECT_EQ(m->state.*c.field, c.after) << "key " << c.key;
    EXPECT_TRUE(kit.randomCalls.empty());
  }
}

TEST(DebugKeys, F3DropsASpecialCoinOfARandomKind) {
  testing::FakeKit kit;
  kit.scriptedRandom = {2};
  auto m = std::make_unique<Machine>();
  m->input.keyHold[kKeyF3] = 1;
  debugKeys(*m, kit);
  EXPECT_EQ(kit.randomCalls, std::vector<int>{3});
  EXPECT_EQ(m->state.coins.state[0], SpecialEntry);
  EXPECT_EQ(m->state.coins.kind[0], 3);
}

TEST(DebugKeys, HoldingF1ThroughTheLoopAddsFiftyOnce) {
  GameRun r;
  for (int f = 2; f <= 5; ++f) r.kit.keysByFrame[f] = {kKeyF1};
  r.kit.keysByFrame[7] = {kKeyF1};
  r.kit.quitAfterFrame = 7;
  r.go();
  // Two presses add 100 in all; the dispenser may already have turned some of
  // it into dropped coins, each counted in dispensedCount.
  EXPECT_EQ(r.m->state.payoutPending + r.m->state.dispensedCount, 100);
}

TEST(HandRefill, RefillsAnEmptyHandWithTheRefillSound) {
  struct Case {
    int32_t hand, after;
    bool sound;
  };
  for (const Case c :
       {Case{0, 500, true}, Case{-7, 500, true}, Case{1, 1, false}, Case{600, 600, false}}) {
    testing::FakeKit kit;
    auto m = std::make_unique<Machine>();
    m->assets.chimeSound = 42;
    m->state.handCoins = c.hand;
    handRefill(*m, kit);
    EXPECT_EQ(m->state.handCoins, c.after) << c.hand;
    EXPECT_EQ(kit.countPlayed(42), c.sound ? 1 : 0) << c.hand;
    if (c.sound) {
      EXPECT_EQ(kit.played[0].type, kPlayOnce);
    }
  }
}

TEST(AssetManifest, LoadsEveryAssetInOrderIntoItsHandle) {
  CallLogKit kit;
  auto m = std::make_unique<Machine>();
  loadAllAssets(*m, kit);
  std::vector<std::string> loads;
  for (const auto& c : kit.calls) loads.push_back(c);
  const char* models[] = {"dai",  "push", "wa",   "ber",  "ll",    "winer", "susumu", "dooll",
                          "hosi", "loo",  "ranp", "coin", "coin1", "coin2", "coin3",  "coin4"};
  ASSERT_EQ(loads.size(), 16u + 8u + 12u);
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(loads[static_cast<std::size_t>(i)],
              std::string("loadModel data\\push1\\") + models[i] + ".mqo");
  EXPECT_EQ(loads[16], "loadImage image\\image\\loo01.png");
  EXPECT_EQ(loads[23], "loadImage image\\image\\loo08.png");
  EXPECT_EQ(loads[24], "loadSound image\\Sound\\kouka1.wav 3 -1");
  EXPECT_EQ(loads[33], "loadSound image\\Sound\\kouka10.wav 3 -1");
  EXPECT_EQ(loads[34], "loadSound image\\Sound\\midi1.wav 3 -1");
  EXPECT_EQ(loads[35], "loadSound image\\Sound\\midi2.ogg 3 -1");

  const AssetHandles& a = m->assets;
  // Handles count up in call order: the reel source (loo) is 109, then the reels centre, left,
  // right.
  EXPECT_EQ(a.reelSourceModel, 109);
  EXPECT_EQ(a.reelModel[1], 110);
  EXPECT_EQ(a.reelModel[0], 111);
  EXPECT_EQ(a.reelModel[2], 112);
  EXPECT_EQ(a.spinLampsModel, 113);
  EXPECT_EQ(a.cabinetModel, 100);
  EXPECT_EQ(a.mascotModel, 107);
  for (int k = 0; k < 5; ++k) EXPECT_EQ(a.coinKindModel[k], 114 + k);  // coin, coin1 .. coin4
  EXPECT_EQ(a.coinSlotModel[0], 119);
  EXPECT_EQ(a.coinSlotModel[999], 1118);
  EXPECT_EQ(a.reelSymbolImage[0], 1119);
  EXPECT_EQ(a.launchSound, 1127);
  EXPECT_EQ(a.timeUpSound, 1136);
  EXPECT_EQ(a.bonusMusic, 1137);
  EXPECT_EQ(a.backgroundMusic, 1138);
}

TEST(AssetManifest, DuplicatesOfAFailedModelAreMinusOne) {
  CallLogKit kit;
  kit.failingLoads = {"data\\push1\\loo.mqo", "data\\push1\\coin.mqo"};
  auto m = std::make_unique<Machine>();
  loadAllAssets(*m, kit);
  EXPECT_EQ(m->assets.reelSourceModel, -1);
  for (int r : m->assets.reelModel) EXPECT_EQ(r, -1);
  for (int c : m->assets.coinSlotModel) ASSERT_EQ(c, -1);
  EXPECT_EQ(m->assets.coinKindModel[0], -1);
  EXPECT_NE(m->assets.coinKindModel[1], -1);
}

}  // namespace
}  // namespace kovalmi
