// The view arithmetic without a window: limits, zoom, shift, fit, mapping, history and the
// coordinate texts.
#include "viewrange.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iomanip>
#include <limits>
#include <random>

namespace {

TAxisRange Axis(long double min, long double max) { return {Real48(min), Real48(max)}; }

long double Span(const TAxisRange& axis) { return static_cast<long double>(axis.Max) - axis.Min; }

}  // namespace

TEST(ViewLimits, Table) {
  const long double nan = std::numeric_limits<long double>::quiet_NaN();
  const TAxisRange wide = Axis(-1e12L, 1e12L);
  // Typed by hand, narrower than a change may make a span: 2.2 at 10^9.
  const TAxisRange narrow = Axis(999999998.9L, 1000000001.1L);
  struct TCase {
    TAxisRange from;
    long double min, max;
    bool allowed;
  } const cases[] = {
      {wide, -10, 10, true},
      {wide, 10, -10, false},
      {wide, 5, 5, false},
      // 2^-27 of the larger magnitude is the narrowest span a change may reach.
      {wide, 5, 5 + 5 * std::ldexp(1.0L, -26), true},
      {wide, 5, 5 + 5 * std::ldexp(1.0L, -28), false},
      {wide, -1e9L, -1e9L + 8, true},
      {wide, -1e9L, -1e9L + 7, false},
      // Around 0 the span must still reach 2^-100.
      {wide, 0, std::ldexp(1.0L, -99), true},
      {wide, 0, std::ldexp(1.0L, -101), false},
      // No limit beyond 2^120.
      {wide, -std::ldexp(1.0L, 120), std::ldexp(1.0L, 120), true},
      {wide, 0, std::ldexp(1.0L, 121), false},
      {wide, -std::ldexp(1.0L, 127), 0, false},
      {wide, nan, 1, false},
      {wide, 0, std::numeric_limits<long double>::infinity(), false},
      // A narrow view widens, or moves with its span, but narrows no further.
      {narrow, 999999998.6L, 1000000001.4L, true},
      {narrow, 999999999.9L, 1000000002.1L, true},
      {narrow, 999999999.0L, 1000000001.0L, false},
      {narrow, 0, std::ldexp(1.0L, 121), false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.min << " .. " << c.max);
    EXPECT_EQ(AxisChangeAllowed(c.from, c.min, c.max), c.allowed);
  }
}

TEST(ViewZoom, CentreStaysAndNotchesCompose) {
  EXPECT_DOUBLE_EQ(static_cast<double>(WheelSpanFactor(120)), 0.8);
  EXPECT_DOUBLE_EQ(static_cast<double>(WheelSpanFactor(-120)), 1.25);
  EXPECT_DOUBLE_EQ(static_cast<double>(WheelSpanFactor(60) * WheelSpanFactor(60)), 0.8);
  EXPECT_EQ(WheelSpanFactor(0), 1);

  // -10..10 about 2, span times 0.8: 2 + (-12) * 0.8 and 2 + 8 * 0.8.
  const std::optional<TExactAxis> in = ZoomAxis(Axis(-10, 10), 2, 0.8L);
  ASSERT_TRUE(in);
  EXPECT_NEAR(static_cast<double>(in->Min), -7.6, 1e-15);
  EXPECT_NEAR(static_cast<double>(in->Max), 8.4, 1e-15);
  const std::optional<TExactAxis> out = ZoomAxis(Axis(-10, 10), 2, 1.25L);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->Min, -13);
  EXPECT_EQ(out->Max, 12);
}

// Zooming in about any point stops at the narrowest span and stays there; zooming out stops
// below 2^120. Neither raises.
TEST(ViewZoom, StopsAtTheLimits) {
  for (const long double centre : {0.3L, 1e6L, -123.456L}) {
    SCOPED_TRACE(static_cast<double>(centre));
    TAxisRange axis = Axis(centre - 10, centre + 10);
    int steps = 0;
    while (const std::optional<TExactAxis> zoomed = ZoomAxis(axis, centre, 0.8L)) {
      axis = Axis(zoomed->Min, zoomed->Max);
      ASSERT_LT(++steps, 1000);
    }
    EXPECT_GT(Span(axis), 0);
    EXPECT_FALSE(SpanAllowed(axis.Min, axis.Min + Span(axis) * 0.8L));

    steps = 0;
    while (const std::optional<TExactAxis> zoomed = ZoomAxis(axis, centre, 1.25L)) {
      axis = Axis(zoomed->Min, zoomed->Max);
      ASSERT_LT(++steps, 1000);
    }
    EXPECT_LE(std::fabs(static_cast<long double>(axis.Min)), std::ldexp(1.0L, 120));
    EXPECT_GT(Span(axis), std::ldexp(1.0L, 118));
  }
}

TEST(ViewShift, MovesBothLimitsOrStops) {
  const std::optional<TExactAxis> shifted = ShiftAxis(Axis(-10, 10), 2.5L);
  ASSERT_TRUE(shifted);
  EXPECT_EQ(shifted->Min, -7.5L);
  EXPECT_EQ(shifted->Max, 12.5L);
  // A view narrower than a change may make moves all the same.
  EXPECT_TRUE(ShiftAxis(Axis(1000000, 1000000.001L), 0.0001L));
  EXPECT_FALSE(ShiftAxis(Axis(0, 1), std::ldexp(1.0L, 121)));
}

