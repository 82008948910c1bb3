// Inside the coin grid (coin_grid.h): the cell arithmetic, the loose lists
// and the scans every form of the index shares, and the entry points of the
// portable form (coin_grid_portable.cpp) and the fast form, one file per
// target picked by src/field/CMakeLists.txt (coin_grid_avx2.cpp,
// coin_grid_simd128.cpp for WebAssembly). Only the coin grid's own files
// include this.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "field/coin_grid.h"
#include "field/coin_push.h"

namespace kovalmi::coin_grid {

inline constexpr float kCellScaleX = 1.0f / kGridCellX;
inline constexpr float kCellScaleZ = 1.0f / kGridCellZ;
inline constexpr int kCellsPerTier = kGridColumns * kGridRows;

inline int gridColumn(float x) {
  const float u = (x - kGridOriginX) * kCellScaleX;
  if (!(u > 0.0f)) return 0;
  if (u >= static_cast<float>(kGridColumns - 1)) return kGridColumns - 1;
  return static_cast<int>(u);
}

inline int gridRow(float z) {
  const float u = (z - kGridOriginZ) * kCellScaleZ;
  if (!(u > 0.0f)) return 0;
  if (u >= static_cast<float>(kGridRows - 1)) return kGridRows - 1;
  return static_cast<int>(u);
}

inline bool pushingTier(int32_t tier) { return tier >= 1 && tier <= kGridTiers; }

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
    b.columnLow[n] =
        n == 0 ? -kGridReach : kGridOriginX + static_cast<float>(n) * kGridCellX - kGridSlack;
    b.columnHigh[n] = n == kGridColumns - 1
                          ? kGridReach
                          : kGridOriginX + static_cast<float>(n + 1) * kGridCellX + kGridSlack;
  }
  for (int n = 0; n < kGridRows; ++n) {
    b.rowLow[n] =
        n == 0 ? -kGridReach : kGridOriginZ + static_cast<float>(n) * kGridCellZ - kGridSlack;
    b.rowHigh[n] = n == kGridRows - 1
                       ? kGridReach
                       : kGridOriginZ + static_cast<float>(n + 1) * kGridCellZ + kGridSlack;
  }
  return b;
}

inline constexpr CellBounds kCellBounds = makeCellBounds();

// Whether slot i, indexed in the grid, is still where its cell's query finds
// it: same tier, and x and z within the cell's bounds (false for NaN).
inline bool keepsItsCell(const CoinGrid& g, const CoinTable& t, int i) {
  const float x = t.x[i];
  const float z = t.z[i];
  const int column = g.indexedColumn[i];
  const int row = g.indexedRow[i];
  return t.tier[i] == g.indexedTier[i] && x >= kCellBounds.columnLow[column] &&
         x <= kCellBounds.columnHigh[column] && z >= kCellBounds.rowLow[row] &&
         z <= kCellBounds.rowHigh[row];
}

// The cells a query from (xc, zc), both finite, has to read.
struct QueryWindow {
  int firstColumn, lastColumn, firstRow, lastRow;
};

inline QueryWindow queryWindow(float xc, float zc) {
  return {gridColumn(xc - kGridQueryReach), gridColumn(xc + kGridQueryReach),
          gridRow(zc - kGridQueryReach), gridRow(zc + kGridQueryReach)};
}

inline bool withinReach(float x, float z) {
  return std::fabs(x) <= kGridReach && std::fabs(z) <= kGridReach;  // false for NaN
}

inline int cellFor(int32_t tier, float x, float z) {
  return (tier - 1) * kCellsPerTier + gridRow(z) * kGridColumns + gridColumn(x);
}

// Takes slot i out of its cell and into the loose list of its tier (1..5).
inline void makeLoose(CoinGrid& g, int i, int32_t tier) {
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

// Appends slot i to g.hits if it is another coin of tier k and passes the
// push test against (xc, zc). Whether a slot is found is random from query
// to query, so the slot is always written and the test decides only whether
// it is counted.
inline int testOne(CoinGrid& g, const CoinTable& t, int i, int c, int k, float xc, float zc,
                   int hits) {
  const float dx = t.x[i] - xc;
  const float dz = t.z[i] - zc;
  g.hits[hits] = static_cast<int16_t>(i);
  return hits + ((i != c) & (t.tier[i] == k) & !(dx * dx + dz * dz > kPushReachSquared));
}

// A pusher with a non-finite coordinate: nothing bounds what it reaches.
inline int collectWholeTier(CoinGrid& g, const CoinTable& t, int c, int k, float xc, float zc) {
  int hits = 0;
  for (int i = 0; i < kMaxCoins; ++i) hits = testOne(g, t, i, c, k, xc, zc, hits);
  return hits;
}

// The loose coins of tier k.
inline int collectLoose(CoinGrid& g, const CoinTable& t, int c, int k, float xc, float zc,
                        int hits) {
  const int16_t* loose = g.loose[k - 1];
  const int count = g.looseCount[k - 1];
  for (int n = 0; n < count; ++n) hits = testOne(g, t, loose[n], c, k, xc, zc, hits);
  return hits;
}

// The portable form: cells one slot at a time, runs four entries at a time
// with SSE2 (one at a time without), push directions two at a time.
void cellsPortable(CoinGrid& g, const CoinTable& t);
void pushTierPortable(CoinGrid& g, CoinTable& t, int c, int k);

// The fast form: cells eight slots at a time, runs eight entries at a time,
// push directions four at a time (with AVX2 on x86, 128-bit SIMD on
// WebAssembly). Callable only where fastFormAvailable().
bool fastFormAvailable();
void cellsFast(CoinGrid& g, const CoinTable& t);
void pushTierFast(CoinGrid& g, CoinTable& t, int c, int k);

}  // namespace kovalmi::coin_grid
