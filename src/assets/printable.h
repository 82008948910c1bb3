// The file layer's message helpers, as the asset code names them.
#pragma once

#include "files/printable.h"

namespace kovalmi::assets {

using files::escapeControls;
using files::quoteName;

}  // namespace kovalmi::assets
