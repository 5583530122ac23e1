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
#include <variant>
#include <vector>

#include <condition_variable>
#include <functional>
#include <mutex>

#include "exploreunit.h"
#include "standinview.h"
#include "analysisworker.h"
#include "pointmarks.h"
#include "valuetable.h"
#include "viewrange.h"

namespace {

void BM_PlotUpdateSin(benchmark::State& state) {
  TStandInView view;
  auto unit = std::make_unique<TExploreUnit>(view);
  for (auto _ : state) {
    unit->UpDateImage1();
    benchmark::DoNotOptimize(unit->DiagramImage1().Picture().Bits());
  }
  if (!view.Messages.empty() || !unit->FormulaValid()) state.SkipWithError("the plot update refused Sin(x)");
}
BENCHMARK(BM_PlotUpdateSin)->Unit(benchmark::kMicrosecond);

// 800 derivatives of Sin(x) and the red spline drawn over the plot.
void BM_DerivativeSin(benchmark::State& state) {
  TStandInView view;
  auto unit = std::make_unique<TExploreUnit>(view);
  unit->UpDateImage1();
  if (!view.Messages.empty() || !unit->FormulaValid()) state.SkipWithError("the plot update refused Sin(x)");
  for (auto _ : state) {
    unit->Button3Click();
    benchmark::DoNotOptimize(unit->DiagramImage1().Picture().Bits());
  }
  if (!unit->DerivativeShown()) state.SkipWithError("the derivative was not drawn");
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
  auto unit = std::make_unique<TExploreUnit>(view);
  unit->UpDateImage1();
  unit->Button3Click();
  if (!unit->DerivativeShown()) state.SkipWithError("the derivative was not drawn");
  const TCanvas& canvas = unit->DiagramImage1().Canvas();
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
  auto unit = std::make_unique<TExploreUnit>(view);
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
    benchmark::DoNotOptimize(unit->DiagramImage1().Picture().Bits());
  }
  if (!view.Messages.empty() || !unit->DerivativeShown()) state.SkipWithError("the pan did not draw");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PanSinWithDerivative)->Unit(benchmark::kMicrosecond);

// A pan step of Sin(x)*x/2 with the points of interest shown, to the repainted diagram with its
// markers: the view change, its analysis on the worker thread, and the markers drawn once the
// result is back. Items per second is such frames per second (a 16 ms frame is 62.5).
void BM_PanWithPointsOfInterest(benchmark::State& state) {
  TStandInView view;
  view.Texts[0] = "Sin(x)*x/2";
  std::mutex mutex;
  std::condition_variable delivered;
  std::function<void()> pending;
  TAnalysisWorker worker([&](std::function<void()> deliver) {
    const std::lock_guard lock(mutex);
    pending = std::move(deliver);
    delivered.notify_one();
  });
  auto unit = std::make_unique<TExploreUnit>(view);
  unit->UseAnalysisWorker(&worker);
  unit->SetPointsOfInterest(true);
  const TRect plot = unit->PlotArea();
  const int pressColumn = plot.Left + 50, row = (plot.Top + plot.Bottom) / 2;
  unit->UpDateImage1();
  unit->BeginPan(pressColumn, row);
  int step = 0;
  for (auto _ : state) {
    const int column = 1 + (step < 199 ? step : 398 - step);
    step = (step + 1) % 398;
    unit->DragTo(pressColumn + column, row, 0);
    // Results of views gone by are dropped on delivery; the step's own ends the frame.
    while (!unit->ShownAnalysis()) {
      std::function<void()> deliver;
      {
        std::unique_lock lock(mutex);
        delivered.wait(lock, [&] { return static_cast<bool>(pending); });
        deliver = std::move(pending);
        pending = nullptr;
      }
      deliver();
    }
    benchmark::DoNotOptimize(unit->DiagramImage1().Picture().Bits());
  }
  if (!view.Messages.empty() || !unit->ShownAnalysis()) state.SkipWithError("the pan drew no markers");
  unit->CancelGesture();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PanWithPointsOfInterest)->Unit(benchmark::kMillisecond);

// The table of values of Sin(x)*x/2 with 100,000 rows, as Copy makes it: every row's x, f(x)
// and f'(x), certified, in one text.
void BM_TableOf100000Rows(benchmark::State& state) {
  std::string refusal;
  const std::unique_ptr<TPointEvaluator> evaluator = MakeFormulaEvaluator("Sin(x)*x/2", refusal);
  const auto table = MakeValueTable("-10", "9.9998", "0.0002");
  if (!evaluator || !std::holds_alternative<TValueTable>(table)) {
    state.SkipWithError("no table");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(TableText(std::get<TValueTable>(table), *evaluator, '\t'));
  state.SetItemsProcessed(state.iterations() * std::get<TValueTable>(table).Rows);
}
BENCHMARK(BM_TableOf100000Rows)->Unit(benchmark::kMillisecond);

}  // namespace
