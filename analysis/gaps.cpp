// The gaps: the pieces where f is not proven finite and continuous, narrowed by halving, the
// intervals between them, and what each gap is proven to hold.
#include <algorithm>

#include "analysisprivate.h"

namespace analysis_detail {

void TAnalyser::FindGapsAndIntervals() {
  std::vector<TPiece> gapPieces, good;
  ShareBudget(2);
  queue_.push_back({xmin_, xmax_, 0});
  RunQueue([&](const TQueued& piece) { FindGaps(piece.A, piece.B, piece.Depth, gapPieces, good, nowhere_); });
  // Adjacent pieces join into the gaps and the intervals between them.
  const auto join = [](std::vector<TPiece> pieces) {
    std::sort(pieces.begin(), pieces.end(), [](const TPiece& a, const TPiece& b) { return a.A < b.A; });
    std::vector<TPiece> joined;
    for (const TPiece& piece : pieces) {
      if (!joined.empty() && joined.back().B == piece.A) joined.back().B = piece.B;
      else joined.push_back(piece);
    }
    return joined;
  };
  gaps_ = join(gapPieces);
  intervals_ = join(good);
}

void TAnalyser::FindGaps(const TExact& a, const TExact& b, int depth, std::vector<TPiece>& gapPieces,
                         std::vector<TPiece>& good, std::vector<TPiece>& nowhere) {
  if (!Spend()) {
    Uncertain(a, b, TSearch::Gaps, BudgetReason);
    gapPieces.push_back({a, b});
    return;
  }
  EvaluatePiece(a, b, 1);
  const TBallFacts facts = f_.Facts();
  if (facts.Continuous) {
    good.push_back({a, b});
  } else if (facts.Nowhere) {
    gapPieces.push_back({a, b});
    nowhere.push_back({a, b});
  } else if (Narrow(a, b)) {
    gapPieces.push_back({a, b});
  } else {
    QueueHalves(a, b, depth);
  }
}

void TAnalyser::ClassifyGaps(TAnalysis& result, TExtremeCandidates& candidates) {
  for (const TPiece& gap : gaps_) {
    const TGapKind kind = GapKind(gap, nowhere_);
    result.Gaps.push_back({gap.A.Down(), gap.B.Up(), kind});
    const bool nowhereDefined = std::any_of(nowhere_.begin(), nowhere_.end(), [&](const TPiece& p) {
      return p.A == gap.A && p.B == gap.B;
    });
    // A gap where f stays finite (a jump) bounds f and can be integrated over; one where f is
    // undefined in part still bounds f where it is defined, when that part is bounded.
    EvaluatePiece(gap.A, gap.B, 1);
    const bool finite = f_.Facts().Finite;
    if (!finite && !candidates.Infinite) candidates.Infinite = kind;
    if (finite || nowhereDefined) {
      if (finite) candidates.Pieces.push_back(gap);
      continue;
    }
    if (DefinedPartFinite(gap.A, gap.B)) candidates.DefinedParts.push_back(gap);
    else candidates.Bounded = false;
  }
}

TGapKind TAnalyser::GapKind(const TPiece& gap, const std::vector<TPiece>& nowhere) {
  GatherGapValues(gap);
  const TSingularity singularity = ProveSingularity(f_.Root());
  if (singularity == TSingularity::Pole) return TGapKind::Pole;
  if (singularity == TSingularity::Jump) return TGapKind::Jump;
  for (const TPiece& piece : nowhere) {
    if (!(piece.A < gap.A) && !(gap.B < piece.B)) return TGapKind::Undefined;
  }
  return UndefinedPointIn(gap) ? TGapKind::Undefined : TGapKind::Unknown;
}

void TAnalyser::GatherGapValues(const TPiece& gap) {
  const int count = static_cast<int>(f_.Nodes().size());
  gapFacts_.assign(count, {});
  gapValue_.assign(count, {});
  gapSlope_.assign(count, {});
  lowValue_.assign(count, {});
  highValue_.assign(count, {});
  EvaluatePiece(gap.A, gap.B, 2);
  for (int i = 0; i < count; ++i) {
    gapFacts_[i] = f_.NodeFacts(i);
    arb_set(gapValue_[i].v, f_.Series(i));
    arb_set(gapSlope_[i].v, f_.Series(i) + 1);
  }
  EvaluatePoint(gap.A, 1);
  for (int i = 0; i < count; ++i) arb_set(lowValue_[i].v, f_.Series(i));
  EvaluatePoint(gap.B, 1);
  for (int i = 0; i < count; ++i) arb_set(highValue_[i].v, f_.Series(i));
}

bool TAnalyser::UndefinedPointIn(const TPiece& gap) {
  std::vector<TExact> points = {gap.A, Midpoint(gap.A, gap.B), gap.B};
  for (int bits = 0; bits <= 20; ++bits) {
    const TExact p = NearestBinary(Midpoint(gap.A, gap.B), bits);
    if (!(p < gap.A) && !(gap.B < p)) points.push_back(p);
  }
  for (const TExact& p : points) {
    EvaluatePoint(p, 1);
    if (f_.Facts().Nowhere) return true;
  }
  return false;
}

// Whether the subexpression node minus level changes sign exactly once on the gap: it is
// smooth there, its slope excludes 0, and its values at the two ends have opposite signs.
bool TAnalyser::CrossesOnce(int node, const arb_t level, bool atAnEnd) {
  if (!gapFacts_[node].Smooth || arb_contains_zero(gapSlope_[node].v)) return false;
  TBall low, high;
  arb_sub(low.v, lowValue_[node].v, level, Bits);
  arb_sub(high.v, highValue_[node].v, level, Bits);
  const int a = SignOf(low.v), b = SignOf(high.v);
  if (atAnEnd && ((a == 0 && (b == 1 || b == -1)) || (b == 0 && (a == 1 || a == -1)))) return true;
  return Opposite(a, b);
}

TSingularity TAnalyser::ProveSingularity(int index) {
  const TBallNode& node = f_.Nodes()[index];
  switch (node.Kind) {
    case TBallNode::Number:
    case TBallNode::X:
    case TBallNode::Zero: return TSingularity::None;
    case TBallNode::Add:
    case TBallNode::Sub: return SingularityOfEither(node, false);
    case TBallNode::Mul: return SingularityOfEither(node, true);
    case TBallNode::Div: {
      // p / q with q crossing 0 once and p away from 0 grows past every bound on both sides.
      TBall zero;
      if (CrossesOnce(node.Right, zero.v) && Keeps(node.Left, true)) return TSingularity::Pole;
      const TSingularity left = ProveSingularity(node.Left);
      if (left != TSingularity::None && Keeps(node.Right, true)) return left;
      return TSingularity::None;
    }
    case TBallNode::Function: return ProveFunctionSingularity(node);
  }
  return TSingularity::None;
}

TSingularity TAnalyser::SingularityOfEither(const TBallNode& node, bool nonzero) {
  const TSingularity left = ProveSingularity(node.Left);
  if (left != TSingularity::None && Keeps(node.Right, nonzero)) return left;
  const TSingularity right = ProveSingularity(node.Right);
  if (right != TSingularity::None && Keeps(node.Left, nonzero)) return right;
  return TSingularity::None;
}

TSingularity TAnalyser::ProveFunctionSingularity(const TBallNode& node) {
  const int u = node.Left;
  TBall zero;
  switch (static_cast<TFunctionCode>(node.Code)) {
    case fnTg:     // sin / cos
    case fnSec:    // 1 / cos
    case fnCtg:    // cos / sin
    case fnCosec:  // 1 / sin
      return DenominatorCrossesOnce(node) ? TSingularity::Pole : TSingularity::None;
    case fnCth:  // CH / SH, and SH is 0 only at 0
      return CrossesOnce(u, zero.v) ? TSingularity::Pole : TSingularity::None;
    case fnSgn:  // a jump at 0, also where u is 0 at an end of the gap: 1 there, -1 beside it
      return CrossesOnce(u, zero.v, true) ? TSingularity::Jump : TSingularity::None;
    case fnFrac:
    case fnInt: return ProveWholeNumberJump(u);
    case fnSqr:
    case fnAbs:
    case fnKub:
      return ProveSingularity(u) == TSingularity::Pole ? TSingularity::Pole : TSingularity::None;
    default: return TSingularity::None;
  }
}

bool TAnalyser::DenominatorCrossesOnce(const TBallNode& node) {
  const int u = node.Left;
  if (!gapFacts_[u].Smooth) return false;
  const bool cosine = node.Code == fnTg || node.Code == fnSec;
  TBall low, high, slope;
  (cosine ? arb_cos : arb_sin)(low.v, lowValue_[u].v, Bits);
  (cosine ? arb_cos : arb_sin)(high.v, highValue_[u].v, Bits);
  (cosine ? arb_sin : arb_cos)(slope.v, gapValue_[u].v, Bits);
  arb_mul(slope.v, slope.v, gapSlope_[u].v, Bits);
  return Opposite(SignOf(low.v), SignOf(high.v)) && !arb_contains_zero(slope.v);
}

TSingularity TAnalyser::ProveWholeNumberJump(int u) {
  if (!gapFacts_[u].Smooth || arb_contains_zero(gapSlope_[u].v)) return TSingularity::None;
  TBall lower, upper;
  arb_min(lower.v, lowValue_[u].v, highValue_[u].v, Bits);
  arb_max(upper.v, lowValue_[u].v, highValue_[u].v, Bits);
  TExact top, bottom, whole;
  arb_get_lbound_arf(top.v, upper.v, Bits);
  arb_get_ubound_arf(bottom.v, lower.v, Bits);
  // The whole numbers strictly between bottom and top: the highest below top, or one at most
  // that high where it takes more than ExactBits (u is huge there), is above bottom.
  arf_ceil(whole.v, top.v);
  arf_sub_ui(whole.v, whole.v, 1, ExactBits, ARF_RND_FLOOR);
  if (arf_is_zero(whole.v)) arf_sub_ui(whole.v, whole.v, 1, ExactBits, ARF_RND_FLOOR);
  if (arf_cmp(whole.v, bottom.v) > 0) return TSingularity::Jump;
  // Or at an end where u is exactly a whole number n other than 0, when INT is another
  // whole number on the rest of the gap (as on [-10, -9.99], where it is -10, then -9).
  if (!arb_is_exact(lower.v) || !arb_is_exact(upper.v)) return TSingularity::None;
  TExact inside, rest;
  arf_add(inside.v, arb_midref(lower.v), arb_midref(upper.v), ExactBits, ARF_RND_DOWN);
  arf_mul_2exp_si(inside.v, inside.v, -1);
  // A midpoint rounded to ExactBits may be an end, where INT need not be its value on the rest.
  if (arf_cmp(inside.v, arb_midref(lower.v)) <= 0 || arf_cmp(inside.v, arb_midref(upper.v)) >= 0)
    return TSingularity::None;
  if (arf_sgn(inside.v) >= 0) arf_floor(rest.v, inside.v);
  else arf_ceil(rest.v, inside.v);
  for (arf_srcptr end : {arb_midref(lower.v), arb_midref(upper.v)}) {
    if (arf_is_int(end) && !arf_is_zero(end) && !arf_equal(end, rest.v)) return TSingularity::Jump;
  }
  return TSingularity::None;
}

}  // namespace analysis_detail
