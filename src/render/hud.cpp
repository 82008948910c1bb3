// The HUD: payout and hand counters every frame, the two bonus lines while a
// bonus game runs, and the bonus countdown. The bonus game's time is counted
// in frames, 56 units a frame, after the HUD has drawn it: the value drawn is
// the one before this frame's decrement.
//
// Each text has a Japanese form (the machine's own) and an English one made
// for the same place and box; the English bonus time is in seconds.
#include <cstdio>

#include "core/counters.h"
#include "render/render.h"

namespace kovalmi {

namespace {
constexpr int kHudFontSize = 25;
constexpr int kFrameRateFontSize = 15;
constexpr int32_t kBonusTimePerFrame = 56;
// 56 units a frame at 20 frames a second: the units of one tenth of a second.
constexpr int64_t kBonusTimePerTenth = kBonusTimePerFrame * 2;

}  // namespace

BonusSeconds bonusSeconds(int32_t timeLeft) {
  // Rounded up to the tenth: the time shows 0.0 only once it is up.
  int64_t tenths = timeLeft / kBonusTimePerTenth;
  if (timeLeft % kBonusTimePerTenth > 0) ++tenths;
  const bool negative = tenths < 0;
  const int64_t magnitude = negative ? -tenths : tenths;
  BonusSeconds out{};
  std::snprintf(out.text, sizeof out.text, "%s%lld.%lld", negative ? "-" : "",
                static_cast<long long>(magnitude / 10), static_cast<long long>(magnitude % 10));
  return out;
}

void hudStep(const Machine& m, Kit& kit) {
  const GameState& s = m.state;
  const uint32_t yellow = kit.makeColor(200, 200, 0);
  kit.setFontSize(kHudFontSize);
  if (kit.textLanguage() == Language::English) {
    if (s.bonusPhase != BonusPhase::None) {
      kit.drawTextFormatted(10, 440, yellow, "%d TO GO", s.bonusCoinsLeft);
      kit.drawTextFormatted(10, 10, yellow, "TIME %s", bonusSeconds(s.bonusTimeLeft).text);
    }
    kit.drawTextFormatted(385, 10, yellow, "PAYOUT %d", s.payoutPending);
    kit.drawTextFormatted(385, 35, yellow, "COINS %d", s.handCoins);
  } else {
    if (s.bonusPhase != BonusPhase::None) {
      kit.drawTextFormatted(10, 440, kit.makeColor(200, 200, 0), "あと%d枚", s.bonusCoinsLeft);
      kit.drawTextFormatted(10, 10, kit.makeColor(200, 200, 0), "残り時間%d", s.bonusTimeLeft);
    }
    kit.drawTextFormatted(385, 10, kit.makeColor(200, 200, 0), "払い出し%d枚", s.payoutPending);
    kit.drawTextFormatted(385, 35, kit.makeColor(200, 200, 0), "残り枚数%d枚", s.handCoins);
  }
  kit.setFontSize(kFrameRateFontSize);
}

void bonusCountdownStep(Machine& m) {
  GameState& s = m.state;
  if (s.bonusPhase == BonusPhase::None) return;
  // Wrapping subtraction: a damaged save holding INT32_MIN must not overflow.
  s.bonusTimeLeft = wrapAdd(s.bonusTimeLeft, -kBonusTimePerFrame);
  if (s.bonusTimeLeft <= 0) s.bonusTimeLeft = 0;
}

}  // namespace kovalmi
