// The coin-field step's spatial index (CoinGrid in field_state.h).
//
// Why the query finds every coin it can push: a pair passes the push test
// only if the float square dx * dx is at most 900, so |dx| is at most
// 30 * (1 + 2^-23) and the true distance in x at most 30.00001; the same holds
// for z. A coin kept in the grid lies between the edges of the cell it was
// indexed in, each moved out by kGridSlack (12; the edges are small whole
// numbers, exact in float, and a border cell reaches out to kGridReach,
// 10^6). So the cell of a coin the pusher can reach comes within 42.00001 of
// the pusher: into the float interval [x - 42.5, x + 42.5] (rounding there is
// below 0.07 for any pusher that can reach a grid coin at all), which the
// monotone cell function maps onto columns from at most that cell's to at
// least that cell's. The query reads them; the same for rows.
//
// Coins with a NaN or infinite coordinate can pass the test against anything
// (NaN compares false), so they are loose, and such a coin pushing scans the
// whole table.
#include "field/coin_grid.h"

#include <cmath>
#include <cstring>
#include <limits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "field/coin_push.h"

namespace kovalmi {
namespace {

constexpr float kCellScaleX = 1.0f / kGridCellX;
constexpr float kCellScaleZ = 1.0f / kGridCellZ;
constexpr int kCellsPerTier = kGridColumns * kGridRows;

int gridColumn(float x) {
  const float u = (x - kGridOriginX) * kCellScaleX;
  if (!(u > 0.0f)) return 0;
  if (u >= static_cast<float>(kGridColumns - 1)) return kGridColumns - 1;
  return static_cast<int>(u);
}

int gridRow(float z) {
  const float u = (z - kGridOriginZ) * kCellScaleZ;
  if (!(u > 0.0f)) return 0;
  if (u >= static_cast<float>(kGridRows - 1)) return kGridRows - 1;
  return static_cast<int>(u);
}

bool pushingTier(int32_t tier) { return tier >= 1 && tier <= kGridTiers; }

// The x (z) interval a coin indexed in column (row) n may move in before it
// goes loose: the cell's own, widened by kGridSlack; border cells reach out
// to kGridReach.
struct CellBounds {
  float columnLow[kGridColumns], columnHigh[kGridColumns];
  float rowLow[kGridRows], rowHigh[kGridRows];
};

constexpr CellBounds makeCellBounds() {
  CellBounds b{};
  for (int n = 0; n < kGridColumns; ++n) {
    b.columnLow[n] = n == 0 ? -kGridReach : kGridOriginX + static_cast<float>(n) * kGridCellX - kGridSlack;
    b.columnHigh[n] = n == kGridColumns - 1 ? kGridReach
                                             : kGridOriginX + static_cast<float>(n + 1) * kGridCellX + kGridSlack;
  }
  for (int n = 0; n < kGridRows; ++n) {
    b.rowLow[n] = n == 0 ? -kGridReach : kGridOriginZ + static_cast<float>(n) * kGridCellZ - kGridSlack;
    b.rowHigh[n] = n == kGridRows - 1 ? kGridReach : kGridOriginZ + static_cast<float>(n + 1) * kGridCellZ + kGridSlack;
  }
  return b;
}

constexpr CellBounds kCellBounds = makeCellBounds();

// Whether slot i, indexed in the grid, is still where its cell's query finds
// it: same tier, and x and z within the cell's bounds (false for NaN).
inline bool keepsItsCell(const CoinGrid& g, const CoinTable& t, int i) {
  const float x = t.x[i];
  const float z = t.z[i];
  const int column = g.indexedColumn[i];
  const int row = g.indexedRow[i];
  return t.tier[i] == g.indexedTier[i] && x >= kCellBounds.columnLow[column] &&
         x <= kCellBounds.columnHigh[column] && z >= kCellBounds.rowLow[row] && z <= kCellBounds.rowHigh[row];
}

// The cells a query from (xc, zc), both finite, has to read.
struct QueryWindow {
  int firstColumn, lastColumn, firstRow, lastRow;
};

inline QueryWindow queryWindow(float xc, float zc) {
  return {gridColumn(xc - kGridQueryReach), gridColumn(xc + kGridQueryReach),
          gridRow(zc - kGridQueryReach), gridRow(zc + kGridQueryReach)};
}

bool withinReach(float x, float z) {
  return std::fabs(x) <= kGridReach && std::fabs(z) <= kGridReach;  // false for NaN
}

int cellFor(int32_t tier, float x, float z) {
  return (tier - 1) * kCellsPerTier + gridRow(z) * kGridColumns + gridColumn(x);
}

// Takes slot i out of its cell and into the loose list of its tier (1..5).
void makeLoose(CoinGrid& g, int i, int32_t tier) {
  const int bit = 1 << (tier - 1);
  if (!(g.looseTiers[i] & bit)) {
    g.looseTiers[i] = static_cast<uint8_t>(g.looseTiers[i] | bit);
    g.loose[tier - 1][g.looseCount[tier - 1]++] = static_cast<int16_t>(i);
    ++g.looseTotal;
  }
  const int at = g.sortedAt[i];
  if (at >= 0) {
    // An infinite x fails every finite pusher's distance test.
    g.sorted[at] = -1;
    g.sortedX[at] = std::numeric_limits<float>::infinity();
    g.sortedZ[at] = 0.0f;
    g.sortedAt[i] = -1;
  }
}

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
  const __m128 limit = _mm_set1_ps(900.0f);
  const __m128i lane = _mm_setr_epi32(0, 1, 2, 3);
  const __m128i self = _mm_set1_epi32(g.sortedAt[c]);
  auto four = [&](int at) {
    const __m128 dx = _mm_sub_ps(_mm_loadu_ps(g.sortedX + at), px);
    const __m128 dz = _mm_sub_ps(_mm_loadu_ps(g.sortedZ + at), pz);
    const __m128 d2 = _mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dz, dz));
    const __m128 inRun = _mm_castsi128_ps(_mm_cmpgt_epi32(_mm_set1_epi32(end - at), lane));
    // The pusher's own entry, if it has one, never counts.
    const __m128 own = _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_add_epi32(_mm_set1_epi32(at), lane), self));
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
    hits += !(dx * dx + dz * dz > 900.0f) && g.sorted[at] != c;
  }
