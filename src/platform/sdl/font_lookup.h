// Finding the game's Japanese gothic font: through fontconfig
// (font_lookup.cpp), or the one shipped beside the Windows game
// (font_lookup_windows.cpp).
#pragma once

#include <string>

namespace kovalmi::platform::sdl {

// The file of a font that has Japanese glyphs, preferring IPAGothic, then any
// Japanese sans-serif or monospace face; "" when none is installed.
std::string findJapaneseFont();

}  // namespace kovalmi::platform::sdl
