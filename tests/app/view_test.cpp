// The view arithmetic without a window: limits, zoom, shift, fit, mapping, history and the
// coordinate texts.
#include "view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TAxisRange Axis(long double min, long double max) { return {Real48(min), Real48(max)}; }

long double Span(const TAxisRange& axis) { return static_cast<long double>(axis.Max) - axis.Min; }

}  // namespace

TEST(ViewLimits, Table) {
  const long double nan = std::numeric_limits<long double>::quiet_NaN();
  struct TCase {
    long double min, max;
    bool fits;
  } const cases[] = {
      {-10, 10, true},
      {10, -10, false},
      {5, 5, false},
      // 2^-27 of the larger magnitude is the narrowest span.
      {5, 5 + 5 * std::ldexp(1.0L, -26), true},
      {5, 5 + 5 * std::ldexp(1.0L, -28), false},
      {-1e9L, -1e9L + 8, true},
      {-1e9L, -1e9L + 7, false},
      // Around 0 the span must still reach 2^-100.
      {0, std::ldexp(1.0L, -99), true},
      {0, std::ldexp(1.0L, -101), false},
      // No limit beyond 2^120.
      {-std::ldexp(1.0L, 120), std::ldexp(1.0L, 120), true},
      {0, std::ldexp(1.0L, 121), false},
      {-std::ldexp(1.0L, 127), 0, false},
      {nan, 1, false},
      {0, std::numeric_limits<long double>::infinity(), false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.min << " .. " << c.max);
    const std::optional<TAxisRange> axis = AxisWithinLimits(c.min, c.max);
    EXPECT_EQ(axis.has_value(), c.fits);
    if (axis) {
      EXPECT_EQ(*axis, Axis(c.min, c.max));
    }
  }
}

TEST(ViewZoom, CentreStaysAndNotchesCompose) {
  EXPECT_DOUBLE_EQ(static_cast<double>(WheelSpanFactor(120)), 0.8);
  EXPECT_DOUBLE_EQ(static_cast<double>(WheelSpanFactor(-120)), 1.25);
  EXPECT_DOUBLE_EQ(static_cast<double>(WheelSpanFactor(60) * WheelSpanFactor(60)), 0.8);
  EXPECT_EQ(WheelSpanFactor(0), 1);

  // -10..10 about 2, span times 0.8: 2 + (-12) * 0.8 and 2 + 8 * 0.8.
  EXPECT_EQ(ZoomAxis(Axis(-10, 10), 2, 0.8L), Axis(-7.6L, 8.4L));
  EXPECT_EQ(ZoomAxis(Axis(-10, 10), 2, 1.25L), Axis(-13, 12));
}

// Zooming in about any point stops at the narrowest span and stays there; zooming out stops
// below 2^120. Neither raises.
TEST(ViewZoom, StopsAtTheLimits) {
  for (const long double centre : {0.3L, 1e6L, -123.456L}) {
    SCOPED_TRACE(static_cast<double>(centre));
    TAxisRange axis = Axis(centre - 10, centre + 10);
    for (int i = 0; i < 1000; ++i) axis = ZoomAxis(axis, centre, 0.8L);
    EXPECT_EQ(ZoomAxis(axis, centre, 0.8L), axis);
    EXPECT_GT(Span(axis), 0);
    EXPECT_TRUE(AxisWithinLimits(axis.Min, axis.Max));
    EXPECT_FALSE(AxisWithinLimits(axis.Min, axis.Min + Span(axis) * 0.8L));

    for (int i = 0; i < 1000; ++i) axis = ZoomAxis(axis, centre, 1.25L);
    EXPECT_EQ(ZoomAxis(axis, centre, 1.25L), axis);
    EXPECT_LE(std::fabs(static_cast<long double>(axis.Min)), std::ldexp(1.0L, 120));
    EXPECT_GT(Span(axis), std::ldexp(1.0L, 118));
  }
}

