// The fast form of the coin grid's rebuild and query for WebAssembly (see
// coin_grid_parts.h), in its 128-bit SIMD (src/field/CMakeLists.txt picks
// this file for the browser build instead of coin_grid_avx2.cpp): the work of
// the AVX2 form with the same float and double operations per coin as the
// portable form, eight coins at a time as two groups of four, and the push
// directions four at a time as two pairs of doubles.
//
// WebAssembly's lanes round as the scalar operations do and it has no fused
// multiply-add. Its pmin and pmax are written so that they choose as the
// portable form's comparisons do: pmax(0, u) is u > 0 ? u : 0 (0 for NaN),
// pmin(limit, u) is u < limit ? u : limit.
#include <wasm_simd128.h>

#include "field/coin_grid_parts.h"

namespace kovalmi::coin_grid {
namespace {

// The cells of slots i..i+3 as cellFor works them out, -1 for a slot that is
// not in a pushing tier or not within reach.
inline v128_t cellsOfFour(const CoinTable& t, int i) {
  const v128_t tier = wasm_v128_load(t.tier + i);
  const v128_t x = wasm_v128_load(t.x + i);
  const v128_t z = wasm_v128_load(t.z + i);
  const v128_t tierIndex = wasm_i32x4_sub(tier, wasm_i32x4_splat(1));
  const v128_t pushing = wasm_v128_and(wasm_i32x4_gt(tierIndex, wasm_i32x4_splat(-1)),
                                       wasm_i32x4_gt(wasm_i32x4_splat(kGridTiers), tierIndex));
  const v128_t reach = wasm_f32x4_splat(kGridReach);
  // Ordered compares: false for NaN.
  const v128_t within = wasm_v128_and(wasm_f32x4_le(wasm_f32x4_abs(x), reach),
                                      wasm_f32x4_le(wasm_f32x4_abs(z), reach));
  const v128_t u = wasm_f32x4_mul(wasm_f32x4_sub(x, wasm_f32x4_splat(kGridOriginX)),
                                  wasm_f32x4_splat(kCellScaleX));
  const v128_t v = wasm_f32x4_mul(wasm_f32x4_sub(z, wasm_f32x4_splat(kGridOriginZ)),
                                  wasm_f32x4_splat(kCellScaleZ));
  const v128_t zero = wasm_f32x4_splat(0.0f);
  const v128_t column = wasm_i32x4_trunc_sat_f32x4(wasm_f32x4_pmin(
      wasm_f32x4_splat(static_cast<float>(kGridColumns - 1)), wasm_f32x4_pmax(zero, u)));
  const v128_t row = wasm_i32x4_trunc_sat_f32x4(wasm_f32x4_pmin(
      wasm_f32x4_splat(static_cast<float>(kGridRows - 1)), wasm_f32x4_pmax(zero, v)));
  const v128_t cell =
      wasm_i32x4_add(wasm_i32x4_add(wasm_i32x4_mul(tierIndex, wasm_i32x4_splat(kCellsPerTier)),
                                    wasm_i32x4_mul(row, wasm_i32x4_splat(kGridColumns))),
                     column);
  return wasm_v128_bitselect(cell, wasm_i32x4_splat(-1), wasm_v128_and(pushing, within));
}

// For each mask of eight entries, the byte swizzle that moves the 16-bit
// slots of the entries whose bit is set to the front, in order (an index of
// 16 or more gives a zero byte).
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
      table.control[mask][2 * out] = 0x80;
      table.control[mask][2 * out + 1] = 0x80;
    }
  }
  return table;
}

constexpr PackTable kPackTable = makePackTable();

// Which of the four entries from `at` pass the push test against (px, pz) as
// collectNear works it out (not greater than the reach: true for NaN), lie
// in the run and are not the pusher's own entry: one bit each.
inline unsigned nearFour(const CoinGrid& g, int at, int end, int self, v128_t px, v128_t pz) {
  const v128_t lane = wasm_i32x4_make(0, 1, 2, 3);
  const v128_t dx = wasm_f32x4_sub(wasm_v128_load(g.sortedX + at), px);
  const v128_t dz = wasm_f32x4_sub(wasm_v128_load(g.sortedZ + at), pz);
  const v128_t d2 = wasm_f32x4_add(wasm_f32x4_mul(dx, dx), wasm_f32x4_mul(dz, dz));
  const v128_t inRun = wasm_i32x4_gt(wasm_i32x4_splat(end - at), lane);
  const v128_t own = wasm_i32x4_eq(wasm_i32x4_splat(self - at), lane);
  const v128_t near = wasm_v128_andnot(
      wasm_v128_andnot(inRun, wasm_f32x4_gt(d2, wasm_f32x4_splat(kPushReachSquared))), own);
  return wasm_i32x4_bitmask(near);
}

