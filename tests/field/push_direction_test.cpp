// The fast push direction must give the C library's floats whenever it answers.
#include "field/push_direction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <utility>

namespace kovalmi {
namespace {

// Holds the fast forms of the push direction to the exact floats of the C library. The single form
// is compared with pushDirectionLibm, and the pair and quad forms are compared with the single
// form, so their agreement with the library rests on the single-form tests passing too. Results
// are compared as bytes, which tells 0.0 from -0.0 and lets a NaN equal the same NaN pattern. The
// fast forms may decline a push, so the tests also check which pushes are declined and that most
// ordinary ones are not. Fixed seeds make a failing pair come back on the next run.
bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Checks one pair; returns whether the fast path answered.
bool checkPair(float dx, float dz) {
  const PushDirection slow = pushDirectionLibm(dx, dz);
  PushDirection fast;
  // Declining is not a failure here, and `fast` is not read after it. The caller decides whether
  // the false matters: the first test counts it, the second ignores it.
  if (!pushDirectionFast(dx, dz, fast)) return false;
  EXPECT_TRUE(sameBits(fast.heading, slow.heading)) << dx << ", " << dz;
  EXPECT_TRUE(sameBits(fast.cosine, slow.cosine)) << dx << ", " << dz;
  EXPECT_TRUE(sameBits(fast.sine, slow.sine)) << dx << ", " << dz;
  return true;
}

TEST(PushDirectionTest, FastValuesAreTheLibrarysOnPushDistances) {
  std::mt19937 random(99);
  std::uniform_real_distribution<float> within(-30.0f, 30.0f);
  int answered = 0;
  // The final check asks for more than 1000000 - 1000 = 999000 answers, so at most 999 pairs may
  // be declined.
  constexpr int kPairs = 1000000;
  for (int n = 0; n < kPairs; ++n) {
    // Two statements rather than two calls in one argument list, whose order of evaluation is
    // unspecified; this way the seed fixes which draw is dx and which is dz.
    const float dx = within(random);
    const float dz = within(random);
    answered += checkPair(dx, dz);
    // The expectations in checkPair do not end the test, so this stops at the first bad pair
    // instead of printing up to a million messages.
    if (HasFailure()) return;
  }
  // Almost every ordinary push takes the fast path.
  EXPECT_GT(answered, kPairs - kPairs / 1000);
}

TEST(PushDirectionTest, DifferencesOfNearbyPositionsAndAwkwardRatios) {
  std::mt19937 random(5);
  std::uniform_real_distribution<float> position(0.0f, 900.0f);
  std::uniform_int_distribution<int> ulps(-3, 3);
  for (int n = 0; n < 200000; ++n) {
    // Differences of real positions, some a few float steps apart.
    const float x = position(random);
    const float z = position(random);
    float xi = x + std::uniform_real_distribution<float>(-30.0f, 30.0f)(random);
    float zi = z;
    // Moves zi by |s| neighbouring floats: s = 2 steps up twice, s = -3 steps down three times.
    // With s = 0 zi stays equal to z and the difference is exactly zero, a push the fast form
    // declines.
    for (int s = ulps(random); s != 0; s += s > 0 ? -1 : 1) {
      zi = std::nextafter(zi, s > 0 ? 1e9f : -1e9f);
    }
    checkPair(xi - x, zi - z);
    // The same differences swapped, so that the tiny one is tried as dx as well as dz.
    checkPair(zi - z, xi - x);
    // Near the table points k / 64 and the diagonal.
    const float a = std::uniform_real_distribution<float>(0.5f, 30.0f)(random);
    const float k = static_cast<float>(std::uniform_int_distribution<int>(0, 64)(random));
    // One float step off the exact product. With a = 8 and k = 16 the product is 2 and b is the
    // float just above or below it; k = 64 lands next to the diagonal, k = 0 next to zero.
    const float b = std::nextafter(a * k / 64.0f, ulps(random) > 0 ? 1e9f : -1e9f);
    // For a positive b these four calls cover the four quadrants, two with the larger component in
    // dx and two with it in dz.
    checkPair(a, b);
    checkPair(-a, b);
    checkPair(b, -a);
    checkPair(-b, -a);
    if (HasFailure()) return;
  }
}

TEST(PushDirectionTest, ZerosAndNonFiniteValuesAreLeftToTheLibrary) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float cases[][2] = {{0.0f, 0.0f},  {-0.0f, 0.0f}, {10.0f, 0.0f}, {-10.0f, 0.0f},
                            {0.0f, 10.0f}, {0.0f, -0.0f}, {nan, 1.0f},   {1.0f, inf},
                            {inf, inf},    {1e-40f, 5.0f}};
  for (const auto& c : cases) {
    PushDirection d;
    EXPECT_FALSE(pushDirectionFast(c[0], c[1], d)) << c[0] << ", " << c[1];
  }
}

// What the fast forms leave over: along an axis from the table, whatever the
// other component's size or sign; the rest from the library.
TEST(PushDirectionTest, UnansweredPushesGetTheLibrarysFloats) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // 24 values, crossed with themselves into 576 pairs. Ordinary pairs such as 1 and 2 are among
  // them, so pushDirectionSlow must match the library there too, not only on pushes the fast form
  // declines.
  const float values[] = {0.0f,   -0.0f,   1.0f,   -1.0f,   30.0f, -30.0f, 1e-45f, -1e-45f,
                          1e-40f, -1e-40f, 1e-20f, -1e-20f, 3e38f, -3e38f, inf,    -inf,
                          nan,    -nan,    0.25f,  -7.5f,   1e30f, -1e30f, 2.0f,   -1e-30f};
  for (float dx : values) {
    for (float dz : values) {
      const PushDirection slow = pushDirectionLibm(dx, dz);
      const PushDirection d = pushDirectionSlow(dx, dz);
      EXPECT_TRUE(sameBits(d.heading, slow.heading)) << dx << ", " << dz;
      EXPECT_TRUE(sameBits(d.cosine, slow.cosine)) << dx << ", " << dz;
      EXPECT_TRUE(sameBits(d.sine, slow.sine)) << dx << ", " << dz;
    }
  }
  std::mt19937 random(41);
  std::uniform_real_distribution<float> within(-900.0f, 900.0f);
  for (int n = 0; n < 20000; ++n) {
    const float v = within(random);
    // Both zeros are needed because the sign can show in the angle: atan2(0, -1) is pi, while
    // atan2(-0, -1) is -pi.
    const float zero = n % 2 == 0 ? 0.0f : -0.0f;
    for (const auto& [dx, dz] : {std::pair{zero, v}, std::pair{v, zero}}) {
      const PushDirection slow = pushDirectionLibm(dx, dz);
      const PushDirection d = pushDirectionSlow(dx, dz);
      ASSERT_TRUE(sameBits(d.heading, slow.heading) && sameBits(d.cosine, slow.cosine) &&
                  sameBits(d.sine, slow.sine))
          << dx << ", " << dz;
    }
  }
}

