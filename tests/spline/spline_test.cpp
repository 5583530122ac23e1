// The spline fit, SplineValue with its remembered interval, and SplineSlope.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

#include "spline.h"

namespace {

// A unit with the knots copied into its work arrays and fitted there, as the diagram does.
TSplineUnit FittedUnit(const std::vector<double>& x, const std::vector<double>& y) {
  TSplineUnit unit;
  std::copy(x.begin(), x.end(), unit.SplineX.begin());
  std::copy(y.begin(), y.end(), unit.SplineY.begin());
  FitSpline(static_cast<std::uint16_t>(x.size()), unit.SplineX.data(), unit.SplineY.data(), unit.SplineB.data(),
            unit.SplineC.data(), unit.SplineD.data());
  return unit;
}

TFloatErrorKind FitErrorKind(const std::vector<double>& x, const std::vector<double>& y) {
  std::vector<double> b(x.size()), c(x.size()), d(x.size());
  try {
    FitSpline(static_cast<std::uint16_t>(x.size()), x.data(), y.data(), b.data(), c.data(), d.data());
  } catch (const EFloatError& error) {
    return error.Kind();
  }
  ADD_FAILURE() << "the fit raised no error";
  return TFloatErrorKind::InvalidOperation;
}

struct TSplineCase {
  const char* name;
  std::vector<double> x, y;
  std::vector<double> b, c, d;                    // empty: not checked
  std::vector<std::pair<double, double>> values;  // (u, S(u))
};

const std::vector<TSplineCase> SplineCases = {
    {"line through two knots", {1, 3}, {2, 6}, {2, 2}, {0, 0}, {0, 0}, {{0, 0}, {2, 4}, {4, 8}}},
    {"parabola through three knots",
     {0, 1, 3},
     {3, 2, 6},
     {-2, 0, 4},
     {1, 1, 1},
     {0, 0, 0},
     {{2, 3}, {4, 11}, {-1, 6}}},
    {"cubic through four knots", {0, 1, 2, 4}, {1, 3, 2, 5}, {}, {}, {}, {{3, 1.5}, {5, 16}, {-1, -7.5}}},
    {"five knots",
     {0, 1, 2, 3, 4},
     {0, 1, 0, 1, 0},
     {32.0 / 9, -8.0 / 9, 0, 8.0 / 9, -32.0 / 9},
     {-29.0 / 9, -11.0 / 9, 19.0 / 9, -11.0 / 9, -29.0 / 9},
     {2.0 / 3, 10.0 / 9, -10.0 / 9, -2.0 / 3, -2.0 / 3},
     {{0.5, 19.0 / 18}, {1.5, 7.0 / 18}, {2, 0}, {-1, -67.0 / 9}, {5, -67.0 / 9}}},
};

void ExpectArray(const char* what, const std::vector<double>& expected, const std::array<double, MaxSplineKnots>& actual) {
  for (std::size_t k = 0; k < expected.size(); ++k) {
    EXPECT_NEAR(actual[k], expected[k], 1e-14) << what << "[" << k + 1 << "]";
  }
}

TEST(FitSpline, CoefficientsAndValuesOfTheExamples) {
  for (const TSplineCase& example : SplineCases) {
    SCOPED_TRACE(example.name);
    TSplineUnit unit = FittedUnit(example.x, example.y);
    ExpectArray("B", example.b, unit.SplineB);
    ExpectArray("C", example.c, unit.SplineC);
    ExpectArray("D", example.d, unit.SplineD);
    const auto n = static_cast<std::uint16_t>(example.x.size());
    for (auto [u, value] : example.values) EXPECT_NEAR(unit.SplineValue(n, u), value, 1e-13) << "at " << u;
    for (std::size_t k = 0; k < example.x.size(); ++k) {
      EXPECT_NEAR(unit.SplineValue(n, example.x[k]), example.y[k], 1e-14) << "at knot " << k + 1;
    }
  }
}

TEST(FitSpline, FewerThanTwoKnotsWriteNothing) {
  for (std::uint16_t n : {0, 1}) {
    const double x[] = {1, 2}, y[] = {3, 4};
    double b[] = {7, 7}, c[] = {8, 8}, d[] = {9, 9};
    FitSpline(n, x, y, b, c, d);
    EXPECT_EQ(b[0], 7);
    EXPECT_EQ(c[0], 8);
    EXPECT_EQ(d[0], 9);
  }
}

TEST(FitSpline, EqualAbscissasAreAFloatingPointError) {
  EXPECT_EQ(FitErrorKind({1, 1}, {2, 3}), TFloatErrorKind::DivisionByZero);
  EXPECT_EQ(FitErrorKind({1, 1}, {2, 2}), TFloatErrorKind::InvalidOperation);
  EXPECT_EQ(FitErrorKind({0, 1, 2, 2, 3}, {0, 1, 2, 5, 3}), TFloatErrorKind::DivisionByZero);
  EXPECT_EQ(FitErrorKind({0, 1, 2, 2, 3}, {0, 1, 2, 2, 3}), TFloatErrorKind::InvalidOperation);
}

TEST(FitSpline, CoefficientsBeyondTheDoubleRangeAreAnOverflow) {
  EXPECT_EQ(FitErrorKind({0, 1e-300}, {-1e300, 1e300}), TFloatErrorKind::Overflow);
  EXPECT_EQ(FitErrorKind({0, 1e-300, 1, 2}, {-1e300, 1e300, 0, 0}), TFloatErrorKind::Overflow);
}

TEST(SplineValue, StaysInTheRememberedIntervalAndSearchesOtherwise) {
  TSplineUnit unit = FittedUnit({0, 1, 2, 3, 4}, {0, 1, 0, 1, 0});
  unit.SplineValue(5, 1.5);
  EXPECT_EQ(unit.Interval, 2);
  // The knot 2 ends the remembered interval, so it is evaluated there without a search.
  EXPECT_NEAR(unit.SplineValue(5, 2), 0, 1e-14);
  EXPECT_EQ(unit.Interval, 2);
  unit.SplineValue(5, 0.5);
  EXPECT_EQ(unit.Interval, 1);
  // A search puts a knot into the interval that starts there.
  EXPECT_NEAR(unit.SplineValue(5, 2), 0, 1e-14);
  EXPECT_EQ(unit.Interval, 3);
  unit.Interval = 1;
  unit.SplineValue(5, 3);
  EXPECT_EQ(unit.Interval, 4);
  unit.SplineValue(5, 7);
  EXPECT_EQ(unit.Interval, 5);
  EXPECT_NEAR(unit.SplineValue(5, 5), -67.0 / 9, 1e-13);  // a remembered interval N is reset, the search finds N again
  for (int stale : {-3, 0, 5, 900}) {
    unit.Interval = stale;
    EXPECT_NEAR(unit.SplineValue(5, 1.5), 7.0 / 18, 1e-14) << "remembered " << stale;
  }
}

TEST(SplineValue, MoreKnotsThanTheWorkArraysHoldAreRefused) {
  TSplineUnit unit = FittedUnit({0, 1}, {0, 1});
  EXPECT_THROW(unit.SplineValue(MaxSplineKnots + 1, 0.5), std::out_of_range);
  EXPECT_NO_THROW(unit.SplineValue(MaxSplineKnots, 0.5));
}

TEST(SplineValue, AValueBeyondTheDoubleRangeIsAnOverflow) {
  TSplineUnit unit = FittedUnit({0, 1, 2, 3}, {0, 1, 8, 27});
  try {
    unit.SplineValue(4, 1e200);
    FAIL() << "no error";
  } catch (const EFloatError& error) {
    EXPECT_EQ(error.Kind(), TFloatErrorKind::Overflow);
  }
}

TEST(SplineSlope, SlopesOfTheFiveKnotExample) {
  TSplineUnit unit = FittedUnit({0, 1, 2, 3, 4}, {0, 1, 0, 1, 0});
  TSplineDiff diff;
  const std::pair<double, double> slopes[] = {{0.5, 5.0 / 6}, {1.5, -23.0 / 18}, {2, 0}, {-1, 12}, {5, -12}};
  for (auto [u, slope] : slopes) {
    EXPECT_NEAR(diff.SplineSlope(5, unit.SplineX.data(), unit.SplineY.data(), u, unit.SplineB.data(),
                                 unit.SplineC.data(), unit.SplineD.data()),
                slope, 1e-13)
        << "at " << u;
  }
  EXPECT_EQ(unit.Interval, 1) << "the slope keeps its own interval";
}

TEST(SplineSlope, KnotsOfALineGiveItsSlopeEverywhere) {
  for (std::uint16_t n : {2, 3, 4, 7}) {
    std::vector<double> x, y;
    for (int k = 0; k < n; ++k) {
      x.push_back(k * k + 0.5 * k);
      y.push_back(-1.75 * x.back() + 3);
    }
    TSplineUnit unit = FittedUnit(x, y);
    TSplineDiff diff;
    for (double u : {-100.0, 0.0, 0.3, 2.0, 40.0, 1000.0}) {
      EXPECT_NEAR(diff.SplineSlope(n, x.data(), y.data(), u, unit.SplineB.data(), unit.SplineC.data(),
                                   unit.SplineD.data()),
                  -1.75, 1e-12)
          << n << " knots, at " << u;
    }
  }
}

// Knots taken from a cubic give back the cubic, its value and its slope, between the knots
// and on the continued end pieces. Rounded ordinates perturb the third derivative by about
// eps*|y|/h^3, so far beyond the ends any spline drifts; the probes stay within three spacings.
TEST(SplineProperty, ReproducesRandomCubics) {
  std::mt19937_64 random(20240611);
  std::uniform_real_distribution<double> coefficient(-10, 10), gap(0.05, 2), unit_interval(0, 1);
  for (int round = 0; round < 300; ++round) {
    const auto n = static_cast<std::uint16_t>(std::uniform_int_distribution<int>(4, MaxSplineKnots)(random));
    const double a0 = coefficient(random), a1 = coefficient(random), a2 = coefficient(random),
                 a3 = coefficient(random);
    const double scale = std::ldexp(1.0, std::uniform_int_distribution<int>(-12, 4)(random)) / n;
    const auto cubic = [&](long double u) { return ((a3 * u + a2) * u + a1) * u + a0; };
    const auto slope = [&](long double u) { return (3 * a3 * u + 2 * a2) * u + a1; };
    // Magnitude of the terms, against which rounding is measured.
    const auto size = [&](long double u) {
      const long double m = std::fabs(u);
      return ((std::fabs(a3) * m + std::fabs(a2)) * m + std::fabs(a1)) * m + std::fabs(a0);
    };
    std::vector<double> x(n), y(n);
    double at = coefficient(random) * scale * n;
    for (int k = 0; k < n; ++k) {
      x[k] = at;
      y[k] = static_cast<double>(cubic(at));
      at += gap(random) * scale;
    }
    TSplineUnit unit = FittedUnit(x, y);
    TSplineDiff diff;
    const double reach = 3 * 2 * scale;
    for (int probe = 0; probe < 50; ++probe) {
      const double u = x[0] - reach + (x[n - 1] - x[0] + 2 * reach) * unit_interval(random);
      SCOPED_TRACE(testing::Message() << n << " knots, at " << u);
      ASSERT_NEAR(unit.SplineValue(n, u), cubic(u), 1e-11 * size(u));
      ASSERT_NEAR(diff.SplineSlope(n, x.data(), y.data(), u, unit.SplineB.data(), unit.SplineC.data(),
                                   unit.SplineD.data()),
                  slope(u), 1e-11 * size(u) / (0.05 * scale));
    }
  }
}

}  // namespace
