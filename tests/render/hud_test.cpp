#include <gtest/gtest.h>

#include <memory>

#include "render/render.h"
#include "support/fake_kit.h"

namespace kovalmi {
namespace {

using testing::FakeKit;

TEST(Hud, CountersEveryFrameInTheirPlaceColourAndSize) {
  FakeKit kit;
  auto m = std::make_unique<Machine>();
  m->state.payoutPending = -50;  // F6 can make it negative; drawn with its sign
  m->state.handCoins = 0;
  hudStep(*m, kit);
  ASSERT_EQ(kit.texts.size(), 2u);
  const uint32_t yellow = kit.makeColor(200, 200, 0);
  EXPECT_EQ(kit.texts[0].text, "払い出し-50枚");
  EXPECT_EQ(kit.texts[0].x, 385);
  EXPECT_EQ(kit.texts[0].y, 10);
  EXPECT_EQ(kit.texts[0].color, yellow);
  EXPECT_EQ(kit.texts[0].size, 25);
  EXPECT_EQ(kit.texts[1].text, "残り枚数0枚");
  EXPECT_EQ(kit.texts[1].x, 385);
  EXPECT_EQ(kit.texts[1].y, 35);
  EXPECT_EQ(kit.fontSize, 15);  // left for the frame-rate text
}

TEST(Hud, BonusLinesShowTheTimeBeforeThisFramesCountdown) {
  struct Case {
    BonusPhase phase;
    int32_t timeLeft, after;
  };
  using enum BonusPhase;
  const Case cases[] = {
      {Running, 15000, 14944}, {Running, 57, 1}, {Running, 56, 0},   {TimeUp, 30, 0},
      {TimeUp, 0, 0},          {Won, -5, 0},     {None, 1000, 1000},  // no bonus game: no lines and
                                                                      // no countdown
  };
  for (const Case& c : cases) {
    FakeKit kit;
    auto m = std::make_unique<Machine>();
    m->state.bonusPhase = c.phase;
    m->state.bonusTimeLeft = c.timeLeft;
    m->state.bonusCoinsLeft = 12;
    hudStep(*m, kit);
    bonusCountdownStep(*m);
    EXPECT_EQ(m->state.bonusTimeLeft, c.after) << c.timeLeft;
    if (c.phase == None) {
      EXPECT_EQ(kit.texts.size(), 2u);
      continue;
    }
    ASSERT_EQ(kit.texts.size(), 4u);
    EXPECT_EQ(kit.texts[0].text, "あと12枚");
    EXPECT_EQ(kit.texts[0].x, 10);
    EXPECT_EQ(kit.texts[0].y, 440);
    EXPECT_EQ(kit.texts[1].text, "残り時間" + std::to_string(c.timeLeft));
    EXPECT_EQ(kit.texts[1].x, 10);
    EXPECT_EQ(kit.texts[1].y, 10);
    EXPECT_EQ(kit.texts[1].size, 25);
  }
}

TEST(Hud, AFullBonusTimeLastsItsFrameCount) {
  FakeKit kit;
  auto m = std::make_unique<Machine>();
  m->state.bonusPhase = BonusPhase::Running;
  m->state.bonusTimeLeft = 15000;
  int frames = 0;
  while (m->state.bonusTimeLeft > 0) {
    hudStep(*m, kit);
    bonusCountdownStep(*m);
    ++frames;
  }
  EXPECT_EQ(frames, 268);
}

}  // namespace
}  // namespace kovalmi
