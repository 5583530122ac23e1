// The cost of one full redraw of the window's diagram and of one derivative spline curve.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "diagram.h"

namespace {

// The properties the window gives its diagram before a plot of its initial range: the stored
// values, then the plot's colours, font sizes and range.
void ApplyWindowValues(TDiagramImage& diagram) {
  ApplyStoredDiagramValues(diagram);
  ApplyPlotValues(diagram, true, 20);
  diagram.XMin = -10;
  diagram.XMax = 10;
  diagram.YMin = -2;
  diagram.YMax = 2;
}

// Clear, red frame, axes with grid and labels, and sin(x) sampled once per column, on 529 x 353.
void BM_FullRedraw(benchmark::State& state) {
  TSplineUnit splines;
  TDiagramImage diagram(529, 353, splines);
  ApplyWindowValues(diagram);
  // The double sine keeps libm's slow extended argument reduction out of the figure.
  auto sine = [](Real48 x) { return Real48(std::sin(x.ToDouble())); };
  for (auto _ : state) {
    diagram.GraphAxes = true;
    diagram.ClearDiagram();
    diagram.Ramka(clRed, 1);
    diagram.GraphFunction(TRealFunction(sine));
    benchmark::DoNotOptimize(diagram.Picture().Bits());
  }
}
BENCHMARK(BM_FullRedraw)->Unit(benchmark::kMicrosecond);

// The full redraw once, as BM_FullRedraw draws it, for the encoders to save.
void DrawFullRedraw(TDiagramImage& diagram) {
  ApplyWindowValues(diagram);
  auto sine = [](Real48 x) { return Real48(std::sin(x.ToDouble())); };
  diagram.GraphAxes = true;
  diagram.ClearDiagram();
  diagram.Ramka(clRed, 1);
  diagram.GraphFunction(TRealFunction(sine));
}

// Save as SVG after a full redraw: the drawing made from the redraw's calls.
void BM_SvgOfFullRedraw(benchmark::State& state) {
  TSplineUnit splines;
  TDiagramImage diagram(529, 353, splines);
  DrawFullRedraw(diagram);
  for (auto _ : state) benchmark::DoNotOptimize(diagram.Canvas().EncodeSvg());
}
BENCHMARK(BM_SvgOfFullRedraw)->Unit(benchmark::kMicrosecond);

// The PNG of a full redraw: the palette pass over the real picture's grid, curve and labels,
// and deflate.
void BM_PngOfFullRedraw(benchmark::State& state) {
  TSplineUnit splines;
  TDiagramImage diagram(529, 353, splines);
  DrawFullRedraw(diagram);
  for (auto _ : state) benchmark::DoNotOptimize(diagram.Picture().Encode(TPictureFormat::Png));
}
BENCHMARK(BM_PngOfFullRedraw)->Unit(benchmark::kMicrosecond);

// The Derivative command's curve: a spline through its points drawn every 2 pixels over the axes
// already drawn.
void BM_PlotSpline800(benchmark::State& state) {
  TSplineUnit splines;
  TDiagramImage diagram(529, 353, splines);
  ApplyWindowValues(diagram);
  diagram.PenColor = clRed;
  std::vector<TRealPoint> points(DerivativePointCount);
  for (int k = 0; k < DerivativePointCount; ++k) {
    const long double x = -10 + k * (20.0L / DerivativePointCount);
    points[k] = {Real48(x), Real48(std::cos(x))};
  }
  for (auto _ : state) {
    diagram.PlotSpline(points.data(), DerivativePointCount, Real48(2));
    benchmark::DoNotOptimize(diagram.Picture().Bits());
  }
}
BENCHMARK(BM_PlotSpline800)->Unit(benchmark::kMicrosecond);

}  // namespace
