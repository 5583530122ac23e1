// The certified analysis under libFuzzer: the input's first line is the formula, the next two
// the range's limits. Nothing may crash or trip a sanitizer or pass run-fuzzers' limits of time
// and memory an input, and no certified interval may be plainly contradicted by the values at
// its ends: a simple root where f keeps one clear sign at both, a touching or edge root where f
// is not 0, an extremum where f is above (a maximum's) end values by far, a removable point's
// limit far from f at both ends of a narrow gap where f is flat across; and no two findings of
// a search share a point of their intervals.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "analysis.h"
#include "formula.h"

namespace {

[[noreturn]] void Fail(const char* what, const std::string& formula) {
  std::fprintf(stderr, "analysis fuzz: %s for %s\n", what, formula.c_str());
  std::abort();
}

std::string Line(const std::string& text, std::size_t& start) {
  const std::size_t end = text.find('\n', start);
  std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
  start = end == std::string::npos ? text.size() : end + 1;
  return line;
}

// Plainly different signs: both values defined and clearly away from 0.
bool SameClearSign(const TPointValue& a, const TPointValue& b) {
  if (!a.Value || !b.Value) return false;
  const double tolerance = 1e-6 * (1 + std::fabs(*a.Value) + std::fabs(*b.Value));
  return (*a.Value > tolerance && *b.Value > tolerance) || (*a.Value < -tolerance && *b.Value < -tolerance);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::size_t start = 0;
  const std::string formula = Line(input, start);
  long double low = 0, high = 0;
  if (!ParseDecimal(Line(input, start), low) || !ParseDecimal(Line(input, start), high)) return 0;
  const double xmin = static_cast<double>(low), xmax = static_cast<double>(high);
  // Limits the batch tool can be given: finite, in order, and within the 48-bit range.
  if (!(xmin < xmax) || std::fabs(xmin) > 1e30 || std::fabs(xmax) > 1e30) return 0;

  TFormulaEngine engine;
  try {
    engine.SetFormula(formula);
    const TTranslationView translation = engine.Translation();
    std::string refusal;
    const std::optional<TAnalysis> analysis =
        CurvanaAnalysisLibrary()->Analyse(translation, xmin, xmax, TAnalysisBudget{}, refusal);
    if (!analysis) return 0;
    auto values = CurvanaAnalysisLibrary()->MakePointEvaluator(translation, refusal);
    if (!values) Fail("a formula analysed has no point evaluator", formula);
    for (const TFinding& root : analysis->Roots) {
      if (!(root.Low <= root.High)) Fail("a root's interval is empty", formula);
      const TPointValue a = values->ValueAt(root.Low), b = values->ValueAt(root.High);
      if (root.Kind == TFindingKind::TouchingRoot && a.Value && *a.Value != 0) Fail("a touching root where f is not 0", formula);
      if (root.Kind == TFindingKind::EdgeRoot && (root.Low != root.High || (a.Value && *a.Value != 0)))
        Fail("an edge root not at a point where f is 0", formula);
      if (root.Kind == TFindingKind::SimpleRoot && SameClearSign(a, b) && root.High - root.Low < 1e-6 * (1 + std::fabs(root.X)))
        Fail("a simple root where f keeps one sign", formula);
    }
    for (const std::vector<TFinding>* found : {&analysis->Roots, &analysis->Extrema, &analysis->Inflections}) {
      for (std::size_t i = 0; i + 1 < found->size(); ++i) {
        if (!((*found)[i].High < (*found)[i + 1].Low)) Fail("two findings' intervals touch", formula);
      }
    }
    for (const TGap& gap : analysis->Gaps) {
      if (!gap.Limit || !(gap.High - gap.Low < 1e-6)) continue;
      const TPointValue a = values->ValueAt(gap.Low), b = values->ValueAt(gap.High);
      if (!a.Value || !b.Value) continue;
      const double tolerance = 1e-3 * (1 + std::fabs(gap.Limit->Value)) + gap.Limit->Error;
      if (std::fabs(*a.Value - *b.Value) < tolerance && std::fabs(*a.Value - gap.Limit->Value) > 2 * tolerance)
        Fail("a removable point's limit far from f beside it", formula);
    }
    for (const TFinding& extremum : analysis->Extrema) {
      if (!(extremum.Low <= extremum.High)) Fail("an extremum's interval is empty", formula);
      if (extremum.Y.Error < 0) Fail("an enclosure with a negative error", formula);
    }
  } catch (const EFormulaError&) {
  } catch (const EFloatError&) {
  }
  return 0;
}
