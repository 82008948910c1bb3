// The program's icon resources. Id kWindowIconId is the window's icon: the 48 px
// picture of the desktop icon, drawn by the content generator and compiled
// into the program. Empty for any other id, and when the program was built
// without generated content.
#pragma once

#include <cstdint>
#include <span>

namespace kovalmi {

constexpr int kWindowIconId = 101;

std::span<const uint8_t> iconResource(int id);

}  // namespace kovalmi
