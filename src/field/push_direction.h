// The direction of one push: heading, cosine and sine as the push stores and
// uses them, float(atan2(dz, dx)), float(cos(a)) and float(sin(a)) with the
// angle a in double.
//
// Two ways to the same three floats. pushDirectionLibm is the plain one. The
// fast one computes the angle from a table and a short series, and cosine and
// sine as dx / r and dz / r; each of those is within 2e-15 of the exact value,
// and so are the C library's results (atan2, cos and sin are accurate to an
// ulp or so, and the cosine of the rounded angle differs from dx / r by at
// most the angle's rounding). When every value within 1e-14 of a fast result
// rounds to the same float, the library's result rounds to it too and the fast
// floats are returned; otherwise (about five pushes in a million at random
// distances, and every push with dx or dz exactly zero, non-finite or tiny)
// the caller takes pushDirectionSlow: a small table of the library's floats
// for pushes along an axis, the library itself for the rest.
#pragma once

#include <array>
#include <cmath>
#include <numbers>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KOVALMI_PUSH_DIRECTION_QUAD 1
// x86 code built without SSE2 still has its SSE2 forms, for the processors
// that run them; elsewhere SSE2 is a set of intrinsics the compiler carries
// over (WebAssembly's 128-bit SIMD), with no target of its own.
#define KOVALMI_TARGET_SSE2 target("sse2"),
#else
#define KOVALMI_TARGET_SSE2
#endif

namespace kovalmi {

struct PushDirection {
  float heading;  // radians, -pi..pi
  float cosine;
  float sine;
};

inline PushDirection pushDirectionLibm(float dx, float dz) {
  const double a = std::atan2(static_cast<double>(dz), static_cast<double>(dx));
  return {static_cast<float>(a), static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a))};
}

namespace push_direction_detail {

// atan x by Euler's series, sum of 2^2n (n!)^2 / (2n+1)! x^(2n+1) / (1+x^2)^(n+1);
// the terms shrink at least by half for x <= 1.
constexpr long double atanSeries(long double x) {
  const long double y = x * x / (1.0L + x * x);
  long double term = x / (1.0L + x * x);
  long double sum = term;
  for (int n = 1; n < 120; ++n) {
    term *= y * (2.0L * n) / (2.0L * n + 1.0L);
    sum += term;
  }
  return sum;
}

constexpr int kSteps = 64;  // table of atan(k / 64), k = 0..64

constexpr std::array<double, kSteps + 1> makeAtanTable() {
  std::array<double, kSteps + 1> table{};
  for (int k = 0; k <= kSteps; ++k) {
    table[k] = static_cast<double>(atanSeries(static_cast<long double>(k) / kSteps));
  }
  return table;
}

inline constexpr std::array<double, kSteps + 1> kAtanTable = makeAtanTable();
constexpr double kHalfPi = std::numbers::pi / 2;
static_assert(std::numbers::pi == 3.141592653589793116);  // pi rounded to double
static_assert(kHalfPi == 1.5707963267948965580);
constexpr double kMargin = 1e-14;

// Whether every value within kMargin of v rounds to the float f.
inline bool settles(double v, float f) {
  return static_cast<float>(v - kMargin) == f && static_cast<float>(v + kMargin) == f;
}

// With a component zero (of either sign) and the other not NaN, atan2 is one
// of +-0, +-pi/2 and +-pi whatever the other's magnitude (infinities
// included): the floats depend only on which components are zero and on the
// signs. Coins held at the same wall meet that way often. Entry
// 4 * axisClass(dx) + axisClass(dz) holds the library's floats for the class.
inline int axisClass(float v) { return (v == 0.0f ? 2 : 0) | (std::signbit(v) ? 1 : 0); }

inline const std::array<PushDirection, 16>& axisDirections() {
  static const std::array<PushDirection, 16> table = [] {
    const float representative[4] = {1.0f, -1.0f, 0.0f, -0.0f};
    std::array<PushDirection, 16> t{};
    for (int a = 0; a < 4; ++a) {
      for (int b = 0; b < 4; ++b)
        t[4 * a + b] = pushDirectionLibm(representative[a], representative[b]);
    }
    return t;
  }();
  return table;
}

#if defined(__SSE2__) || defined(KOVALMI_PUSH_DIRECTION_QUAD)
// k of pushDirectionFast lane by lane: the table entry nearest the smaller
// over the larger of the float magnitudes ax and az.
__attribute__((KOVALMI_TARGET_SSE2 always_inline)) inline __m128i tableIndices(__m128 ax,
                                                                               __m128 az) {
  const __m128 tNear = _mm_div_ps(_mm_min_ps(ax, az), _mm_max_ps(ax, az));
  return _mm_cvttps_epi32(
      _mm_add_ps(_mm_mul_ps(tNear, _mm_set1_ps(static_cast<float>(kSteps))), _mm_set1_ps(0.5f)));
}
#endif

}  // namespace push_direction_detail

