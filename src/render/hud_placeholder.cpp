// Placeholder until the HUD lands; delete when hudStep exists.
#include "render/render.h"

namespace kovalmi {
void hudStep(Machine&, Kit&) {}
}  // namespace kovalmi
