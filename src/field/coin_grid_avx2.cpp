// The fast form of the coin grid's rebuild and query on x86 and other
// processors (see coin_grid_parts.h): AVX2 for processors with AVX2 and
// POPCNT, the same float operations per coin as the portable form, eight or
// four coins at a time; elsewhere the portable form.
#include "field/coin_grid_parts.h"

#if defined(KOVALMI_PUSH_DIRECTION_QUAD)
#include <immintrin.h>
#endif

namespace kovalmi::coin_grid {

#if defined(KOVALMI_PUSH_DIRECTION_QUAD)
namespace {

// pushHitsPairs four at a time.
__attribute__((target("avx2"), always_inline)) inline void pushHitsQuads(CoinGrid& g, CoinTable& t,
                                                                         int hits, float xc,
                                                                         float zc) {
  float heading[kMaxCoins + 3], cosine[kMaxCoins + 3], sine[kMaxCoins + 3];
  for (int n = 0; n < hits; n += 4) {
    // Lanes past the last coin repeat it.
    const int last = hits - 1;
    const int i0 = g.hits[n];
    const int i1 = g.hits[n + 1 < last ? n + 1 : last];
    const int i2 = g.hits[n + 2 < last ? n + 2 : last];
    const int i3 = g.hits[n + 3 < last ? n + 3 : last];
    // t.x[i] - xc lane by lane, worked out in a register.
    const __m128 dxv = _mm_sub_ps(_mm_setr_ps(t.x[i0], t.x[i1], t.x[i2], t.x[i3]), _mm_set1_ps(xc));
    const __m128 dzv = _mm_sub_ps(_mm_setr_ps(t.z[i0], t.z[i1], t.z[i2], t.z[i3]), _mm_set1_ps(zc));
    const int answered = pushDirectionFastQuad(dxv, dzv, heading + n, cosine + n, sine + n);
    if (answered != 15) {
      float dx[4], dz[4];
      _mm_storeu_ps(dx, dxv);
      _mm_storeu_ps(dz, dzv);
      for (int lane = 0; lane < 4; ++lane) {
        if (answered & (1 << lane)) continue;
        const PushDirection slow = pushDirectionSlow(dx[lane], dz[lane]);
        heading[n + lane] = slow.heading;
        cosine[n + lane] = slow.cosine;
        sine[n + lane] = slow.sine;
      }
    }
  }
  for (int n = 0; n < hits; ++n) {
    applyPushUnbranched(t, g.hits[n], PushDirection{heading[n], cosine[n], sine[n]});
    syncSlot(g, t, g.hits[n]);
  }
}

// The cells of slots i..i+7 as cellFor works them out (the same float
// operations; max with 0 takes a NaN to 0 as gridColumn does), -1 for a slot
// that is not in a pushing tier or not within reach.
__attribute__((target("avx2"))) void cellsOfEight(CoinGrid& g, const CoinTable& t, int i) {
  const __m256i tier = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t.tier + i));
  const __m256 x = _mm256_loadu_ps(t.x + i);
  const __m256 z = _mm256_loadu_ps(t.z + i);
  const __m256i tierIndex = _mm256_sub_epi32(tier, _mm256_set1_epi32(1));
  const __m256i pushing =
      _mm256_and_si256(_mm256_cmpgt_epi32(tierIndex, _mm256_set1_epi32(-1)),
                       _mm256_cmpgt_epi32(_mm256_set1_epi32(kGridTiers), tierIndex));
  const __m256 absMask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
  const __m256 reach = _mm256_set1_ps(kGridReach);
  // Ordered compares: false for NaN.
  const __m256 within = _mm256_and_ps(_mm256_cmp_ps(_mm256_and_ps(x, absMask), reach, _CMP_LE_OQ),
                                      _mm256_cmp_ps(_mm256_and_ps(z, absMask), reach, _CMP_LE_OQ));
  const __m256 u =
      _mm256_mul_ps(_mm256_sub_ps(x, _mm256_set1_ps(kGridOriginX)), _mm256_set1_ps(kCellScaleX));
  const __m256 v =
      _mm256_mul_ps(_mm256_sub_ps(z, _mm256_set1_ps(kGridOriginZ)), _mm256_set1_ps(kCellScaleZ));
  const __m256i column = _mm256_cvttps_epi32(_mm256_min_ps(
      _mm256_max_ps(u, _mm256_setzero_ps()), _mm256_set1_ps(static_cast<float>(kGridColumns - 1))));
  const __m256i row = _mm256_cvttps_epi32(_mm256_min_ps(
      _mm256_max_ps(v, _mm256_setzero_ps()), _mm256_set1_ps(static_cast<float>(kGridRows - 1))));
  const __m256i cell = _mm256_add_epi32(
      _mm256_add_epi32(_mm256_mullo_epi32(tierIndex, _mm256_set1_epi32(kCellsPerTier)),
                       _mm256_mullo_epi32(row, _mm256_set1_epi32(kGridColumns))),
      column);
  const __m256i keep = _mm256_and_si256(pushing, _mm256_castps_si256(within));
  const __m256i chosen = _mm256_or_si256(_mm256_and_si256(keep, cell),
                                         _mm256_andnot_si256(keep, _mm256_set1_epi32(-1)));
  // Cells are below 2^15, so packing to 16 bits keeps every value; the low
  // half packed first keeps slots 0-3 ahead of 4-7.
  const __m128i packed =
      _mm_packs_epi32(_mm256_castsi256_si128(chosen), _mm256_extracti128_si256(chosen, 1));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(g.cellOf + i), packed);
}

