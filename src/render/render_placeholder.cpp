// Placeholder until the scene lands; delete when renderStep exists.
#include "render/render.h"

namespace kovalmi {
void renderStep(Machine&, Kit&) {}
void aimStep(Machine&, Kit&) {}
}  // namespace kovalmi
