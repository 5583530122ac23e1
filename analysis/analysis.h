// Certified analysis of the current formula as a real function of x over [xmin, xmax]: its
// roots, extrema, inflections, gaps, the regions it could not decide, its highest and lowest
// values and its integral, each proven by Arb's ball arithmetic; and the value and derivative
// at any point. Every interval reported holds exactly what it says; what is not proven is
// listed as uncertain, never left out and never guessed.
//
// The library links Arb, which costs every program that links it time at start-up; the batch
// tool loads it with LoadAnalysisLibrary only when analysis is asked for.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "formula.h"

// An enclosure of a value: the true value lies in [Value - Error, Value + Error].
struct TEnclosure {
  double Value = 0;
  double Error = 0;
};

// A root, extremum or inflection: exactly one lies in [Low, High] (the certified interval
// rounded outward); X is its midpoint and Y encloses f there. Kind is "simple" or "touching"
// for roots, "maximum" or "minimum" for extrema, empty for inflections.
struct TFinding {
  double X = 0, Low = 0, High = 0;
  TEnclosure Y;
  std::string Kind;
};

// A piece where f is not proven finite and continuous. Kind is "pole" (|f| grows past every
// bound on both sides of a point inside), "undefined" (it holds points where f is not
// defined), "jump" (f jumps at a point inside) or "unknown".
struct TGap {
  double Low = 0, High = 0;
  std::string Kind;
};

// A piece where a search could not decide: outside these the answer of that search is
// complete. Search is "roots", "extrema", "inflections" or "gaps".
struct TUncertainRegion {
  double Low = 0, High = 0;
  std::string Search, Reason;
};

// The highest or lowest value of f over the range: Y encloses it, and it is attained in
// [Low, High].
struct TExtremeValue {
  double X = 0, Low = 0, High = 0;
  TEnclosure Y;
};

// The integral over the range, or the reason there is none.
struct TIntegral {
  std::optional<TEnclosure> Value;
  std::string Reason;
};

struct TAnalysis {
  std::vector<TFinding> Roots, Extrema, Inflections;  // each sorted by x
  std::vector<TGap> Gaps;
  std::vector<TUncertainRegion> Uncertain;  // sorted by x, then by search
  std::optional<TExtremeValue> Highest, Lowest;  // none where f may be unbounded
  TIntegral Integral;
  int Pieces = 0;  // pieces evaluated, at most MaxAnalysisPieces
};

// The subdivision's budget: pieces are halved at most MaxAnalysisDepth times, and at most
// MaxAnalysisPieces are evaluated in all.
constexpr int MaxAnalysisDepth = 50;
constexpr int MaxAnalysisPieces = 20000;

// f(x) and f'(x) at a point, each the nearest double to the true value; nothing where f (or
// f') is not defined there or its value could not be proven to the last bit.
struct TPointValue {
  std::optional<double> Value, Slope;
};

// Enclosures of f(x) and of the analytic f'(x) at a point; nothing where f (or f') is not
// proven defined there.
struct TPointEnclosure {
  std::optional<TEnclosure> Value, Slope;
};

// Evaluates one formula at points; made by the library for a translation.
class TPointEvaluator {
 public:
  virtual ~TPointEvaluator() = default;
  virtual TPointValue ValueAt(double x) = 0;
  virtual TPointEnclosure EncloseAt(double x) = 0;
};

// The library's entry points, as LoadAnalysisLibrary hands them out. A formula the analysis
// cannot take gives its refusal message instead of a result ("Cannot calculate the
// function!"); the translation must be the engine's, after its checks.
struct TAnalysisLibrary {
  // The analysis over [xmin, xmax] (xmin < xmax, both finite).
  std::optional<TAnalysis> (*Analyse)(const TTranslationView& formula, double xmin, double xmax,
                                      std::string& refusal);
  std::unique_ptr<TPointEvaluator> (*MakePointEvaluator)(const TTranslationView& formula,
                                                         std::string& refusal);
  // Frees what Arb keeps for the calling thread (its cached constants). The entry points may
  // be called from many threads at once, each keeping caches of its own; a thread that used
  // them calls this before it ends, or those caches are lost with it.
  void (*ReleaseThreadMemory)();
};

// The library's one exported symbol, which LoadAnalysisLibrary looks up.
extern "C" __attribute__((visibility("default"))) const TAnalysisLibrary* CurvanaAnalysisLibrary();
