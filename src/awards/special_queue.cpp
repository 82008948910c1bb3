// The queue of special-coin kinds awaiting award.
#include "awards/awards.h"

namespace kovalmi {

void pushSpecialQueue(GameState& s, int kind) {
  for (int32_t& entry : s.specialQueue) {
    if (entry == 0) {
      entry = kind;
      return;
    }
  }
  // all ten taken: the kind is discarded
}

}  // namespace kovalmi