TEST(ViewShift, MovesBothLimitsOrStays) {
  EXPECT_EQ(ShiftAxis(Axis(-10, 10), 2.5L), Axis(-7.5L, 12.5L));
  // A narrow view far out: moving it further would lose the limits' distinction.
  const TAxisRange narrow = Axis(1, 1 + std::ldexp(1.0L, -26));
  EXPECT_EQ(ShiftAxis(narrow, 1000), narrow);
  EXPECT_EQ(ShiftAxis(Axis(0, 1), std::ldexp(1.0L, 121)), Axis(0, 1));
}

TEST(ViewBox, EitherOrderAndLimits) {
  EXPECT_EQ(AxisBetween(3, -1), Axis(-1, 3));
  EXPECT_FALSE(AxisBetween(2, 2));
}

TEST(ViewFit, MarginConstantAndEmpty) {
  EXPECT_EQ(FitAxis({Real48(1.0L), Real48(3.0L), Real48(2.0L)}), Axis(0.9L, 3.1L));
  EXPECT_EQ(FitAxis({Real48(-2.0L), Real48(-2.0L)}), Axis(-3, -1));
  EXPECT_FALSE(FitAxis({}));
  // Values too close together for any view: none is offered.
  EXPECT_FALSE(FitAxis({Real48(1e12L), Real48(1e12L + 1)}));
}

TEST(ViewMapping, PlotAreaEdgesAreTheLimits) {
  const TViewMapping mapping({Axis(-10, 10), Axis(-2, 2)}, TRect{100, 20, 473, 318});
  EXPECT_EQ(mapping.WorldX(100), -10);
  EXPECT_EQ(mapping.WorldX(473), 10);
  EXPECT_EQ(mapping.WorldY(318), -2);
  EXPECT_EQ(mapping.WorldY(20), 2);
  EXPECT_EQ(mapping.WorldY(169), 0);
  EXPECT_TRUE(mapping.InPlotArea(100, 20));
  EXPECT_TRUE(mapping.InPlotArea(473, 318));
  EXPECT_FALSE(mapping.InPlotArea(99, 100));
  EXPECT_FALSE(mapping.InPlotArea(200, 319));
}

TEST(ViewHistory, VisitsBackAndGestures) {
  const TViewRange a{Axis(0, 1), Axis(0, 1)}, b{Axis(0, 2), Axis(0, 1)}, c{Axis(0, 3), Axis(0, 1)};
  TViewHistory history;
  EXPECT_FALSE(history.Back());
  history.Visit(a);
  history.Visit(a);
  EXPECT_EQ(history.Size(), 0u);
  history.Visit(b);
  history.Visit(c);
  EXPECT_EQ(history.Size(), 2u);
  EXPECT_EQ(history.Back(), b);
  // Showing the view taken back adds nothing.
  history.Visit(b);
  EXPECT_EQ(history.Back(), a);
  EXPECT_FALSE(history.Back());

  // A drag over b and c adds only the view it started from.
  history.Visit(a);
  history.BeginGesture();
  history.Visit(b);
  history.Visit(c);
  history.EndGesture();
  EXPECT_EQ(history.Size(), 1u);
  EXPECT_EQ(history.Back(), a);
}

TEST(ViewHistory, KeepsTheNewestHundred) {
  TViewHistory history;
  for (int i = 1; i <= 150; ++i) history.Visit({Axis(0, i), Axis(0, 1)});
  EXPECT_EQ(history.Size(), TViewHistory::Capacity);
  int backs = 0;
  std::optional<TViewRange> last;
  while (const std::optional<TViewRange> view = history.Back()) {
    last = view;
    ++backs;
  }
  EXPECT_EQ(backs, 100);
  EXPECT_EQ(last, (TViewRange{Axis(0, 50), Axis(0, 1)}));
}

TEST(CoordinateText, FiveSignificantDigits) {
  EXPECT_EQ(CoordinateText(1.23456L, -0.5L, std::nullopt, std::nullopt), "x = 1.2346   y = -0.5");
  EXPECT_EQ(CoordinateText(0, -0.0L, 0.841470984L, std::nullopt), "x = 0   y = 0   f(x) = 0.84147");
  EXPECT_EQ(CoordinateText(1234567, 1e-7L, 2, 0.540302L),
            "x = 1.2346e+06   y = 1e-07   f(x) = 2   f\u2032(x) = 0.5403");
}
