// Layout, world-to-pixel mapping, the plot-area test, the tick values and the tick label texts.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "diagram_fixture.h"

namespace {

using LayoutTest = WindowDiagram;

TEST_F(LayoutTest, WindowLayoutAndMapping) {
  diagram.DrawAxes();
  const TDiagramLayout& layout = diagram.Layout();
  EXPECT_EQ(layout.LabelWidth, 50);
  EXPECT_EQ(layout.LabelHeight, 20);
  EXPECT_EQ(layout.PlotRect.Left, WindowPlotArea.Left);
  EXPECT_EQ(layout.PlotRect.Top, WindowPlotArea.Top);
  EXPECT_EQ(layout.PlotRect.Right, WindowPlotArea.Right);
  EXPECT_EQ(layout.PlotRect.Bottom, WindowPlotArea.Bottom);
  // 373/20 has no exact Real48; the nearest one lies just below it.
  EXPECT_EQ(layout.ScaleX.ToDouble(), Real48(373.0L / 20).ToDouble());
  EXPECT_LT(static_cast<long double>(layout.ScaleX), 373.0L / 20);
  EXPECT_EQ(layout.ScaleY.ToDouble(), 74.5);

  const int columns[] = {100, 193, 286, 380, 473};
  const int rows[] = {318, 244, 169, 94, 20};  // 243.5 and 94.5 go to the even neighbour
  for (int k = 0; k < 5; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(diagram.XToPixel(Real48(-10 + 5 * k)), columns[k]);
    EXPECT_EQ(diagram.YToPixel(Real48(-2 + k)), rows[k]);
  }
}

TEST(DiagramLayout, MarginsFollowTheLabelFont) {
  const struct {
    int fontSize, labelWidth, labelHeight;
    TRect plot;
  } cases[] = {
      {13, 30, 13, {60, 13, 496, 325}},
      {0, 0, 0, {0, 0, 529, 338}},
      {1, 0, 1, {0, 1, 529, 337}},
      {255, 635, 255, {1270, 255, -185, 83}},  // larger than the diagram: no failure
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fontSize);
    TSplineUnit splines;
    TDiagramImage diagram(529, 353, splines);
    diagram.XYFontSize = static_cast<std::uint8_t>(c.fontSize);
    diagram.XMax = 1;
    diagram.YMax = 1;
    diagram.DrawAxes();
    const TDiagramLayout& layout = diagram.Layout();
    EXPECT_EQ(layout.LabelWidth, c.labelWidth);
    EXPECT_EQ(layout.LabelHeight, c.labelHeight);
    EXPECT_EQ(layout.PlotRect.Left, c.plot.Left);
    EXPECT_EQ(layout.PlotRect.Top, c.plot.Top);
    EXPECT_EQ(layout.PlotRect.Right, c.plot.Right);
    EXPECT_EQ(layout.PlotRect.Bottom, c.plot.Bottom);
  }
}

TEST(DiagramLayout, NewDiagramIsAllZero) {
  TSplineUnit splines;
  TDiagramImage diagram(40, 30, splines);
  EXPECT_EQ(diagram.Width(), 40);
  EXPECT_EQ(diagram.Height(), 30);
  EXPECT_EQ(diagram.Picture().Width(), 40);
  EXPECT_EQ(diagram.Picture().Height(), 30);
  EXPECT_EQ(diagram.PenColor, 0u);
  EXPECT_EQ(diagram.XYFontSize, 0);
  EXPECT_FALSE(diagram.Setka);
  EXPECT_FALSE(diagram.GraphAxes);
  EXPECT_TRUE(diagram.XName.empty());
  EXPECT_EQ(diagram.XMin, 0.0);
  EXPECT_EQ(diagram.YMax, 0.0);
  EXPECT_EQ(diagram.SetkaStyle, psSolid);
  EXPECT_EQ(diagram.Layout().PlotRect.Right, 0);
  EXPECT_EQ(diagram.Layout().ScaleX.ToDouble(), 0.0);
  EXPECT_THROW(TDiagramImage(-1, 30, splines), std::invalid_argument);
}