#endif
  return hits;
}

// Moves slot i to the list its current tier, x and z belong to.
inline void syncSlot(CoinGrid& g, const CoinTable& t, int i) {
  const int32_t tier = t.tier[i];
  if (!pushingTier(tier)) return;  // only a tier change within the step could do this
  if (g.sortedAt[i] < 0) {
    makeLoose(g, i, tier);  // loose already, or has just landed in a tier
    return;
  }
  if (!keepsItsCell(g, t, i)) {
    makeLoose(g, i, tier);
    return;
  }
  g.sortedX[g.sortedAt[i]] = t.x[i];
  g.sortedZ[g.sortedAt[i]] = t.z[i];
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

#if defined(KOVALMI_PUSH_DIRECTION_QUAD)
bool quadDirections = pushDirectionQuadAvailable() && __builtin_cpu_supports("popcnt");

// pushHitsPairs four at a time.
__attribute__((target("avx2"), always_inline)) inline void pushHitsQuads(CoinGrid& g, CoinTable& t, int hits, float xc, float zc) {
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
#endif

}  // namespace

#if defined(KOVALMI_PUSH_DIRECTION_QUAD)
namespace {

// The cells of slots i..i+7 as cellFor works them out (the same float
// operations; max with 0 takes a NaN to 0 as gridColumn does), -1 for a slot
// that is not in a pushing tier or not within reach.
__attribute__((target("avx2"))) void cellsOfEight(CoinGrid& g, const CoinTable& t, int i) {
  const __m256i tier = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t.tier + i));
  const __m256 x = _mm256_loadu_ps(t.x + i);
  const __m256 z = _mm256_loadu_ps(t.z + i);
  const __m256i tierIndex = _mm256_sub_epi32(tier, _mm256_set1_epi32(1));
  const __m256i pushing = _mm256_and_si256(_mm256_cmpgt_epi32(tierIndex, _mm256_set1_epi32(-1)),
                                           _mm256_cmpgt_epi32(_mm256_set1_epi32(kGridTiers), tierIndex));
  const __m256 absMask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
  const __m256 reach = _mm256_set1_ps(kGridReach);
  // Ordered compares: false for NaN.
  const __m256 within = _mm256_and_ps(_mm256_cmp_ps(_mm256_and_ps(x, absMask), reach, _CMP_LE_OQ),
                                      _mm256_cmp_ps(_mm256_and_ps(z, absMask), reach, _CMP_LE_OQ));
  const __m256 u = _mm256_mul_ps(_mm256_sub_ps(x, _mm256_set1_ps(kGridOriginX)), _mm256_set1_ps(kCellScaleX));
  const __m256 v = _mm256_mul_ps(_mm256_sub_ps(z, _mm256_set1_ps(kGridOriginZ)), _mm256_set1_ps(kCellScaleZ));
  const __m256i column = _mm256_cvttps_epi32(_mm256_min_ps(
      _mm256_max_ps(u, _mm256_setzero_ps()), _mm256_set1_ps(static_cast<float>(kGridColumns - 1))));
  const __m256i row = _mm256_cvttps_epi32(_mm256_min_ps(
      _mm256_max_ps(v, _mm256_setzero_ps()), _mm256_set1_ps(static_cast<float>(kGridRows - 1))));
  const __m256i cell = _mm256_add_epi32(
      _mm256_add_epi32(_mm256_mullo_epi32(tierIndex, _mm256_set1_epi32(kCellsPerTier)),
                       _mm256_mullo_epi32(row, _mm256_set1_epi32(kGridColumns))),
      column);
  const __m256i keep = _mm256_and_si256(pushing, _mm256_castps_si256(within));
  const __m256i chosen = _mm256_or_si256(_mm256_and_si256(keep, cell), _mm256_andnot_si256(keep, _mm256_set1_epi32(-1)));
  // Cells are below 2^15, so packing to 16 bits keeps every value; the low
  // half packed first keeps slots 0-3 ahead of 4-7.
  const __m128i packed = _mm_packs_epi32(_mm256_castsi256_si128(chosen), _mm256_extracti128_si256(chosen, 1));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(g.cellOf + i), packed);
}

}  // namespace
#endif