// The two-at-a-time form answers exactly where the single form answers, with
// the same floats, lane by lane, whatever sits in the other lane.
TEST(PushDirectionTest, PairsAnswerLikeSinglePushes) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float special[] = {0.0f,    -0.0f, nan,    inf,   -inf,  1e-40f,
                           -1e-40f, 3e38f, 1e-20f, 30.0f, -30.0f};
  std::mt19937 random(17);
  std::uniform_real_distribution<float> within(-30.0f, 30.0f);
  std::uniform_int_distribution<int> pick(0, 9);
  std::uniform_int_distribution<int> which(0, sizeof special / sizeof special[0] - 1);
  // One draw in ten is special. A pair of pushes takes four draws, so about 0.9^4 = 66% of the
  // rounds, some 197000 of 300000, have no special value; that leaves room above the 150000 asked
  // for at the end.
  auto draw = [&] { return pick(random) == 0 ? special[which(random)] : within(random); };
  int answeredBoth = 0;
  for (int n = 0; n < 300000; ++n) {
    const float dx[2] = {draw(), draw()};
    const float dz[2] = {draw(), draw()};
    PushDirection pair[2];
    const int answered = pushDirectionFastPair(dx, dz, pair);
    for (int lane = 0; lane < 2; ++lane) {
      PushDirection single;
      const bool singleAnswered = pushDirectionFast(dx[lane], dz[lane], single);
      // Bit 0 of the mask stands for lane 0 and bit 1 for lane 1, so 3 means that both lanes were
      // answered. Declining must match as well, not just the values.
      ASSERT_EQ(((answered >> lane) & 1) != 0, singleAnswered) << dx[lane] << ", " << dz[lane];
      if (!singleAnswered) continue;
      EXPECT_TRUE(sameBits(pair[lane].heading, single.heading)) << dx[lane] << ", " << dz[lane];
      EXPECT_TRUE(sameBits(pair[lane].cosine, single.cosine)) << dx[lane] << ", " << dz[lane];
      EXPECT_TRUE(sameBits(pair[lane].sine, single.sine)) << dx[lane] << ", " << dz[lane];
    }
    answeredBoth += answered == 3;
    if (HasFailure()) return;
  }
  EXPECT_GT(answeredBoth, 150000);
}

