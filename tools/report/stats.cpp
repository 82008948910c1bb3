/*
 * Turns category counts into a chi-square p-value and per-run values into a mean, deviation and
 * quantiles. The test sums its statistic, then regularizedGammaQ picks the series or the continued
 * fraction, whichever suits the point. Results depend on the arguments alone.
 */
#include "stats.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kovalmi::report {
namespace {

constexpr int kMaxIterations = 10000;
constexpr double kEpsilon = 1e-15;
constexpr double kTiny = 1e-300;

// P(a, x) by its power series; converges fast for x < a + 1.
double lowerSeries(double a, double x) {
  // With a = 1, x = 1 the terms are 1, 1/2, 1/6 and so on, summing to e - 1; the factor 1/e below
  // makes it 0.632.
  double term = 1.0 / a;
  double sum = term;
  for (int n = 1; n < kMaxIterations; ++n) {
    term *= x / (a + n);
    sum += term;
    if (std::fabs(term) < std::fabs(sum) * kEpsilon) break;
  }
  // Worked in logarithms so that large powers and gamma values do not overflow. Needs x > 0.
  return sum * std::exp(-x + a * std::log(x) - std::lgamma(a));
}

// Q(a, x) by its continued fraction (modified Lentz); for x >= a + 1.
double upperFraction(double a, double x) {
  double b = x + 1.0 - a;
  double c = 1.0 / kTiny;
  double d = 1.0 / b;
  double h = d;
  for (int i = 1; i < kMaxIterations; ++i) {
    const double an = -i * (i - a);
    b += 2.0;
    d = an * d + b;
    // Keeps a vanishing denominator from dividing by zero; c gets the same guard.
    if (std::fabs(d) < kTiny) d = kTiny;
    c = b + an / c;
    if (std::fabs(c) < kTiny) c = kTiny;
    d = 1.0 / d;
    const double delta = d * c;
    h *= delta;
    if (std::fabs(delta - 1.0) < kEpsilon) break;
  }
  return std::exp(-x + a * std::log(x) - std::lgamma(a)) * h;
}

}  // namespace

double regularizedGammaQ(double a, double x) {
  // Written as negations so that NaN arguments are caught too.
  if (!(a > 0.0) || !(x >= 0.0)) return std::numeric_limits<double>::quiet_NaN();
  if (x == 0.0) return 1.0;
  if (x < a + 1.0) return std::clamp(1.0 - lowerSeries(a, x), 0.0, 1.0);
  return std::clamp(upperFraction(a, x), 0.0, 1.0);
}

// Counts {60, 40} against {0.5, 0.5} expect 50 each: the statistic is 2 + 2 = 4 with 1 degree of
// freedom, and p is about 0.046.
ChiSquare chiSquareTest(const std::vector<int64_t>& observed,
                        const std::vector<double>& probabilities) {
  ChiSquare result;
  int64_t n = 0;
  for (int64_t o : observed) n += o;
  result.samples = n;
  if (n == 0 || observed.size() != probabilities.size() || observed.size() < 2) return result;
  bool enough = true;
  for (std::size_t i = 0; i < observed.size(); ++i) {
    const double expected = probabilities[i] * static_cast<double>(n);
    // The statistic and p-value are still computed; only `valid` tells that they are unreliable.
    if (expected < 5.0) enough = false;
    if (expected > 0.0) {
      const double d = static_cast<double>(observed[i]) - expected;
      result.statistic += d * d / expected;
    }
  }
  result.degreesOfFreedom = static_cast<int>(observed.size()) - 1;
  result.pValue = regularizedGammaQ(result.degreesOfFreedom / 2.0, result.statistic / 2.0);
  result.valid = enough;
  return result;
}

// `sorted` must ascend and q lie in 0..1. For {1, 2, 3, 10} and q = 0.9, the position is 2.7,
// giving 3 + 7 * 0.7 = 7.9.
double quantileOfSorted(const std::vector<double>& sorted, double q) {
  if (sorted.empty()) return 0.0;
  const double at = q * static_cast<double>(sorted.size() - 1);
  const std::size_t lo = static_cast<std::size_t>(std::floor(at));
  const std::size_t hi = std::min(lo + 1, sorted.size() - 1);
  const double f = at - static_cast<double>(lo);
  return sorted[lo] + (sorted[hi] - sorted[lo]) * f;
}

// Takes a copy, so sorting leaves the caller's order alone. No values give all zeros.
Spread spreadOf(std::vector<double> values) {
  Spread s;
  s.count = static_cast<int>(values.size());
  if (values.empty()) return s;
  std::sort(values.begin(), values.end());
  double sum = 0.0;
  for (double v : values) sum += v;
  s.mean = sum / values.size();
  double squares = 0.0;
  for (double v : values) squares += (v - s.mean) * (v - s.mean);
  // Divides by n - 1, which would be zero for a single value.
  s.sd = values.size() > 1 ? std::sqrt(squares / (values.size() - 1)) : 0.0;
  s.min = values.front();
  s.max = values.back();
  s.p10 = quantileOfSorted(values, 0.1);
  s.median = quantileOfSorted(values, 0.5);
  s.p90 = quantileOfSorted(values, 0.9);
  return s;
}

}  // namespace kovalmi::report
