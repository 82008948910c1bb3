// The coin-field step's spatial index: per tier a grid of 32-unit cells plus a
// list for coins that have left the finite numbers.
//
// Why 3 x 3 cells are enough: a pair passes the push test only if the float
// square dx * dx is at most 900, so |dx| is at most 30 * (1 + 2^-23) and the
// true distance in x at most 30.00001; the same holds for z. Cell coordinates
// come from a monotone float function whose rounding near the grid is below
// 0.07 units, and positions beyond the grid are clamped to its border cells,
// which keeps two positions less than 32 apart in neighbouring cells. Coins
// with a NaN or infinite coordinate can pass the test against anything (NaN
// compares false), so they sit in a list of their own that every query reads,
// and such a coin pushing scans the whole table.
#include "field/coin_grid.h"

#include <cmath>

#include "field/coin_push.h"

namespace kovalmi {
namespace {

constexpr float kCellScale = 1.0f / 32.0f;  // exact: a power of two
constexpr int kUnboundedList = kGridColumns * kGridRows;

int gridColumn(float x) {
  const float u = (x - kGridOriginX) * kCellScale;
  if (!(u > 0.0f)) return 0;
  if (u >= static_cast<float>(kGridColumns - 1)) return kGridColumns - 1;
  return static_cast<int>(u);
}

int gridRow(float z) {
  const float u = (z - kGridOriginZ) * kCellScale;
  if (!(u > 0.0f)) return 0;
  if (u >= static_cast<float>(kGridRows - 1)) return kGridRows - 1;
  return static_cast<int>(u);
}

// The list slot i belongs in, -1 for tiers that never push.
int listFor(const CoinTable& t, int i) {
  const int32_t tier = t.tier[i];
  if (tier < 1 || tier > kGridTiers) return -1;
  const int base = (tier - 1) * kGridCellsPerTier;
  const float x = t.x[i];
  const float z = t.z[i];
  if (!std::isfinite(x) || !std::isfinite(z)) return base + kUnboundedList;
  return base + gridRow(z) * kGridColumns + gridColumn(x);
}

void link(CoinGrid& g, int list, int i) {
  const int16_t first = g.head[list];
  g.prev[i] = -1;
  g.next[i] = first;
  if (first >= 0) g.prev[first] = static_cast<int16_t>(i);
  g.head[list] = static_cast<int16_t>(i);
  g.cell[i] = static_cast<int16_t>(list);
}

void unlink(CoinGrid& g, int i) {
  const int16_t before = g.prev[i];
  const int16_t after = g.next[i];
  if (before >= 0) {
    g.next[before] = after;
  } else {
    g.head[g.cell[i]] = after;
  }
  if (after >= 0) g.prev[after] = before;
  g.cell[i] = -1;
}

}  // namespace

void rebuildCoinGrid(CoinGrid& g, const CoinTable& t) {
  for (int16_t& h : g.head) h = -1;
  for (int i = kMaxCoins - 1; i >= 0; --i) {
    g.cell[i] = -1;
    const int list = listFor(t, i);
    if (list >= 0) link(g, list, i);
  }
}

void syncCoinGrid(CoinGrid& g, const CoinTable& t, int i) {
  const int list = listFor(t, i);
  if (list == g.cell[i]) return;
  if (g.cell[i] >= 0) unlink(g, i);
  if (list >= 0) link(g, list, i);
}

bool coinGridConsistent(const CoinGrid& g, const CoinTable& t) {
  int seen[kMaxCoins] = {};
  for (int list = 0; list < kGridHeads; ++list) {
    int before = -1;
    int steps = 0;
    for (int i = g.head[list]; i != -1; i = g.next[i]) {
      if (i < 0 || i >= kMaxCoins || ++steps > kMaxCoins) return false;
      if (g.prev[i] != before || g.cell[i] != list || listFor(t, i) != list) return false;
      if (++seen[i] > 1) return false;
      before = i;
    }
  }
  for (int i = 0; i < kMaxCoins; ++i) {
    const bool indexed = listFor(t, i) >= 0;
    if (seen[i] != (indexed ? 1 : 0)) return false;
    if (!indexed && g.cell[i] != -1) return false;
  }
  return true;
}

void pushTierIndexed(CoinGrid& g, CoinTable& t, int c, int k) {
  if (t.tier[c] != k || k < 1 || k > kGridTiers) return;
  const float xc = t.x[c];
  const float zc = t.z[c];
  const int base = (k - 1) * kGridCellsPerTier;
  int pushed = 0;
  if (!std::isfinite(xc) || !std::isfinite(zc)) {
    // Nothing bounds what such a coin reaches: scan the whole table.
    for (int i = 0; i < kMaxCoins; ++i) {
      if (i != c && t.tier[i] == k && pushCoin(t, i, xc, zc)) {
        g.pushed[pushed++] = static_cast<int16_t>(i);
      }
    }
  } else {
    const int column = gridColumn(xc);
    const int row = gridRow(zc);
    const int firstColumn = column > 0 ? column - 1 : 0;
    const int lastColumn = column < kGridColumns - 1 ? column + 1 : kGridColumns - 1;
    const int firstRow = row > 0 ? row - 1 : 0;
    const int lastRow = row < kGridRows - 1 ? row + 1 : kGridRows - 1;
    // Pushed coins are moved to their new cells only after the scan, so no
    // coin is met twice; their push was already complete when they moved.
    for (int r = firstRow; r <= lastRow; ++r) {
      for (int col = firstColumn; col <= lastColumn; ++col) {
        for (int i = g.head[base + r * kGridColumns + col]; i >= 0; i = g.next[i]) {
          if (i != c && pushCoin(t, i, xc, zc)) g.pushed[pushed++] = static_cast<int16_t>(i);
        }
      }
    }
    for (int i = g.head[base + kUnboundedList]; i >= 0; i = g.next[i]) {
      if (i != c && pushCoin(t, i, xc, zc)) g.pushed[pushed++] = static_cast<int16_t>(i);
    }
  }
  for (int n = 0; n < pushed; ++n) syncCoinGrid(g, t, g.pushed[n]);
}

}  // namespace kovalmi