TEST_F(LayoutTest, PlotAreaIncludesItsBounds) {
  diagram.DrawAxes();
  const struct {
    int x, y;
    bool inside;
  } cases[] = {
      {100, 20, true},   {473, 20, true},    {100, 318, true},  {473, 318, true},
      {286, 169, true},  {99, 169, false},   {474, 169, false}, {286, 19, false},
      {286, 319, false}, {-2147483647 - 1, 0, false}, {2147483647, 2147483647, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    EXPECT_EQ(diagram.InPlotArea(c.x, c.y), c.inside);
  }
}

TEST_F(LayoutTest, ReversedRangeMirrors) {
  diagram.XMin = 10;
  diagram.XMax = -10;
  diagram.DrawAxes();
  EXPECT_LT(diagram.Layout().ScaleX.ToDouble(), 0);
  EXPECT_EQ(diagram.XToPixel(Real48(10)), 100);
  EXPECT_EQ(diagram.XToPixel(Real48(-10)), 473);
}

TEST_F(LayoutTest, MappingUsesThePropertiesWithTheLastLayout) {
  diagram.DrawAxes();
  diagram.XMin = 0;  // the scale stays that of -10..10 until the next DrawAxes
  EXPECT_EQ(diagram.XToPixel(Real48(10)), 286);  // 10 * 18.649999... + 100 = 286.4999...
  diagram.DrawAxes();
  EXPECT_EQ(diagram.XToPixel(Real48(10)), 473);
}

TEST_F(LayoutTest, PixelBeyond32BitsIsAnInvalidOperation) {
  diagram.DrawAxes();
  for (const long double value : {1e30L, -1e30L, 1.2e8L, -1.2e8L}) {
    SCOPED_TRACE(static_cast<double>(value));
    try {
      diagram.YToPixel(Real48(value));
      FAIL() << "no error";
    } catch (const EFloatError& e) {
      EXPECT_EQ(e.Kind(), TFloatErrorKind::InvalidOperation);
    }
  }
}

// With ScaleX 1 a pixel column is x + 100: rounding halves to even, and the 32-bit limits.
TEST(DiagramMapping, RoundsHalvesToEvenWithin32Bits) {
  TSplineUnit splines;
  TDiagramImage diagram(176, 353, splines);
  diagram.XYFontSize = 20;
  diagram.XMax = 20;
  diagram.YMax = 1;
  diagram.DrawAxes();
  ASSERT_EQ(diagram.Layout().ScaleX.ToDouble(), 1.0);
  const struct {
    long double x;
    long long column;  // 0 for an invalid operation
  } cases[] = {
      {0.5L, 100},
      {1.5L, 102},
      {-0.5L, 100},
      {-1.5L, 98},
      {0.49L, 100},
      {2147483547.25L, 2147483647},
      {2147483547.5L, 0},  // 2147483647.5 rounds to 2^31
      {-2147483748.5L, -2147483648LL},
      {-2147483749.5L, 0},
      {1e20L, 0},
      {-1e38L, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<double>(c.x));
    if (c.column != 0) {
      EXPECT_EQ(diagram.XToPixel(Real48(c.x)), c.column);
    } else {
      EXPECT_THROW(diagram.XToPixel(Real48(c.x)), EFloatError);
    }
  }
}

// Equal limits fail in the layout, before anything is drawn and before GraphAxes is cleared.
TEST_F(LayoutTest, EqualLimitsFailBeforeDrawing) {
  const struct {
    double xMax, yMax;
    int width;
    TFloatErrorKind kind;
  } cases[] = {
      {-10, 2, 529, TFloatErrorKind::DivisionByZero},
      {10, -2, 529, TFloatErrorKind::DivisionByZero},
      {-10, 2, 0, TFloatErrorKind::InvalidOperation},  // zero extent over a zero range
  };
  for (const auto& c : cases) {
    TSplineUnit splines;
    TDiagramImage d(c.width, 353, splines);
    ApplyWindowValues(d);
    d.XYFontSize = 0;
    d.XMax = c.xMax;
    d.YMax = c.yMax;
    TCallRecord record(d.Canvas());
    try {
      auto identity = [](Real48 x) { return x; };
      d.GraphFunction(TRealFunction(identity));
      FAIL() << "no error";
    } catch (const EFloatError& e) {
      EXPECT_EQ(e.Kind(), c.kind);
    }
    EXPECT_TRUE(d.GraphAxes);
    EXPECT_TRUE(CallsOf(record, TCanvasCall::MoveTo).empty());
    EXPECT_TRUE(CallsOf(record, TCanvasCall::TextOut).empty());
  }
}

// The levels of both axes, without painting: divisions + 2 of them, the last one step beyond max.
TEST(TickValues, LevelsOfARange) {
  const struct {
    double min, max;
    int divisions;
    double step;
    std::vector<double> levels;
  } cases[] = {
      {-10, 10, 4, 5, {-10, -5, 0, 5, 10, 15}},
      {-2, 2, 4, 1, {-2, -1, 0, 1, 2, 3}},
      {10, -10, 2, -10, {10, 0, -10, -20}},
      {0, 3000, 2, 1500, {0, 1500, 3000, 4500}},
      {5, 6, 1, 1, {5, 6, 7}},
      // 1/3 stored as a Real48 and times 3 lies within half a unit of 1, so level 3 is exactly 1.
      {0, 1, 3, Real48(1.0L / 3).ToDouble(),
       {0, Real48(1.0L / 3).ToDouble(), Real48(2.0L / 3).ToDouble(), 1,
        Real48(4.0L / 3).ToDouble()}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.min << ".." << c.max << " / " << c.divisions);
    const TTickValues ticks = TickValues(c.min, c.max, c.divisions);
    EXPECT_EQ(ticks.Step.ToDouble(), c.step);
    std::vector<double> levels;
    for (const Real48 level : ticks.Levels) levels.push_back(level.ToDouble());
    EXPECT_EQ(levels, c.levels);
    for (int k = 0; k < static_cast<int>(c.levels.size()); ++k)
      EXPECT_EQ(ticks.Level(k).ToDouble(), c.levels[k]);
  }
}

// Step * k + min is formed once per level, not by adding steps: its rounding noise stays in
// the level that should be 0, for the label to read as 0.
TEST(TickValues, NoiseOfTheMultiplication) {
  const TTickValues ticks = TickValues(Real48(-0.3L).ToDouble(), Real48(0.3L).ToDouble(), 6);
  ASSERT_EQ(ticks.Levels.size(), 8u);
  EXPECT_NE(ticks.Levels[3].ToDouble(), 0);
  EXPECT_LT(std::fabs(ticks.Levels[3].ToDouble()), 1e-12);
  EXPECT_EQ(ticks.Levels[6].ToDouble(), Real48(0.3L).ToDouble());
}

// A level beyond the Real48 range raises only when a drawing asks for it; a step beyond it
// raises at once.
TEST(TickValues, LevelsBeyondTheRealRange) {
  const TTickValues ticks = TickValues(-1e38, 1.7e38, 4);
  ASSERT_EQ(ticks.Levels.size(), 5u);  // level 5, one step beyond max, is 2.375E+0038
  EXPECT_NEAR(ticks.Level(4).ToDouble(), 1.7e38, 1e27);
  try {
    ticks.Level(5);
    FAIL() << "no error";
  } catch (const EFloatError& e) {
    EXPECT_EQ(e.Kind(), TFloatErrorKind::Overflow);
  }
  try {
    TickValues(-1.7e38, 1.7e38, 1);
    FAIL() << "no error";
  } catch (const EFloatError& e) {
    EXPECT_EQ(e.Kind(), TFloatErrorKind::Overflow);
  }
}

struct TLabelCase {
  long double value;
  const char* text;
};

TEST(FormatTickLabel, Texts) {
  const TLabelCase cases[] = {
      {0, "       0"},
      {0.5L, "  0.5000"},
      {-1.25L, " -1.2500"},
      {-10, "-10.0000"},
      {999, "999.0000"},
      {-999, "-999.0000"},
      {999.5L, " 1.0E+0003"},
      {1500, " 1.5E+0003"},
      {-0.005L, "-5.0E-0003"},
      // The Real48 of 0.01 lies just above the bound, so it reads in the fixed form.
      {0.01L, "  0.0100"},
      {-0.01L, " -0.0100"},
      // Real48(0.00995) = 0.009950000000003...: the third digit 5 rounds up, 9.95 -> 1.0E-0002.
      {0.00995L, " 1.0E-0002"},
      {999.49995L, " 1.0E+0003"},
      {1e38L, " 1.0E+0038"},  // 9.99...E+0037 rounds up to the next power
      {-1e38L, "-1.0E+0038"},
      {123456, " 1.2E+0005"},
      {0.0123456L, "  0.0123"},
      {-3.5e-20L, "-3.5E-0020"},
      {0x1p-128L, " 2.9E-0039"},
      // Exact binary halves round up, not to even.
      {0.03125L, "  0.0313"},
      {1250, " 1.3E+0003"},
      {1050, " 1.1E+0003"},
      {0.00048828125L, " 4.9E-0004"},  // 2^-11 = 4.8828125E-4
      {998.99995L, "999.0000"},  // stored as 998.99995000008...
      {2.00005L, "  2.0000"},    // stored as 2.0000499999987...: just below the half
      {0.0135L, "  0.0135"},
      {1.05e-5L, " 1.0E-0005"},  // stored as 1.0499999999996...E-0005
      {123.45675L, "123.4568"},
  };
  for (const TLabelCase& c : cases) {
    SCOPED_TRACE(static_cast<double>(c.value));
    EXPECT_EQ(FormatTickLabel(Real48(c.value)), c.text);
  }
}

// The fixed form read off the exact decimal expansion: four decimals, then the fifth decides.
std::string ReferenceFixedLabel(double value) {
  char digits[128];
  std::snprintf(digits, sizeof digits, "%.60f", std::fabs(value));
  const std::string text = digits;
  const std::size_t point = text.find('.');
  long units = std::stol(text.substr(0, point)) * 10000 + std::stol(text.substr(point + 1, 4));
  if (text[point + 5] >= '5') ++units;
  char label[32];
  std::snprintf(label, sizeof label, "%s%ld.%04ld", value < 0 ? "-" : "", units / 10000,
                units % 10000);
  std::string padded = label;
  return std::string(8 - std::min<std::size_t>(padded.size(), 8), ' ') + padded;
  return label;
}

// Every magnitude of the fixed range, and the values nearest to each rounding boundary
// k/10^4 + 1/2 * 10^-4 (below, on and above it where a Real48 lands there).
TEST(FormatTickLabel, FixedFormMatchesTheExactDecimalExpansion) {
  std::mt19937_64 random(20240611);
  std::uniform_real_distribution<double> logMagnitude(std::log(0.0101), std::log(998.9));
  std::uniform_int_distribution<long> units(100, 9989999);
  for (int n = 0; n < 20000; ++n) {
    const double sign = n % 2 == 0 ? 1 : -1;
    const Real48 anywhere(sign * std::exp(logMagnitude(random)));
    const long double boundary = (units(random) + 0.5L) / 10000;
    const Real48 nearBoundary(sign * boundary);
    for (Real48 v : {anywhere, nearBoundary}) {
      const double value = v.ToDouble();
      ASSERT_EQ(FormatTickLabel(v), ReferenceFixedLabel(value)) << value;
    }
  }
}

}  // namespace
