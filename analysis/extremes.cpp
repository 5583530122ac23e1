// The values of f that the analysis reports: the enclosure at each finding, the highest and
// lowest values over the range, and the integral.
#include <acb_calc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "analysisprivate.h"

namespace analysis_detail {

namespace {

// The highest (or lowest) value among the candidates, one of them defined: it lies between the
// best bound that some defined candidate surely reaches and the best bound any may reach, and it
// is attained among the candidates that may reach it.
TExtremeValue ExtremeOf(const std::vector<TCandidate>& values, bool highest) {
  const TCandidate& first =
      *std::find_if(values.begin(), values.end(), [](const TCandidate& c) { return c.Defined; });
  TExact sure = highest ? first.Low : first.High;
  TExact reach = sure;
  for (const TCandidate& c : values) {
    if (c.Defined && (highest ? sure < c.Low : c.High < sure)) sure = highest ? c.Low : c.High;
    if (highest ? reach < c.High : c.Low < reach) reach = highest ? c.High : c.Low;
  }
  TExact from, to;
  bool any = false;
  for (const TCandidate& c : values) {
    if (highest ? c.High < sure : sure < c.Low) continue;
    if (!any || c.A < from) from = c.A;
    if (!any || to < c.B) to = c.B;
    any = true;
  }
  TExtremeValue value;
  value.Low = from.Down();
  value.High = to.Up();
  value.X = Midpoint(from, to).Nearest();
  TBall y;
  SetExactInterval(y.v, highest ? sure.v : reach.v, highest ? reach.v : sure.v);
  value.Y = EnclosureOf(y.v);
  return value;
}

// The formula that acb_calc_integrate evaluates, the count of evaluations it adds to, and the
// caller's cancel flag (or none).
struct TIntegrand {
  TBallFormula& Formula;
  long& Evaluations;
  const std::atomic<bool>* Cancel;
};

// Once cancelled, f reads 0, which lets the integration end at once; its result is dropped.
int Integrand(acb_ptr result, const acb_t z, void* integrand, slong order, slong prec) {
  TIntegrand& f = *static_cast<TIntegrand*>(integrand);
  if (f.Cancel && f.Cancel->load(std::memory_order_relaxed)) {
    acb_zero(result);
    return 0;
  }
  f.Evaluations += static_cast<long>(f.Formula.Nodes().size());
  f.Formula.EvaluateComplex(result, z, order == 1, prec);
  return 0;
}

}  // namespace

void TAnalyser::EncloseOn(arb_t value, const TExact& a, const TExact& b) {
  if (a == b) {
    EvaluatePoint(a, 1);
    arb_set(value, f_.Coefficient(0));
    if (!f_.Facts().Finite) arb_indeterminate(value);
    return;
  }
  EvaluatePiece(a, b, 2);
  if (!f_.Facts().Finite) {
    arb_indeterminate(value);
    return;
  }
  arb_set(value, f_.Coefficient(0));
  if (!f_.Facts().Smooth) return;
  TBall spread;
  const TExact m = Midpoint(a, b);
  CentredSpread(spread.v, m, f_.Coefficient(1));
  EvaluatePoint(m, 1);
  if (!f_.Facts().Finite) return;
  arb_add(spread.v, spread.v, f_.Coefficient(0), Bits);
  IntersectKeepingEnds(value, spread.v, Bits);
}

TFinding TAnalyser::FindingOf(const TCertified& certified) {
  const TZero& zero = certified.Zero;
  TFinding finding;
  finding.Low = zero.Low.Down();
  finding.High = zero.High.Up();
  finding.X = Midpoint(zero.Low, zero.High).Nearest();
  TBall y;
  EncloseOn(y.v, zero.Low, zero.High);
  finding.Y = EnclosureOf(y.v);
  finding.Kind = certified.Kind;
  return finding;
}

void TAnalyser::ExtremeValues(TAnalysis& result, const TExtremeCandidates& candidates) {
  std::vector<TCandidate> values;
  if (!candidates.Bounded || !BoundCandidates(candidates, values)) return;
  // f defined nowhere among them has no highest or lowest value.
  if (std::none_of(values.begin(), values.end(), [](const TCandidate& c) { return c.Defined; })) return;
  result.Highest = ExtremeOf(values, true);
  result.Lowest = ExtremeOf(values, false);
}

bool TAnalyser::BoundCandidates(const TExtremeCandidates& candidates, std::vector<TCandidate>& values) {
  TBall value;
  const auto add = [&](const TPiece& piece, bool defined) {
    TCandidate candidate{piece.A, piece.B, {}, {}, defined};
    arb_get_lbound_arf(candidate.Low.v, value.v, Bits);
    arb_get_ubound_arf(candidate.High.v, value.v, Bits);
    values.push_back(candidate);
  };
  for (const TPiece& piece : candidates.Pieces) {
    EncloseOn(value.v, piece.A, piece.B);
    if (!arb_is_finite(value.v)) return false;
    add(piece, true);
  }
  for (const TPiece& piece : candidates.DefinedParts) {
    if (!DefinedPartFinite(piece.A, piece.B)) return false;
    arb_set(value.v, f_.Coefficient(0));
    // The bounds hold wherever f is defined; they are reached only where it is.
    const TBall bounds = value;
    const bool defined = DefinedPointIn(piece);
    arb_set(value.v, bounds.v);
    add(piece, defined);
  }
  return true;
}

void TAnalyser::Integrate(TAnalysis& result, std::optional<TGapKind> infinite) {
  for (std::size_t i = 0; i < result.Gaps.size() && infinite; ++i) {
    const TGap& gap = result.Gaps[i];
    EvaluatePiece(TExact(gap.Low), TExact(gap.High), 1);
    if (f_.Facts().Finite) continue;
    char where[64];
    std::snprintf(where, sizeof where, "%.8g", (gap.Low + gap.High) / 2);
    result.Integral.Reason = (gap.Kind == TGapKind::Undefined ? "f is not defined near x = "
                                                              : "f is not finite near x = ") +
                             std::string(where);
    return;
  }
  for (const TRegion& region : uncertain_) {
    if (region.Search == TSearch::Gaps) {
      result.Integral.Reason = "the gaps are not all known";
      return;
    }
  }
  // What is left of the budget bounds the integration's evaluations too.
  const long nodes = static_cast<long>(f_.Nodes().size());
  const long left = std::max(0L, budget_.Evaluations - evaluations_) / nodes;
  if (left == 0) {
    result.Integral.Reason = "the integral was not proven within the budget";
    return;
  }
  TComplexBall a, b, value;
  arb_set_arf(acb_realref(a.v), xmin_.v);
  arb_set_arf(acb_realref(b.v), xmax_.v);
  acb_calc_integrate_opt_t options;
  acb_calc_integrate_opt_init(options);
  options->depth_limit = 400;
  options->eval_limit = std::min(200000L, left);
  TMagnitude tolerance;
  mag_set_ui_2exp_si(tolerance.v, 1, -46);  // about 1.4e-14
  TIntegrand integrand{f_, evaluations_, budget_.Cancel};
  acb_calc_integrate(value.v, Integrand, &integrand, a.v, b.v, 60, tolerance.v, options, Bits);
  if (Cancelled()) throw TCancelled{};
  const bool real = arb_is_finite(acb_realref(value.v)) && arb_contains_zero(acb_imagref(value.v));
  const TEnclosure enclosure = EnclosureOf(acb_realref(value.v));
  if (real && std::isfinite(enclosure.Value) && std::isfinite(enclosure.Error)) {
    result.Integral.Value = enclosure;
  } else if (real) {
    result.Integral.Reason = "the integral is beyond the range of doubles";
  } else {
    result.Integral.Reason = "the integral was not proven within the budget";
  }
}

}  // namespace analysis_detail
