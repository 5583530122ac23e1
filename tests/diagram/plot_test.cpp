// Curves: the segment rule, LimitY, GraphPlot, GraphFunction sampling and gaps, and the spline
// plots.
#include <cmath>
#include <memory>
#include <vector>

#include "diagram_fixture.h"

namespace {

using K = TCanvasCall;

// Records every abscissa it is called with; returns Value(x) or raises where Raise(x) holds.
struct TRecordingFunction {
  std::vector<long double> calls;
  long double (*value)(long double) = [](long double x) { return std::sin(x); };
  bool (*raise)(long double) = [](long double) { return false; };
  Real48 operator()(Real48 x) {
    calls.push_back(x);
    if (raise(x)) RaiseFloatError(TFloatErrorKind::DivisionByZero);
    return Real48(value(x));
  }
};

// A diagram whose plot area spans the given width in pixels: columns 100 to 100 + width.
class PlotTest : public ::testing::Test {
 protected:
  void MakeDiagram(int plotWidth, double xMin, double xMax) {
    record_.reset();  // it hears the diagram's canvas, which goes next
    diagram_ = std::make_unique<TDiagramImage>(plotWidth + 156, 353, splines);
    ApplyWindowValues(*diagram_);
    diagram_->XMin = xMin;
    diagram_->XMax = xMax;
    diagram_->DrawAxes();  // the decorations, out of the way of the recorded calls
    record_ = std::make_unique<TCallRecord>(diagram_->Canvas());
  }
  TDiagramImage& D() { return *diagram_; }
  std::vector<TSegment> Drawn() { return Segments(*record_); }
  // The segments PlotDiagram draws for points (x, y).
  std::vector<TSegment> Polyline(std::vector<TRealPoint> points) {
    record_->Clear();
    D().PlotDiagram(points.data(), static_cast<int>(points.size()));
    return Drawn();
  }

