// The run of an analysis, which orders its steps and shares the budget among them, the values
// at points, and the library's entry points.
#include <flint/flint.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "analysisprivate.h"

namespace analysis_detail {

TExact Midpoint(const TExact& a, const TExact& b) {
  TExact m;
  arf_add(m.v, a.v, b.v, ExactBits, ARF_RND_DOWN);
  arf_mul_2exp_si(m.v, m.v, -1);
  return m;
}

TExact Width(const TExact& a, const TExact& b) {
  TExact w;
  arf_sub(w.v, b.v, a.v, ExactBits, ARF_RND_UP);
  return w;
}

TExact NearestBinary(const TExact& x, int bits) {
  TExact p;
  arf_mul_2exp_si(p.v, x.v, bits + 1);
  arf_add_ui(p.v, p.v, 1, ExactBits, ARF_RND_DOWN);
  arf_mul_2exp_si(p.v, p.v, -1);
  arf_floor(p.v, p.v);
  arf_mul_2exp_si(p.v, p.v, -bits);
  return p;
}

TEnclosure EnclosureOf(const arb_t ball) {
  TEnclosure result;
  // A ball with 0 as an end (f >= 0 proven) keeps it in doubles: Value = Error = half the
  // other end, rounded away from 0.
  TExact low, high;
  arb_get_lbound_arf(low.v, ball, 2 * Bits);
  arb_get_ubound_arf(high.v, ball, 2 * Bits);
  if (arf_is_zero(low.v) != arf_is_zero(high.v)) {
    TExact half(arf_is_zero(low.v) ? high : low);
    arf_mul_2exp_si(half.v, half.v, -1);
    result.Value = arf_get_d(half.v, arf_sgn(half.v) > 0 ? ARF_RND_CEIL : ARF_RND_FLOOR);
    result.Error = std::fabs(result.Value);
    return result;
  }
  result.Value = arf_get_d(arb_midref(ball), ARF_RND_NEAR);
  TBall offset;
  TExact value(result.Value);
  arb_set(offset.v, ball);
  arb_sub_arf(offset.v, offset.v, value.v, 2 * Bits);
  TExact bound;
  arb_get_abs_ubound_arf(bound.v, offset.v, 2 * Bits);
  result.Error = arf_get_d(bound.v, ARF_RND_CEIL);
  return result;
}

int SignOf(const arb_t value) {
  if (arb_is_zero(value)) return 0;
  if (arb_is_positive(value)) return 1;
  if (arb_is_negative(value)) return -1;
  return Undecided;
}

TAnalyser::TAnalyser(TBallFormula& formula, double xmin, double xmax, const TAnalysisBudget& budget)
    : f_(formula), xmin_(xmin), xmax_(xmax), budget_(budget), evaluationLimit_(budget.Evaluations) {
  gapWidth_ = Width(xmin_, xmax_);
  arf_mul_2exp_si(gapWidth_.v, gapWidth_.v, -GapDepth);
}

int TAnalyser::SignAt(int k, const TExact& p) {
  for (slong prec = Bits; prec <= MaxBits; prec *= 2) {
    EvaluatePoint(p, k + 1, prec);
    if (!ValidAtPoint(k)) return Undecided;
    const int sign = SignOf(f_.Coefficient(k));
    if (sign != Undecided) return sign;
  }
  return Undecided;
}

void TAnalyser::CentredSpread(arb_t spread, const TExact& m, arb_srcptr slope) {
  arb_set_arf(spread, m.v);
  arb_sub(spread, ball_.v, spread, Bits);
  arb_mul(spread, spread, slope, Bits);
}

TAnalysis TAnalyser::Run() {
  TAnalysis result;
  FindGapsAndIntervals();
  TExtremeCandidates candidates;
  ClassifyGaps(result, candidates);
  SearchExtremaAndRoots(result, candidates);
  SearchInflections(result);
  for (const TRegion& region : uncertain_) {
    if (region.Search == TSearch::Extrema || region.Search == TSearch::Gaps)
      candidates.Pieces.push_back({region.A, region.B});
  }
  // The ends count where f is defined there; an end inside a gap is the gap's candidate.
  for (const TExact& end : {xmin_, xmax_}) {
    EvaluatePoint(end, 1);
    if (f_.Facts().Finite) candidates.Pieces.push_back({end, end});
  }
  ExtremeValues(result, candidates);
  Integrate(result, candidates.Infinite);
  Finish(result);
  return result;
}

void TAnalyser::SearchExtremaAndRoots(TAnalysis& result, TExtremeCandidates& candidates) {
  TIsolation extrema;
  ShareBudget(3);
  IsolateAll(1, intervals_, extrema, TSearch::Extrema);
  Complete(extrema, 1);
  ShareBudget(2);
  FindRoots(intervals_, extrema);
  ReportFindings(std::move(roots_), 0, TSearch::Roots, result.Roots);
  std::vector<TCertified> certified;
  for (const TZero& zero : extrema.Zeros) {
    if (zero.Left == 0 || zero.Right == 0) {
      Uncertain(zero.Low, zero.High, TSearch::Extrema, "a zero of f' whose sign change is not proven");
      candidates.Pieces.push_back({zero.Low, zero.High});
    } else if (zero.Left != zero.Right) {
      certified.push_back({zero, zero.Left < 0 ? TFindingKind::Minimum : TFindingKind::Maximum});
      candidates.Pieces.push_back({zero.Low, zero.High});
    }
  }
  ReportFindings(std::move(certified), 1, TSearch::Extrema, result.Extrema);
}

void TAnalyser::SearchInflections(TAnalysis& result) {
  TIsolation inflections;
  ShareBudget(1);
  IsolateAll(2, intervals_, inflections, TSearch::Inflections);
  Complete(inflections, 2);
  std::vector<TCertified> certified;
  for (const TZero& zero : inflections.Zeros) {
    if (zero.Left == 0 || zero.Right == 0) {
      Uncertain(zero.Low, zero.High, TSearch::Inflections, "a zero of f'' whose sign change is not proven");
    } else if (zero.Left != zero.Right) {
      certified.push_back({zero, TFindingKind::Inflection});
    }
  }
  ReportFindings(std::move(certified), 2, TSearch::Inflections, result.Inflections);
}

bool TAnalyser::FreeOfZeros(int k, const TExact& near, const TExact& far, int zeroSign) {
  if (near == far) return true;
  if (zeroSign != 1 && zeroSign != -1) return false;
  const bool after = near < far;
  EvaluatePiece(after ? near : far, after ? far : near, k + 2);
  if (!Valid(k)) return false;
  if (SignOf(f_.Coefficient(k)) == zeroSign) return true;
  // Near the zero the enclosure may reach 0: g monotone there keeps the sign it has at far, as
  // at near it is zeroSign or the zero itself.
  if (!f_.Facts().Smooth) return false;
  const int slope = SignOf(f_.Coefficient(k + 1));
  return (slope == 1 || slope == -1) && SignAt(k, far) == zeroSign;
}

void TAnalyser::ReportFindings(std::vector<TCertified> certified, int k, TSearch search,
                               std::vector<TFinding>& list) {
  std::sort(certified.begin(), certified.end(),
            [](const TCertified& a, const TCertified& b) { return a.Zero.Low < b.Zero.Low; });
  const std::string many = k == 0 ? "roots" : k == 1 ? "extrema" : "inflections";
  const std::string one = k == 0 ? "root" : k == 1 ? "extremum" : "inflection";
  for (std::size_t i = 0; i < certified.size();) {
    // The run of findings whose rounded intervals touch or overlap, and whether each rounding
    // is proven to add no zero, and the exact intervals are apart.
    TExact low(certified[i].Zero.Low.Down()), high(certified[i].Zero.High.Up());
    bool proven = true, apart = true;
    std::size_t end = i;
    for (;; ++end) {
      const TZero& zero = certified[end].Zero;
      proven = proven && FreeOfZeros(k, zero.Low, TExact(zero.Low.Down()), zero.Left) &&
               FreeOfZeros(k, zero.High, TExact(zero.High.Up()), zero.Right);
      if (end + 1 == certified.size()) break;
      const TZero& next = certified[end + 1].Zero;
      if (high < TExact(next.Low.Down())) break;
      apart = apart && zero.High < next.Low;
      if (high < TExact(next.High.Up())) high = TExact(next.High.Up());
    }
    if (end == i && proven) {
      list.push_back(FindingOf(certified[i]));
    } else if (end > i && apart) {
      Uncertain(low, high, search,
                "not decided: two or more " + many + " whose intervals touch or overlap in doubles");
    } else {
      Uncertain(low, high, search, "not decided: in doubles the interval is not proven to hold one " + one);
    }
    i = end + 1;
  }
}

void TAnalyser::Finish(TAnalysis& result) {
  std::sort(uncertain_.begin(), uncertain_.end(), [](const TRegion& a, const TRegion& b) {
    if (!(a.A == b.A)) return a.A < b.A;
    if (!(a.B == b.B)) return a.B < b.B;
    return a.Search < b.Search;
  });
  // Adjacent regions of one search and reason read as one. The regions of one search and
  // reason do not overlap, so in this order only the last of them can join the next.
  std::vector<TRegion> joined;
  std::map<std::pair<TSearch, std::string>, std::size_t> last;
  for (const TRegion& region : uncertain_) {
    const auto key = std::make_pair(region.Search, region.Reason);
    const auto found = last.find(key);
    if (found != last.end() && joined[found->second].B == region.A) {
      joined[found->second].B = region.B;
    } else {
      last[key] = joined.size();
      joined.push_back(region);
    }
  }
  for (const TRegion& region : joined) {
    result.Uncertain.push_back({region.A.Down(), region.B.Up(), region.Search, region.Reason});
  }
  const auto byX = [](const TFinding& a, const TFinding& b) { return a.Low < b.Low; };
  std::sort(result.Roots.begin(), result.Roots.end(), byX);
  std::sort(result.Extrema.begin(), result.Extrema.end(), byX);
  std::sort(result.Inflections.begin(), result.Inflections.end(), byX);
  result.Evaluations = evaluations_;
}

namespace {

// The nearest double to the ball's value, when the ball proves it.
std::optional<double> NearestDouble(const arb_t value) {
  if (!arb_is_finite(value)) return std::nullopt;
  TExact low, high;
  arb_get_lbound_arf(low.v, value, 2 * MaxBits);
  arb_get_ubound_arf(high.v, value, 2 * MaxBits);
  const double a = arf_get_d(low.v, ARF_RND_NEAR);
  const double b = arf_get_d(high.v, ARF_RND_NEAR);
  if (a != b && !(a == 0 && b == 0)) return std::nullopt;
  return a == 0 ? 0.0 : a;
}

// Why nothing is decided where the analysis failed inside (an allocation that failed included).
constexpr char OutgrewReason[] = "not decided: the numbers outgrew the analysis's limits";

// The analysis that decides nothing over [xmin, xmax]: every search uncertain there for reason.
TAnalysis NothingDecided(double xmin, double xmax, const std::string& reason) {
  TAnalysis result;
  for (TSearch search : {TSearch::Extrema, TSearch::Gaps, TSearch::Inflections, TSearch::Roots})
    result.Uncertain.push_back({xmin, xmax, search, reason});
  result.Integral.Reason = reason;
  return result;
}

// The point evaluator of a formula whose compilation failed inside: it proves nothing.
class TUndecidedPointEvaluator final : public TPointEvaluator {
 public:
  TPointValue ValueAt(double) override { return {}; }
  TPointEnclosure EncloseAt(double) override { return {}; }
};

class TBallPointEvaluator final : public TPointEvaluator {
 public:
  explicit TBallPointEvaluator(const TTranslationView& formula) : f_(formula) {}

