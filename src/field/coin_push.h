// The push of one coin by another, shared by the full-scan and the indexed
// forms of pushTier so both do the same float operations in the same order.
#pragma once

#include "field/push_direction.h"
#if defined(__SSE2__)
#include <xmmintrin.h>
#endif
#include "core/game_state.h"

namespace kovalmi {

constexpr float kPushReachSquared = 900.0f;  // centres 30 units or less apart
constexpr float kPushStep = 3.0f;            // a push moves the coin 3 units
// Pushed coins drift away from the band between these x, toward the sides.
constexpr float kDriftRightFrom = 340.0f;
constexpr float kDriftLeftFrom = 300.0f;
constexpr float kDriftStep = 0.5f;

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
  if (dx * dx + dz * dz > kPushReachSquared) return false;
  pushFoundCoin<kFastDirection>(t, i, xc, zc);
  return true;
}

// Moves coin i along the direction d of its push.
inline void applyPush(CoinTable& t, int i, const PushDirection& d) {
  t.heading[i] = d.heading;
  const float c3 = d.cosine * kPushStep;
  const float s3 = d.sine * kPushStep;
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
  if (t.x[i] >= kDriftRightFrom) t.x[i] = t.x[i] + kDriftStep;
  if (t.x[i] <= kDriftLeftFrom) t.x[i] = t.x[i] - kDriftStep;
}

// applyPush with the same float operations, every one of them done and the
// results chosen by selection: the conditions are random from push to push.
inline void applyPushUnbranched(CoinTable& t, int i, const PushDirection& d) {
#if defined(__SSE2__)
  // Single floats in the low lanes; a compare gives an all-ones mask there.
  auto select = [](__m128 mask, __m128 yes, __m128 no) {
    return _mm_or_ps(_mm_and_ps(mask, yes), _mm_andnot_ps(mask, no));
  };
  t.heading[i] = d.heading;
  const __m128 c3 = _mm_mul_ss(_mm_set_ss(d.cosine), _mm_set_ss(kPushStep));
  const __m128 s3 = _mm_mul_ss(_mm_set_ss(d.sine), _mm_set_ss(kPushStep));
  const __m128 zi = _mm_set_ss(t.z[i]);
  const __m128 forward = _mm_cmpgt_ss(_mm_add_ss(zi, c3), zi);
  t.z[i] = _mm_cvtss_f32(select(forward, _mm_sub_ss(zi, c3), _mm_add_ss(zi, s3)));
  const __m128 x = _mm_add_ss(_mm_set_ss(t.x[i]), c3);
  const __m128 x2 = select(_mm_cmpge_ss(x, _mm_set_ss(kDriftRightFrom)),
                           _mm_add_ss(x, _mm_set_ss(kDriftStep)), x);
  t.x[i] = _mm_cvtss_f32(select(_mm_cmple_ss(x2, _mm_set_ss(kDriftLeftFrom)),
                                _mm_sub_ss(x2, _mm_set_ss(kDriftStep)), x2));
#else
  applyPush(t, i, d);
#endif
}

// The push itself, for a coin that passed the distance test.
template <bool kFastDirection>
inline void pushFoundCoin(CoinTable& t, int i, float xc, float zc) {
  const float dx = t.x[i] - xc;
  const float dz = t.z[i] - zc;
  // The angle is taken in double; cosine and sine of that double angle are
  // rounded to float before they are scaled to the 3-unit push.
  PushDirection d;
  if (!kFastDirection) {
    d = pushDirectionLibm(dx, dz);
  } else if (!pushDirectionFast(dx, dz, d)) {
    d = pushDirectionSlow(dx, dz);
  }
  applyPush(t, i, d);
}

}  // namespace kovalmi