// The library's floats for a push the fast forms leave unanswered: pushes
// along an axis from the table above, anything else from the library.
inline PushDirection pushDirectionSlow(float dx, float dz) {
  using namespace push_direction_detail;
  if ((dx == 0.0f && !std::isnan(dz)) || (dz == 0.0f && !std::isnan(dx))) {
    return axisDirections()[4 * axisClass(dx) + axisClass(dz)];
  }
  return pushDirectionLibm(dx, dz);
}

// Fills `out` and returns true when the fast values are certain to equal the
// library's; returns false when the caller has to use pushDirectionSlow.
inline bool pushDirectionFast(float dxf, float dzf, PushDirection& out) {
  using namespace push_direction_detail;
  const double dx = dxf;
  const double dz = dzf;
  const double ax = std::fabs(dx);
  const double az = std::fabs(dz);
  // Zero components (signed zeros decide the angle), NaN, infinities, and
  // magnitudes whose squares could leave the doubles' range.
  if (!(ax > 1e-30 && az > 1e-30 && ax < 1e30 && az < 1e30)) return false;
  const double inverseLength = 1.0 / std::sqrt(dx * dx + dz * dz);
  const double cosine = dx * inverseLength;
  const double sine = dz * inverseLength;
  // atan of the smaller over the larger component, t = lo / hi in 0..1,
  // reduced around c = k / 64: atan t = atan c + atan d with
  // d = (t - c) / (1 + t c) = (lo - c hi) / (hi + c lo), |d| <= 1/128 or so,
  // which leaves a series whose first neglected term is below 1e-17. The
  // products c hi and c lo are exact; the float quotient only picks k.
  const bool steep = az > ax;
  // Both are finite and positive here, so a plain choice is min and max.
  const double lo = steep ? ax : az;
  const double hi = steep ? az : ax;
  const float tNear = static_cast<float>(lo) / static_cast<float>(hi);
  const int k = static_cast<int>(tNear * static_cast<float>(kSteps) + 0.5f);
  const double c = static_cast<double>(k) / kSteps;
  const double d = (lo - c * hi) / (hi + c * lo);
  const double d2 = d * d;
  const double series = d + d * d2 * (-1.0 / 3.0 + d2 * (1.0 / 5.0 + d2 * (-1.0 / 7.0)));
  // Octants without branches (the signs are random from push to push): with
  // a = atan c + series the angle is a, pi/2 - a, pi - a or pi - (pi/2 - a),
  // which is pi/2 + a (pi and pi/2 as doubles differ by exactly pi/2). The
  // offset and atan c are summed while the series is still being worked out,
  // then the series is added, then the sign of dz.
  const bool back = dx < 0.0;
  const bool flip = steep != back;
  const double offset = steep ? kHalfPi : (back ? std::numbers::pi : 0.0);
  double angle = (offset + (flip ? -kAtanTable[k] : kAtanTable[k])) + (flip ? -series : series);
  angle = std::copysign(angle, dz);

  out.heading = static_cast<float>(angle);
  out.cosine = static_cast<float>(cosine);
  out.sine = static_cast<float>(sine);
  return settles(angle, out.heading) && settles(cosine, out.cosine) && settles(sine, out.sine);
}