#if defined(KOVALMI_PUSH_DIRECTION_QUAD)
// The quad form is inlined only into code built for AVX2.
__attribute__((target("avx2"))) int quadDirections(const float dx[4], const float dz[4],
                                                   float heading[4], float cosine[4],
                                                   float sine[4]) {
  return pushDirectionFastQuad(dx, dz, heading, cosine, sine);
}

// The four-at-a-time form, where the processor has it: answers exactly where
// the single form answers, with the same floats, whatever sits in the other
// lanes.
TEST(PushDirectionTest, QuadsAnswerLikeSinglePushes) {
  // This must come before any call of quadDirections, which is compiled for AVX2 and may hold
  // instructions other processors cannot run.
  if (!pushDirectionQuadAvailable()) GTEST_SKIP() << "no AVX2 on this processor";
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float special[] = {0.0f,    -0.0f, nan,    inf,   -inf,   1e-40f,
                           -1e-40f, 3e38f, 1e-20f, 30.0f, -30.0f, 1e30f};
  std::mt19937 random(23);
  std::uniform_real_distribution<float> within(-30.0f, 30.0f);
  std::uniform_int_distribution<int> pick(0, 9);
  std::uniform_int_distribution<int> which(0, sizeof special / sizeof special[0] - 1);
  // Eight draws a round leave about 0.9^8 = 43% of the rounds without a special value, some 86000
  // of 200000, against the 50000 asked for at the end.
  auto draw = [&] { return pick(random) == 0 ? special[which(random)] : within(random); };
  int answeredAll = 0;
  for (int n = 0; n < 200000; ++n) {
    float dx[4], dz[4];
    for (int lane = 0; lane < 4; ++lane) {
      dx[lane] = draw();
      dz[lane] = draw();
    }
    // Now and then a lane near a table point k / 64, or two lanes alike.
    if (n % 7 == 0) {
      const float k = static_cast<float>(std::uniform_int_distribution<int>(0, 64)(random));
      // Built from dx[1] after the draw, so a special dx[1] carries over: a NaN there makes dz[1]
      // a NaN as well.
      dz[1] = std::nextafter(dx[1] * k / 64.0f, pick(random) < 5 ? 1e9f : -1e9f);
    }
    if (n % 11 == 0) {
      dx[3] = dx[2];
      dz[3] = dz[2];
    }
    float heading[4], cosine[4], sine[4];
    const int answered = quadDirections(dx, dz, heading, cosine, sine);
    for (int lane = 0; lane < 4; ++lane) {
      PushDirection single;
      const bool singleAnswered = pushDirectionFast(dx[lane], dz[lane], single);
      ASSERT_EQ(((answered >> lane) & 1) != 0, singleAnswered) << dx[lane] << ", " << dz[lane];
      if (!singleAnswered) continue;
      EXPECT_TRUE(sameBits(heading[lane], single.heading)) << dx[lane] << ", " << dz[lane];
      EXPECT_TRUE(sameBits(cosine[lane], single.cosine)) << dx[lane] << ", " << dz[lane];
      EXPECT_TRUE(sameBits(sine[lane], single.sine)) << dx[lane] << ", " << dz[lane];
    }
    // 15 has all four lane bits set.
    answeredAll += answered == 15;
    if (HasFailure()) return;
  }
  EXPECT_GT(answeredAll, 50000);
}
#endif

}  // namespace
}  // namespace kovalmi
