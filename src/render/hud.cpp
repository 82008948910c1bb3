// The HUD: payout and hand counters every frame, the two bonus lines while a
// bonus game runs, and the bonus countdown. The bonus game's time is counted
// here in frames: 56 units a frame, so the value drawn is the one before this
// frame's decrement.
#include "render/render.h"

namespace kovalmi {

namespace {
constexpr int kHudFontSize = 25;
constexpr int kFrameRateFontSize = 15;
constexpr int32_t kBonusTimePerFrame = 56;
}  // namespace

void hudStep(Machine& m, Kit& kit) {
  GameState& s = m.state;
  kit.setFontSize(kHudFontSize);
  if (s.bonusPhase != 0) {
    kit.drawTextFormatted(10, 440, kit.makeColor(200, 200, 0), "あと%d枚", s.bonusCoinsLeft);
    kit.drawTextFormatted(10, 10, kit.makeColor(200, 200, 0), "残り時間%d", s.bonusTimeLeft);
    // Wrapping subtraction: a corrupt save holding INT32_MIN must not be UB.
    s.bonusTimeLeft = static_cast<int32_t>(static_cast<uint32_t>(s.bonusTimeLeft) -
                                           static_cast<uint32_t>(kBonusTimePerFrame));
    if (s.bonusTimeLeft <= 0) s.bonusTimeLeft = 0;
  }
  kit.drawTextFormatted(385, 10, kit.makeColor(200, 200, 0), "払い出し%d枚", s.payoutPending);
  kit.drawTextFormatted(385, 35, kit.makeColor(200, 200, 0), "残り枚数%d枚", s.handCoins);
  kit.setFontSize(kFrameRateFontSize);
}

}  // namespace kovalmi