// Two pushes at once, lane by lane the same double operations as
// pushDirectionFast (so the same floats where it answers). Bit n of the result
// says whether pair n was answered; an unanswered pair's `out` is garbage and
// the caller asks the library.
__attribute__((always_inline)) inline int pushDirectionFastPair(const float dx[2],
                                                                const float dz[2],
                                                                PushDirection out[2]) {
#if defined(__SSE2__)
  using namespace push_direction_detail;
  const __m128d signBit = _mm_set1_pd(-0.0);
  const __m128d dxRaw = _mm_cvtps_pd(_mm_setr_ps(dx[0], dx[1], 0.0f, 0.0f));
  const __m128d dzRaw = _mm_cvtps_pd(_mm_setr_ps(dz[0], dz[1], 0.0f, 0.0f));
  const __m128d axRaw = _mm_andnot_pd(signBit, dxRaw);
  const __m128d azRaw = _mm_andnot_pd(signBit, dzRaw);
  const __m128d tiny = _mm_set1_pd(1e-30);
  const __m128d huge = _mm_set1_pd(1e30);
  // Ordered compares: false for NaN.
  const __m128d usable =
      _mm_and_pd(_mm_and_pd(_mm_cmpgt_pd(axRaw, tiny), _mm_cmpgt_pd(azRaw, tiny)),
                 _mm_and_pd(_mm_cmplt_pd(axRaw, huge), _mm_cmplt_pd(azRaw, huge)));
  int answered = _mm_movemask_pd(usable);
  if (answered == 0) return 0;
  // An unusable lane computes with its own values, whatever comes of them;
  // only its table index is held in range, and its result is dropped.
  const __m128d one = _mm_set1_pd(1.0);
  const __m128d dxv = dxRaw;
  const __m128d dzv = dzRaw;
  const __m128d ax = axRaw;
  const __m128d az = azRaw;
  const __m128d inverseLength =
      _mm_div_pd(one, _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(dxv, dxv), _mm_mul_pd(dzv, dzv))));
  const __m128d cosine = _mm_mul_pd(dxv, inverseLength);
  const __m128d sine = _mm_mul_pd(dzv, inverseLength);
  const __m128d steep = _mm_cmpgt_pd(az, ax);
  const __m128d lo = _mm_or_pd(_mm_and_pd(steep, ax), _mm_andnot_pd(steep, az));
  const __m128d hi = _mm_or_pd(_mm_and_pd(steep, az), _mm_andnot_pd(steep, ax));
  // float(lo) and float(hi) are the magnitudes of the given floats: the
  // smaller and larger of them, taken from the floats directly.
  const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
  const __m128 axf = _mm_and_ps(absMask, _mm_setr_ps(dx[0], dx[1], 1.0f, 1.0f));
  const __m128 azf = _mm_and_ps(absMask, _mm_setr_ps(dz[0], dz[1], 1.0f, 1.0f));
  const __m128i k = tableIndices(axf, azf);
  // k / 64 is exact, and so is k times 1/64: the same double.
  const __m128d c = _mm_mul_pd(_mm_cvtepi32_pd(k), _mm_set1_pd(1.0 / kSteps));
  const __m128d d =
      _mm_div_pd(_mm_sub_pd(lo, _mm_mul_pd(c, hi)), _mm_add_pd(hi, _mm_mul_pd(c, lo)));
  const __m128d d2 = _mm_mul_pd(d, d);
  const __m128d series = _mm_add_pd(
      d,
      _mm_mul_pd(_mm_mul_pd(d, d2),
                 _mm_add_pd(_mm_set1_pd(-1.0 / 3.0),
                            _mm_mul_pd(d2, _mm_add_pd(_mm_set1_pd(1.0 / 5.0),
                                                      _mm_mul_pd(d2, _mm_set1_pd(-1.0 / 7.0)))))));
  const unsigned k0 = static_cast<unsigned>(_mm_cvtsi128_si32(k));
  const unsigned k1 = static_cast<unsigned>(_mm_cvtsi128_si32(_mm_srli_si128(k, 4)));
  const __m128d base =
      _mm_setr_pd(kAtanTable[k0 <= kSteps ? k0 : 0], kAtanTable[k1 <= kSteps ? k1 : 0]);
  const __m128d back = _mm_cmplt_pd(dxv, _mm_setzero_pd());
  const __m128d flip = _mm_and_pd(_mm_xor_pd(steep, back), signBit);
  const __m128d offset =
      _mm_or_pd(_mm_and_pd(steep, _mm_set1_pd(kHalfPi)),
                _mm_andnot_pd(steep, _mm_and_pd(back, _mm_set1_pd(std::numbers::pi))));
  __m128d angle = _mm_add_pd(_mm_add_pd(offset, _mm_xor_pd(flip, base)), _mm_xor_pd(flip, series));
  angle = _mm_or_pd(_mm_andnot_pd(signBit, angle), _mm_and_pd(signBit, dzv));
  // The floats, and the same floats of the values kMargin either side.
  const __m128d margin = _mm_set1_pd(kMargin);
  const __m128 f = _mm_movelh_ps(_mm_cvtpd_ps(angle), _mm_cvtpd_ps(cosine));
  const __m128 below = _mm_movelh_ps(_mm_cvtpd_ps(_mm_sub_pd(angle, margin)),
                                     _mm_cvtpd_ps(_mm_sub_pd(cosine, margin)));
  const __m128 above = _mm_movelh_ps(_mm_cvtpd_ps(_mm_add_pd(angle, margin)),
                                     _mm_cvtpd_ps(_mm_add_pd(cosine, margin)));
  const __m128 fs = _mm_cvtpd_ps(sine);
  const __m128 fsBelow = _mm_cvtpd_ps(_mm_sub_pd(sine, margin));
  const __m128 fsAbove = _mm_cvtpd_ps(_mm_add_pd(sine, margin));
  const int settledAC = _mm_movemask_ps(_mm_and_ps(_mm_cmpeq_ps(below, f), _mm_cmpeq_ps(above, f)));
  const int settledS =
      _mm_movemask_ps(_mm_and_ps(_mm_cmpeq_ps(fsBelow, fs), _mm_cmpeq_ps(fsAbove, fs)));
  answered &= settledAC & (settledAC >> 2) & settledS;
  alignas(16) float fl[4];
  alignas(16) float sl[4];
  _mm_store_ps(fl, f);
  _mm_store_ps(sl, fs);
  out[0] = {fl[0], fl[2], sl[0]};
  out[1] = {fl[1], fl[3], sl[1]};
  return answered;