TEST(ViewBox, EitherOrderAndLimits) {
  const std::optional<TExactAxis> box = AxisBetween(Axis(-10, 10), 3, -1);
  ASSERT_TRUE(box);
  EXPECT_EQ(box->Min, -1);
  EXPECT_EQ(box->Max, 3);
  EXPECT_FALSE(AxisBetween(Axis(-10, 10), 2, 2));
}

// The fit is the values' range with a 5% margin, widened to the narrowest span a change may
// reach, clamped at 2^120; every value lies inside it.
TEST(ViewFit, MarginWideningAndClamping) {
  const long double bound = std::ldexp(1.0L, 120);
  struct TCase {
    std::vector<Real48> values;
    long double min, max;  // the fit, when no widening or clamping applies; else NaN
  } const cases[] = {
      {{Real48(1.0L), Real48(3.0L), Real48(2.0L)}, 0.9L, 3.1L},
      {{Real48(-2.0L), Real48(-2.0L)}, -3, -1},
      {{Real48(999999999.0L), Real48(1000000001.0L)}, NAN, NAN},
      {{Real48(1e9L)}, NAN, NAN},
      {{Real48(1e30L)}, NAN, NAN},
      {{Real48(1.0L), Real48(1.0L + 1e-11L)}, NAN, NAN},
      {{Real48(1.0L), Real48(1.6e38L)}, NAN, NAN},
      {{Real48(-1.6e38L), Real48(1.6e38L)}, NAN, NAN},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(static_cast<double>(c.values.back()));
    const std::optional<TExactAxis> fit = FitAxis(c.values);
    ASSERT_TRUE(fit);
    if (!std::isnan(c.min)) {
      EXPECT_NEAR(static_cast<double>(fit->Min), static_cast<double>(c.min), 1e-12);
      EXPECT_NEAR(static_cast<double>(fit->Max), static_cast<double>(c.max), 1e-12);
    }
    EXPECT_TRUE(SpanAllowed(fit->Min, fit->Max));
    EXPECT_GE(fit->Min, -bound);
    EXPECT_LE(fit->Max, bound);
    for (const Real48 value : c.values) {
      if (std::fabs(static_cast<long double>(value)) > bound) continue;
      EXPECT_LE(fit->Min, value);
      EXPECT_GE(fit->Max, value);
    }
  }
  EXPECT_FALSE(FitAxis({}));
}

// The significant digits of a plain decimal text.
int SignificantDigits(const std::string& text) {
  std::string digits;
  for (const char c : text)
    if (c >= '0' && c <= '9') digits += c;
  const std::size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) return 0;
  const std::size_t last = digits.find_last_not_of('0');
  return static_cast<int>(last - first + 1);
}

long double Read(const std::string& text) {
  long double value = 0;
  EXPECT_TRUE(ParseDecimal(text, value)) << text;
  return value;
}

// Over random views and gestures: every new limit's text lies within half a pixel of the exact
// limit, and no decimal with fewer significant digits does.
TEST(ViewRounding, ShortestWithinHalfAPixel) {
  std::mt19937_64 random(16);
  std::uniform_real_distribution<double> unit(0, 1);
  const int pixels = 373;
  for (int trial = 0; trial < 20000; ++trial) {
    const long double magnitude = std::pow(10.0L, unit(random) * 60 - 30);
    const long double min = (unit(random) * 2 - 1) * magnitude;
    const long double span = magnitude * std::pow(10.0L, -unit(random) * 7);
    const TAxisRange axis = Axis(min, min + span);
    std::optional<TExactAxis> changed;
    switch (trial % 3) {
      case 0:
        changed = ZoomAxis(axis, axis.Min + unit(random) * Span(axis), unit(random) + 0.5);
        break;
      case 1:
        changed = ShiftAxis(axis, (unit(random) - 0.5) * Span(axis));
        break;
      default:
        changed = AxisBetween(axis, axis.Min + unit(random) * Span(axis),
                              axis.Min + unit(random) * Span(axis));
    }
    if (!changed) continue;
    const long double halfPixel = (changed->Max - changed->Min) / pixels / 2;
    for (const long double exact : {changed->Min, changed->Max}) {
      const std::string text = RoundedLimitText(exact, halfPixel);
      SCOPED_TRACE(testing::Message() << std::setprecision(21) << exact << " +- " << halfPixel
                                      << ": " << text);
      const long double written = Read(text);
      ASSERT_LE(std::fabs(written - exact), halfPixel);
      const int digits = SignificantDigits(text);
      if (digits <= 1) continue;
      // The nearest decimal of one digit fewer lies beyond half a pixel, in either decade.
      for (const long double nearby : {exact - halfPixel, exact + halfPixel}) {
        char shorter[64];
        std::snprintf(shorter, sizeof shorter, "%.*Le", digits - 2, exact);
        ASSERT_GT(std::fabs(std::strtold(shorter, nullptr) - exact), halfPixel) << shorter;
        std::snprintf(shorter, sizeof shorter, "%.*Le", digits - 2, nearby);
        const long double other = std::strtold(shorter, nullptr);
        ASSERT_TRUE(std::fabs(other - exact) > halfPixel || other == 0) << shorter;
      }
    }
  }
}

