// Certified analysis of the current formula as a real function of x over [xmin, xmax]: its
// roots, extrema, inflections, gaps, the regions it could not decide, its highest and lowest
// values and its integral, each proven by Arb's ball arithmetic; and the value and derivative
// at any point. Every interval reported holds exactly what it says; what is not proven is
// listed as uncertain, never left out and never guessed.
//
// The library links Arb, which costs every program that links it time at start-up; the batch
// tool loads it with LoadAnalysisLibrary only when analysis is asked for.
#pragma once

#include <atomic>
#include <cstdint>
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

// What a finding is: a root where f changes sign (simple) or one where it keeps its sign
// (touching), a maximum or a minimum, an inflection, or a root at an end of f's domain (edge):
// f is defined and 0 at the exact point and not defined just beyond it on one side.
enum class TFindingKind : std::uint8_t { SimpleRoot, TouchingRoot, Maximum, Minimum, Inflection, EdgeRoot };

// A root, extremum or inflection: exactly one lies in [Low, High] (the certified interval
// rounded outward); X is its midpoint and Y encloses f there.
struct TFinding {
  double X = 0, Low = 0, High = 0;
  TEnclosure Y;
  TFindingKind Kind = TFindingKind::SimpleRoot;
};

// What a gap holds: a pole (|f| grows past every bound on both sides of a point in it, or on
// the one side where f is defined near it), points where f is not defined, a jump of f at a
// point inside, what was not proven, or a removable point: f is defined on the gap but at one
// point inside, where its limits from both sides exist and agree.
enum class TGapKind : std::uint8_t { Pole, Undefined, Jump, Unknown, Removable };

// The sides of a pole's point on which |f| grows past every bound: both, or only the one where
// f is defined near it (left: as x rises to the point, right: as x falls to it).
enum class TPoleSides : std::uint8_t { Both, Left, Right };

// A piece where f is not proven finite and continuous; Sides for a pole, for a removable point
// the enclosure of f's limit there, and for a jump whose limits are proven the enclosures of
// f's limits from the left and from the right. Proven tells whether the kind is a proven fact
// (a pole, an undefined point, a jump, a removable point), false for a piece whose kind is
// unknown: there f is only not proven finite and continuous.
struct TGap {
  double Low = 0, High = 0;
  TGapKind Kind = TGapKind::Unknown;
  TPoleSides Sides = TPoleSides::Both;
  bool Proven = false;
  std::optional<TEnclosure> Limit = std::nullopt, Left = std::nullopt, Right = std::nullopt;
};

// The searches that may leave a piece undecided, in the order of their names (KindText), which
// is the order of the uncertain regions that share their ends. The library reports no Level
// region: callers search the solutions of f(x) = c as the roots of f - c.
enum class TSearch : std::uint8_t { Extrema, Gaps, Inflections, Level, Roots };

// A piece where a search could not decide: outside these the answer of that search is
// complete. Reason says why, in words.
struct TUncertainRegion {
  double Low = 0, High = 0;
  TSearch Search = TSearch::Roots;
  std::string Reason;
};

// The name of each kind as the analysis reports it: "simple", "touching", "maximum",
// "minimum", "inflection", "edge"; "pole", "undefined", "jump", "unknown", "removable"; "both",
// "left", "right"; "extrema", "gaps", "inflections", "roots". Inline, as the programs load the
// library rather than link it.
inline const char* KindText(TFindingKind kind) {
  switch (kind) {
    case TFindingKind::SimpleRoot: return "simple";
    case TFindingKind::TouchingRoot: return "touching";
    case TFindingKind::Maximum: return "maximum";
    case TFindingKind::Minimum: return "minimum";
    case TFindingKind::Inflection: return "inflection";
    case TFindingKind::EdgeRoot: return "edge";
  }
  return "";  // no kind: a value cast from outside the enum
}
inline const char* KindText(TGapKind kind) {
  switch (kind) {
    case TGapKind::Pole: return "pole";
    case TGapKind::Undefined: return "undefined";
    case TGapKind::Jump: return "jump";
    case TGapKind::Unknown: return "unknown";
    case TGapKind::Removable: return "removable";
  }
  return "";
}
inline const char* KindText(TPoleSides sides) {
  switch (sides) {
    case TPoleSides::Both: return "both";
    case TPoleSides::Left: return "left";
    case TPoleSides::Right: return "right";
  }
  return "";
}
inline const char* KindText(TSearch search) {
  switch (search) {
    case TSearch::Extrema: return "extrema";
    case TSearch::Gaps: return "gaps";
    case TSearch::Inflections: return "inflections";
    case TSearch::Level: return "level";
    case TSearch::Roots: return "roots";
  }
  return "";
}

