// A message box for news the player must see before the game window opens
// (or instead of it), such as a save already in use by another game.
#pragma once

#include <string>

namespace kovalmi::platform {

// Shows `text` in a modal error box titled `title` and returns when the
// player closes it; returns at once when there is no display to show it on.
// The SDL2 one: src/platform/sdl/message_box.cpp.
void showSdlErrorBox(const std::string& title, const std::string& text);

}  // namespace kovalmi::platform
