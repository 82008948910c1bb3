// The bonus game counting coins the real coin field catches in its pocket.
#include "awards_fixture.h"
#include "field/field.h"

namespace kovalmi::testing {
namespace {

using PocketBonusTest = AwardsTest;

TEST_F(PocketBonusTest, SeveralCoinsCaughtInOneFrameWinTheGame) {
  m.state.bonusPhase = BonusPhase::Running;
  m.state.bonusView = 1;
  m.state.bonusGrade = 1;
  m.state.bonusCoinsLeft = 2;
  m.state.bonusTimeLeft = 9000;
  m.state.spinStock = 4;

  // Where the pocket's mouth will be once this frame's pocket step has run.
  auto probe = std::make_unique<Machine>(m);
  pocketStep(*probe);
  const float mouth = probe->field.pocketOffset + 67.0f;

  CoinTable& c = m.state.coins;
  for (int i = 0; i < 3; ++i) {
    c.state[i] = FallingOut;
    c.tier[i] = 3 + i;
    c.kind[i] = 0;
    c.x[i] = mouth - 10.0f + 10.0f * static_cast<float>(i);
    c.y[i] = -350.0f;
    c.z[i] = 300.0f;
  }
  const int hand = m.state.handCoins;
  kit.scriptedRandom = {2};  // the prize coin's kind - 1
  coinFieldStep(m, kit);
  EXPECT_EQ(m.state.bonusCoinsLeft, -1);
  EXPECT_EQ(m.state.handCoins, hand + 18);  // six coins for each catch in a bonus game

  slotThenBonus(m, kit);
  EXPECT_EQ(m.state.bonusPhase, BonusPhase::None);
  EXPECT_EQ(m.state.bonusCoinsLeft, 0);
  EXPECT_EQ(m.state.payoutPending, 20);
  EXPECT_EQ(m.state.winDisplay, 3);
  EXPECT_EQ(m.state.coins.kind[0], 3);
  EXPECT_EQ(m.state.coins.state[0], SpecialEntry);

  // The frame's events name every catch, though the prize coin took the slot
  // of the first: the coin table alone no longer shows that catch.
  int catches = 0, extra = 0, won = 0;
  for (const AwardEvent& e : m.events) {
    if (e.kind == AwardKind::PocketCatch) {
      ++catches;
      extra += e.coins;
    }
    if (e.kind == AwardKind::BonusWon) {
      ++won;
      EXPECT_EQ(e.detail, 1);
      EXPECT_EQ(e.coins, kBonusGradeTable[1].prize);
    }
  }
  EXPECT_EQ(catches, 3);
  EXPECT_EQ(extra, 3 * kBonusCatchExtraCoins);
  EXPECT_EQ(won, 1);
}

// Each award adds exactly one event, with what it paid, and only when it is
// made; a cleared list is empty.
TEST_F(PocketBonusTest, AwardsAddOneEventEachWithWhatTheyPaid) {
  struct Case {
    const char* name;
    int32_t starCount, queueHead, pending;
    AwardKind kind;
    int detail, coins;
    int events;
  };
  const Case cases[] = {
      {"jackpot", kJackpotStars, 0, 0, AwardKind::Jackpot, 0, kJackpotCoins, 1},
      {"queue kind 3", 0, 3, 0, AwardKind::QueueAward, 3, kQueueAwards[3].coins, 1},
      {"queue star", 0, 4, 0, AwardKind::QueueAward, 4, 0, 1},
      {"queue waits for the payout", 0, 2, 7, AwardKind::QueueAward, 0, 0, 0},
      {"two stars: no jackpot", 2, 0, 0, AwardKind::Jackpot, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    *mp = Machine{};
    m.state.starCount = c.starCount;
    m.state.specialQueue[0] = c.queueHead;
    m.state.payoutPending = c.pending;
    dispenserStep(m, kit);
    ASSERT_EQ(m.events.count, c.events);
    if (c.events == 1) {
      EXPECT_EQ(m.events.list[0].kind, c.kind);
      EXPECT_EQ(m.events.list[0].detail, c.detail);
      EXPECT_EQ(m.events.list[0].coins, c.coins);
    }
    m.events.clear();
    EXPECT_EQ(m.events.begin(), m.events.end());
  }
}

TEST(AwardEvents, AFullListCountsWhatItDrops) {
  auto events = std::make_unique<AwardEvents>();
  for (int i = 0; i < kMaxAwardEvents + 3; ++i) events->add(AwardKind::TrayReturn);
  EXPECT_EQ(events->count, kMaxAwardEvents);
  EXPECT_EQ(events->dropped, 3);
  events->clear();
  EXPECT_EQ(events->count, 0);
  EXPECT_EQ(events->dropped, 0);
}

}  // namespace
}  // namespace kovalmi::testing