// collectNear eight entries at a time, the slots found stored in one go. The
// first eight are read whatever the run's length (see collectNear).
inline int collectNearEights(CoinGrid& g, int begin, int end, v128_t px, v128_t pz, int self,
                             int hits) {
  int at = begin;
  do {
    const unsigned near =
        nearFour(g, at, end, self, px, pz) | nearFour(g, at + 4, end, self, px, pz) << 4;
    const v128_t slots = wasm_v128_load(g.sorted + at);
    wasm_v128_store(g.hits + hits,
                    wasm_i8x16_swizzle(slots, wasm_v128_load(kPackTable.control[near])));
    hits += __builtin_popcount(near);
    at += 8;
  } while (at < end);
  return hits;
}

// pushDirectionFast for two pushes whose components are dx and dz (doubles
// of the given floats) and whose float magnitudes are axf and azf in the low
// lanes: lane by lane the same double operations. Returns the answered bits;
// the floats of an unanswered push are garbage.
inline int directionsOfTwo(v128_t dx, v128_t dz, v128_t axf, v128_t azf, float heading[2],
                           float cosine[2], float sine[2]) {
  using namespace push_direction_detail;
  const v128_t signBit = wasm_f64x2_splat(-0.0);
  const v128_t ax = wasm_f64x2_abs(dx);
  const v128_t az = wasm_f64x2_abs(dz);
  const v128_t tiny = wasm_f64x2_splat(1e-30);
  const v128_t huge = wasm_f64x2_splat(1e30);
  // Ordered compares: false for NaN.
  const v128_t usable =
      wasm_v128_and(wasm_v128_and(wasm_f64x2_gt(ax, tiny), wasm_f64x2_gt(az, tiny)),
                    wasm_v128_and(wasm_f64x2_lt(ax, huge), wasm_f64x2_lt(az, huge)));
  int answered = static_cast<int>(wasm_i64x2_bitmask(usable));
  if (answered == 0) return 0;
  // An unusable lane computes with its own values, whatever comes of them;
  // only its table index is held in range, and its result is dropped.
  const v128_t inverseLength = wasm_f64x2_div(
      wasm_f64x2_splat(1.0),
      wasm_f64x2_sqrt(wasm_f64x2_add(wasm_f64x2_mul(dx, dx), wasm_f64x2_mul(dz, dz))));
  const v128_t cosineD = wasm_f64x2_mul(dx, inverseLength);
  const v128_t sineD = wasm_f64x2_mul(dz, inverseLength);
  const v128_t steep = wasm_f64x2_gt(az, ax);
  const v128_t lo = wasm_v128_bitselect(ax, az, steep);
  const v128_t hi = wasm_v128_bitselect(az, ax, steep);
  // The table entry nearest float(lo) / float(hi), the float magnitudes'
  // smaller over their larger (the same values when both are usable).
  const v128_t tNear = wasm_f32x4_div(wasm_f32x4_pmin(azf, axf), wasm_f32x4_pmax(azf, axf));
  const v128_t k = wasm_i32x4_trunc_sat_f32x4(wasm_f32x4_add(
      wasm_f32x4_mul(tNear, wasm_f32x4_splat(static_cast<float>(kSteps))), wasm_f32x4_splat(0.5f)));
  // k / 64 is exact, and so is k times 1/64: the same double.
  const v128_t c = wasm_f64x2_mul(wasm_f64x2_convert_low_i32x4(k), wasm_f64x2_splat(1.0 / kSteps));
  const v128_t d = wasm_f64x2_div(wasm_f64x2_sub(lo, wasm_f64x2_mul(c, hi)),
                                  wasm_f64x2_add(hi, wasm_f64x2_mul(c, lo)));
  const v128_t d2 = wasm_f64x2_mul(d, d);
  const v128_t series = wasm_f64x2_add(
      d, wasm_f64x2_mul(
             wasm_f64x2_mul(d, d2),
             wasm_f64x2_add(
                 wasm_f64x2_splat(-1.0 / 3.0),
                 wasm_f64x2_mul(
                     d2, wasm_f64x2_add(wasm_f64x2_splat(1.0 / 5.0),
                                        wasm_f64x2_mul(d2, wasm_f64x2_splat(-1.0 / 7.0)))))));
  // Out of range (unusable lanes only) reads entry 0.
  const unsigned k0 = static_cast<unsigned>(wasm_i32x4_extract_lane(k, 0));
  const unsigned k1 = static_cast<unsigned>(wasm_i32x4_extract_lane(k, 1));
  const v128_t base =
      wasm_f64x2_make(kAtanTable[k0 <= kSteps ? k0 : 0], kAtanTable[k1 <= kSteps ? k1 : 0]);
  const v128_t back = wasm_f64x2_lt(dx, wasm_f64x2_splat(0.0));
  const v128_t flip = wasm_v128_and(wasm_v128_xor(steep, back), signBit);
  const v128_t offset = wasm_v128_or(
      wasm_v128_and(steep, wasm_f64x2_splat(kHalfPi)),
      wasm_v128_andnot(wasm_v128_and(back, wasm_f64x2_splat(std::numbers::pi)), steep));
  v128_t angle = wasm_f64x2_add(wasm_f64x2_add(offset, wasm_v128_xor(flip, base)),
                                wasm_v128_xor(flip, series));
  angle = wasm_v128_bitselect(dz, angle, signBit);
  // The floats, and whether the values kMargin either side round to them.
  const v128_t margin = wasm_f64x2_splat(kMargin);
  auto settled = [&](v128_t value, v128_t rounded) {
    return wasm_v128_and(
        wasm_f32x4_eq(wasm_f32x4_demote_f64x2_zero(wasm_f64x2_sub(value, margin)), rounded),
        wasm_f32x4_eq(wasm_f32x4_demote_f64x2_zero(wasm_f64x2_add(value, margin)), rounded));
  };
  const v128_t fa = wasm_f32x4_demote_f64x2_zero(angle);
  const v128_t fc = wasm_f32x4_demote_f64x2_zero(cosineD);
  const v128_t fs = wasm_f32x4_demote_f64x2_zero(sineD);
  const v128_t all =
      wasm_v128_and(wasm_v128_and(settled(angle, fa), settled(cosineD, fc)), settled(sineD, fs));
  answered &= static_cast<int>(wasm_i32x4_bitmask(all));
  wasm_v128_store64_lane(heading, fa, 0);
  wasm_v128_store64_lane(cosine, fc, 0);
  wasm_v128_store64_lane(sine, fs, 0);
  return answered;
}

