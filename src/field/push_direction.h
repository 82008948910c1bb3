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
// the caller asks the library.
#pragma once

#include <array>
#include <cmath>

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
constexpr double kPi = 3.141592653589793116;        // pi rounded to double
constexpr double kHalfPi = 1.5707963267948965580;   // pi / 2 rounded to double
constexpr double kMargin = 1e-14;

// Whether every value within kMargin of v rounds to the float f.
inline bool settles(double v, float f) {
  return static_cast<float>(v - kMargin) == f && static_cast<float>(v + kMargin) == f;
}

}  // namespace push_direction_detail

// Fills `out` and returns true when the fast values are certain to equal the
// library's; returns false when the caller has to use pushDirectionLibm.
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
  const double lo = std::fmin(ax, az);
  const double hi = std::fmax(ax, az);
  const float tNear = static_cast<float>(lo) / static_cast<float>(hi);
  const int k = static_cast<int>(tNear * static_cast<float>(kSteps) + 0.5f);
  const double c = static_cast<double>(k) / kSteps;
  const double d = (lo - c * hi) / (hi + c * lo);
  const double d2 = d * d;
  double angle = kAtanTable[k] + (d + d * d2 * (-1.0 / 3.0 + d2 * (1.0 / 5.0 + d2 * (-1.0 / 7.0))));
  // Octants without branches (the signs are random from push to push):
  // pi/2 - a and pi - a as sums with a negated a, then the sign of dz.
  angle = (steep ? kHalfPi : 0.0) + (steep ? -angle : angle);
  angle = (dx < 0.0 ? kPi : 0.0) + (dx < 0.0 ? -angle : angle);
  angle = std::copysign(angle, dz);

  out.heading = static_cast<float>(angle);
  out.cosine = static_cast<float>(cosine);
  out.sine = static_cast<float>(sine);
  return settles(angle, out.heading) && settles(cosine, out.cosine) && settles(sine, out.sine);
}

}  // namespace kovalmi
