// The certified analysis in process: --analyse of the worked example Sin(x)*x/2 over -10..10
// (goal: at most 5 ms), of each formula of the reference table (goal: at most 50 ms each), of a
// formula of 300 elements that the budget stops (goal: at most 1 s), and the table's rows per
// second (goal: at least 300,000 on one thread).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "analysis.h"
#include "formula.h"

namespace {

void Analyse(benchmark::State& state, const std::string& text, double xmin, double xmax) {
  TFormulaEngine engine;
  engine.SetFormula(text);
  const TTranslationView translation = engine.Translation();
  std::string refusal;
  long evaluations = 0;
  for (auto _ : state) {
    const auto analysis = CurvanaAnalysisLibrary()->Analyse(translation, xmin, xmax, TAnalysisBudget{}, refusal);
    if (!analysis) {
      state.SkipWithError(refusal.c_str());
      return;
    }
    evaluations = analysis->Evaluations;
  }
  state.counters["evaluations"] = static_cast<double>(evaluations);
}

// The formulas of tests/analysis/reference_test.py, with their ranges.
const struct {
  const char* text;
  double xmin, xmax;
} Table[] = {
    {"Sin(x)*x/2", -10, 10}, {"Sqr(x-1)", -10, 10}, {"Sin(x)-0.99999999999999999999", 0, 3},
    {"5", -10, 10}, {"x-x", -10, 10}, {"Abs(x)", -1, 1}, {"Int(x)", 0.5, 3}, {"Frac(x)", 0.5, 3},
    {"Sgn(x)", -1, 2}, {"1/x", -10, 10}, {"Tg(x)", -2, 2}, {"Ctg(x)", 0.5, 6}, {"Ln(x)", -10, 10},
    {"Lg(x)-1", 0.5, 20}, {"Sqrt(x)-1", -10, 10}, {"Exp(x)-2", -3, 3}, {"ArcTg(x)-0.5", -10, 10},
    {"ArcCtg(x)-1", -10, 10}, {"Sec(x)", -1, 1}, {"Cosec(x)", 0.5, 3}, {"Sh(x)-1", -3, 3},
    {"Ch(x)-2", -3, 3}, {"Th(x)-0.5", -3, 3}, {"Cth(x)-1.5", 0.5, 3}, {"ArSh(x)-1", -10, 10},
    {"ArCh(x)-1", 1, 5}, {"ArTh(x)-0.25", -0.9, 0.9}, {"Kub(x)-2*x", -3, 3},
    {"Cos(x)*Exp(0-x/5)", -10, 10}, {"Sqr(Sin(x))", -7, 7}, {"Sin(x)/x", -10, 10},
    {"Sqrt(Abs(x))-1", -5, 5}, {"Int(x)*x", -3, 3}, {"x*Frac(x)", -2, 2},
    {"Sin(3*x)+Cos(2*x)", -5, 5}, {"(x-1)*(x-1.0000001)", 0, 2},
    {"Sqr(x-0.5)-0.0000000001", 0, 1}, {"Ln(Sqr(x)+1)-1", -10, 10}, {"Exp(Sin(x))-1.5", -10, 10},
    {"Abs(Sin(x))-0.5", -5, 5}, {"Tg(x)-x", 0.1, 4.6}, {"Sgn(Sin(x))", -5, 5},
    {"Kub(x-2)", -10, 10}, {"ArcTg(1/x)", -3, 3}, {"Sqrt(1-Sqr(x))", -2, 2},
    {"0.1*x-0.3", -10, 10},
};

// Rows of --table for Sin(x)*x/2 over -10..10: f and f' at equally spaced points.
void BM_TableRows(benchmark::State& state) {
  TFormulaEngine engine;
  engine.SetFormula("Sin(x)*x/2");
  std::string refusal;
  auto evaluator = CurvanaAnalysisLibrary()->MakePointEvaluator(engine.Translation(), refusal);
  const double step = 20.0 / 999999;
  long i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(evaluator->ValueAt(-10 + step * static_cast<double>(i % 1000000)));
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TableRows);

const int Registered = [] {
  benchmark::RegisterBenchmark("BM_AnalyseWorkedExample", [](benchmark::State& state) {
    Analyse(state, "Sin(x)*x/2", -10, 10);
  })->Unit(benchmark::kMillisecond);
  // 18 terms Sh(Sh(Sh(Sin(x*N)))), 300 elements: more work than the default budget allows.
  std::string nested;
  for (int n = 1; n <= 18; ++n)
    nested += (n > 1 ? "+" : "") + std::string("Sh(Sh(Sh(Sin(x*") + std::to_string(n) + "))))";
  benchmark::RegisterBenchmark("BM_AnalyseBudgetStops/Sh(Sh(Sh(Sin(x*N)))), 18 terms",
                               [nested](benchmark::State& state) { Analyse(state, nested, -10, 10); })
      ->Unit(benchmark::kMillisecond);
  for (const auto& formula : Table) {
    benchmark::RegisterBenchmark((std::string("BM_AnalyseTable/") + formula.text).c_str(),
                                 [formula](benchmark::State& state) {
                                   Analyse(state, formula.text, formula.xmin, formula.xmax);
                                 })
        ->Unit(benchmark::kMillisecond);
  }
  return 0;
}();

}  // namespace
