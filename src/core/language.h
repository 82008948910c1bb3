// The language of the texts the game draws. Japanese is the machine's own;
// English has a text of its own for every one of them, in the same place
// and box. Only what is drawn depends on it, never what the machine does.
#pragma once

#include <cstdint>

namespace kovalmi {

enum class Language : int32_t { Japanese = 0, English = 1 };

}  // namespace kovalmi
