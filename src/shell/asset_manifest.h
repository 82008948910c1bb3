// Every model, duplicate, image and sound the game uses, loaded once in a
// fixed order into the handles of AssetHandles. A failed load leaves -1, and
// so do the duplicates of a failed model.
#pragma once

#include "core/kit.h"
#include "core/machine.h"

namespace kovalmi {

void loadAllAssets(Machine& m, Kit& kit);

}  // namespace kovalmi
