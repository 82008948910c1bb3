// Placeholder until the coin field lands; delete when field steps exist.
#include "field/field.h"

namespace kovalmi {
void launchStep(Machine&, Kit&) {}
void coinFieldStep(Machine&, Kit&) {}
void pocketStep(Machine&) {}
void pusherStep(Machine&) {}
void boundCoin(Machine&) {}
void pushTier(Machine&, int) {}
}  // namespace kovalmi
