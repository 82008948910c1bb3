// The pause screen's page: what the keys and buttons do (the debug keys as
// the operator's keys), what the texts on the screen mean, and the machine's
// own figures from its record, in the player's language. Lines of text only;
// the window draws them (sdl/overlay.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/game_state.h"
#include "core/language.h"

namespace kovalmi::platform {

// The machine's counters the page shows, as the record holds them.
struct MachineFigures {
  int32_t launched = 0;   // coins launched
  int32_t returned = 0;   // coins back to the hand: the tray and the pocket
  int32_t dispensed = 0;  // coins dropped by the dispenser
  int32_t lost = 0;       // coins lost over the sides

  static MachineFigures of(const GameState& state) {
    return {state.launchedCount, state.returnedCount, state.dispensedCount, state.lostCount};
  }
};

struct HelpLine {
  enum class Kind { Title, Heading, Row, Footer };
  Kind kind = Kind::Row;
  std::string key;      // Row: the key or the text; Title, Heading, Footer: the line
  std::string meaning;  // Row: what it does or means, or the figure
  std::string pad;      // Row: the gamepad's button, "" for none
};
using HelpPage = std::vector<HelpLine>;

// `figures` null: the page without the machine's figures (no machine loaded).
HelpPage helpPage(Language language, const MachineFigures* figures);

// A count with its thousands grouped ("12,345", "-1,000").
std::string groupedCount(int64_t count);
// Coins back ÷ coins launched in percent with one decimal ("89.1 %"), "-"
// while none has been launched.
std::string payoutRatio(int32_t returned, int32_t launched);

}  // namespace kovalmi::platform
