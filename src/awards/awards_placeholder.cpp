// Placeholder until the awards land; delete when the steps exist.
#include "awards/awards.h"

namespace kovalmi {
void dispenserStep(Machine&, Kit&) {}
void slotStep(Machine&, Kit&) {}
void bonusStep(Machine&, Kit&) {}
}  // namespace kovalmi
