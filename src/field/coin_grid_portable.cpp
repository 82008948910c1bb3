// The portable form of the coin grid's rebuild and query (see
// coin_grid_parts.h): what every processor runs, and the form a grid set to
// CoinGridForm::Portable keeps to.
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "field/coin_grid_parts.h"

namespace kovalmi::coin_grid {
namespace {

// Appends to g.hits the slots of entries begin..end-1, other than the
// pusher c, whose position copies pass the push test against (xc, zc), which
// must be finite.
int collectNear(CoinGrid& g, int begin, int end, float xc, float zc, int c, int hits) {
#if defined(__SSE2__)
  // Four entries at a time, masked to the run. The first eight are read
  // whatever the run's length (most runs are that short, and a loop count
  // that changes from run to run is a poor guess for the processor): the
  // arrays have room for reading seven entries past the end of the table.
  const __m128 px = _mm_set1_ps(xc);
  const __m128 pz = _mm_set1_ps(zc);
  const __m128 limit = _mm_set1_ps(kPushReachSquared);
  const __m128i lane = _mm_setr_epi32(0, 1, 2, 3);
  const __m128i self = _mm_set1_epi32(g.sortedAt[c]);
  auto four = [&](int at) {
    const __m128 dx = _mm_sub_ps(_mm_loadu_ps(g.sortedX + at), px);
    const __m128 dz = _mm_sub_ps(_mm_loadu_ps(g.sortedZ + at), pz);
    const __m128 d2 = _mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dz, dz));
    const __m128 inRun = _mm_castsi128_ps(_mm_cmpgt_epi32(_mm_set1_epi32(end - at), lane));
    // The pusher's own entry, if it has one, never counts.
    const __m128 own =
        _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_add_epi32(_mm_set1_epi32(at), lane), self));
    const unsigned near = static_cast<unsigned>(
        _mm_movemask_ps(_mm_andnot_ps(own, _mm_and_ps(_mm_cmpngt_ps(d2, limit), inRun))));
    // Each lane is written and kept only if it passed: no branch on the
    // outcome of the test.
    g.hits[hits] = g.sorted[at];
    hits += static_cast<int>(near & 1u);
    g.hits[hits] = g.sorted[at + 1];
    hits += static_cast<int>((near >> 1) & 1u);
    g.hits[hits] = g.sorted[at + 2];
    hits += static_cast<int>((near >> 2) & 1u);
    g.hits[hits] = g.sorted[at + 3];
    hits += static_cast<int>(near >> 3);
  };
  four(begin);
  four(begin + 4);
  for (int at = begin + 8; at < end; at += 4) four(at);
#else
  for (int at = begin; at < end; ++at) {
    const float dx = g.sortedX[at] - xc;
    const float dz = g.sortedZ[at] - zc;
    g.hits[hits] = g.sorted[at];
    hits += !(dx * dx + dz * dz > kPushReachSquared) && g.sorted[at] != c;
  }
#endif
  return hits;
}

// Pushes the coins in g.hits[0..hits) from (xc, zc) and tells the index
// where they went. All directions come first, several at a time, with nothing
// between one group and the next, so that groups overlap in the processor.
void pushHitsPairs(CoinGrid& g, CoinTable& t, int hits, float xc, float zc) {
  PushDirection d[kMaxCoins + 1];
  for (int n = 0; n < hits; n += 2) {
    // An odd last coin fills both lanes.
    const int i0 = g.hits[n];
    const int i1 = g.hits[n + 1 < hits ? n + 1 : n];
    const float dx[2] = {t.x[i0] - xc, t.x[i1] - xc};
    const float dz[2] = {t.z[i0] - zc, t.z[i1] - zc};
    const int answered = pushDirectionFastPair(dx, dz, d + n);
    if (!(answered & 1)) d[n] = pushDirectionSlow(dx[0], dz[0]);
    if (!(answered & 2)) d[n + 1] = pushDirectionSlow(dx[1], dz[1]);
  }
  // A push and the index's note of it touch only the pushed coin.
  for (int n = 0; n < hits; ++n) {
    applyPushUnbranched(t, g.hits[n], d[n]);
    syncSlot(g, t, g.hits[n]);
  }
}

}  // namespace

void cellsPortable(CoinGrid& g, const CoinTable& t) {
  for (int i = 0; i < kMaxCoins; ++i) {
    const bool in = pushingTier(t.tier[i]) && withinReach(t.x[i], t.z[i]);
    g.cellOf[i] = static_cast<int16_t>(in ? cellFor(t.tier[i], t.x[i], t.z[i]) : -1);
  }
}

void pushTierPortable(CoinGrid& g, CoinTable& t, int c, int k) {
  const float xc = t.x[c];
  const float zc = t.z[c];
  int hits;
  if (!std::isfinite(xc) || !std::isfinite(zc)) {
    hits = collectWholeTier(g, t, c, k, xc, zc);
  } else {
    const QueryWindow w = queryWindow(xc, zc);
    const int base = (k - 1) * kCellsPerTier;
    // Each run of cells is read from the position copies kept in sorted
    // order (the same float operations as one at a time).
    hits = 0;
    for (int r = w.firstRow; r <= w.lastRow; ++r) {
      const int begin = g.cellStart[base + r * kGridColumns + w.firstColumn];
      const int end = g.cellStart[base + r * kGridColumns + w.lastColumn + 1];
      hits = collectNear(g, begin, end, xc, zc, c, hits);
    }
    hits = collectLoose(g, t, c, k, xc, zc, hits);
  }
  // Every test above read only the pusher and the tested coin, and a push
  // changes only the pushed coin: applying the pushes afterwards, in any
  // order, gives what pushing in slot order gives.
  pushHitsPairs(g, t, hits, xc, zc);
}

}  // namespace kovalmi::coin_grid
