#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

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

// English: every text in its Japanese one's place, colour and size; the
// bonus time in seconds.
TEST(Hud, EnglishTextsTakeTheJapaneseOnesPlaces) {
  for (const BonusPhase phase : {BonusPhase::None, BonusPhase::Running}) {
    FakeKit japanese, english;
    english.language = Language::English;
    auto m = std::make_unique<Machine>();
    m->state.bonusPhase = phase;
    m->state.bonusTimeLeft = 15000;
    m->state.bonusCoinsLeft = 12;
    m->state.payoutPending = -50;
    m->state.handCoins = 500;
    hudStep(*m, japanese);
    hudStep(*m, english);
    ASSERT_EQ(english.texts.size(), japanese.texts.size());
    for (std::size_t i = 0; i < english.texts.size(); ++i) {
      EXPECT_EQ(english.texts[i].x, japanese.texts[i].x) << i;
      EXPECT_EQ(english.texts[i].y, japanese.texts[i].y) << i;
      EXPECT_EQ(english.texts[i].color, japanese.texts[i].color) << i;
      EXPECT_EQ(english.texts[i].size, japanese.texts[i].size) << i;
    }
    EXPECT_EQ(english.fontSize, japanese.fontSize);
    std::vector<std::string> expected = {"PAYOUT -50", "COINS 500"};
    if (phase != BonusPhase::None) expected.insert(expected.begin(), {"12 TO GO", "TIME 13.4"});
    ASSERT_EQ(english.texts.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(english.texts[i].text, expected[i]);
  }
}

// 56 units a frame, 20 frames a second: 112 units a tenth, rounded up so that
// 0.0 shows only once the time is up.
TEST(Hud, BonusSecondsWithOneDecimal) {
  struct Case {
    int32_t units;
    const char* shown;
  };
  const Case cases[] = {
      {15000, "13.4"},  // the full time: 268 frames of 50 ms
      {14944, "13.4"},  // one frame later: half a tenth gone
      {14896, "13.3"},
      {1120, "1.0"},
      {1121, "1.1"},
      {112, "0.1"},
      {56, "0.1"},
      {1, "0.1"},
      {0, "0.0"},
      {-1, "0.0"},
      {-112, "-0.1"},
      {-1121, "-1.0"},  // a damaged save, drawn once before the clamp
      {900000, "803.6"},
      {INT32_MAX, "1917396.2"},
      {INT32_MIN, "-1917396.1"},
  };
  for (const Case& c : cases) EXPECT_STREQ(bonusSeconds(c.units).text, c.shown) << c.units;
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