#else
  return static_cast<int>(pushDirectionFast(dx[0], dz[0], out[0])) |
         static_cast<int>(pushDirectionFast(dx[1], dz[1], out[1])) << 1;
#endif
}

#if defined(KOVALMI_PUSH_DIRECTION_QUAD)
// Whether this processor runs pushDirectionFastQuad.
inline bool pushDirectionQuadAvailable() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

// Four pushes at once in 256-bit doubles (needs AVX2: see
// pushDirectionQuadAvailable; always inlined, so callable only from code
// built for AVX2), lane by lane the same double operations as
// pushDirectionFast. Bit n of the result says whether push n was answered;
// the floats of an unanswered push are garbage and the caller takes
// pushDirectionSlow.
// The components come in registers: a caller that works them out one at a
// time and stores them to an array would have the processor wait for the
// four stores to reach memory before it could load them as one.
__attribute__((target("avx2"), always_inline)) inline int pushDirectionFastQuad(
    __m128 dxf, __m128 dzf, float heading[4], float cosine[4], float sine[4]) {
  using namespace push_direction_detail;
  const __m256d signBit = _mm256_set1_pd(-0.0);
  const __m256d dxv = _mm256_cvtps_pd(dxf);
  const __m256d dzv = _mm256_cvtps_pd(dzf);
  const __m256d ax = _mm256_andnot_pd(signBit, dxv);
  const __m256d az = _mm256_andnot_pd(signBit, dzv);
  const __m256d tiny = _mm256_set1_pd(1e-30);
  const __m256d huge = _mm256_set1_pd(1e30);
  // Ordered compares: false for NaN.
  const __m256d usable = _mm256_and_pd(
      _mm256_and_pd(_mm256_cmp_pd(ax, tiny, _CMP_GT_OQ), _mm256_cmp_pd(az, tiny, _CMP_GT_OQ)),
      _mm256_and_pd(_mm256_cmp_pd(ax, huge, _CMP_LT_OQ), _mm256_cmp_pd(az, huge, _CMP_LT_OQ)));
  int answered = _mm256_movemask_pd(usable);
  if (answered == 0) return 0;
  // An unusable lane computes with its own values, whatever comes of them;
  // only its table index is held in range, and its result is dropped.
  const __m256d inverseLength = _mm256_div_pd(
      _mm256_set1_pd(1.0),
      _mm256_sqrt_pd(_mm256_add_pd(_mm256_mul_pd(dxv, dxv), _mm256_mul_pd(dzv, dzv))));
  const __m256d cosineD = _mm256_mul_pd(dxv, inverseLength);
  const __m256d sineD = _mm256_mul_pd(dzv, inverseLength);
  const __m256d steep = _mm256_cmp_pd(az, ax, _CMP_GT_OQ);
  const __m256d lo = _mm256_blendv_pd(az, ax, steep);
  const __m256d hi = _mm256_blendv_pd(ax, az, steep);
  // float(lo) and float(hi) are the magnitudes of the given floats.
  const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
  const __m128 axf = _mm_and_ps(absMask, dxf);
  const __m128 azf = _mm_and_ps(absMask, dzf);
  const __m128i k = tableIndices(axf, azf);
  const __m256d c = _mm256_mul_pd(_mm256_cvtepi32_pd(k), _mm256_set1_pd(1.0 / kSteps));
  const __m256d d = _mm256_div_pd(_mm256_sub_pd(lo, _mm256_mul_pd(c, hi)),
                                  _mm256_add_pd(hi, _mm256_mul_pd(c, lo)));
  const __m256d d2 = _mm256_mul_pd(d, d);
  const __m256d series = _mm256_add_pd(
      d, _mm256_mul_pd(
             _mm256_mul_pd(d, d2),
             _mm256_add_pd(
                 _mm256_set1_pd(-1.0 / 3.0),
                 _mm256_mul_pd(d2, _mm256_add_pd(_mm256_set1_pd(1.0 / 5.0),
                                                 _mm256_mul_pd(d2, _mm256_set1_pd(-1.0 / 7.0)))))));
  // Out of range (unusable lanes only) reads as 64 unsigned.
  const __m128i index = _mm_min_epu32(k, _mm_set1_epi32(kSteps));
  const __m256d base = _mm256_mask_i32gather_pd(_mm256_setzero_pd(), kAtanTable.data(), index,
                                                _mm256_castsi256_pd(_mm256_set1_epi64x(-1)), 8);
  const __m256d back = _mm256_cmp_pd(dxv, _mm256_setzero_pd(), _CMP_LT_OQ);
  const __m256d flip = _mm256_and_pd(_mm256_xor_pd(steep, back), signBit);
  const __m256d offset =
      _mm256_or_pd(_mm256_and_pd(steep, _mm256_set1_pd(kHalfPi)),
                   _mm256_andnot_pd(steep, _mm256_and_pd(back, _mm256_set1_pd(std::numbers::pi))));
  __m256d angle =
      _mm256_add_pd(_mm256_add_pd(offset, _mm256_xor_pd(flip, base)), _mm256_xor_pd(flip, series));
  angle = _mm256_or_pd(_mm256_andnot_pd(signBit, angle), _mm256_and_pd(signBit, dzv));
  // The floats, and whether the values kMargin either side round to them.
  const __m256d margin = _mm256_set1_pd(kMargin);
  const __m128 fa = _mm256_cvtpd_ps(angle);
  const __m128 fc = _mm256_cvtpd_ps(cosineD);
  const __m128 fs = _mm256_cvtpd_ps(sineD);
  const __m128 settledA =
      _mm_and_ps(_mm_cmpeq_ps(_mm256_cvtpd_ps(_mm256_sub_pd(angle, margin)), fa),
                 _mm_cmpeq_ps(_mm256_cvtpd_ps(_mm256_add_pd(angle, margin)), fa));
  const __m128 settledC =
      _mm_and_ps(_mm_cmpeq_ps(_mm256_cvtpd_ps(_mm256_sub_pd(cosineD, margin)), fc),
                 _mm_cmpeq_ps(_mm256_cvtpd_ps(_mm256_add_pd(cosineD, margin)), fc));
  const __m128 settledS =
      _mm_and_ps(_mm_cmpeq_ps(_mm256_cvtpd_ps(_mm256_sub_pd(sineD, margin)), fs),
                 _mm_cmpeq_ps(_mm256_cvtpd_ps(_mm256_add_pd(sineD, margin)), fs));
  answered &= _mm_movemask_ps(_mm_and_ps(_mm_and_ps(settledA, settledC), settledS));
  _mm_storeu_ps(heading, fa);
  _mm_storeu_ps(cosine, fc);
  _mm_storeu_ps(sine, fs);
  return answered;
}

__attribute__((target("avx2"), always_inline)) inline int pushDirectionFastQuad(
    const float dx[4], const float dz[4], float heading[4], float cosine[4], float sine[4]) {
  return pushDirectionFastQuad(_mm_loadu_ps(dx), _mm_loadu_ps(dz), heading, cosine, sine);
}
#endif

}  // namespace kovalmi
