#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "shell/save_file.h"
#include "shell/trace.h"

namespace kovalmi {
namespace {

int32_t intAt(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                              (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}
float floatAt(const uint8_t* p) {
  const int32_t bits = intAt(p);
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

TEST(Trace, RecordIsTheStateThenThe32Fields) {
  auto m = std::make_unique<Machine>();
  m->state.handCoins = 321;
  m->loop.frameStart = 1000050;
  m->input.launcherX = 322.5f;
  m->field.launchCooldown = 4;
  m->field.pocketOffset = -1.25f;
  m->field.pocketVelocity = 0.5f;
  m->field.pocketDirection = 1;
  m->field.cameraY = 12.0f;
  m->field.cameraZ = 88.0f;
  m->bonus.cameraShake = -3.0f;
  m->dispenser.barOffset = 7.0f;
  m->dispenser.barVelocity = -0.25f;
  m->dispenser.barDirection = 1;
  m->dispenser.dispenserState = 5;
  m->dispenser.dropCounter = 3;
  m->slot.slotState = 6;
  m->slot.slotTimer = 17;
  m->slot.lotteryOutcome = -1;
  m->slot.reelPosition[0] = 1;
  m->slot.reelPosition[1] = 2;
  m->slot.reelPosition[2] = 7;
  m->slot.idleSince = 999;
  m->slot.spinFrames = 55;  // not a trace field

  std::vector<uint8_t> record(kTraceRecordBytes, 0xAA);
  encodeTraceRecord(*m, 3, record.data());
  std::vector<uint8_t> state(kGameStateBytes);
  encodeGameState(m->state, state.data());
  EXPECT_TRUE(std::equal(state.begin(), state.end(), record.begin()));

  const uint8_t* f = record.data() + kGameStateBytes;
  auto field = [f](int i) { return f + 4 * i; };
  EXPECT_EQ(intAt(field(0)), 3);
  EXPECT_EQ(intAt(field(1)), 1000050);
  EXPECT_EQ(floatAt(field(2)), 322.5f);
  EXPECT_EQ(intAt(field(3)), 4);
  EXPECT_EQ(floatAt(field(4)), -1.25f);
  EXPECT_EQ(floatAt(field(5)), 0.5f);
  EXPECT_EQ(intAt(field(6)), 1);
  EXPECT_EQ(floatAt(field(7)), 12.0f);
  EXPECT_EQ(floatAt(field(8)), 88.0f);
  EXPECT_EQ(floatAt(field(9)), -3.0f);
  EXPECT_EQ(floatAt(field(10)), 7.0f);
  EXPECT_EQ(floatAt(field(11)), -0.25f);
  EXPECT_EQ(intAt(field(12)), 1);
  EXPECT_EQ(intAt(field(13)), 5);
  EXPECT_EQ(intAt(field(14)), 3);
  EXPECT_EQ(intAt(field(15)), 6);
  EXPECT_EQ(intAt(field(16)), 17);
  EXPECT_EQ(intAt(field(17)), -1);
  EXPECT_EQ(intAt(field(18)), 1);
  EXPECT_EQ(intAt(field(19)), 2);
  EXPECT_EQ(intAt(field(20)), 7);
  EXPECT_EQ(intAt(field(21)), 999);
  for (int i = 22; i < 32; ++i) EXPECT_EQ(intAt(field(i)), 0) << i;
}

}  // namespace
}  // namespace kovalmi
