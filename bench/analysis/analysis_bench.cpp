// The certified analysis in process: --analyse of the worked example Sin(x)*x/2 over -10..10
// (goal: at most 5 ms), of each formula of the reference table (goal: at most 50 ms each), of a
// formula of 300 elements that the budget stops (goal: at most 1 s), of a named list of worst
// cases (goal: at most 2 s each, median of 5), and the table's rows per second (goal: at least
// 300,000 on one thread).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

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

// Whether the engine takes text as an expression: at most MaxElements elements (numbers, x,
// operators, functions and brackets), nested no deeper than its plan holds.
bool Fits(const std::string& text) {
  const auto engine = std::make_unique<TFormulaEngine>();
  try {
    engine->SetFormula(text);
  } catch (const EFormulaError&) {
    return false;
  }
  return engine->Translation().IsExpression();
}

// As many terms of the pattern as fit in one formula, joined by +; N is the term's number.
std::string NestedTerms(const std::string& pattern) {
  std::string text;
  for (int n = 1;; ++n) {
    std::string term = pattern;
    for (std::size_t at = term.find('N'); at != std::string::npos; at = term.find('N'))
      term.replace(at, 1, std::to_string(n));
    const std::string longer = text + (n > 1 ? "+" : "") + term;
    if (!Fits(longer)) return text;
    text = longer;
  }
}

// SH and SIN of x in turn, nested as deep as fits.
std::string DeepNesting() {
  std::string text = "x";
  for (int depth = 0;; ++depth) {
    const std::string deeper = (depth % 2 == 0 ? "Sh(" : "Sin(") + text + ")";
    if (!Fits(deeper)) return text;
    text = deeper;
  }
}

struct TWorstCase {
  std::string Name, Text;
  double XMin, XMax;
};

// Each nesting of hyperbolic and trigonometric functions, of 300 elements, over a wide range and
// a tiny one.
std::vector<TWorstCase> WorstCases() {
  const std::pair<std::string, std::string> nestings[] = {
      {"Sh(Sh(Sh(Sin(x*N))))", NestedTerms("Sh(Sh(Sh(Sin(x*N))))")},
      {"Ch(Sin(Ch(Cos(x*N))))", NestedTerms("Ch(Sin(Ch(Cos(x*N))))")},
      {"Th(Tg(Sh(Sin(x*N))))", NestedTerms("Th(Tg(Sh(Sin(x*N))))")},
      {"Sin(Sh(Cos(Ch(x/N))))", NestedTerms("Sin(Sh(Cos(Ch(x/N))))")},
      {"Cth(Ctg(x*N))*Th(Sin(x))", NestedTerms("Cth(Ctg(x*N))*Th(Sin(x))")},
      {"ArSh(Sh(Tg(Cos(x*N))))", NestedTerms("ArSh(Sh(Tg(Cos(x*N))))")},
      {"Sh(Sin(Sh(...))) deep", DeepNesting()},
  };
  const struct {
    const char* name;
    double xmin, xmax;
  } ranges[] = {{"wide", -1000, 1000}, {"tiny", 0.999999999999, 1.000000000001}};
  std::vector<TWorstCase> cases;
  for (const auto& [name, text] : nestings) {
    for (const auto& range : ranges) cases.push_back({name + " " + range.name, text, range.xmin, range.xmax});
  }
  return cases;
}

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
  // The worst cases: nested hyperbolic and trigonometric functions of 300 elements, over wide
  // and tiny ranges; goal: each within 2 s, the rest uncertain.
  for (const auto& worst : WorstCases()) {
    benchmark::RegisterBenchmark(("BM_AnalyseWorstCase/" + worst.Name).c_str(),
                                 [worst](benchmark::State& state) {
                                   Analyse(state, worst.Text, worst.XMin, worst.XMax);
                                 })
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
  }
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
