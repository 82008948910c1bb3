// Statistics the report needs: the chi-square goodness-of-fit test with its
// p-value (through the regularized upper incomplete gamma function), and
// order statistics over runs.
#pragma once

#include <cstdint>
#include <vector>

namespace kovalmi::report {

// Q(a, x) = Γ(a, x) / Γ(a), the regularized upper incomplete gamma function,
// for a > 0 and x >= 0 (a series below x < a + 1, a continued fraction above).
double regularizedGammaQ(double a, double x);

struct ChiSquare {
  bool valid = false;  // false when some expected count is below 5
  double statistic = 0.0;
  int degreesOfFreedom = 0;
  double pValue = 1.0;  // chance of a statistic at least this large under the table
  int64_t samples = 0;
};

// Observed counts against category probabilities (summing to 1).
ChiSquare chiSquareTest(const std::vector<int64_t>& observed,
                        const std::vector<double>& probabilities);

struct Spread {
  double mean = 0.0, sd = 0.0, min = 0.0, p10 = 0.0, median = 0.0, p90 = 0.0, max = 0.0;
  int count = 0;
};
// Mean, sample standard deviation and quantiles (linear interpolation).
Spread spreadOf(std::vector<double> values);
double quantileOfSorted(const std::vector<double>& sorted, double q);

}  // namespace kovalmi::report