  // Both prove nothing where the evaluation fails inside.
  TPointValue ValueAt(double x) override {
    try {
      return ProvenValueAt(x);
    } catch (...) {
      return {};
    }
  }
  TPointEnclosure EncloseAt(double x) override {
    try {
      return ProvenEnclosureAt(x);
    } catch (...) {
      return {};
    }
  }

 private:
  TPointValue ProvenValueAt(double x) {
    TPointValue result;
    arb_set_d(ball_.v, x);
    // Most points are proven at the first precision; a value near a rounding boundary, or a
    // cancellation, takes more bits. What stays unproven at the last is left out.
    for (slong prec = 64; prec <= MaxBits; prec *= 4) {
      f_.Evaluate(ball_.v, 2, prec, TSides::TwoSided);
      const TBallFacts& facts = f_.Facts();
      if (facts.Nowhere) return {};
      if (!result.Value && facts.Finite) result.Value = NearestDouble(f_.Coefficient(0));
      if (!result.Slope && facts.Smooth) result.Slope = NearestDouble(f_.Coefficient(1));
      if (result.Value && result.Slope) break;
    }
    return result;
  }

  TPointEnclosure ProvenEnclosureAt(double x) {
    TPointEnclosure result;
    arb_set_d(ball_.v, x);
    f_.Evaluate(ball_.v, 2, Bits, TSides::TwoSided);
    if (f_.Facts().Finite) result.Value = EnclosureOf(f_.Coefficient(0));
    if (f_.Facts().Smooth) result.Slope = EnclosureOf(f_.Coefficient(1));
    return result;
  }

