// The gaps: the pieces where f is not proven finite and continuous, narrowed by halving, the
// intervals between them, and what each gap is proven to hold.
#include <algorithm>
#include <utility>

#include "analysisprivate.h"

namespace analysis_detail {

void TAnalyser::FindGapsAndIntervals() {
  std::vector<TPiece> gapPieces, good;
  ShareBudget(2);
  queue_.push_back({xmin_, xmax_, 0});
  RunQueue([&](const TQueued& piece) { FindGaps(piece, gapPieces, good, nowhere_); });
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

void TAnalyser::FindGaps(const TQueued& piece, std::vector<TPiece>& gapPieces, std::vector<TPiece>& good,
                         std::vector<TPiece>& nowhere) {
  const TExact &a = piece.A, &b = piece.B;
  const long before = evaluations_;
  if (piece.Exact ? !SpendExact() : !Spend()) {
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
    if (!SplitAtDomainEnd(a, b, piece.Depth)) gapPieces.push_back({a, b});
  } else {
    // The exact rule's own evaluations are counted apart from the budget.
    const long rule = evaluations_;
    const bool split = SplitAtWholeNumber(a, b, piece.Depth);
    exactEvaluations_ += evaluations_ - rule;
    evaluations_ = rule;
    if (!split) QueueHalves(a, b, piece.Depth);
  }
  // And so are those of the pieces it made.
  if (piece.Exact) {
    exactEvaluations_ += evaluations_ - before;
    evaluations_ = before;
  }
}

bool TAnalyser::SplitAtWholeNumber(const TExact& a, const TExact& b, int depth) {
  EvaluatePiece(a, b, 2);
  std::vector<int> arguments;
  const std::vector<TBallNode>& nodes = f_.Nodes();
  for (const TBallNode& node : nodes) {
    if (node.Kind != TBallNode::Function || (node.Code != fnInt && node.Code != fnFrac)) continue;
    if (f_.NodeFacts(node.Left).Smooth && !arb_contains_zero(f_.Series(node.Left) + 1)) arguments.push_back(node.Left);
  }
  if (arguments.empty()) return false;
  const int count = static_cast<int>(nodes.size());
  std::vector<TBall> low(count), high(count);
  EvaluatePoint(a, 1);
  for (const int u : arguments) arb_set(low[u].v, f_.Series(u));
  EvaluatePoint(b, 1);
  for (const int u : arguments) arb_set(high[u].v, f_.Series(u));
  for (const int u : arguments) {
    if (!arb_is_exact(low[u].v) || !arb_is_exact(high[u].v)) continue;
    // A whole number at an end: the narrow piece there holds what INT does at it.
    for (const bool atLow : {true, false}) {
      if (!arf_is_int(arb_midref((atLow ? low : high)[u].v))) continue;
      TExact cut;
      if (atLow) arf_add(cut.v, a.v, gapWidth_.v, ExactBits, ARF_RND_DOWN);
      else arf_sub(cut.v, b.v, gapWidth_.v, ExactBits, ARF_RND_UP);
      if (!(a < cut) || !(cut < b)) continue;
      queue_.push_back({a, cut, depth + 1, true});
      queue_.push_back({cut, b, depth + 1, true});
      return true;
    }
    TExact p;
    if (!WholeNumberPoint(u, a, b, low[u].v, high[u].v, p)) continue;
    // A narrow piece around p holds the jump, so that no piece beside it ends at the jump.
    TExact before, after;
    arf_mul_2exp_si(before.v, gapWidth_.v, -1);
    arf_add(after.v, p.v, before.v, ExactBits, ARF_RND_DOWN);
    arf_sub(before.v, p.v, before.v, ExactBits, ARF_RND_UP);
    if (a < before && after < b) {
      queue_.push_back({a, before, depth + 1, true});
      queue_.push_back({before, after, depth + 1, true});
      queue_.push_back({after, b, depth + 1, true});
    } else {
      queue_.push_back({a, p, depth + 1, true});
      queue_.push_back({p, b, depth + 1, true});
    }
    return true;
  }
  return false;
}

bool TAnalyser::WholeNumberPoint(int u, const TExact& a, const TExact& b, const arb_t low,
                                 const arb_t high, TExact& p) {
  TExact bottom, top, whole;
  arf_min(bottom.v, arb_midref(low), arb_midref(high));
  arf_max(top.v, arb_midref(low), arb_midref(high));
  // The whole number nearest the middle of u's values, strictly between them.
  TBall middle;
  arb_set_arf(middle.v, bottom.v);
  arb_add_arf(middle.v, middle.v, top.v, Bits);
  arb_mul_2exp_si(middle.v, middle.v, -1);
  arf_floor(whole.v, arb_midref(middle.v));
  if (!(bottom < whole)) arf_add_ui(whole.v, whole.v, 1, ExactBits, ARF_RND_DOWN);
  if (!(bottom < whole) || !(whole < top)) return false;
  // Where the line through u's ends meets it, a + (whole - u(a)) (b - a) / (u(b) - u(a)).
  TBall t, span, width;
  arb_set_arf(t.v, whole.v);
  arb_sub(t.v, t.v, low, Bits);
  arb_sub(span.v, high, low, Bits);
  arb_div(t.v, t.v, span.v, Bits);
  arb_set_arf(width.v, b.v);
  arb_sub_arf(width.v, width.v, a.v, Bits);
  arb_mul(t.v, t.v, width.v, Bits);
  arb_add_arf(t.v, t.v, a.v, Bits);
  TExact estimate;
  arf_set(estimate.v, arb_midref(t.v));
  for (int bits = 0; bits <= 64; ++bits) {
    p = NearestBinary(estimate, bits);
    if (!(a < p) || !(p < b)) continue;
    EvaluatePoint(p, 1);
    TBall offset;
    arb_sub_arf(offset.v, f_.Series(u), whole.v, Bits);
    if (arb_is_zero(offset.v)) return true;
  }
  return false;
}

bool TAnalyser::SplitAtDomainEnd(const TExact& a, const TExact& b, int depth) {
  EvaluatePiece(a, b, 2);
  std::vector<std::pair<int, int>> crossings;  // the argument's node and the boundary it crosses
  const std::vector<TBallNode>& nodes = f_.Nodes();
  for (const TBallNode& node : nodes) {
    const auto code = static_cast<TFunctionCode>(node.Kind == TBallNode::Function ? node.Code : 0);
    if (node.Kind != TBallNode::Function || !HasDomainBoundary(code)) continue;
    const int u = node.Left;
    if (!f_.NodeFacts(u).Smooth || arb_contains_zero(f_.Series(u) + 1)) continue;
    const int boundaries[] = {code == fnArch ? 1 : code == fnArth ? -1 : 0, code == fnArth ? 1 : 0};
    for (const int boundary : boundaries) {
      TBall level;
      arb_set_si(level.v, boundary);
      if (arb_overlaps(f_.Series(u), level.v)) crossings.emplace_back(u, boundary);
    }
  }
  if (crossings.empty()) return false;
  const TExact middle = Midpoint(a, b);
  TExact tried;
  for (int bits = 0; bits <= 96; ++bits) {
    const TExact p = NearestBinary(middle, bits);
    if (!(a < p) || !(p < b) || (bits > 0 && p == tried)) continue;
    tried = p;
    EvaluatePoint(p, 1);
    for (const auto& [u, boundary] : crossings) {
      TBall offset;
      arb_sub_si(offset.v, f_.Series(u), boundary, Bits);
      if (!arb_is_zero(offset.v)) continue;
      queue_.push_back({a, p, depth + 1});
      queue_.push_back({p, b, depth + 1});
      return true;
    }
  }
  return false;
}

void TAnalyser::ClassifyGaps(TAnalysis& result, TExtremeCandidates& candidates) {
  std::vector<TPiece> split;
  for (const TPiece& gap : gaps_) {
    for (const TPiece& part : SplitOffPole(gap)) split.push_back(part);
  }
  gaps_ = split;
  for (const TPiece& gap : gaps_) {
    TPoleSides sides = TPoleSides::Both;
    TGapKind kind = GapKind(gap, sides);
    TGapLimits limits;
    if ((kind == TGapKind::Undefined || kind == TGapKind::Unknown) && ProveLimits(gap, limits)) {
      // Its limits are proven, and so is its kind.
      TGap found{gap.A.Down(), gap.B.Up(), limits.Kind, sides, true};
      if (limits.Kind == TGapKind::Removable) found.Limit = EnclosureOf(limits.Left.v);
      else found.Left = EnclosureOf(limits.Left.v), found.Right = EnclosureOf(limits.Right.v);
      result.Gaps.push_back(found);
      bounded_.emplace_back(gap, limits.Bounds);
      // f's bounds there hold; they need not be reached.
      TCandidate candidate{gap.A, gap.B, {}, {}, false};
      arb_get_lbound_arf(candidate.Low.v, limits.Bounds.v, Bits);
      arb_get_ubound_arf(candidate.High.v, limits.Bounds.v, Bits);
      candidates.Bounds.push_back(candidate);
      continue;
    }
    result.Gaps.push_back({gap.A.Down(), gap.B.Up(), kind, sides});
    // Every kind but unknown is a proof; rounded outward, the gap still holds what was proven.
    result.Gaps.back().Proven = kind != TGapKind::Unknown;
    const bool nowhereDefined = NowhereDefined(gap);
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

std::vector<TPiece> TAnalyser::SplitOffPole(const TPiece& gap) {
  for (const bool fromLow : {true, false}) {
    const TExact reach = NowhereReach(gap, fromLow);
    const TPiece rest = fromLow ? TPiece{reach, gap.B} : TPiece{gap.A, reach};
    // The rest must hold no piece undefined throughout, and be where f is defined on the side
    // away from the undefined part.
    if (reach == (fromLow ? gap.A : gap.B) || !(rest.A < rest.B)) continue;
    if (!(NowhereReach(rest, true) == rest.A) || !(NowhereReach(rest, false) == rest.B)) continue;
    TPoleSides sides = TPoleSides::Both;
    if (GapKind(rest, sides) != TGapKind::Pole) continue;
    if (sides != (fromLow ? TPoleSides::Right : TPoleSides::Left)) continue;
    if (fromLow) return {{gap.A, reach}, rest};
    return {rest, {reach, gap.B}};
  }
  return {gap};
}

TGapKind TAnalyser::GapKind(const TPiece& gap, TPoleSides& sides) {
  GatherGapValues(gap);
  const TSingularity singularity = ProveSingularity(f_.Root());
  if (IsPole(singularity)) {
    sides = singularity == TSingularity::PoleLeft    ? TPoleSides::Left
            : singularity == TSingularity::PoleRight ? TPoleSides::Right
                                                     : TPoleSides::Both;
    return TGapKind::Pole;
  }
  if (singularity == TSingularity::Jump) return TGapKind::Jump;
  if (NowhereDefined(gap)) return TGapKind::Undefined;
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

namespace {

// The middle of the gap, its ends, and the whole and short binary numbers in it: the points
// where a gap is probed for what f is there.
std::vector<TExact> ProbePoints(const TPiece& gap) {
  std::vector<TExact> points = {gap.A, Midpoint(gap.A, gap.B), gap.B};
  for (int bits = 0; bits <= 20; ++bits) {
    const TExact p = NearestBinary(Midpoint(gap.A, gap.B), bits);
    if (!(p < gap.A) && !(gap.B < p)) points.push_back(p);
  }
  return points;
}

}  // namespace

bool TAnalyser::UndefinedPointIn(const TPiece& gap) {
  for (const TExact& p : ProbePoints(gap)) {
    EvaluatePoint(p, 1);
    if (f_.Facts().Nowhere) return true;
  }
  return false;
}

bool TAnalyser::DefinedPointIn(const TPiece& gap) {
  for (const TExact& p : ProbePoints(gap)) {
    EvaluatePoint(p, 1);
    if (f_.Facts().Finite) return true;
  }
  return false;
}

namespace {

// The limit of ARCTG, ARCCTG (pi/2 - arctan) or TH as its argument tends to sign * infinity,
// and a ball holding its values wherever the argument has that sign; false for other functions.
bool LimitAtInfinity(TFunctionCode code, int sign, arb_t limit, arb_t range) {
  TBall low, high;
  if (code == fnTh) {
    arb_set_si(limit, sign);
  } else if (code == fnArctg || code == fnArcctg) {
    arb_const_pi(limit, Bits);
    arb_mul_2exp_si(limit, limit, -1);
    if (sign < 0) arb_neg(limit, limit);
    if (code == fnArcctg) {
      arb_neg(limit, limit);
      arb_const_pi(low.v, Bits);
      arb_mul_2exp_si(low.v, low.v, -1);
      arb_add(limit, limit, low.v, Bits);
    }
  } else {
    return false;
  }
  // The values lie between the limit and the value at 0 (0, or pi/2 for ARCCTG).
  if (code == fnArcctg) {
    arb_const_pi(low.v, Bits);
    arb_mul_2exp_si(low.v, low.v, -1);
  }
  arb_union(range, limit, low.v, Bits);
  return true;
}

}  // namespace

bool TAnalyser::ExtendQuotients(const TPiece& gap, const TExact& c, TExtensions& extensions) {
  const std::vector<TBallNode>& nodes = f_.Nodes();
  std::vector<std::pair<int, int>> quotients;  // a removable quotient's node and order
  EvaluatePoint(c, MaxSeriesLength);
  for (int i = 0; i < static_cast<int>(nodes.size()); ++i) {
    const TBallNode& node = nodes[i];
    if (f_.NodeFacts(i).Finite || node.Kind != TBallNode::Div) continue;
    const int p = node.Left, q = node.Right;
    if (!f_.NodeFacts(p).Smooth || !f_.NodeFacts(q).Smooth) continue;
    int k = 0;
    while (k <= 2 && arb_is_zero(f_.Series(p) + k) && arb_is_zero(f_.Series(q) + k)) ++k;
    if (k == 0 || k > 2 || !arb_is_nonzero(f_.Series(q) + k)) continue;
    quotients.emplace_back(i, k);
    TBall value;
    arb_div(value.v, f_.Series(p) + k, f_.Series(q) + k, Bits);
    extensions.Left.emplace_back(i, value);
    extensions.Right.emplace_back(i, value);
  }
  // Over the gap, p / q lies in p_k / q_k wherever q is not 0, which is everywhere but c.
  EvaluatePiece(gap.A, gap.B, MaxSeriesLength);
  for (const auto& [i, k] : quotients) {
    const int p = nodes[i].Left, q = nodes[i].Right;
    if (!f_.NodeFacts(p).Smooth || !f_.NodeFacts(q).Smooth || !arb_is_nonzero(f_.Series(q) + k)) return false;
    TBall value;
    arb_div(value.v, f_.Series(p) + k, f_.Series(q) + k, Bits);
    extensions.OnGap.emplace_back(i, value);
  }
  return true;
}

void TAnalyser::ExtendAtInfinity(TExtensions& extensions) {
  const std::vector<TBallNode>& nodes = f_.Nodes();
  for (int i = 0; i < static_cast<int>(nodes.size()); ++i) {
    const TBallNode& node = nodes[i];
    if (node.Kind != TBallNode::Function || nodes[node.Left].Kind != TBallNode::Div) continue;
    const TBallNode& u = nodes[node.Left];
    TBall zero;
    if (!CrossesOnce(u.Right, zero.v) || !Keeps(u.Left, true)) continue;
    const int sign = SignOf(gapValue_[u.Left].v);
    const int before = sign * SignOf(lowValue_[u.Right].v), after = sign * SignOf(highValue_[u.Right].v);
    TBall toLeft, toRight, rangeLeft, rangeRight;
    const auto code = static_cast<TFunctionCode>(node.Code);
    if (!LimitAtInfinity(code, before, toLeft.v, rangeLeft.v)) continue;
    LimitAtInfinity(code, after, toRight.v, rangeRight.v);
    arb_union(rangeLeft.v, rangeLeft.v, rangeRight.v, Bits);
    extensions.Left.emplace_back(i, toLeft);
    extensions.Right.emplace_back(i, toRight);
    extensions.OnGap.emplace_back(i, rangeLeft);
  }
}

bool TAnalyser::ProveLimits(const TPiece& gap, TGapLimits& limits) {
  const std::vector<TExact> probes = ProbePoints(gap);
  const auto undefined = std::find_if(probes.begin(), probes.end(), [&](const TExact& p) {
    EvaluatePoint(p, 1);
    return f_.Facts().Nowhere;
  });
  // Without a point where f is proven undefined, the limits are enclosed over the whole gap.
  const bool atPoint = undefined != probes.end();
  TExtensions extensions;
  if (atPoint && !ExtendQuotients(gap, *undefined, extensions)) return false;
  ExtendAtInfinity(extensions);
  if (extensions.OnGap.empty()) return false;
  // f with these nodes extended must be continuous over the gap: its values at the point are
  // then its limits from either side.
  f_.Extend(extensions.OnGap);
  EvaluatePiece(gap.A, gap.B, 1);
  bool finite = f_.Facts().Continuous && arb_is_finite(f_.Coefficient(0));
  arb_set(limits.Bounds.v, f_.Coefficient(0));
  for (auto* side : {&extensions.Left, &extensions.Right}) {
    f_.Extend(*side);
    if (atPoint) EvaluatePoint(*undefined, 1);
    else EvaluatePiece(gap.A, gap.B, 1);
    finite = finite && f_.Facts().Finite && arb_is_finite(f_.Coefficient(0));
    arb_set((side == &extensions.Left ? limits.Left : limits.Right).v, f_.Coefficient(0));
  }
  f_.Extend({});
  if (!finite) return false;
  // The same extensions on both sides give the same limit at the one point where f is undefined,
  // and so do limits that are one and the same exact number.
  bool same = true;
  for (std::size_t j = 0; j < extensions.Left.size(); ++j)
    same = same && arb_equal(extensions.Left[j].second.v, extensions.Right[j].second.v);
  same = same || (arb_is_exact(limits.Left.v) && arb_equal(limits.Left.v, limits.Right.v));
  if (atPoint && same) {
    limits.Kind = TGapKind::Removable;
    return true;
  }
  if (!arb_overlaps(limits.Left.v, limits.Right.v)) {
    limits.Kind = TGapKind::Jump;
    return true;
  }
  return false;
}

TExact TAnalyser::NowhereReach(const TPiece& gap, bool fromLow) const {
  // The nowhere pieces are found in the order of the queue, not of x.
  std::vector<TPiece> pieces;
  for (const TPiece& piece : nowhere_) {
    if (!(piece.B < gap.A) && !(gap.B < piece.A)) pieces.push_back(piece);
  }
  std::sort(pieces.begin(), pieces.end(), [&](const TPiece& a, const TPiece& b) {
    return fromLow ? a.A < b.A : b.B < a.B;
  });
  TExact reached = fromLow ? gap.A : gap.B;
  for (const TPiece& piece : pieces) {
    if (fromLow ? reached < piece.A : piece.B < reached) break;
    if (fromLow ? reached < piece.B : piece.A < reached) reached = fromLow ? piece.B : piece.A;
  }
  return reached;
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
      // p / q with q continuous and 0 at a point, and p away from 0, grows past every bound on
      // both sides of it.
      if (Vanishes(node.Right) && Keeps(node.Left, true)) return TSingularity::Pole;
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
    case fnKub: {
      const TSingularity inner = ProveSingularity(u);
      return IsPole(inner) ? inner : TSingularity::None;
    }
    case fnLn:
    case fnLg: return OneSidedPole(u, 0, 1);
    case fnArth: {
      const TSingularity above = OneSidedPole(u, 1, -1);
      return above != TSingularity::None ? above : OneSidedPole(u, -1, 1);
    }
    default: return TSingularity::None;
  }
}

bool TAnalyser::Vanishes(int index) {
  TBall zero;
  if (CrossesOnce(index, zero.v)) return true;
  const TBallNode& node = f_.Nodes()[index];
  if (node.Kind == TBallNode::Mul) {
    return (Vanishes(node.Left) && (Keeps(node.Right, true) || Vanishes(node.Right))) ||
           (Keeps(node.Left, true) && Vanishes(node.Right));
  }
  if (node.Kind != TBallNode::Function) return false;
  const auto code = static_cast<TFunctionCode>(node.Code);
  return (code == fnSqr || code == fnAbs || code == fnKub) && Vanishes(node.Left);
}

TSingularity TAnalyser::OneSidedPole(int u, int level, int definedSign) {
  if (!gapFacts_[u].Smooth) return TSingularity::None;
  const int slope = SignOf(gapSlope_[u].v);
  if (slope != 1 && slope != -1) return TSingularity::None;
  TBall low, high;
  arb_sub_si(low.v, lowValue_[u].v, level, Bits);
  arb_sub_si(high.v, highValue_[u].v, level, Bits);
  const int a = SignOf(low.v), b = SignOf(high.v);
  if (a == 0 && b == definedSign) return TSingularity::PoleRight;
  if (b == 0 && a == definedSign) return TSingularity::PoleLeft;
  if (Opposite(a, b)) return b == definedSign ? TSingularity::PoleRight : TSingularity::PoleLeft;
  return TSingularity::None;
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
