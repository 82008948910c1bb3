// The factory save: the machine as it leaves the factory, its pusher table
// and lower stage covered with coins that the game's own coin field has
// carried there and let settle.
#include <bit>
#include <cstring>
#include <memory>

#include "content.h"
#include "field/field.h"
#include "platform/kit.h"
#include "platform/random.h"
#include "shell/machine.h"

namespace kovalmi::content {

namespace {

// Runs the coin field without a screen, sound or keyboard.
class QuietKit : public Kit {
 public:
  explicit QuietKit(uint32_t seed) : random_(seed) {}
  int setWindowMode(int) override { return 0; }
  int setWindowTitle(const char*) override { return 0; }
  int setLogEnabled(int) override { return 0; }
  int setWindowIconId(int) override { return 0; }
  int kitInit() override { return 0; }
  int setDrawTarget(int) override { return 0; }
  int setArchiveExtension(const char*) override { return 0; }
  int setTransparentColor(int, int, int) override { return 0; }
  int processMessages() override { return 0; }
  int kitEnd() override { return 0; }
  int clearScreen() override { return 0; }
  int flipScreen() override { return 0; }
  int getKeyStateAll(uint8_t keys[256]) override {
    std::memset(keys, 0, 256);
    return 0;
  }
  int isKeyDown(int) override { return 0; }
  int nowMs() override { return now_; }
  void waitFrameEnd(int frameStartMs, int minMs) override { now_ = frameStartMs + minMs; }
  int randomUpTo(int n) override { return random_.upTo(n); }
  int setFontSize(int) override { return 0; }
  int drawText(int, int, const char*, uint32_t, uint32_t) override { return 0; }
  uint32_t makeColor(int r, int g, int b) override {
    return static_cast<uint32_t>((r << 16) | (g << 8) | b);
  }
  int loadModel(const char*) override { return -1; }
  int duplicateModel(int) override { return -1; }
  int drawModel(int) override { return -1; }
  int drawModelFrame(int, int) override { return -1; }
  int setModelPosition(int, float, float, float) override { return -1; }
  int setModelRotation(int, float, float, float) override { return -1; }
  int setCameraPositionAndAngles(float, float, float, float, float, float) override { return 0; }
  int loadImage(const char*, int) override { return -1; }
  int loadSound(const char*, int, int) override { return -1; }
  int playSound(int, int, int) override { return -1; }
  int stopSound(int) override { return -1; }
  int isSoundPlaying(int) override { return -1; }

 private:
  platform::Random random_;
  int now_ = 1000000;
};

constexpr uint32_t kSeed = 20261213u;
constexpr int kLaunchFrames = 2400;   // a coin every other frame, swept across the launcher's range
constexpr int kSettleFrames = 1360;   // ten pusher strokes with nothing coming in
constexpr int kStartingHand = 500;

}  // namespace

void addFactorySave(Files& files) {
  static_assert(std::endian::native == std::endian::little,
                "the save file is the little-endian image of the record");
  auto machine = std::make_unique<Machine>();
  GameState& s = machine->state;
  QuietKit kit(kSeed);

  for (int frame = 0; frame < kLaunchFrames + kSettleFrames; ++frame) {
    if (frame < kLaunchFrames && frame % 2 == 0) {
      const int slot = findFreeSlot(*machine);
      if (slot < kMaxCoins) {
        // Launches like the game's own: from the front, flying to the back,
        // with the aim walking back and forth over 180..465.
        const int step = (frame / 2) % 114;
        const float aim = 180.0f + 5.0f * static_cast<float>(step < 57 ? step : 114 - step);
        s.coins.state[slot] = Flying;
        s.coins.tier[slot] = -1;
        s.coins.kind[slot] = 0;
        s.coins.x[slot] = aim;
        s.coins.y[slot] = -216.0f;
        s.coins.z[slot] = -100.0f;
      }
    }
    coinFieldStep(*machine, kit);
  }

  // Keep what lies on the table and the stage; the rest of a fresh machine is zero.
  for (int i = 0; i < kMaxCoins; ++i) {
    const int32_t st = s.coins.state[i];
    if (st >= OnPusher && st <= LowerFront) continue;
    s.coins.state[i] = Free;
    s.coins.tier[i] = 0;
    s.coins.kind[i] = 0;
    s.coins.x[i] = 0.0f;
    s.coins.y[i] = 0.0f;
    s.coins.z[i] = 0.0f;
    s.coins.heading[i] = 0.0f;
  }
  GameState fresh{};
  fresh.pusherDirection = s.pusherDirection;
  fresh.pusherOffset = s.pusherOffset;
  fresh.pusherVelocity = s.pusherVelocity;
  fresh.coins = s.coins;
  fresh.handCoins = kStartingHand;

  std::vector<uint8_t> bytes(sizeof(GameState));
  std::memcpy(bytes.data(), &fresh, sizeof(GameState));
  files.push_back({"data/push1/Savedata2.dat", std::move(bytes)});
}

}  // namespace kovalmi::content
