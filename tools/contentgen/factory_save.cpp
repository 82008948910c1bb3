// The factory save: the machine as it leaves the factory, its pusher table
// and lower stage covered with coins that the game's own coin field has
// carried there and let settle.
#include <bit>
#include <cstring>
#include <memory>

#include "content.h"
#include "core/machine.h"
#include "field/field.h"
#include "platform/null_kit.h"

namespace kovalmi::content {

namespace {

constexpr uint32_t kSeed = 20261213u;
constexpr int kLaunchFrames = 2400;  // a coin every other frame, swept across the launcher's range
constexpr int kSettleFrames = 1360;  // ten pusher strokes with nothing coming in
constexpr int kStartingHand = 500;

}  // namespace

void addFactorySave(Files& files) {
  static_assert(std::endian::native == std::endian::little,
                "the save file is the little-endian image of the record");
  auto machine = std::make_unique<Machine>();
  GameState& s = machine->state;
  platform::NullKit kit(kSeed);  // no screen, sound or keyboard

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