TEST(ViewRounding, Examples) {
  EXPECT_EQ(RoundedLimitText(-5.83957104558L, 20 / 373.0L / 2), "-5.84");
  EXPECT_EQ(RoundedLimitText(4.400428954425L, 20 / 373.0L / 2), "4.4");
  EXPECT_EQ(RoundedLimitText(0.001L, 0.01L), "0");
  EXPECT_EQ(RoundedLimitText(9.96L, 0.05L), "10");
  EXPECT_EQ(ShortestDecimalIn(0.95L, 0.99L, 0.97L), "0.97");
  EXPECT_EQ(ShortestDecimalIn(-1234.56L, -1230, -1234.56L), "-1230");
  // Outward: never inside the value, also where half a pixel is finer than the real.
  EXPECT_EQ(FittedLowText(0.96L, 0.05L), "0.95");
  EXPECT_EQ(FittedHighText(1.04L, 0.05L), "1.05");
  for (const long double value : {1000000.0000003L, -1e30L - 3e17L, 0.1L}) {
    EXPECT_LE(Real48(Read(FittedLowText(value, 1e-30L))), value);
    EXPECT_GE(Real48(Read(FittedHighText(value, 1e-30L))), value);
  }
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

TShownView Shown(const TViewRange& view) {
  return {view, {PlainDecimalText(view.X.Min), PlainDecimalText(view.X.Max),
                 PlainDecimalText(view.Y.Min), PlainDecimalText(view.Y.Max)}};
}

std::optional<TViewRange> RangeOf(const std::optional<TShownView>& shown) {
  if (!shown) return std::nullopt;
  return shown->Range;
}

TEST(ViewHistory, VisitsBackForwardAndGestures) {
  const TViewRange a{Axis(0, 1), Axis(0, 1)}, b{Axis(0, 2), Axis(0, 1)}, c{Axis(0, 3), Axis(0, 1)};
  TViewHistory history;
  EXPECT_FALSE(history.Back());
  history.Visit(Shown(a));
  history.Visit(Shown(a));
  EXPECT_EQ(history.Size(), 0u);
  history.Visit(Shown(b));
  history.Visit(Shown(c));
  EXPECT_EQ(history.Size(), 2u);
  EXPECT_EQ(RangeOf(history.Back()), b);
  // Showing the view taken back adds nothing.
  history.Visit(Shown(b));
  EXPECT_EQ(RangeOf(history.Back()), a);
  EXPECT_FALSE(history.Back());
  // Forward walks back through what Back left; a new view clears it.
  EXPECT_EQ(RangeOf(history.Forward()), b);
  EXPECT_EQ(RangeOf(history.Forward()), c);
  EXPECT_FALSE(history.Forward());
  EXPECT_EQ(RangeOf(history.Back()), b);
  EXPECT_EQ(history.AheadSize(), 1u);
  history.Visit(Shown(a));
  EXPECT_EQ(history.AheadSize(), 0u);
  EXPECT_FALSE(history.Forward());
  EXPECT_EQ(RangeOf(history.Back()), b);

  // A drag over b and c adds only the view it started from.
  history.Visit(Shown(a));
  const std::size_t before = history.Size();
  history.BeginGesture();
  history.Visit(Shown(b));
  history.Visit(Shown(c));
  history.EndGesture();
  EXPECT_EQ(history.Size(), before + 1);
  EXPECT_EQ(RangeOf(history.Back()), a);

  // A drag that ends where it started adds nothing.
  history.Visit(Shown(c));
  const std::size_t unmoved = history.Size();
  history.BeginGesture();
  history.Visit(Shown(b));
  history.Visit(Shown(c));
  history.EndGesture();
  EXPECT_EQ(history.Size(), unmoved);
  EXPECT_EQ(RangeOf(history.Current()), c);
}

TEST(ViewHistory, KeepsTheTextsShown) {
  const TViewRange a{Axis(0, 10), Axis(-1, 1)}, b{Axis(0, 5), Axis(-1, 1)};
  TViewHistory history;
  history.Visit({a, {"0.0", "1e1", "-1", " 1"}});
  history.Visit(Shown(b));
  const std::optional<TShownView> back = history.Back();
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Texts, (TRangeTexts{"0.0", "1e1", "-1", " 1"}));
}

TEST(ViewHistory, KeepsTheNewestHundred) {
  TViewHistory history;
  for (int i = 1; i <= 150; ++i) history.Visit(Shown({Axis(0, i), Axis(0, 1)}));
  EXPECT_EQ(history.Size(), TViewHistory::Capacity);
  int backs = 0;
  std::optional<TViewRange> last;
  while (const std::optional<TShownView> view = history.Back()) {
    last = view->Range;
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