// The highest or lowest value of f over the range: Y encloses it, and it is attained in
// [Low, High].
struct TExtremeValue {
  double X = 0, Low = 0, High = 0;
  TEnclosure Y;
};

// The integral over the range, or the reason there is none. Without a value, Proven tells
// whether the reason is a proven fact that the integral does not exist (|f| has a pole whose
// integral diverges, or f is undefined on an interval); false where the integral is only not
// proven (it may exist), and the reason says what was not proven.
struct TIntegral {
  std::optional<TEnclosure> Value;
  std::string Reason;
  bool Proven = false;
};

struct TAnalysis {
  std::vector<TFinding> Roots, Extrema, Inflections;  // each sorted by x
  std::vector<TGap> Gaps;
  std::vector<TUncertainRegion> Uncertain;  // sorted by x, then by search
  // None where f may be unbounded, or where no double holds the enclosure.
  std::optional<TExtremeValue> Highest, Lowest;
  TIntegral Integral;
  // The ball evaluations spent of the budget: beyond it only by what the pieces under way when it
  // ran out took to finish, and what the findings and gaps found took to be enclosed and told.
  // The gap search's splits at points proven by an exact rule (where INT or FRAC of x jumps, at
  // the whole numbers) spend none of it, but a second budget as large, counted apart.
  long Evaluations = 0;
};

// The analysis's budget in ball evaluations: one is one operation or function of the formula
// evaluated on a ball, so that an evaluation of a formula of n of them takes n. It is counted,
// not timed, so that the answer is the same on every machine. A search that has spent its
// share of the budget starts no further piece, and what is not decided within it is reported
// as uncertain ("not decided within the budget"), never guessed. The default is what the
// programs use: about a second's work on a common machine.
//
// Cancel, where given, is read before every evaluation: once it is true the analysis stops at
// once and decides nothing, every search uncertain over the whole range for "not decided: the
// analysis was cancelled". The flag must outlive the call; the struct stays trivially
// copyable, as it crosses into the loaded library.
struct TAnalysisBudget {
  long Evaluations = 2500000;
  const std::atomic<bool>* Cancel = nullptr;
};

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
  // The analysis over [xmin, xmax] (xmin < xmax, both finite) within the budget.
  std::optional<TAnalysis> (*Analyse)(const TTranslationView& formula, double xmin, double xmax,
                                      const TAnalysisBudget& budget, std::string& refusal);
  std::unique_ptr<TPointEvaluator> (*MakePointEvaluator)(const TTranslationView& formula,
                                                         std::string& refusal);
  // Frees the caches that Arb, FLINT and MPFR keep for the calling thread (the constants such
  // as pi at the precisions asked, and spare integers). The entry points may be called from
  // many threads at once, as each thread keeps caches of its own, and the end of a thread does
  // not free them: a thread that called an entry point (or an evaluator's method) calls this
  // once before it ends, or its caches stay allocated, unreachable, until the process exits.
  // Nothing the library handed out depends on them, and later calls on the thread rebuild them.
  void (*ReleaseThreadMemory)();
};

// The library's one exported symbol, which LoadAnalysisLibrary looks up.
extern "C" __attribute__((visibility("default"))) const TAnalysisLibrary* CurvanaAnalysisLibrary();
