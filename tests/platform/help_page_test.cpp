// The pause screen's page: the figures as the machine's record holds them,
// grouped and as a ratio, and a page that names every key in both languages.
#include "platform/help_page.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace kovalmi::platform {
namespace {

TEST(HelpPage, CountsAreGroupedByThousands) {
  struct Case {
    int64_t count;
    const char* shown;
  };
  const Case cases[] = {
      {0, "0"},
      {7, "7"},
      {999, "999"},
      {1000, "1,000"},
      {12345, "12,345"},
      {1000000, "1,000,000"},
      {-1000, "-1,000"},  // a damaged save's counter
      {INT32_MAX, "2,147,483,647"},
      {INT32_MIN, "-2,147,483,648"},
  };
  for (const Case& c : cases) EXPECT_EQ(groupedCount(c.count), c.shown) << c.count;
}

TEST(HelpPage, PayoutRatioIsBackOverLaunched) {
  struct Case {
    int32_t returned, launched;
    const char* shown;
  };
  const Case cases[] = {
      {0, 0, "-"},
      {5, 0, "-"},
      {5, -3, "-"},  // nothing launched (or a damaged count)
      {891, 1000, "89.1 %"},
      {1, 3, "33.3 %"},
      {2, 3, "66.7 %"},
      {1500, 1000, "150.0 %"},
      {INT32_MAX, 1, "214748364700.0 %"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(payoutRatio(c.returned, c.launched), c.shown) << c.returned << "/" << c.launched;
}

std::string pageText(const HelpPage& page) {
  std::string text = "\n";  // every line: key|meaning|pad, between line ends
  for (const HelpLine& line : page) text += line.key + "|" + line.meaning + "|" + line.pad + "\n";
  return text;
}

TEST(HelpPage, EveryKeyAndTheMachinesFiguresInBothLanguages) {
  GameState state{};
  state.launchedCount = 12345;
  state.returnedCount = 11000;
  state.dispensedCount = 1234;
  state.lostCount = 56;
  const MachineFigures figures = MachineFigures::of(state);
  for (const Language language : {Language::English, Language::Japanese}) {
    const std::string text = pageText(helpPage(language, &figures));
    SCOPED_TRACE(text);
    for (const char* key : {"X", "ESC", "P  H", "M  -  +", "L", "F11", "F1  F4  F6", "F2  F3  F5"})
      EXPECT_NE(text.find(std::string("\n") + key + "|"), std::string::npos) << key;
    EXPECT_NE(text.find("|Start\n"), std::string::npos);
    for (const char* figure : {"12,345", "11,000", "89.1 %", "1,234", "56"})
      EXPECT_NE(text.find(figure), std::string::npos) << figure;
    // Without a machine the figures are left out.
    EXPECT_EQ(pageText(helpPage(language, nullptr)).find("12,345"), std::string::npos);
  }
  const std::string english = pageText(helpPage(Language::English, &figures));
  for (const char* hud : {"PAYOUT", "COINS", "TIME  TO GO", "Operator keys"})
    EXPECT_NE(english.find(hud), std::string::npos) << hud;
  const std::string japanese = pageText(helpPage(Language::Japanese, &figures));
  for (const char* hud : {"払い出し", "残り枚数", "残り時間  あと", "オペレーターキー"})
    EXPECT_NE(japanese.find(hud), std::string::npos) << hud;
}

}  // namespace
}  // namespace kovalmi::platform
