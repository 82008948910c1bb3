// What a hidden window means, per system: a desktop window that is hidden
// plays on once shown again (window_hidden_desktop.cpp); a browser page that
// is hidden may be closed before its game gets another turn, so it saves and
// ends as after a close, and the page offers to play on
// (window_hidden_web.cpp).
#pragma once

namespace kovalmi::platform::sdl {

bool hidingEndsTheGame();

}  // namespace kovalmi::platform::sdl
