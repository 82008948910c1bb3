// The push of one coin by another, shared by the full-scan and the indexed
// forms of pushTier so both do the same float operations in the same order.
#pragma once

#include "field/push_direction.h"
#include "shell/game_state.h"

namespace kovalmi {

// Coin i is pushed by a coin at (xc, zc) when their centres are 30 or less
// apart. Returns whether it was pushed. A NaN anywhere makes the distance test
// false, so such a pair always pushes. With kFastDirection the direction comes
// from pushDirectionFast where that is certain to give the library's floats.
template <bool kFastDirection>
inline void pushFoundCoin(CoinTable& t, int i, float xc, float zc);

template <bool kFastDirection>
inline bool pushCoin(CoinTable& t, int i, float xc, float zc) {
  const float dx = t.x[i] - xc;
  const float dz = t.z[i] - zc;
  if (dx * dx + dz * dz > 900.0f) return false;
  pushFoundCoin<kFastDirection>(t, i, xc, zc);
  return true;
}

// Moves coin i along the direction d of its push.
inline void applyPush(CoinTable& t, int i, const PushDirection& d) {
  t.heading[i] = d.heading;
  const float c3 = d.cosine * 3.0f;
  const float s3 = d.sine * 3.0f;
  // A coin on the +x side is moved toward the front whether it lies in front
  // of or behind the pusher; any other coin is moved straight away from it.
  const float zi = t.z[i];
  if (!(zi + c3 > zi)) {
    t.z[i] = zi + s3;
  } else {
    t.z[i] = zi - c3;
  }
  t.x[i] = t.x[i] + c3;
  // Drift away from the middle band, so coins spread toward the sides.
  if (t.x[i] >= 340.0f) t.x[i] = t.x[i] + 0.5f;
  if (t.x[i] <= 300.0f) t.x[i] = t.x[i] - 0.5f;
}

// The push itself, for a coin that passed the distance test.
template <bool kFastDirection>
inline void pushFoundCoin(CoinTable& t, int i, float xc, float zc) {
  const float dx = t.x[i] - xc;
  const float dz = t.z[i] - zc;
  // The angle is taken in double; cosine and sine of that double angle are
  // rounded to float before they are scaled to the 3-unit push.
  PushDirection d;
  if (!kFastDirection || !pushDirectionFast(dx, dz, d)) d = pushDirectionLibm(dx, dz);
  applyPush(t, i, d);
}

}  // namespace kovalmi
