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

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "field/coin_grid_parts.h"

namespace kovalmi {

using namespace coin_grid;

namespace {

// Read once: whether this build and processor run the fast form.
const bool kFastAvailable = fastFormAvailable();

bool usesFast(const CoinGrid& g) { return g.form == CoinGridForm::Fast && kFastAvailable; }

}  // namespace

void rebuildCoinGrid(CoinGrid& g, const CoinTable& t) {
  std::memset(g.cellStart, 0, sizeof g.cellStart);
  std::memset(g.looseCount, 0, sizeof g.looseCount);
  g.looseTotal = 0;
  std::memset(g.looseTiers, 0, sizeof g.looseTiers);
  std::memset(g.sortedAt, 0xff, sizeof g.sortedAt);  // -1
  if (usesFast(g)) {
    cellsFast(g, t);
  } else {
    cellsPortable(g, t);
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

bool coinGridFastAvailable() { return kFastAvailable; }

bool coinGridConsistent(const CoinGrid& g, const CoinTable& t) {
  int seen[kMaxCoins] = {};
  if (g.cellStart[0] != 0) return false;
  for (int cell = 0; cell < kGridCells; ++cell) {
    if (g.cellStart[cell + 1] < g.cellStart[cell] || g.cellStart[cell + 1] > kMaxCoins)
      return false;
    for (int at = g.cellStart[cell]; at < g.cellStart[cell + 1]; ++at) {
      const int i = g.sorted[at];
      if (i == -1) continue;
      if (i < 0 || i >= kMaxCoins || g.sortedAt[i] != at || g.looseTiers[i] != 0) return false;
      if (std::memcmp(&g.sortedX[at], &t.x[i], sizeof(float)) != 0 ||
          std::memcmp(&g.sortedZ[at], &t.z[i], sizeof(float)) != 0) {
        return false;
      }
      if (!pushingTier(g.indexedTier[i]) || g.indexedColumn[i] >= kGridColumns ||
          g.indexedRow[i] >= kGridRows ||
          (g.indexedTier[i] - 1) * kCellsPerTier + g.indexedRow[i] * kGridColumns +
                  g.indexedColumn[i] !=
              cell) {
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

void pushTierIndexed(CoinGrid& g, CoinTable& t, int c, int k) {
  if (t.tier[c] != k || !pushingTier(k)) return;
  if (usesFast(g)) {
    pushTierFast(g, t, c, k);
  } else {
    pushTierPortable(g, t, c, k);
  }
}

}  // namespace kovalmi
