// The zeros of f, f' and f'': the pieces of the intervals between the gaps where each keeps
// one sign, the certified intervals of its zeros, and from those of f' the roots of f.
#include <algorithm>

#include "analysisprivate.h"

namespace analysis_detail {

namespace {

// Why f^(k) or its slope is not proven on a piece with these facts: what was not proven, as a
// kink of ABS is only possible where its argument's ball holds 0.
std::string SingularReason(int k, const TBallFacts& facts) {
  return facts.Kink                     ? "f' is not proven continuous here (a possible kink)"
         : k == 0 && !facts.Continuous ? "f is not proven continuous here"
                                       : "a derivative is not proven finite and continuous here";
}

// The proven fact that f^(k) is 0 throughout a piece, which leaves its zeros undecided.
std::string ZeroThroughoutReason(int k) {
  return std::string(k == 0 ? "f" : k == 1 ? "f'" : "f''") + " is 0 throughout the piece";
}

// Where f' keeps one sign, f is strictly monotone: adjacent such pieces of one sign join into
// runs, each holding at most one root.
std::vector<TSignPiece> MonotoneRuns(const std::vector<TSignPiece>& signs) {
  std::vector<TSignPiece> runs;
  for (const TSignPiece& piece : signs) {
    if (!runs.empty() && runs.back().B == piece.A && runs.back().Sign == piece.Sign) runs.back().B = piece.B;
    else runs.push_back(piece);
  }
  return runs;
}

// Notes a root at the exact point p, with the signs of f just before and after it where known
// (0 where not); a point noted before gains the signs it lacked.
void NotePointRoot(std::vector<TZero>& points, const TExact& p, int left, int right) {
  for (TZero& known : points) {
    if (known.Low == p) {
      if (known.Left == 0) known.Left = left;
      if (known.Right == 0) known.Right = right;
      return;
    }
  }
  points.push_back({p, p, left, right});
}

// The parts of the intervals that none of the covered pieces reaches.
std::vector<TPiece> Uncovered(const std::vector<TPiece>& intervals, std::vector<TPiece> covered) {
  std::sort(covered.begin(), covered.end(), [](const TPiece& a, const TPiece& b) { return a.A < b.A; });
  std::vector<TPiece> rest;
  for (const TPiece& interval : intervals) {
    TExact start = interval.A;
    for (const TPiece& piece : covered) {
      if (piece.B < interval.A || interval.B < piece.A) continue;
      if (start < piece.A) rest.push_back({start, piece.A});
      if (start < piece.B) start = piece.B;
    }
    if (start < interval.B) rest.push_back({start, interval.B});
  }
  return rest;
}

}  // namespace

void TAnalyser::Isolate(int k, const TExact& a, const TExact& b, int depth, TIsolation& out,
                        TSearch search) {
  if (!Spend()) {
    Uncertain(a, b, search, BudgetReason);
    return;
  }
  EvaluatePiece(a, b, k + 2);
  const TBallFacts facts = f_.Facts();
  TBall g, slope;
  arb_set(g.v, f_.Coefficient(k));
  arb_set(slope.v, f_.Coefficient(k + 1));
  // Where f^(k) or its slope is not proven, the piece is narrowed only as far as a gap is.
  const std::string singular = SingularReason(k, facts);
  // f continuous and strictly monotone, as at the edge of its domain where f' is not finite,
  // has no extremum inside the piece.
  if (k == 1 && !Valid(k) && facts.Continuous && facts.Monotone != 0) {
    out.Signs.push_back({a, b, facts.Monotone});
    return;
  }
  if (!Valid(k)) {
    if (Narrow(a, b)) Uncertain(a, b, search, singular);
    else Split(a, b, depth, search, singular);
    return;
  }
  if (arb_contains_zero(g.v) && facts.Smooth) TightenByCentredForm(k, a, b, slope.v, g.v);
  if (arb_is_zero(g.v)) {
    Uncertain(a, b, search, ZeroThroughoutReason(k));
    return;
  }
  const int sign = SignOf(g.v);
  if (sign == 1 || sign == -1) {
    out.Signs.push_back({a, b, sign});
    return;
  }
  // g >= 0 (or <= 0) that may touch 0, as -(1 + sin x): f is analytic on a piece where it is
  // smooth, so g is 0 there either throughout or only at isolated points, where it keeps its
  // sign; g proven not 0 at one point rules out the first, and f^(k-1) is strictly monotone.
  // A plateau of f^(k-1) is never taken for monotone. Not for roots: there g = f touching 0 is
  // a root.
  const int weakSign = arb_is_nonnegative(g.v) ? 1 : arb_is_nonpositive(g.v) ? -1 : 0;
  if (k > 0 && weakSign != 0 && SignAt(k, Midpoint(a, b)) == weakSign) {
    out.Signs.push_back({a, b, weakSign});
    return;
  }
  const int slopeSign = facts.Smooth ? SignOf(slope.v) : k == 0 && facts.Monotone != 0 ? facts.Monotone : Undecided;
  if ((slopeSign == 1 || slopeSign == -1) && IsolateMonotone(k, a, b, slopeSign, out)) return;
  if (!facts.Smooth && Narrow(a, b)) Uncertain(a, b, search, singular);
  else Split(a, b, depth, search, facts.Smooth ? BudgetReason : singular);
}

void TAnalyser::Split(const TExact& a, const TExact& b, int depth, TSearch search,
                      const std::string& reason) {
  if (depth >= MaxDepth) {
    Uncertain(a, b, search, reason);
    return;
  }
  QueueHalves(a, b, depth);
}

void TAnalyser::TightenByCentredForm(int k, const TExact& a, const TExact& b, const arb_t slope,
                                     arb_t g) {
  const TExact m = Midpoint(a, b);
  TBall spread, centred;
  CentredSpread(spread.v, m, slope);
  arb_mul_ui(spread.v, spread.v, static_cast<ulong>(k + 1), Bits);
  EvaluatePoint(m, k + 1);
  if (ValidAtPoint(k)) {
    arb_add(centred.v, f_.Coefficient(k), spread.v, Bits);
    if (arb_is_zero(centred.v)) {
      arb_zero(g);
    } else if (!arb_contains_zero(centred.v)) {
      arb_set(g, centred.v);
    }
  }
  EvaluatePiece(a, b, k + 2);  // restores the ball of the piece
}

bool TAnalyser::IsolateMonotone(int k, const TExact& a, const TExact& b, int slope,
                                TIsolation& out) {
  const int atA = SignAt(k, a);
  const int atB = SignAt(k, b);
  if (atA == 0) {
    out.Zeros.push_back({a, a, 0, slope});
    out.Signs.push_back({a, b, slope});
    return true;
  }
  if (atB == 0) {
    out.Zeros.push_back({b, b, -slope, 0});
    out.Signs.push_back({a, b, -slope});
    return true;
  }
  if ((atA == 1 || atA == -1) && atA == atB) {
    out.Signs.push_back({a, b, atA});
    return true;
  }
  if (Opposite(atA, atB)) {
    TZero zero{a, b, atA, atB};
    Refine(k, zero.Low, zero.High, slope);
    out.Zeros.push_back(zero);
    if (a < zero.Low) out.Signs.push_back({a, zero.Low, atA});
    if (zero.High < b) out.Signs.push_back({zero.High, b, atB});
    return true;
  }
  return false;
}

void TAnalyser::IsolateAll(int k, const std::vector<TPiece>& pieces, TIsolation& out,
                           TSearch search) {
  for (const TPiece& piece : pieces) queue_.push_back({piece.A, piece.B, 0});
  RunQueue([&](const TQueued& piece) { Isolate(k, piece.A, piece.B, piece.Depth, out, search); });
}

void TAnalyser::Refine(int k, TExact& low, TExact& high, int slope) {
  for (int step = 0; step < 200; ++step) {
    const TExact m = Midpoint(low, high);
    TExact scale;
    arf_abs(scale.v, m.v);
    if (arf_cmp_si(scale.v, 1) < 0) arf_one(scale.v);
    arf_mul_2exp_si(scale.v, scale.v, -RefineBits);
    if (arf_cmp(Width(low, high).v, scale.v) <= 0) return;

    EvaluatePiece(low, high, k + 2);
    // Where the slope over the interval is not proven (it may be wide yet), only halving helps.
    TBall derivative;
    if (f_.Facts().Smooth) arb_mul_ui(derivative.v, f_.Coefficient(k + 1), static_cast<ulong>(k + 1), Bits);
    else arb_indeterminate(derivative.v);
    // At the point itself both sides count: a kink there (where the piece's own reading of
    // |u| at u = 0 could take the wrong side) leaves the interval as it is.
    EvaluatePoint(m, k + 1);
    if (!ValidAtPoint(k)) return;
    TBall gm;
    arb_set(gm.v, f_.Coefficient(k));
    const int sign = SignOf(gm.v);
    if (sign == 0) {
      low = m;
      high = m;
      return;
    }
    TBall newton;
    arb_div(newton.v, gm.v, derivative.v, Bits);
    arb_neg(newton.v, newton.v);
    arb_add_arf(newton.v, newton.v, m.v, Bits);
    const TExact oldWidth = Width(low, high);
    if (arb_is_finite(newton.v)) {
      TExact newLow, newHigh;
      arb_get_lbound_arf(newLow.v, newton.v, Bits);
      arb_get_ubound_arf(newHigh.v, newton.v, Bits);
      if (low < newLow) low = newLow;
      if (newHigh < high) high = newHigh;
    }
    TExact half = oldWidth;
    arf_mul_2exp_si(half.v, half.v, -1);
    if (arf_cmp(Width(low, high).v, half.v) > 0 && sign != Undecided) {
      // g < 0 before the zero when it rises, > 0 when it falls.
      if (sign == slope) {
        if (m < high) high = m;
      } else if (low < m) {
        low = m;
      }
    } else if (arf_cmp(Width(low, high).v, oldWidth.v) >= 0) {
      return;  // neither step gains: the precision is spent
    }
  }
}

void TAnalyser::Complete(TIsolation& isolation, int k) {
  auto& zeros = isolation.Zeros;
  std::sort(zeros.begin(), zeros.end(), [](const TZero& a, const TZero& b) { return a.Low < b.Low; });
  std::vector<TZero> joined;
  for (const TZero& zero : zeros) {
    if (!joined.empty() && joined.back().Low == zero.Low && joined.back().High == zero.High) {
      if (joined.back().Left == 0) joined.back().Left = zero.Left;
      if (joined.back().Right == 0) joined.back().Right = zero.Right;
    } else {
      joined.push_back(zero);
    }
  }
  auto& signs = isolation.Signs;
  std::sort(signs.begin(), signs.end(), [](const TSignPiece& a, const TSignPiece& b) { return a.A < b.A; });
  for (TZero& zero : joined) {
    if (!(zero.Low == zero.High)) continue;
    for (const TSignPiece& piece : signs) {
      if (zero.Left == 0 && piece.B == zero.Low) zero.Left = piece.Sign;
      if (zero.Right == 0 && piece.A == zero.Low) zero.Right = piece.Sign;
    }
  }
  if (k > 0) {
    for (std::size_t i = 0; i + 1 < signs.size(); ++i) {
      if (!(signs[i].B == signs[i + 1].A) || signs[i].Sign == signs[i + 1].Sign) continue;
      const TExact& p = signs[i].B;
      const bool known = std::any_of(joined.begin(), joined.end(), [&](const TZero& z) {
        return !(p < z.Low) && !(z.High < p);
      });
      if (!known) joined.push_back({p, p, signs[i].Sign, signs[i + 1].Sign});
    }
  }
  std::sort(joined.begin(), joined.end(), [](const TZero& a, const TZero& b) { return a.Low < b.Low; });
  zeros = std::move(joined);
}

// The roots inside a certified extremum's interval E, where f falls and then rises (or the
// reverse) around the one zero of f': at most two, and two only without a sign change.
void TAnalyser::RootsInExtremum(const TZero& extremum) {
  EvaluatePiece(extremum.Low, extremum.High, 1);
  if (!arb_contains_zero(f_.Coefficient(0))) return;
  const int atLow = SignAt(0, extremum.Low);
  const int atHigh = SignAt(0, extremum.High);
  if (Opposite(atLow, atHigh)) {
    roots_.push_back({{extremum.Low, extremum.High, atLow, atHigh}, TFindingKind::SimpleRoot});
    return;
  }
  // A touching root is proven by f and f' both exactly 0 at an exact point of E, which then is
  // the extremum itself: the whole numbers and short binary numbers in E are tried.
  for (int bits = 0; bits <= 24; ++bits) {
    const TExact p = NearestBinary(Midpoint(extremum.Low, extremum.High), bits);
    if (p < extremum.Low || extremum.High < p) continue;
    EvaluatePoint(p, 2);
    if (f_.Facts().Smooth && arb_is_zero(f_.Coefficient(0)) && arb_is_zero(f_.Coefficient(1))) {
      // f falls to its minimum 0 (where f' < 0 before it) and rises again: f > 0 on both sides.
      const int beside = extremum.Left == 0 || extremum.Right == 0 ? 0 : -extremum.Left;
      roots_.push_back({{p, p, beside, beside}, TFindingKind::TouchingRoot});
      return;
    }
  }
  Uncertain(extremum.Low, extremum.High, TSearch::Roots, "possible root of even multiplicity");
}

void TAnalyser::FindRoots(const std::vector<TPiece>& intervals, const TIsolation& extrema) {
  std::vector<TZero> points;
  std::vector<TPiece> covered;
  for (const TSignPiece& run : MonotoneRuns(extrema.Signs)) {
    covered.push_back({run.A, run.B});
    RootInRun(run, points);
  }
  for (const TZero& extremum : extrema.Zeros) {
    covered.push_back({extremum.Low, extremum.High});
    if (!(extremum.Low == extremum.High)) {
      RootsInExtremum(extremum);
    } else if (SignAt(0, extremum.Low) == 0) {
      // f falls to 0 where f' < 0 before the point: f > 0 there.
      NotePointRoot(points, extremum.Low, -extremum.Left, extremum.Right);
    }
  }
  // The rest, which the extrema search left undecided, is searched on its own.
  TIsolation isolation;
  IsolateAll(0, Uncovered(intervals, covered), isolation, TSearch::Roots);
  Complete(isolation, 0);
  for (const TZero& zero : isolation.Zeros) {
    if (zero.Low == zero.High) NotePointRoot(points, zero.Low, zero.Left, zero.Right);
    else roots_.push_back({zero, TFindingKind::SimpleRoot});
  }
  for (const TZero& zero : points) {
    if (zero.Left != 0 && zero.Right != 0) {
      const bool touching = zero.Left == zero.Right;
      roots_.push_back({zero, touching ? TFindingKind::TouchingRoot : TFindingKind::SimpleRoot});
    } else if ((zero.Left == 0) != (zero.Right == 0) && DomainEndsAt(zero.Low, zero.Left == 0 ? -1 : 1)) {
      roots_.push_back({zero, TFindingKind::EdgeRoot});
    } else {
      Uncertain(zero.Low, zero.High, TSearch::Roots, "a root whose sign change is not proven");
    }
  }
}

void TAnalyser::RootInRun(const TSignPiece& run, std::vector<TZero>& points) {
  const int atA = SignAt(0, run.A);
  const int atB = SignAt(0, run.B);
  if (atA == 0) NotePointRoot(points, run.A, 0, run.Sign);
  if (atB == 0) NotePointRoot(points, run.B, -run.Sign, 0);
  if (atA == 0 || atB == 0) return;
  if (Opposite(atA, atB)) {
    TZero zero{run.A, run.B, atA, atB};
    Refine(0, zero.Low, zero.High, run.Sign);
    roots_.push_back({zero, TFindingKind::SimpleRoot});
  } else if (atA == Undecided || atB == Undecided) {
    Uncertain(run.A, run.B, TSearch::Roots, "the sign of f at an end of the piece is not proven");
  }
}

bool TAnalyser::DomainEndsAt(const TExact& p, int side) {
  EvaluatePoint(p, 2);
  const std::vector<TBallNode>& nodes = f_.Nodes();
  for (const TBallNode& node : nodes) {
    if (node.Kind != TBallNode::Function || (node.Code != fnSqrt && node.Code != fnArch)) continue;
    if (!f_.NodeFacts(node.Left).Smooth) continue;
    TBall offset;
    arb_sub_si(offset.v, f_.Series(node.Left), node.Code == fnArch ? 1 : 0, Bits);
    // u - boundary is 0 at p and rises through it: it is below the boundary just before p.
    const int slope = SignOf(f_.Series(node.Left) + 1);
    if (arb_is_zero(offset.v) && (slope == 1 || slope == -1) && slope == -side) return true;
  }
  return false;
}
}  // namespace analysis_detail
