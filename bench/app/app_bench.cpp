// The window's drawing commands on its own logic, as the window runs them: the plot update from
// the five texts to the finished picture, the Derivative command over that plot, a drag's pan,
// which runs both for every step, and the PNG of the finished picture, as a batch run makes one
// file after another.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mainunit.h"
#include "standinview.h"
#include "view.h"

namespace {

void BM_PlotUpdateSin(benchmark::State& state) {
  TStandInView view;
  auto unit = std::make_unique<TMainUnit>(view);
  for (auto _ : state) {
    unit->UpDateImage1();
    benchmark::DoNotOptimize(unit->DiagramImage1.Picture().Bits());
  }
  if (!view.Messages.empty() || !unit->FormulaValid) state.SkipWithError("the plot update refused Sin(x)");
}
BENCHMARK(BM_PlotUpdateSin)->Unit(benchmark::kMicrosecond);

// 800 derivatives of Sin(x) and the red spline drawn over the plot.
void BM_DerivativeSin(benchmark::State& state) {
  TStandInView view;
  auto unit = std::make_unique<TMainUnit>(view);
  unit->UpDateImage1();
  if (!view.Messages.empty() || !unit->FormulaValid) state.SkipWithError("the plot update refused Sin(x)");
  for (auto _ : state) {
    unit->Button3Click();
    benchmark::DoNotOptimize(unit->DiagramImage1.Picture().Bits());
  }
  if (!unit->DerivativeShown) state.SkipWithError("the derivative was not drawn");
}
BENCHMARK(BM_DerivativeSin)->Unit(benchmark::kMicrosecond);

// The minor page faults of the process so far.
long PageFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// The PNG of the README's picture (Sin(x)*x/2 over -6..6 with its derivative), encoded again and
// again; "faults" counts the page faults per picture, which memory handed back to the system and
// taken again would raise.
void BM_EncodeDiagramPng(benchmark::State& state) {
  TStandInView view;
  view.Texts = {"Sin(x)*x/2", "-10", "10", "-6", "6"};
  auto unit = std::make_unique<TMainUnit>(view);
  unit->UpDateImage1();
  unit->Button3Click();
  if (!unit->DerivativeShown) state.SkipWithError("the derivative was not drawn");
  const TCanvas& canvas = unit->DiagramImage1.Canvas();
  std::size_t bytes = canvas.Encode(TPictureFormat::Png).size();
  const long faultsBefore = PageFaults();
  for (auto _ : state) bytes = canvas.Encode(TPictureFormat::Png).size();
  state.counters["faults"] = benchmark::Counter(static_cast<double>(PageFaults() - faultsBefore),
                                                benchmark::Counter::kAvgIterations);
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_EncodeDiagramPng)->Unit(benchmark::kMicrosecond);

// The pan of Sin(x) with the derivative shown, as a drag runs it: each step moves the pointer by
// one pixel column, and the view change writes the range texts, runs the plot update and the
// derivative again. Items per second is plot updates (with their derivative) per second.
void BM_PanSinWithDerivative(benchmark::State& state) {
  TStandInView view;
  auto unit = std::make_unique<TMainUnit>(view);
  unit->UpDateImage1();
  unit->Button3Click();
  const TRect plot = unit->PlotArea();
  const int pressColumn = plot.Left + 50, row = (plot.Top + plot.Bottom) / 2;
  unit->BeginPan(pressColumn, row);
  int step = 0;
  for (auto _ : state) {
    // Back and forth over 200 columns right of the press, never on it, so each step re-plots.
    const int column = 1 + (step < 199 ? step : 398 - step);
    step = (step + 1) % 398;
    unit->DragTo(pressColumn + column, row, 0);
    benchmark::DoNotOptimize(unit->DiagramImage1.Picture().Bits());
  }
  if (!view.Messages.empty() || !unit->DerivativeShown) state.SkipWithError("the pan did not draw");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PanSinWithDerivative)->Unit(benchmark::kMicrosecond);

}  // namespace
