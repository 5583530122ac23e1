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
  // An enclosure beyond the doubles' range tells nothing a double can say: no value is given.
  const auto told = [](const TExtremeValue& value) -> std::optional<TExtremeValue> {
    if (!std::isfinite(value.Y.Value) || !std::isfinite(value.Y.Error)) return std::nullopt;
    return value;
  };
  result.Highest = told(ExtremeOf(values, true));
  result.Lowest = told(ExtremeOf(values, false));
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
  values.insert(values.end(), candidates.Bounds.begin(), candidates.Bounds.end());
  return true;
}

void TAnalyser::IntegrateAcrossGaps(acb_t value, long left, long gaps) {
  acb_zero(value);
  // Across a gap with proven limits the integral is that over the gap, its width times f's
  // bounds there, and Arb's integration on each side. Each gap takes the integration more
  // subintervals and evaluations to close in on, and the goal for the error grows with the
  // square root of their number, so that a thousand jumps are closed in on within the budget.
  gaps = std::max(1L, gaps);
  TExact from = xmin_;
  acb_calc_integrate_opt_t options;
  acb_calc_integrate_opt_init(options);
  options->depth_limit = 400 + 4 * gaps;
  options->eval_limit = std::min(200000L + 1000L * gaps, left) / static_cast<long>(bounded_.size() + 1);
  TMagnitude tolerance;  // 2^-46, about 1.4e-14, for one gap or none
  mag_set_ui_2exp_si(tolerance.v, static_cast<ulong>(std::sqrt(static_cast<double>(gaps))), -46);
  TIntegrand integrand{f_, evaluations_, budget_.Cancel};
  const auto integrate = [&](const TExact& to) {
    TComplexBall a, b;
    arb_set_arf(acb_realref(a.v), from.v);
    arb_set_arf(acb_realref(b.v), to.v);
    TComplexBall part;
    acb_calc_integrate(part.v, Integrand, &integrand, a.v, b.v, 60, tolerance.v, options, Bits);
    acb_add(value, value, part.v, Bits);
  };
  for (const auto& [gap, bounds] : bounded_) {
    integrate(gap.A);
    TBall width, part;
    arb_set_arf(width.v, gap.B.v);
    arb_sub_arf(width.v, width.v, gap.A.v, Bits);
    arb_mul(part.v, width.v, bounds.v, Bits);
    arb_add(acb_realref(value), acb_realref(value), part.v, Bits);
    from = gap.B;
  }
  integrate(xmax_);
}

void TAnalyser::Integrate(TAnalysis& result, std::optional<TGapKind> infinite) {
  if (infinite && ProveNoIntegral(result.Integral)) return;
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
  TComplexBall value;
  IntegrateAcrossGaps(value.v, left, static_cast<long>(result.Gaps.size()));
  if (Cancelled()) throw TCancelled{};
  const bool real = arb_is_finite(acb_realref(value.v)) && arb_contains_zero(acb_imagref(value.v));
  const TEnclosure enclosure = EnclosureOf(acb_realref(value.v));
  if (real && std::isfinite(enclosure.Value) && std::isfinite(enclosure.Error)) {
    result.Integral.Value = enclosure;
  } else if (real) {
    result.Integral.Reason = "the integral's enclosure is beyond the range of doubles";
  } else {
    result.Integral.Reason = "the integral was not proven within the budget";
  }
}

bool TAnalyser::ProveNoIntegral(TIntegral& integral) {
  // A proof that the integral does not exist, on any gap, comes before what is not proven.
  std::string unproven;
  for (const TPiece& gap : gaps_) {
    // A gap whose limits are proven (a removable point, a jump) bounds f: it is integrated across.
    if (std::any_of(bounded_.begin(), bounded_.end(), [&](const auto& bounded) {
          return bounded.first.A == gap.A && bounded.first.B == gap.B;
        }))
      continue;
    EvaluatePiece(gap.A, gap.B, 1);
    if (f_.Facts().Finite) continue;
    char text[64];
    std::snprintf(text, sizeof text, "%.8g", Midpoint(gap.A, gap.B).Nearest());
    const std::string where(text);
    const bool nowhere = std::any_of(nowhere_.begin(), nowhere_.end(), [&](const TPiece& piece) {
      return piece.A < gap.B && gap.A < piece.B;
    });
    if (nowhere) {
      integral.Reason = "f is not defined on an interval near x = " + where;
      integral.Proven = true;
      return true;
    }
    GatherGapValues(gap);
    if (AbsDiverges(f_.Root())) {
      integral.Reason = "f has a pole near x = " + where + ", where the integral of |f| diverges";
      integral.Proven = true;
      return true;
    }
    if (!unproven.empty()) continue;
    TPoleSides sides = TPoleSides::Both;
    const TGapKind kind = GapKind(gap, sides);
    const std::string notProven = ", where the integral is not proven";
    unproven = kind == TGapKind::Pole        ? "f has a pole near x = " + where + notProven
               : kind == TGapKind::Undefined ? "f is not defined at a point near x = " + where + notProven
                                             : "f is not proven finite near x = " + where;
  }
  integral.Reason = unproven;
  return !unproven.empty();
}

bool TAnalyser::AbsDiverges(int index) {
  const TBallNode& node = f_.Nodes()[index];
  switch (node.Kind) {
    case TBallNode::Number:
    case TBallNode::X:
    case TBallNode::Zero: return false;
    // |p + r| >= |p| - sup |r|, and |p r| >= |p| inf |r|.
    case TBallNode::Add:
    case TBallNode::Sub:
    case TBallNode::Mul: {
      const bool nonzero = node.Kind == TBallNode::Mul;
      return (AbsDiverges(node.Left) && Keeps(node.Right, nonzero)) ||
             (AbsDiverges(node.Right) && Keeps(node.Left, nonzero));
    }
    // |p / q| >= inf |p| / (C |x - p0|) where q, Lipschitz, vanishes at p0; or >= |p| / sup |q|.
    case TBallNode::Div:
      return (Vanishes(node.Right) && Keeps(node.Left, true)) ||
             (AbsDiverges(node.Left) && Keeps(node.Right, true));
    case TBallNode::Function: break;
  }
  const int u = node.Left;
  TBall zero;
  switch (static_cast<TFunctionCode>(node.Code)) {
    case fnTg:
    case fnSec:
    case fnCtg:
    case fnCosec: return DenominatorCrossesOnce(node);
    case fnCth: return CrossesOnce(u, zero.v);  // |cth u| >= 1 / |sh u|, and sh u <= C |u|
    case fnSqr:
    case fnAbs:
    case fnKub: return AbsDiverges(u);  // |g|^2 and |g|^3 pass |g| where |g| > 1
    default: return false;  // LN, LG and ARTH grow like a logarithm, whose integral converges
  }
}

}  // namespace analysis_detail