// For each mask of eight entries, the byte shuffle that moves the 16-bit
// slots of the entries whose bit is set to the front, in order.
struct PackTable {
  alignas(16) uint8_t control[256][16];
};

constexpr PackTable makePackTable() {
  PackTable table{};
  for (int mask = 0; mask < 256; ++mask) {
    int out = 0;
    for (int lane = 0; lane < 8; ++lane) {
      if (!(mask & (1 << lane))) continue;
      table.control[mask][2 * out] = static_cast<uint8_t>(2 * lane);
      table.control[mask][2 * out + 1] = static_cast<uint8_t>(2 * lane + 1);
      ++out;
    }
    for (; out < 8; ++out) {
      table.control[mask][2 * out] = 0x80;  // zero
      table.control[mask][2 * out + 1] = 0x80;
    }
  }
  return table;
}

constexpr PackTable kPackTable = makePackTable();

// collectNear eight entries at a time: the same float operations per entry,
// and the slots found stored in one go. The first eight are read whatever
// the run's length (see collectNear).
__attribute__((target("avx2,popcnt"), always_inline)) inline int collectNearEights(
    CoinGrid& g, int begin, int end, __m256 px, __m256 pz, int self, int hits) {
  const __m256 limit = _mm256_set1_ps(kPushReachSquared);
  const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  int at = begin;
  do {
    const __m256 dx = _mm256_sub_ps(_mm256_loadu_ps(g.sortedX + at), px);
    const __m256 dz = _mm256_sub_ps(_mm256_loadu_ps(g.sortedZ + at), pz);
    const __m256 d2 = _mm256_add_ps(_mm256_mul_ps(dx, dx), _mm256_mul_ps(dz, dz));
    const __m256 inRun = _mm256_castsi256_ps(_mm256_cmpgt_epi32(_mm256_set1_epi32(end - at), lane));
    // The pusher's own entry, if it has one, never counts.
    const __m256 own = _mm256_castsi256_ps(_mm256_cmpeq_epi32(_mm256_set1_epi32(self - at), lane));
    const unsigned near = static_cast<unsigned>(_mm256_movemask_ps(
        _mm256_andnot_ps(own, _mm256_and_ps(_mm256_cmp_ps(d2, limit, _CMP_NGT_UQ), inRun))));
    const __m128i slots = _mm_loadu_si128(reinterpret_cast<const __m128i*>(g.sorted + at));
    const __m128i control =
        _mm_load_si128(reinterpret_cast<const __m128i*>(kPackTable.control[near]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(g.hits + hits), _mm_shuffle_epi8(slots, control));
    hits += __builtin_popcount(near);
    at += 8;
  } while (at < end);
  return hits;
}

}  // namespace

bool fastFormAvailable() {
  static const bool available = pushDirectionQuadAvailable() && __builtin_cpu_supports("popcnt");
  return available;
}

void cellsFast(CoinGrid& g, const CoinTable& t) {
  static_assert(kMaxCoins % 8 == 0);
  for (int i = 0; i < kMaxCoins; i += 8) cellsOfEight(g, t, i);
}

// pushTierIndexed with eight entries of a run at a time and the directions
// four at a time, all inlined into one function built for AVX2.
__attribute__((target("avx2,popcnt"))) void pushTierFast(CoinGrid& g, CoinTable& t, int c, int k) {
  const float xc = t.x[c];
  const float zc = t.z[c];
  int hits;
  if (!std::isfinite(xc) || !std::isfinite(zc)) {
    hits = collectWholeTier(g, t, c, k, xc, zc);
  } else {
    const QueryWindow w = queryWindow(xc, zc);
    const int16_t* rowStart = g.cellStart + (k - 1) * kCellsPerTier + w.firstColumn;
    const int width = w.lastColumn + 1 - w.firstColumn;
    const __m256 px = _mm256_set1_ps(xc);
    const __m256 pz = _mm256_set1_ps(zc);
    const int self = g.sortedAt[c];
    hits = 0;
    for (int r = w.firstRow; r <= w.lastRow; ++r) {
      const int16_t* row = rowStart + r * kGridColumns;
      hits = collectNearEights(g, row[0], row[width], px, pz, self, hits);
    }
    hits = collectLoose(g, t, c, k, xc, zc, hits);
  }
  pushHitsQuads(g, t, hits, xc, zc);
}

#else
// No fast form on other processors; the grid keeps to the portable one.
bool fastFormAvailable() { return false; }
void cellsFast(CoinGrid& g, const CoinTable& t) { cellsPortable(g, t); }
void pushTierFast(CoinGrid& g, CoinTable& t, int c, int k) { pushTierPortable(g, t, c, k); }
#endif

}  // namespace kovalmi::coin_grid
