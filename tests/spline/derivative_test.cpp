// NumDerivative: its samples, its accuracy at every magnitude and its errors.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "formula.h"
#include "spline.h"

namespace {

// A function of x that records every argument it receives.
struct TRecordingFunction {
  std::vector<long double> Arguments;
  Real48 operator()(Real48 x) {
    Arguments.push_back(x);
    return Real48(2 * x);
  }
};

// The error kind NumDerivative raises for F at x.
template <class Function>
TFloatErrorKind DerivativeErrorKind(Function& function, Real48 x) {
  TSplineDiff diff;
  try {
    diff.NumDerivative(function, x);
  } catch (const EFloatError& error) {
    return error.Kind();
  }
  ADD_FAILURE() << "no error at " << x.ToDouble();
  return TFloatErrorKind::InvalidOperation;
}

TEST(NumDerivative, CallsFTenTimesInIncreasingOrderAroundX) {
  for (long double asked : {0.0L, 1.0L, -1.0L, 0.3L, 1e-20L, 5.0L, -1e8L, 3e30L}) {
    SCOPED_TRACE(testing::Message() << "x = " << asked);
    const long double x = Real48(asked);
    TRecordingFunction function;
    TSplineDiff diff;
    diff.NumDerivative(function, Real48(x));
    ASSERT_EQ(function.Arguments.size(), 10u);
    // Within |x| <= 1 the samples lie 1e-8 apart; beyond, 1e-8 * |x| apart.
    const long double h = 1e-8L * std::fmax(1.0L, std::fabs(x));
    const double x0 = static_cast<double>(x - 5 * h);
    for (int k = 0; k < 10; ++k) {
      EXPECT_EQ(function.Arguments[k], Real48(x0 + k * h)) << "sample " << k + 1;
      if (k > 0) {
        EXPECT_LT(function.Arguments[k - 1], function.Arguments[k]);
      }
    }
    EXPECT_NEAR(function.Arguments.front(), x - 5 * h, 1e-12L * std::fmax(1.0L, std::fabs(x)));
    EXPECT_NEAR(function.Arguments.back(), x + 4 * h, 1e-12L * std::fmax(1.0L, std::fabs(x)));
  }
}

TEST(NumDerivative, SamplesWithinUnitMagnitudeUseTheFixedSpacing) {
  TRecordingFunction function;
  TSplineDiff diff;
  diff.NumDerivative(function, Real48(1.0L));
  const double x0 = static_cast<double>(1.0L - 5e-8L);
  for (int k = 0; k < 10; ++k) EXPECT_EQ(function.Arguments[k], Real48(x0 + k * 1e-8L));
}

TEST(NumDerivative, ConstantAndSine) {
  TSplineDiff diff;
  auto constant = [](Real48) { return Real48(7.25L); };
  EXPECT_EQ(diff.NumDerivative(constant, Real48(0.5L)).ToDouble(), 0.0);
  EXPECT_EQ(diff.NumDerivative(constant, Real48(1e12L)).ToDouble(), 0.0);
  auto sine = [](Real48 x) { return Real48(std::sin(static_cast<long double>(x))); };
  EXPECT_NEAR(diff.NumDerivative(sine, Real48(1.0L)).ToDouble(), std::cos(1.0), 1e-4);
  EXPECT_NEAR(diff.NumDerivative(sine, Real48(0.0L)).ToDouble(), 1.0, 1e-4);
}

// The slope keeps about four correct digits at any magnitude of x, also where a fixed spacing
// of 1e-8 would make neighbouring sample abscissas coincide (|x| >= 2^26).
TEST(NumDerivative, KeepsFourDigitsAtLargeMagnitudes) {
  struct TCase {
    long double a, b, x;
  };
  const TCase lines[] = {{3, 1, 1}, {3, 1, 67108864}, {-2.5L, 4, 1e8L}, {0.125L, -3, -1e8L},
                         {7, 0, 1e20L}, {1e-3L, 5, -3e30L}, {2, 1e37L, 1e37L}};
  TSplineDiff diff;
  for (const TCase& line : lines) {
    auto f = [&](Real48 x) { return Real48(line.a * x + line.b); };
    EXPECT_NEAR(diff.NumDerivative(f, Real48(line.x)), line.a, 2e-4L * std::fabs(line.a))
        << line.a << "*x + " << line.b << " at " << line.x;
  }
  auto square = [](Real48 x) { return Real48(static_cast<long double>(x) * x); };
  for (long double x : {1e6L, -1e6L, 123456.789L, 1e15L}) {
    EXPECT_NEAR(diff.NumDerivative(square, Real48(x)), 2 * Real48(x), 2e-4L * std::fabs(2 * x)) << "x^2 at " << x;
  }
}

// Random lines over every magnitude: the error follows the rounding of F's values, which
// grows with |F| relative to the slope times the sample spacing.
TEST(NumDerivativeProperty, SlopeOfRandomLines) {
  std::mt19937_64 random(99);
  std::uniform_real_distribution<double> mantissa(1, 2), unit_interval(-1, 1);
  TSplineDiff diff;
  for (int round = 0; round < 20000; ++round) {
    long double a = std::ldexp(mantissa(random), std::uniform_int_distribution<int>(-20, 20)(random));
    long double x = std::ldexp(mantissa(random), std::uniform_int_distribution<int>(-30, 90)(random));
    if (random() & 1) a = -a;
    if (random() & 1) x = -x;
    const long double spacing_scale = std::fmax(1.0L, std::fabs(x));
    const long double b = unit_interval(random) * std::fabs(a) * spacing_scale *
                          std::ldexp(1.0L, std::uniform_int_distribution<int>(-20, 4)(random));
    auto line = [&](Real48 t) { return Real48(a * t + b); };
    const long double relative_size = (std::fabs(a * x) + std::fabs(b)) / (std::fabs(a) * spacing_scale);
    ASSERT_NEAR(diff.NumDerivative(line, Real48(x)), a, 1e-3L * std::fabs(a) * std::fmax(1.0L, relative_size))
        << a << "*x + " << b << " at " << x;
  }
}

TEST(NumDerivative, AnErrorOfFAtAnySamplePassesThrough) {
  for (int failing = 1; failing <= 10; ++failing) {
    int calls = 0;
    auto f = [&](Real48 x) {
      if (++calls == failing) RaiseFloatError(TFloatErrorKind::DivisionByZero);
      return x;
    };
    EXPECT_EQ(DerivativeErrorKind(f, Real48(2.0L)), TFloatErrorKind::DivisionByZero) << "sample " << failing;
    EXPECT_EQ(calls, failing) << "no sample after the failing one";
  }
  // A pole at 0 is met only by the eighth sample, 2e-8 above the asked point.
  auto pole = [](Real48 x) {
    if (std::fabs(static_cast<long double>(x)) < 1e-12L) RaiseFloatError(TFloatErrorKind::DivisionByZero);
    return Real48(1 / static_cast<long double>(x));
  };
  EXPECT_EQ(DerivativeErrorKind(pole, Real48(-2e-8L)), TFloatErrorKind::DivisionByZero);
}

TEST(NumDerivative, ASlopeBeyondTheRealRangeIsAnOverflow) {
  auto steep = [](Real48 x) { return Real48(1e45L * x); };
  EXPECT_EQ(DerivativeErrorKind(steep, Real48(0.0L)), TFloatErrorKind::Overflow);
}

// Makes text the engine's current formula as the plot update does: an emptied variable table,
// a translation that registers x, and a trial evaluation at x = 1.
void SetCheckedFormula(TFormulaEngine& engine, const std::string& text) {
  engine.SetFormula(text);
  engine.BindX(Real48(1.0L));
  ASSERT_TRUE(engine.TryEvaluateFormula(text)) << text;
}

TEST(FormulaDerivative, DifferentiatesTheEnginesCurrentFormula) {
  TFormulaEngine engine;
  TSplineDiff diff;
  SetCheckedFormula(engine, "sin(x)");
  const Real48 slope = FormulaDerivative(diff, engine, Real48(1.0L));
  EXPECT_NEAR(slope.ToDouble(), std::cos(1.0), 1e-4);
  EXPECT_EQ(slope, diff.NumDerivative(engine.EvaluateAtXFunction(), Real48(1.0L)));
  SetCheckedFormula(engine, "x*x*x-2*x");
  EXPECT_NEAR(FormulaDerivative(diff, engine, Real48(1e6L)).ToDouble(), 3e12 - 2, 3e12 * 2e-4);
  // The first sample lies below 0, where ln has no value.
  SetCheckedFormula(engine, "ln(x)");
  try {
    FormulaDerivative(diff, engine, Real48(2e-8L));
    FAIL() << "no error";
  } catch (const EFloatError& error) {
    EXPECT_EQ(error.Kind(), TFloatErrorKind::InvalidOperation);
  }
}

}  // namespace
