/*
 * Encodes one hand-filled machine as a trace record and checks its two parts: the leading bytes
 * against encodeGameState, the rest through the accessors of the test-side TraceRecord. The layout
 * is thus stated twice, so a change to it has to be made in the encoder and the reader together.
 */
#include "shell/trace.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "shell/save_file.h"
#include "support/trace_reader.h"

namespace kovalmi {
namespace {

TEST(Trace, RecordIsTheStateThenThe32Fields) {
  auto m = std::make_unique<Machine>();
  m->state.handCoins = 321;
  m->loop.frameStartMs = 1000050;
  m->input.launcherX = 322.5f;
  m->field.launchCooldownFrames = 4;
  m->field.pocketOffset = -1.25f;
  m->field.pocketVelocity = 0.5f;
  m->field.pocketDirection = 1;
  m->field.cameraY = 12.0f;
  m->field.cameraZ = 88.0f;
  m->bonus.cameraShake = -3.0f;
  m->dispenser.barOffset = 7.0f;
  m->dispenser.barVelocity = -0.25f;
  m->dispenser.barDirection = 1;
  m->dispenser.dispenserState = DispenserPhase::FastRate;
  m->dispenser.dropCounter = 3;
  m->slot.slotState = SlotPhase::Showing;
  m->slot.slotTimer = 17;
  m->slot.lotteryOutcome = kLoseOutcome;
  m->slot.reelPosition[0] = 1;
  m->slot.reelPosition[1] = 2;
  m->slot.reelPosition[2] = 7;
  m->slot.idleSinceMs = 999;
  m->slot.spinFrames = 55;  // not a trace field

  // The 0xAA fill makes a skipped byte visible: a spare slot left unwritten would fail the zero
  // check at the end.
  std::vector<uint8_t> record(kTraceRecordBytes, 0xAA);
  encodeTraceRecord(*m, 3, record.data());
  std::vector<uint8_t> state(kGameStateBytes);
  encodeGameState(m->state, state.data());
  // Compares state.size() bytes, the shorter range, so the fields after the state are left to the
  // reader.
  EXPECT_TRUE(std::equal(state.begin(), state.end(), record.begin()));

  // Read back by the tests' own trace reader, field by field.
  static_assert(testing::kTraceRecordBytes == kTraceRecordBytes);
  testing::TraceRecord r;
  std::memcpy(&r, record.data(), kTraceRecordBytes);
  EXPECT_EQ(r.frame(), 3);
  EXPECT_EQ(r.frameStart(), 1000050);
  // Exact comparison works here because values such as 322.5 and -1.25 have exact binary forms.
  EXPECT_EQ(r.launcherX(), 322.5f);
  EXPECT_EQ(r.launchCooldown(), 4);
  EXPECT_EQ(r.pocketOffset(), -1.25f);
  EXPECT_EQ(r.pocketVelocity(), 0.5f);
  EXPECT_EQ(r.pocketDirection(), 1);
  EXPECT_EQ(r.cameraY(), 12.0f);
  EXPECT_EQ(r.cameraZ(), 88.0f);
  EXPECT_EQ(r.cameraShake(), -3.0f);
  EXPECT_EQ(r.barOffset(), 7.0f);
  EXPECT_EQ(r.barVelocity(), -0.25f);
  EXPECT_EQ(r.barDirection(), 1);
  EXPECT_EQ(r.dispenserState(), DispenserPhase::FastRate);
  EXPECT_EQ(r.dropCounter(), 3);
  EXPECT_EQ(r.slotState(), SlotPhase::Showing);
  EXPECT_EQ(r.slotTimer(), 17);
  EXPECT_EQ(r.lotteryOutcome(), kLoseOutcome);
  EXPECT_EQ(r.reel(0), 1);
  EXPECT_EQ(r.reel(1), 2);
  EXPECT_EQ(r.reel(2), 7);
  EXPECT_EQ(r.idleSince(), 999);
  // The checks above cover 22 values, from frame to idleSince; slots from 22 on must be zero, so
  // spinFrames = 55 written there would fail.
  for (std::size_t i = 22; i < testing::kTraceFieldSlots; ++i) EXPECT_EQ(r.fields[i], 0) << i;
  EXPECT_EQ(r.s.handCoins, 321);
}

}  // namespace
}  // namespace kovalmi