  TSplineUnit splines;
  std::unique_ptr<TDiagramImage> diagram_;
  std::unique_ptr<TCallRecord> record_;
};

TRealPoint Pt(long double x, long double y) { return {Real48(x), Real48(y)}; }

TEST_F(PlotTest, SegmentRuleAtTheBorders) {
  MakeDiagram(373, -10, 10);  // the window's mapping onto WindowPlotArea
  const TRect& area = WindowPlotArea;
  // Ends exactly on the XMax column and the YMin row are inside.
  EXPECT_EQ(Polyline({Pt(0, 0), Pt(10, -2)}),
            (std::vector<TSegment>{{286, 169, 286, 169}, {286, 169, area.Right, area.Bottom}}));
  // One pixel further out drops the whole segment: no clipping.
  EXPECT_EQ(Polyline({Pt(0, 0), Pt(10.06L, 0)}),  // column 474
            (std::vector<TSegment>{{286, 169, 286, 169}}));
  EXPECT_EQ(Polyline({Pt(0, 0), Pt(0, -2.02L)}),  // row 319
            (std::vector<TSegment>{{286, 169, 286, 169}}));
  EXPECT_EQ(Polyline({Pt(-10, 2), Pt(10, 2)}),
            (std::vector<TSegment>{{area.Left, area.Top, area.Left, area.Top},
                                   {area.Left, area.Top, area.Right, area.Top}}));
}

TEST_F(PlotTest, LimitYLeavesAGapOfTwoSegments) {
  MakeDiagram(373, -10, 10);
  const std::vector<TSegment> expected = {
      {137, 169, 137, 169}, {137, 169, 212, 169}, {361, 169, 436, 169}};
  // 5 and 1e30 both become YMax + 10; the abscissa 1e30 is not limited and its column does not
  // fit 32 bits, which counts as outside too.
  for (long double high : {5.0L, 1e30L}) {
    SCOPED_TRACE(static_cast<double>(high));
    EXPECT_EQ(Polyline({Pt(-8, 0), Pt(-4, 0), Pt(0, high), Pt(4, 0), Pt(8, 0)}), expected);
    EXPECT_EQ(Polyline({Pt(-8, 0), Pt(-4, 0), Pt(0, -high), Pt(4, 0), Pt(8, 0)}), expected);
  }
  EXPECT_EQ(Polyline({Pt(-8, 0), Pt(-4, 0), Pt(1e30L, 0), Pt(4, 0), Pt(8, 0)}), expected);
}

TEST_F(PlotTest, PlotDiagramWithNoPointsOrOne) {
  MakeDiagram(373, -10, 10);
  D().PlotDiagram(nullptr, 0);  // the array is not read
  const std::vector<TCanvasCall> penOnly = {Set(K::BrushColor, clWhite), Set(K::PenWidth, 0),
                                            Set(K::PenColor, clBlue)};
  EXPECT_EQ(record_->Calls(), penOnly);
  EXPECT_EQ(Polyline({Pt(5, 1)}), (std::vector<TSegment>{{380, 94, 380, 94}}));
}

TEST_F(PlotTest, GraphPlotMarksExactlyTheInsidePoints) {
  MakeDiagram(373, -10, 10);
  const TRealPoint points[] = {Pt(-10, -2), Pt(-11, 0), Pt(5, 1),    Pt(0, 3),
                               Pt(10, 2),   Pt(0, 1e30L), Pt(1e30L, 0), Pt(0, 0)};
  D().GraphPlot(points, 8);
  const TRect& area = WindowPlotArea;
  EXPECT_EQ(Drawn(), (std::vector<TSegment>{{area.Left, area.Bottom, area.Left, area.Bottom},
                                            {380, 94, 380, 94},
                                            {area.Right, area.Top, area.Right, area.Top},
                                            {286, 169, 286, 169}}));
}

// A plot area 500 pixels wide over -10..10: ScaleX 25, F sampled 502 times, 500 segments.
TEST_F(PlotTest, GraphFunctionSamplesEveryColumn) {
  MakeDiagram(500, -10, 10);
  TRecordingFunction f;
  D().GraphFunction(TRealFunction(f));
  ASSERT_EQ(f.calls.size(), 502u);
  EXPECT_EQ(f.calls.front(), -10);
  Real48 x(-10);
  for (std::size_t k = 1; k < f.calls.size(); ++k) {
    x = Real48(x + 1 / 25.0L);  // repeated addition, each sum stored as Real48
    ASSERT_EQ(f.calls[k], static_cast<long double>(x)) << k;
    ASSERT_NEAR(static_cast<double>(f.calls[k]), -10 + 0.04 * static_cast<double>(k), 1e-9);
  }
  EXPECT_GT(f.calls.back(), 10);  // one step beyond XMax: its segment is not drawn
  const std::vector<TSegment> drawn = Drawn();
  ASSERT_EQ(drawn.size(), 500u);
  for (int i = 0; i < 500; ++i) {
    ASSERT_EQ(drawn[i].X0, 100 + i);
    ASSERT_EQ(drawn[i].X1, 101 + i);
    ASSERT_EQ(drawn[i].Y1, D().YToPixel(Real48(std::sin(f.calls[i + 1])))) << i;
  }
  EXPECT_EQ(D().Picture().Pixel(100, D().YToPixel(Real48(std::sin(-10.0L)))), clBlue);
}

// The segments missing from a one-pixel-per-column curve, by their left column.
std::vector<int> MissingColumns(const std::vector<TSegment>& drawn, int first, int last) {
  std::vector<int> missing;
  std::size_t i = 0;
  for (int column = first; column < last; ++column) {
    if (i < drawn.size() && drawn[i].X0 == column) {
      ++i;
    } else {
      missing.push_back(column);
    }
  }
  return missing;
}

// Step 1/32 lands exactly on 0 at column 260 of a 320-pixel area over -5..5.
TEST_F(PlotTest, GraphFunctionGapsWhereTheCurveLeavesOrIsUndefined) {
  const struct {
    const char* name;
    long double (*value)(long double);
    bool (*raise)(long double);
    std::vector<int> missing;
  } cases[] = {
      {"1/x raises at 0", [](long double) { return 1.0L; },
       [](long double x) { return x == 0; }, {259, 260}},
      {"undefined below 0", [](long double) { return 1.0L; },
       [](long double x) { return x < 0; }, [] {
         std::vector<int> columns;
         for (int c = 100; c <= 259; ++c) columns.push_back(c);
         return columns;
       }()},
      {"leaves the Y range", [](long double x) { return x == 0 ? 3.0L : 1.0L; },
       [](long double) { return false; }, {259, 260}},
      {"row beyond 32 bits", [](long double x) { return x == 0 ? 1e30L : 1.0L; },
       [](long double) { return false; }, {259, 260}},
      {"value beyond the real type", [](long double x) { return x == 0 ? 1e300L : 1.0L; },
       [](long double) { return false; }, {259, 260}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MakeDiagram(320, -5, 5);
    TRecordingFunction f;
    f.value = c.value;
    f.raise = c.raise;
    D().GraphFunction(TRealFunction(f));
    EXPECT_EQ(f.calls.size(), 322u);
    EXPECT_EQ(MissingColumns(Drawn(), 100, 420), c.missing);
  }
}

TEST_F(PlotTest, SecondCurveGoesOverTheFirst) {
  MakeDiagram(500, -10, 10);
  TRecordingFunction f;
  D().GraphFunction(TRealFunction(f));
  D().PenColor = clRed;
  f.value = [](long double x) { return std::cos(x); };
  D().GraphFunction(TRealFunction(f));
  EXPECT_EQ(Drawn().size(), 1000u);
  EXPECT_EQ(CallsOf(*record_, K::TextOut).size(), 0u);
  EXPECT_EQ(D().Picture().Pixel(100, D().YToPixel(Real48(std::sin(-10.0L)))), clBlue);
  EXPECT_EQ(D().Picture().Pixel(100, D().YToPixel(Real48(std::cos(-10.0L)))), clRed);
}

// Each drawn segment starts where the previous one ended: one unbroken curve.
void ExpectUnbroken(const std::vector<TSegment>& drawn) {
  for (std::size_t i = 1; i < drawn.size(); ++i) {
    ASSERT_EQ(drawn[i].X0, drawn[i - 1].X1) << i;
    ASSERT_EQ(drawn[i].Y0, drawn[i - 1].Y1) << i;
  }
}

TEST_F(PlotTest, PlotSplineSpansTheRange) {
  // Over 1..10 on 500 pixels with step 2: a = 28, b = 278, so 251 segments from 1 to exactly 10.
  MakeDiagram(500, 1, 10);
  const TRealPoint line[] = {Pt(4, 0.4L), Pt(5, 0.5L)};  // y = x / 10, also beyond the knots
  D().PlotSpline(line, 2, Real48(2));
  const std::vector<TSegment> drawn = Drawn();
  ASSERT_EQ(drawn.size(), 251u);
  ExpectUnbroken(drawn);
  EXPECT_EQ(drawn.front().X0, 100);
  EXPECT_EQ(drawn.front().Y0, D().YToPixel(Real48(0.1L)));
  EXPECT_EQ(drawn[1].X0, 102);
  EXPECT_EQ(drawn.back().X1, 600);
  EXPECT_EQ(drawn.back().Y1, D().YToPixel(Real48(1.0L)));
  EXPECT_EQ(splines.SplineX[0], 4);
  EXPECT_EQ(splines.SplineY[1], Real48(0.5L).ToDouble());

  // Step 1: one sample per column, the last on XMax.
  record_->Clear();
  D().PlotSpline(line, 2, Real48(1));
  const std::vector<TSegment> columns = Drawn();
  ASSERT_EQ(columns.size(), 501u);  // a = 56, b = 556
  for (std::size_t i = 0; i + 1 < columns.size(); ++i) ASSERT_EQ(columns[i].X1, 101 + int(i));
  EXPECT_EQ(columns.back().X1, 600);
}

TEST_F(PlotTest, PlotSplineReproducesACubic) {
  MakeDiagram(500, -2, 2);
  auto cubic = [](long double x) { return 0.25L * x * x * x - x / 2 + 0.125L; };
  std::vector<TRealPoint> knots;
  for (int k = 0; k < 7; ++k) knots.push_back(Pt(-1.5L + 0.5L * k, cubic(-1.5L + 0.5L * k)));
  D().PlotSpline(knots.data(), 7, Real48(2));
  const std::vector<TSegment> drawn = Drawn();
  ASSERT_EQ(drawn.size(), 251u);
  ExpectUnbroken(drawn);
  for (const TSegment& s : drawn) {
    const long double x = -2 + (s.X1 - 100) / 125.0L;
    EXPECT_NEAR(s.Y1, D().YToPixel(Real48(cubic(x))), 2) << s.X1;
  }
}

TEST_F(PlotTest, PlotSplineXSamples) {
  MakeDiagram(400, 0, 8);  // 50 pixels per unit
  const TRealPoint line[] = {Pt(0, 0), Pt(8, 1.6L)};
  D().PlotSplineX(line, 2, 4);  // samples at 0, 2, 4, 6; nothing from 6 to 8
  const int r0 = D().YToPixel(Real48(0)), r1 = D().YToPixel(Real48(0.4L)),
            r2 = D().YToPixel(Real48(0.8L)), r3 = D().YToPixel(Real48(1.2L));
  EXPECT_EQ(Drawn(), (std::vector<TSegment>{
                         {100, r0, 100, r0}, {100, r0, 200, r1}, {200, r1, 300, r2}, {300, r2, 400, r3}}));
  record_->Clear();
  D().PlotSplineX(line, 2, 1000);  // reduced to MaxSplinePoints
  const std::vector<TSegment> drawn = Drawn();
  ASSERT_EQ(drawn.size(), static_cast<std::size_t>(TDiagramImage::MaxSplinePoints));
  ExpectUnbroken(drawn);
  const Real48 h(0.01L);
  EXPECT_EQ(drawn.back().X1, D().XToPixel(Real48(799 * static_cast<long double>(h))));
  record_->Clear();
  D().PlotSplineX(line, 2, -3);  // draws nothing
  EXPECT_TRUE(Drawn().empty());
}

TEST_F(PlotTest, SplineRowBeyond32BitsIsAGap) {
  MakeDiagram(400, 0, 8);
  // The parabola through these knots peaks near 1e15 at x = 4: only its ends come back inside.
  const TRealPoint peak[] = {Pt(0, 0), Pt(4, 1e15L), Pt(8, 0)};
  EXPECT_NO_THROW(D().PlotSpline(peak, 3, Real48(2)));
  EXPECT_TRUE(Drawn().empty());
  EXPECT_NO_THROW(D().PlotSplineX(peak, 3, 800));
  EXPECT_EQ(Drawn(), (std::vector<TSegment>{{100, 169, 100, 169}}));
}

TEST_F(PlotTest, SplineWithTooFewOrTooManyPoints) {
  MakeDiagram(400, 0, 8);
  splines.SplineB[0] = 42;
  const TRealPoint one[] = {Pt(1, 1)};
  D().PlotSpline(one, 1, Real48(2));
  D().PlotSplineX(one, 1, 10);
  D().PlotSpline(nullptr, 0, Real48(2));
  EXPECT_TRUE(Drawn().empty());
  EXPECT_EQ(splines.SplineB[0], 42);  // no fit was made

  constexpr int tooMany = TDiagramImage::MaxSplinePoints + 1;
  std::vector<TRealPoint> many(tooMany);
  for (int k = 0; k < tooMany; ++k) many[k] = Pt(k, 0);
  record_->Clear();
  D().GraphAxes = true;
  EXPECT_THROW(D().PlotSpline(many.data(), tooMany, Real48(2)), EDiagramError);
  EXPECT_THROW(D().PlotSplineX(many.data(), tooMany, 10), EDiagramError);
  EXPECT_TRUE(record_->Calls().empty());
  EXPECT_TRUE(D().GraphAxes);
  D().PlotSpline(many.data(), tooMany - 1, Real48(2));  // the full capacity is fine
  EXPECT_FALSE(Drawn().empty());
}

// Faults that still end the routine and reach the caller.
TEST_F(PlotTest, SplineFaultsPropagate) {
  MakeDiagram(400, 0, 8);
  const TRealPoint line[] = {Pt(0, 0), Pt(8, 1)};
  D().GraphAxes = true;
  try {
    D().PlotSplineX(line, 2, 0);  // after the fit, before drawing
    FAIL() << "no error";
  } catch (const EFloatError& e) {
    EXPECT_EQ(e.Kind(), TFloatErrorKind::DivisionByZero);
  }
  EXPECT_TRUE(D().GraphAxes);
  EXPECT_TRUE(Drawn().empty());

  try {
    D().PlotSpline(line, 2, Real48(0));  // right after DrawAxes
    FAIL() << "no error";
  } catch (const EFloatError& e) {
    EXPECT_EQ(e.Kind(), TFloatErrorKind::InvalidOperation);  // XMin is 0: 0 / 0
  }
  EXPECT_FALSE(D().GraphAxes);
  EXPECT_TRUE(Drawn().size() > 0);  // the axes

  const TRealPoint twice[] = {Pt(1, 0), Pt(1, 2)};
  EXPECT_THROW(D().PlotSpline(twice, 2, Real48(2)), EFloatError);
}

}  // namespace
