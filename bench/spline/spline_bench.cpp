// The cost of one numerical derivative, through a native function and through the formula
// engine, and of the spline routines the diagram runs per curve.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "formula.h"
#include "spline.h"

namespace {

// The abscissas of the Derivative command: 800 steps across -10..10, then round again.
struct TAbscissas {
  long double X = -10;
  Real48 Next() {
    X += 0.025L;
    if (X > 10) X = -10;
    return Real48(X);
  }
};

void BM_NumDerivativeNativeSin(benchmark::State& state) {
  auto sine = [](Real48 x) { return Real48(std::sin(static_cast<long double>(x))); };
  TSplineDiff diff;
  TAbscissas abscissas;
  for (auto _ : state) benchmark::DoNotOptimize(diff.NumDerivative(sine, abscissas.Next()));
}
BENCHMARK(BM_NumDerivativeNativeSin);

void BM_FormulaDerivativeSin(benchmark::State& state) {
  TFormulaEngine engine;
  const std::string text = "sin(x)";
  engine.SetFormula(text);
  if (!engine.TryEvaluateFormula(text)) state.SkipWithError("sin(x) does not evaluate");
  TSplineDiff diff;
  TAbscissas abscissas;
  for (auto _ : state) benchmark::DoNotOptimize(FormulaDerivative(diff, engine, abscissas.Next()));
}
BENCHMARK(BM_FormulaDerivativeSin);

// The fit of the derivative's ten samples alone.
void BM_FitSpline10(benchmark::State& state) {
  double x[10], y[10], b[10], c[10], d[10];
  for (int k = 0; k < 10; ++k) {
    x[k] = 1 + k * 1e-8;
    y[k] = std::sin(x[k]);
  }
  for (auto _ : state) {
    FitSpline(10, x, y, b, c, d);
    benchmark::DoNotOptimize(b);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FitSpline10);

// A derivative curve as the diagram draws it: a fit through 800 points, then the spline
// sampled at 250 increasing abscissas across them.
void BM_SplineCurve800(benchmark::State& state) {
  TSplineUnit unit;
  for (int k = 0; k < MaxSplineKnots; ++k) {
    unit.SplineX[k] = -10 + k * 0.025;
    unit.SplineY[k] = std::cos(unit.SplineX[k]);
  }
  for (auto _ : state) {
    FitSpline(MaxSplineKnots, unit.SplineX.data(), unit.SplineY.data(), unit.SplineB.data(),
              unit.SplineC.data(), unit.SplineD.data());
    double sum = 0;
    for (int j = 0; j <= 250; ++j) sum += unit.SplineValue(MaxSplineKnots, -10 + j * 0.08);
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_SplineCurve800);

}  // namespace