  TBallFormula f_;
  TBall ball_;
};

// The entry points end every failure inside the library here: a formula the analysis cannot
// take is refused, a cancelled analysis decides nothing for that reason, and anything else (an
// allocation that failed, say) decides nothing, so that no exception reaches the caller.
std::optional<TAnalysis> AnalyseEntry(const TTranslationView& formula, double xmin, double xmax,
                                      const TAnalysisBudget& budget, std::string& refusal) {
  try {
    TBallFormula f(formula);
    return TAnalyser(f, xmin, xmax, budget).Run();
  } catch (const EAnalysisError& error) {
    refusal = error.what();
    return std::nullopt;
  } catch (const TCancelled&) {
    return NothingDecided(xmin, xmax, CancelledReason);
  } catch (...) {
    return NothingDecided(xmin, xmax, OutgrewReason);
  }
}

std::unique_ptr<TPointEvaluator> PointEntry(const TTranslationView& formula, std::string& refusal) {
  try {
    return std::make_unique<TBallPointEvaluator>(formula);
  } catch (const EAnalysisError& error) {
    refusal = error.what();
    return nullptr;
  } catch (...) {
    return std::make_unique<TUndecidedPointEvaluator>();
  }
}

void ReleaseThreadMemoryEntry() { flint_cleanup(); }

constexpr TAnalysisLibrary Library = {AnalyseEntry, PointEntry, ReleaseThreadMemoryEntry};

}  // namespace

}  // namespace analysis_detail

extern "C" const TAnalysisLibrary* CurvanaAnalysisLibrary() { return &analysis_detail::Library; }
