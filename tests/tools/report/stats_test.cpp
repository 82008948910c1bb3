// The report's chi-square test and the incomplete gamma function under it.
#include "stats.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kovalmi::report {
namespace {

TEST(RegularizedGammaQ, MatchesClosedFormsOnBothSidesOfTheSwitch) {
  // Q(1, x) = e^-x; Q(1/2, x) = erfc(sqrt x); Q(2, x) = (1 + x) e^-x.
  for (double x : {0.0, 0.01, 0.5, 1.0, 1.49, 1.51, 2.0, 5.0, 20.0, 80.0}) {
    SCOPED_TRACE(x);
    EXPECT_NEAR(regularizedGammaQ(1.0, x), std::exp(-x), 1e-13);
    EXPECT_NEAR(regularizedGammaQ(0.5, x), std::erfc(std::sqrt(x)), 1e-13);
    EXPECT_NEAR(regularizedGammaQ(2.0, x), (1.0 + x) * std::exp(-x), 1e-13);
  }
  EXPECT_TRUE(std::isnan(regularizedGammaQ(0.0, 1.0)));
  EXPECT_TRUE(std::isnan(regularizedGammaQ(1.0, -1.0)));
}

TEST(ChiSquare, PValuesAtTheTabledCriticalValues) {
  // Chi-square critical values (upper tail) for 8 and 3 degrees of freedom.
  struct Case {
    double a, statistic, p;
  } cases[] = {{4.0, 15.507, 0.05}, {4.0, 20.090, 0.01}, {4.0, 26.124, 0.001},
               {1.5, 7.815, 0.05},  {1.5, 11.345, 0.01}, {4.0, 7.344, 0.5}};
  for (const Case& c : cases) EXPECT_NEAR(regularizedGammaQ(c.a, c.statistic / 2), c.p, c.p * 2e-3);
}

TEST(ChiSquare, CountsAgainstProbabilities) {
  // Exactly as expected: statistic 0, p 1.
  ChiSquare even = chiSquareTest({25, 25, 50}, {0.25, 0.25, 0.5});
  EXPECT_TRUE(even.valid);
  EXPECT_DOUBLE_EQ(even.statistic, 0.0);
  EXPECT_EQ(even.degreesOfFreedom, 2);
  EXPECT_DOUBLE_EQ(even.pValue, 1.0);
  // (40-25)^2/25 * 2 + (20-50)^2/50 = 18 + 18 = 36; Q(1, 18) = e^-18.
  ChiSquare off = chiSquareTest({40, 40, 20}, {0.25, 0.25, 0.5});
  EXPECT_DOUBLE_EQ(off.statistic, 36.0);
  EXPECT_NEAR(off.pValue, std::exp(-18.0), 1e-20);
  // Expected counts below 5: computed but not valid.
  EXPECT_FALSE(chiSquareTest({1, 2, 3}, {0.25, 0.25, 0.5}).valid);
  EXPECT_EQ(chiSquareTest({0, 0}, {0.5, 0.5}).samples, 0);
}

TEST(Spread, QuantilesInterpolate) {
  const Spread s = spreadOf({4, 1, 3, 2, 5});
  EXPECT_DOUBLE_EQ(s.mean, 3.0);
  EXPECT_DOUBLE_EQ(s.median, 3.0);
  EXPECT_DOUBLE_EQ(s.min, 1.0);
  EXPECT_DOUBLE_EQ(s.max, 5.0);
  EXPECT_DOUBLE_EQ(s.p10, 1.4);
  EXPECT_NEAR(s.sd, std::sqrt(2.5), 1e-12);
}

}  // namespace
}  // namespace kovalmi::report