void rebuildCoinGrid(CoinGrid& g, const CoinTable& t) {
  std::memset(g.cellStart, 0, sizeof g.cellStart);
  std::memset(g.looseCount, 0, sizeof g.looseCount);
  g.looseTotal = 0;
  std::memset(g.looseTiers, 0, sizeof g.looseTiers);
  std::memset(g.sortedAt, 0xff, sizeof g.sortedAt);  // -1
#if defined(KOVALMI_PUSH_DIRECTION_QUAD)
  if (quadDirections) {
    static_assert(kMaxCoins % 8 == 0);
    for (int i = 0; i < kMaxCoins; i += 8) cellsOfEight(g, t, i);
  } else
#endif
  {
    for (int i = 0; i < kMaxCoins; ++i) {
      const bool in = pushingTier(t.tier[i]) && withinReach(t.x[i], t.z[i]);
      g.cellOf[i] = static_cast<int16_t>(in ? cellFor(t.tier[i], t.x[i], t.z[i]) : -1);
    }
  }
  for (int i = 0; i < kMaxCoins; ++i) {
    if (g.cellOf[i] >= 0) {
      ++g.cellStart[g.cellOf[i] + 1];
    } else if (pushingTier(t.tier[i])) {
      makeLoose(g, i, t.tier[i]);  // a coordinate beyond reach or not finite
    }
  }
  g.looseAtBuild = g.looseTotal;
  // Counts to starts (the running sums stay below kMaxCoins), then a copy of
  // the starts to count the scatter up from.
#if defined(__SSE2__)
  static_assert(kGridCells % 8 == 0);
  __m128i carry = _mm_setzero_si128();
  for (int cell = 0; cell < kGridCells; cell += 8) {
    // Eight sums in three shifted additions, plus everything before them.
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(g.cellStart + 1 + cell));
    v = _mm_add_epi16(v, _mm_slli_si128(v, 2));
    v = _mm_add_epi16(v, _mm_slli_si128(v, 4));
    v = _mm_add_epi16(v, _mm_slli_si128(v, 8));
    v = _mm_add_epi16(v, carry);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(g.cellStart + 1 + cell), v);
    const __m128i last = _mm_shufflehi_epi16(v, 0xff);
    carry = _mm_unpackhi_epi64(last, last);
  }
#else
  for (int cell = 0; cell < kGridCells; ++cell) {
    g.cellStart[cell + 1] = static_cast<int16_t>(g.cellStart[cell] + g.cellStart[cell + 1]);
  }
#endif
  int16_t fill[kGridCells];
  std::memcpy(fill, g.cellStart, sizeof fill);
  for (int i = 0; i < kMaxCoins; ++i) {
    if (g.cellOf[i] < 0) continue;
    const int16_t at = fill[g.cellOf[i]]++;
    g.sorted[at] = static_cast<int16_t>(i);
    g.sortedX[at] = t.x[i];
    g.sortedZ[at] = t.z[i];
    g.sortedAt[i] = at;
    const int withinTier = g.cellOf[i] % kCellsPerTier;
    g.indexedColumn[i] = static_cast<uint8_t>(withinTier % kGridColumns);
    g.indexedRow[i] = static_cast<uint8_t>(withinTier / kGridColumns);
    g.indexedTier[i] = static_cast<int8_t>(t.tier[i]);
  }
}

void syncCoinGrid(CoinGrid& g, const CoinTable& t, int i) { syncSlot(g, t, i); }

bool useQuadPushDirections(bool on) {
#if defined(KOVALMI_PUSH_DIRECTION_QUAD)
  quadDirections = on && pushDirectionQuadAvailable() && __builtin_cpu_supports("popcnt");
  return quadDirections;
#else
  (void)on;
  return false;
#endif
}

