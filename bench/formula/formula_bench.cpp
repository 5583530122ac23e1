// ns per EvaluateAtX for four formulas as a plot samples them (x advancing by a small step),
// each beside the same formula as a native long double function, and ns per translation.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "formula.h"

namespace {

std::string SumOfTerms() {
  std::string text;
  for (int k = 1; k <= 12; ++k) {
    if (k > 1) text += "+";
    text += "sin(x+" + std::to_string(k) + ")*cos(x-" + std::to_string(k) + ")/(1+x*x)";
  }
  return text;
}

const std::string FormulaA = "sin(x)";
const std::string FormulaB = "x*x*x-2*x+1";
const std::string FormulaC = "sqrt(abs(x))*exp(0-x*x/10)+ln(1+x*x)";
const std::string FormulaD = SumOfTerms();

long double NativeA(long double x) { return std::sin(x); }
long double NativeB(long double x) { return x * x * x - 2 * x + 1; }
long double NativeC(long double x) {
  return std::sqrt(std::fabs(x)) * std::exp(0 - x * x / 10) + std::log(1 + x * x);
}
long double NativeD(long double x) {
  long double sum = 0;
  for (int k = 1; k <= 12; ++k) sum += std::sin(x + k) * std::cos(x - k) / (1 + x * x);
  return sum;
}

// The abscissas of a plot: from -10 in steps of 0.01, starting over at 10.
class TSweep {
 public:
  Real48 Next() {
    x_ = Real48(x_ + 0.01L);
    if (x_ > 10) x_ = Real48(-10.0L);
    return x_;
  }

 private:
  Real48 x_{-10.0L};
};

void BM_EvaluateAtX(benchmark::State& state, const std::string* formula) {
  TFormulaEngine engine;
  engine.SetFormula(*formula);
  if (!engine.TryEvaluateFormula(engine.FormulaText())) state.SkipWithError("formula fails");
  const TRealFunction f = engine.EvaluateAtXFunction();
  TSweep sweep;
  for (auto _ : state) benchmark::DoNotOptimize(f(sweep.Next()));
}

void BM_Native(benchmark::State& state, long double (*native)(long double)) {
  TSweep sweep;
  for (auto _ : state) benchmark::DoNotOptimize(native(sweep.Next()));
}

void BM_Translate(benchmark::State& state, const std::string* formula) {
  TFormulaEngine engine;
  for (auto _ : state) {
    engine.SetFormula(*formula);
    benchmark::DoNotOptimize(engine.VariableCount());
  }
}

}  // namespace

BENCHMARK_CAPTURE(BM_EvaluateAtX, a_sin, &FormulaA);
BENCHMARK_CAPTURE(BM_Native, a_sin, &NativeA);
BENCHMARK_CAPTURE(BM_EvaluateAtX, b_cubic, &FormulaB);
BENCHMARK_CAPTURE(BM_Native, b_cubic, &NativeB);
BENCHMARK_CAPTURE(BM_EvaluateAtX, c_mixed, &FormulaC);
BENCHMARK_CAPTURE(BM_Native, c_mixed, &NativeC);
BENCHMARK_CAPTURE(BM_EvaluateAtX, d_12_terms, &FormulaD);
BENCHMARK_CAPTURE(BM_Native, d_12_terms, &NativeD);
BENCHMARK_CAPTURE(BM_Translate, a_sin, &FormulaA);
BENCHMARK_CAPTURE(BM_Translate, b_cubic, &FormulaB);
BENCHMARK_CAPTURE(BM_Translate, c_mixed, &FormulaC);
BENCHMARK_CAPTURE(BM_Translate, d_12_terms, &FormulaD);
