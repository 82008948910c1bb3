// The HUD: payout and hand counters every frame, the two bonus lines while a
// bonus game runs, and the bonus countdown. The bonus game's time is counted
// in frames, 56 units a frame, after the HUD has drawn it: the value drawn is
// the one before this frame's decrement.
#include "core/counters.h"
#include "render/render.h"

namespace kovalmi {

namespace {
constexpr int kHudFontSize = 25;
constexpr int kFrameRateFontSize = 15;
constexpr int32_t kBonusTimePerFrame = 56;
}  // namespace

void hudStep(const Machine& m, Kit& kit) {
  const GameState& s = m.state;
  kit.setFontSize(kHudFontSize);
  if (s.bonusPhase != BonusPhase::None) {
    kit.drawTextFormatted(10, 440, kit.makeColor(200, 200, 0), "あと%d枚", s.bonusCoinsLeft);
    kit.drawTextFormatted(10, 10, kit.makeColor(200, 200, 0), "残り時間%d", s.bonusTimeLeft);
  }
  kit.drawTextFormatted(385, 10, kit.makeColor(200, 200, 0), "払い出し%d枚", s.payoutPending);
  kit.drawTextFormatted(385, 35, kit.makeColor(200, 200, 0), "残り枚数%d枚", s.handCoins);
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
