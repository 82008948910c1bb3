// The asset manifest: every model, duplicate, image and sound the game uses,
// one table (asset_manifest.cpp) naming the file behind each handle of
// AssetHandles, loaded once in its fixed order. A failed load leaves -1, and
// so do the duplicates of a failed model.
#pragma once

#include "core/kit.h"
#include "core/machine.h"

namespace kovalmi {

// The colour the images' see-through parts are painted in (the reel symbols'
// background), given to the kit at start-up.
struct Rgb {
  int r, g, b;
};
constexpr Rgb kTransparentColor{86, 56, 56};

void loadAllAssets(Machine& m, Kit& kit);

}  // namespace kovalmi