// Pushes the coins in g.hits[0..hits) from (xc, zc) and tells the index where
// they went, the directions of four at a time first (as pushHitsPairs).
inline void pushHitsQuads(CoinGrid& g, CoinTable& t, int hits, float xc, float zc) {
  float heading[kMaxCoins + 3], cosine[kMaxCoins + 3], sine[kMaxCoins + 3];
  const v128_t pxv = wasm_f32x4_splat(xc);
  const v128_t pzv = wasm_f32x4_splat(zc);
  for (int n = 0; n < hits; n += 4) {
    // Lanes past the last coin repeat it.
    const int last = hits - 1;
    const int i0 = g.hits[n];
    const int i1 = g.hits[n + 1 < last ? n + 1 : last];
    const int i2 = g.hits[n + 2 < last ? n + 2 : last];
    const int i3 = g.hits[n + 3 < last ? n + 3 : last];
    const v128_t dxf = wasm_f32x4_sub(wasm_f32x4_make(t.x[i0], t.x[i1], t.x[i2], t.x[i3]), pxv);
    const v128_t dzf = wasm_f32x4_sub(wasm_f32x4_make(t.z[i0], t.z[i1], t.z[i2], t.z[i3]), pzv);
    const v128_t axf = wasm_f32x4_abs(dxf);
    const v128_t azf = wasm_f32x4_abs(dzf);
    const v128_t dxHigh = wasm_i64x2_shuffle(dxf, dxf, 1, 1);
    const v128_t dzHigh = wasm_i64x2_shuffle(dzf, dzf, 1, 1);
    const int answered =
        directionsOfTwo(wasm_f64x2_promote_low_f32x4(dxf), wasm_f64x2_promote_low_f32x4(dzf), axf,
                        azf, heading + n, cosine + n, sine + n) |
        directionsOfTwo(wasm_f64x2_promote_low_f32x4(dxHigh), wasm_f64x2_promote_low_f32x4(dzHigh),
                        wasm_i64x2_shuffle(axf, axf, 1, 1), wasm_i64x2_shuffle(azf, azf, 1, 1),
                        heading + n + 2, cosine + n + 2, sine + n + 2)
            << 2;
    if (answered != 15) {
      alignas(16) float dx[4], dz[4];
      wasm_v128_store(dx, dxf);
      wasm_v128_store(dz, dzf);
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

}  // namespace

bool fastFormAvailable() { return true; }

void cellsFast(CoinGrid& g, const CoinTable& t) {
  static_assert(kMaxCoins % 8 == 0);
  for (int i = 0; i < kMaxCoins; i += 8) {
    // Cells are below 2^15, so narrowing to 16 bits keeps every value.
    wasm_v128_store(g.cellOf + i,
                    wasm_i16x8_narrow_i32x4(cellsOfFour(t, i), cellsOfFour(t, i + 4)));
  }
}

void pushTierFast(CoinGrid& g, CoinTable& t, int c, int k) {
  const float xc = t.x[c];
  const float zc = t.z[c];
  int hits;
  if (!std::isfinite(xc) || !std::isfinite(zc)) {
    hits = collectWholeTier(g, t, c, k, xc, zc);
  } else {
    const QueryWindow w = queryWindow(xc, zc);
    const int16_t* rowStart = g.cellStart + (k - 1) * kCellsPerTier + w.firstColumn;
    const int width = w.lastColumn + 1 - w.firstColumn;
    const v128_t px = wasm_f32x4_splat(xc);
    const v128_t pz = wasm_f32x4_splat(zc);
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

}  // namespace kovalmi::coin_grid