bool coinGridConsistent(const CoinGrid& g, const CoinTable& t) {
  int seen[kMaxCoins] = {};
  if (g.cellStart[0] != 0) return false;
  for (int cell = 0; cell < kGridCells; ++cell) {
    if (g.cellStart[cell + 1] < g.cellStart[cell] || g.cellStart[cell + 1] > kMaxCoins) return false;
    for (int at = g.cellStart[cell]; at < g.cellStart[cell + 1]; ++at) {
      const int i = g.sorted[at];
      if (i == -1) continue;
      if (i < 0 || i >= kMaxCoins || g.sortedAt[i] != at || g.looseTiers[i] != 0) return false;
      if (std::memcmp(&g.sortedX[at], &t.x[i], sizeof(float)) != 0 ||
          std::memcmp(&g.sortedZ[at], &t.z[i], sizeof(float)) != 0) {
        return false;
      }
      if (!pushingTier(g.indexedTier[i]) || g.indexedColumn[i] >= kGridColumns || g.indexedRow[i] >= kGridRows ||
          (g.indexedTier[i] - 1) * kCellsPerTier + g.indexedRow[i] * kGridColumns + g.indexedColumn[i] != cell) {
        return false;
      }
      if (!keepsItsCell(g, t, i)) return false;
      ++seen[i];
    }
  }
  int looseSeen[kMaxCoins] = {};
  for (int k = 1; k <= kGridTiers; ++k) {
    if (g.looseCount[k - 1] < 0 || g.looseCount[k - 1] > kMaxCoins) return false;
    for (int n = 0; n < g.looseCount[k - 1]; ++n) {
      const int i = g.loose[k - 1][n];
      if (i < 0 || i >= kMaxCoins || !(g.looseTiers[i] & (1 << (k - 1)))) return false;
      if (g.sortedAt[i] != -1) return false;
      if (t.tier[i] == k) ++seen[i];
      ++looseSeen[i];
    }
  }
  // Every coin that can be pushed is met exactly once by a query of its tier:
  // in its cell or in its tier's loose list.
  for (int i = 0; i < kMaxCoins; ++i) {
    if (seen[i] > 1 || (pushingTier(t.tier[i]) && seen[i] != 1)) return false;
    if (looseSeen[i] != __builtin_popcount(g.looseTiers[i])) return false;
  }
  return true;
}

namespace {

// Appends slot i to g.hits if it is another coin of tier k and passes the
// push test against (xc, zc). Whether a slot is found is random from query
// to query, so the slot is always written and the test decides only whether
// it is counted.
inline int testOne(CoinGrid& g, const CoinTable& t, int i, int c, int k, float xc, float zc, int hits) {
  const float dx = t.x[i] - xc;
  const float dz = t.z[i] - zc;
  g.hits[hits] = static_cast<int16_t>(i);
  return hits + ((i != c) & (t.tier[i] == k) & !(dx * dx + dz * dz > 900.0f));
}

// A pusher with a non-finite coordinate: nothing bounds what it reaches.
inline int collectWholeTier(CoinGrid& g, const CoinTable& t, int c, int k, float xc, float zc) {
  int hits = 0;
  for (int i = 0; i < kMaxCoins; ++i) hits = testOne(g, t, i, c, k, xc, zc, hits);
  return hits;
}

// The loose coins of tier k.
inline int collectLoose(CoinGrid& g, const CoinTable& t, int c, int k, float xc, float zc, int hits) {
  const int16_t* loose = g.loose[k - 1];
  const int count = g.looseCount[k - 1];
  for (int n = 0; n < count; ++n) hits = testOne(g, t, loose[n], c, k, xc, zc, hits);
  return hits;
}

#if defined(KOVALMI_PUSH_DIRECTION_QUAD)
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
  const __m256 limit = _mm256_set1_ps(900.0f);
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
    const __m128i control = _mm_load_si128(reinterpret_cast<const __m128i*>(kPackTable.control[near]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(g.hits + hits), _mm_shuffle_epi8(slots, control));
    hits += __builtin_popcount(near);
    at += 8;
  } while (at < end);
  return hits;
}

// pushTierIndexed with eight entries of a run at a time and the directions
// four at a time, all inlined into one function built for AVX2.
__attribute__((target("avx2,popcnt"))) void pushTierIndexedQuads(CoinGrid& g, CoinTable& t, int c, int k) {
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
#endif

}  // namespace

void pushTierIndexed(CoinGrid& g, CoinTable& t, int c, int k) {
  if (t.tier[c] != k || !pushingTier(k)) return;
#if defined(KOVALMI_PUSH_DIRECTION_QUAD)
  if (quadDirections) {
    pushTierIndexedQuads(g, t, c, k);
    return;
  }
#endif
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

}  // namespace kovalmi
