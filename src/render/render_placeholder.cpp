// Placeholder until the scene and the HUD land; delete when they exist.
#include "render/render.h"

namespace kovalmi {
void renderStep(Machine&, Kit&) {}
void hudStep(Machine&, Kit&) {}
}  // namespace kovalmi
