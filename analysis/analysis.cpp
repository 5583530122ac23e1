#include "analysis.h"

#include <acb_calc.h>
#include <flint/flint.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <map>
#include <utility>

#include "ballformula.h"

namespace {

// The working precision of the searches; a point's sign is retried up to MaxBits.
constexpr slong Bits = 128;
constexpr slong MaxBits = 1024;
// Gaps are narrowed to this fraction of the range: 2^-GapDepth.
constexpr int GapDepth = 30;
// Certified intervals are refined to 2^-RefineBits of their magnitude, or of 1 near 0.
constexpr int RefineBits = 40;

// An exact binary number, copyable.
class TExact {
 public:
  TExact() { arf_init(v); }
  explicit TExact(double d) : TExact() { arf_set_d(v, d); }
  TExact(const TExact& other) : TExact() { arf_set(v, other.v); }
  TExact& operator=(const TExact& other) {
    arf_set(v, other.v);
    return *this;
  }
  ~TExact() { arf_clear(v); }
  bool operator==(const TExact& other) const { return arf_equal(v, other.v); }
  bool operator<(const TExact& other) const { return arf_cmp(v, other.v) < 0; }
  double Down() const { return arf_get_d(v, ARF_RND_FLOOR); }
  double Up() const { return arf_get_d(v, ARF_RND_CEIL); }
  double Nearest() const { return arf_get_d(v, ARF_RND_NEAR); }
  arf_t v;
};

TExact Midpoint(const TExact& a, const TExact& b) {
  TExact m;
  arf_add(m.v, a.v, b.v, ARF_PREC_EXACT, ARF_RND_DOWN);
  arf_mul_2exp_si(m.v, m.v, -1);
  return m;
}

TExact Width(const TExact& a, const TExact& b) {
  TExact w;
  arf_sub(w.v, b.v, a.v, ARF_PREC_EXACT, ARF_RND_DOWN);
  return w;
}

// The multiple of 2^-bits nearest to x: the whole numbers for 0 bits, then the halves, ...
TExact NearestBinary(const TExact& x, int bits) {
  TExact p;
  arf_mul_2exp_si(p.v, x.v, bits + 1);
  arf_add_ui(p.v, p.v, 1, ARF_PREC_EXACT, ARF_RND_DOWN);
  arf_mul_2exp_si(p.v, p.v, -1);
  arf_floor(p.v, p.v);
  arf_mul_2exp_si(p.v, p.v, -bits);
  return p;
}

class TBall {
 public:
  TBall() { arb_init(v); }
  TBall(const TBall& other) : TBall() { arb_set(v, other.v); }
  TBall& operator=(const TBall& other) {
    arb_set(v, other.v);
    return *this;
  }
  ~TBall() { arb_clear(v); }
  arb_t v;
};

// The enclosure [Value - Error, Value + Error] of a ball, outward in doubles.
TEnclosure EnclosureOf(const arb_t ball) {
  TEnclosure result;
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

// A sign of a value: -1 or 1, 0 for an exact zero, Undecided when not proven.
constexpr int Undecided = 2;

int SignOf(const arb_t value) {
  if (arb_is_zero(value)) return 0;
  if (arb_is_positive(value)) return 1;
  if (arb_is_negative(value)) return -1;
  return Undecided;
}

struct TPiece {
  TExact A, B;
};

// A zero of g = f^(k) that a search certified: exactly one lies in [Low, High]. Left and Right
// are the signs of g just before and after it (0 while not known).
struct TZero {
  TExact Low, High;
  int Left = 0, Right = 0;
};

// A piece on which g has one sign throughout its interior.
struct TSignPiece {
  TExact A, B;
  int Sign = 0;
};

struct TRegion {
  TExact A, B;
  std::string Search, Reason;
};

struct TIsolation {
  std::vector<TZero> Zeros;
  std::vector<TSignPiece> Signs;
};

// What a gap is proven to hold at a point inside it.
enum class TSingularity { None, Pole, Jump };

// The searches over one formula and range; holds the budget they share.
class TAnalyser {
 public:
  TAnalyser(TBallFormula& formula, double xmin, double xmax)
      : f_(formula), xmin_(xmin), xmax_(xmax) {
    gapWidth_ = Width(xmin_, xmax_);
    arf_mul_2exp_si(gapWidth_.v, gapWidth_.v, -GapDepth);
  }

  TAnalysis Run();

 private:
  // What the highest and lowest values are chosen from: pieces where f is enclosed, gaps where
  // f is bounded where it is defined, whether f is bounded at all, and the kind of the first
  // gap where f is not proven finite (none when it is finite throughout).
  struct TExtremeCandidates {
    std::vector<TPiece> Pieces, DefinedParts;
    bool Bounded = true;
    std::string Infinite;
  };
  // The steps of Run: gaps and the intervals between them, what each gap is, the searches, and
  // the results in their order.
  void FindGapsAndIntervals();
  void ClassifyGaps(TAnalysis& result, TExtremeCandidates& candidates);
  void SearchExtremaAndRoots(TAnalysis& result, TExtremeCandidates& candidates);
  void SearchInflections(TAnalysis& result);
  void Finish(TAnalysis& result);
  // Whether the budget of the running search allows one more piece; counts it.
  bool Spend() {
    if (pieces_ >= limit_) return false;
    ++pieces_;
    return true;
  }
  // Gives the next search its share of what is left of the budget, shared among the searches
  // still to run: a search that cannot settle one spot does not starve the others.
  void ShareBudget(int searchesLeft) { limit_ = pieces_ + (MaxAnalysisPieces - pieces_) / searchesLeft; }
  // Runs the queued pieces of a search, shallow ones first, so that where the budget ends only
  // the deepest pieces, around the spots that resist, are left undecided.
  template <class Classify>
  void RunQueue(Classify classify) {
    while (!queue_.empty()) {
      const TQueued piece = queue_.front();
      queue_.pop_front();
      classify(piece);
    }
  }
  void EvaluatePiece(const TExact& a, const TExact& b, int length, slong prec = Bits) {
    SetExactInterval(ball_.v, a.v, b.v);
    f_.Evaluate(ball_.v, length, prec, TSides::Piece);
  }
  // The enclosure of f on [a, b]: the natural one met with the centred form
  // f(m) + f'(X) (X - m), which is tighter for small pieces and exact for x - x.
  void EncloseOn(arb_t value, const TExact& a, const TExact& b);
  void EvaluatePoint(const TExact& p, int length, slong prec = Bits) {
    arb_set_arf(ball_.v, p.v);
    f_.Evaluate(ball_.v, length, prec, TSides::TwoSided);
  }
  // f^(k)'s coefficient is f^(k) / k!, so its sign is that of f^(k). Valid when the series is
  // proven up to it.
  bool Valid(int k) const { return k == 0 ? f_.Facts().Continuous : f_.Facts().Smooth; }
  // After EvaluatePoint: whether f^(k)'s coefficient holds its value at the point. At a point
  // f itself needs only to be finite.
  bool ValidAtPoint(int k) const { return Valid(k) || (k == 0 && f_.Facts().Finite); }
  // The sign of f^(k) at the exact point p, retried at higher precision.
  int SignAt(int k, const TExact& p);
  bool Narrow(const TExact& a, const TExact& b) const {
    return arf_cmp(Width(a, b).v, gapWidth_.v) <= 0;
  }

  void FindGaps(const TExact& a, const TExact& b, int depth, std::vector<TPiece>& gapPieces,
                std::vector<TPiece>& good, std::vector<TPiece>& nowhere);
  std::string GapKind(const TPiece& gap, const std::vector<TPiece>& nowhere);
  // What the gap is proven to hold at a point inside it, as far as the subexpression node
  // shows, from the facts and values GapKind gathered.
  TSingularity ProveSingularity(int node);
  // A singularity of either operand of a sum, or of a product (nonzero), that the other keeps.
  TSingularity SingularityOfEither(const TBallNode& node, bool nonzero);
  // The same for a function node, from what its argument does over the gap.
  TSingularity ProveFunctionSingularity(const TBallNode& node);
  // For TG and SEC (over cos) and CTG and COSEC (over sin): whether the denominator crosses 0
  // once on the gap, where its slope d'(u) u' keeps one sign; the numerator, sin or cos at a
  // zero of the other, or 1, is then not 0.
  bool DenominatorCrossesOnce(const TBallNode& node);
  // Whether INT and FRAC of u jump on the gap: where u crosses a whole number other than 0, or
  // ends exactly on one beside which INT is another whole number.
  TSingularity ProveWholeNumberJump(int u);
  // Whether the subexpression node is continuous over the gap, and with nonzero also away
  // from 0 there, so that it keeps a singularity of what it is added to or multiplied by.
  bool Keeps(int node, bool nonzero) const {
    return gapFacts_[node].Continuous && (!nonzero || !arb_contains_zero(gapValue_[node].v));
  }
  // atAnEnd also takes a value exactly level at one end of the gap.
  bool CrossesOnce(int node, const arb_t level, bool atAnEnd = false);

  // Finds on [a, b] the zeros of g = f^(k) and the pieces where g keeps one sign, or queues
  // its halves, or leaves it uncertain.
  void Isolate(int k, const TExact& a, const TExact& b, int depth, TIsolation& out,
               const std::string& search);
  // Queues the two halves of [a, b] at depth + 1.
  void QueueHalves(const TExact& a, const TExact& b, int depth) {
    const TExact m = Midpoint(a, b);
    queue_.push_back({a, m, depth + 1});
    queue_.push_back({m, b, depth + 1});
  }
  // QueueHalves, but at the depth limit [a, b] is left uncertain for reason instead.
  void Split(const TExact& a, const TExact& b, int depth, const std::string& search,
             const std::string& reason);
  // Tightens g, which encloses g = f^(k) on the piece [a, b] just evaluated, by the centred
  // form g(m) + g'(X) (X - m) where that decides its sign; the centred form proves g = 0 on
  // the whole piece when both parts are exactly 0 (x - x). Evaluates the piece again after.
  void TightenByCentredForm(int k, const TExact& a, const TExact& b, const arb_t slope, arb_t g);
  // On [a, b], where g = f^(k) is strictly monotone with its slope's sign slope, so that it
  // has one zero at most: records g's zero and signs as its signs at the ends show; false
  // where those are not proven.
  bool IsolateMonotone(int k, const TExact& a, const TExact& b, int slope, TIsolation& out);
  // Isolate on each of the pieces, breadth first.
  void IsolateAll(int k, const std::vector<TPiece>& pieces, TIsolation& out, const std::string& search);
  void Refine(int k, TExact& low, TExact& high, int slope);
  void Complete(TIsolation& isolation, int k);
  void AddFinding(std::vector<TFinding>& list, const TZero& zero, const std::string& kind);
  // The roots in the intervals where f is finite and continuous, from the extrema's isolation.
  void FindRoots(const std::vector<TPiece>& intervals, const TIsolation& extrema, TAnalysis& result);
  void RootsInExtremum(const TZero& extremum, TAnalysis& result);
  // The root in a run where f is strictly monotone: one inside it where f's signs at its ends
  // differ; a root at an end is noted among the points, whose roots are added last.
  void RootInRun(const TSignPiece& run, std::vector<TZero>& points, TAnalysis& result);
  void Uncertain(const TExact& a, const TExact& b, const std::string& search,
                 const std::string& reason) {
    uncertain_.push_back({a, b, search, reason});
  }
  // The highest and lowest values among the candidates' enclosures (f over each piece, and over
  // the defined part of each of DefinedParts); none unless f is bounded.
  void ExtremeValues(TAnalysis& result, const TExtremeCandidates& candidates);
  // The integral, unless f is not finite on some gap (of the kind given; empty when none).
  void Integrate(TAnalysis& result, const std::string& infinite);

  TBallFormula& f_;
  TExact xmin_, xmax_, gapWidth_;
  TBall ball_;
  int pieces_ = 0;
  int limit_ = MaxAnalysisPieces;
  struct TQueued {
    TExact A, B;
    int Depth = 0;
  };
  std::deque<TQueued> queue_;
  std::vector<TRegion> uncertain_;
  std::vector<TPiece> gaps_, intervals_, nowhere_;
  // Per node over the gap being classified, and at its two ends.
  std::vector<TBallFacts> gapFacts_;
  std::vector<TBall> gapValue_, gapSlope_, lowValue_, highValue_;
};

int TAnalyser::SignAt(int k, const TExact& p) {
  for (slong prec = Bits; prec <= MaxBits; prec *= 2) {
    EvaluatePoint(p, k + 1, prec);
    if (!ValidAtPoint(k)) return Undecided;
    const int sign = SignOf(f_.Coefficient(k));
    if (sign != Undecided) return sign;
  }
  return Undecided;
}

// ---------------------------------------------------------------------------------------------
// Gaps

void TAnalyser::FindGaps(const TExact& a, const TExact& b, int depth, std::vector<TPiece>& gapPieces,
                         std::vector<TPiece>& good, std::vector<TPiece>& nowhere) {
  if (!Spend()) {
    Uncertain(a, b, "gaps", "the piece budget is spent");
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

// Whether the subexpression node minus level changes sign exactly once on the gap: it is
// smooth there, its slope excludes 0, and its values at the two ends have opposite signs.
bool TAnalyser::CrossesOnce(int node, const arb_t level, bool atAnEnd) {
  if (!gapFacts_[node].Smooth || arb_contains_zero(gapSlope_[node].v)) return false;
  TBall low, high;
  arb_sub(low.v, lowValue_[node].v, level, Bits);
  arb_sub(high.v, highValue_[node].v, level, Bits);
  const int a = SignOf(low.v), b = SignOf(high.v);
  if (atAnEnd && ((a == 0 && (b == 1 || b == -1)) || (b == 0 && (a == 1 || a == -1)))) return true;
  return (a == 1 && b == -1) || (a == -1 && b == 1);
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
  const int a = SignOf(low.v), b = SignOf(high.v);
  return ((a == 1 && b == -1) || (a == -1 && b == 1)) && !arb_contains_zero(slope.v);
}

TSingularity TAnalyser::ProveWholeNumberJump(int u) {
  if (!gapFacts_[u].Smooth || arb_contains_zero(gapSlope_[u].v)) return TSingularity::None;
  TBall lower, upper;
  arb_min(lower.v, lowValue_[u].v, highValue_[u].v, Bits);
  arb_max(upper.v, lowValue_[u].v, highValue_[u].v, Bits);
  TExact top, bottom, whole;
  arb_get_lbound_arf(top.v, upper.v, Bits);
  arb_get_ubound_arf(bottom.v, lower.v, Bits);
  // The whole numbers strictly between bottom and top.
  arf_ceil(whole.v, top.v);
  arf_sub_ui(whole.v, whole.v, 1, ARF_PREC_EXACT, ARF_RND_DOWN);
  if (arf_is_zero(whole.v)) arf_sub_ui(whole.v, whole.v, 1, ARF_PREC_EXACT, ARF_RND_DOWN);
  if (arf_cmp(whole.v, bottom.v) > 0) return TSingularity::Jump;
  // Or at an end where u is exactly a whole number n other than 0, when INT is another
  // whole number on the rest of the gap (as on [-10, -9.99], where it is -10, then -9).
  if (!arb_is_exact(lower.v) || !arb_is_exact(upper.v)) return TSingularity::None;
  TExact inside, rest;
  arf_add(inside.v, arb_midref(lower.v), arb_midref(upper.v), ARF_PREC_EXACT, ARF_RND_DOWN);
  arf_mul_2exp_si(inside.v, inside.v, -1);
  if (arf_sgn(inside.v) >= 0) arf_floor(rest.v, inside.v);
  else arf_ceil(rest.v, inside.v);
  for (arf_srcptr end : {arb_midref(lower.v), arb_midref(upper.v)}) {
    if (arf_is_int(end) && !arf_is_zero(end) && !arf_equal(end, rest.v)) return TSingularity::Jump;
  }
  return TSingularity::None;
}

std::string TAnalyser::GapKind(const TPiece& gap, const std::vector<TPiece>& nowhere) {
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
  const TSingularity singularity = ProveSingularity(f_.Root());
  if (singularity == TSingularity::Pole) return "pole";
  if (singularity == TSingularity::Jump) return "jump";
  for (const TPiece& piece : nowhere) {
    if (!(piece.A < gap.A) && !(gap.B < piece.B)) return "undefined";
  }
  // A point where f is proven undefined: the middle, or a whole or short binary number.
  std::vector<TExact> points = {gap.A, Midpoint(gap.A, gap.B), gap.B};
  for (int bits = 0; bits <= 20; ++bits) {
    const TExact p = NearestBinary(Midpoint(gap.A, gap.B), bits);
    if (!(p < gap.A) && !(gap.B < p)) points.push_back(p);
  }
  for (const TExact& p : points) {
    EvaluatePoint(p, 1);
    if (f_.Facts().Nowhere) return "undefined";
  }
  return "unknown";
}

// ---------------------------------------------------------------------------------------------
// Zeros of f, f' and f''

// Why f^(k) or its slope is not proven on a piece with these facts.
std::string SingularReason(int k, const TBallFacts& facts) {
  return facts.Kink                     ? "f' is not continuous here (a kink)"
         : k == 0 && !facts.Continuous ? "f is not continuous here"
                                       : "a derivative is not finite or not continuous here";
}

void TAnalyser::Isolate(int k, const TExact& a, const TExact& b, int depth, TIsolation& out,
                        const std::string& search) {
  if (!Spend()) {
    Uncertain(a, b, search, "the piece budget is spent");
    return;
  }
  EvaluatePiece(a, b, k + 2);
  const TBallFacts facts = f_.Facts();
  TBall g, slope;
  arb_set(g.v, f_.Coefficient(k));
  arb_set(slope.v, f_.Coefficient(k + 1));
  // Where f^(k) or its slope is not proven, the piece is narrowed only as far as a gap is.
  const std::string singular = SingularReason(k, facts);
  if (!Valid(k)) {
    if (Narrow(a, b)) Uncertain(a, b, search, singular);
    else Split(a, b, depth, search, singular);
    return;
  }
  if (arb_contains_zero(g.v) && facts.Smooth) TightenByCentredForm(k, a, b, slope.v, g.v);
  if (arb_is_zero(g.v)) {
    Uncertain(a, b, search, "zero on the whole piece");
    return;
  }
  const int sign = SignOf(g.v);
  if (sign == 1 || sign == -1) {
    out.Signs.push_back({a, b, sign});
    return;
  }
  const int slopeSign = facts.Smooth ? SignOf(slope.v) : Undecided;
  if ((slopeSign == 1 || slopeSign == -1) && IsolateMonotone(k, a, b, slopeSign, out)) return;
  if (!facts.Smooth && Narrow(a, b)) Uncertain(a, b, search, singular);
  else Split(a, b, depth, search, facts.Smooth ? "not decided within the budget" : singular);
}

void TAnalyser::Split(const TExact& a, const TExact& b, int depth, const std::string& search,
                      const std::string& reason) {
  if (depth >= MaxAnalysisDepth) {
    Uncertain(a, b, search, reason);
    return;
  }
  QueueHalves(a, b, depth);
}

void TAnalyser::TightenByCentredForm(int k, const TExact& a, const TExact& b, const arb_t slope,
                                     arb_t g) {
  const TExact m = Midpoint(a, b);
  TBall spread, centred;
  arb_set_arf(spread.v, m.v);
  arb_sub(spread.v, ball_.v, spread.v, Bits);
  arb_mul(spread.v, spread.v, slope, Bits);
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
  if ((atA == 1 || atA == -1) && atB == -atA) {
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
                           const std::string& search) {
  for (const TPiece& piece : pieces) queue_.push_back({piece.A, piece.B, 0});
  RunQueue([&](const TQueued& piece) { Isolate(k, piece.A, piece.B, piece.Depth, out, search); });
}

// Narrows [low, high], which holds the one zero of g = f^(k) and on which g's slope has the
// sign slope, by interval Newton steps, N(X) = m - g(m) / g'(X), and halving where a step
// gains too little.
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

// Joins what the pieces found: a zero at a split point is found from both sides, and the sign
// of g on either side of a zero at a point comes from the piece there. Where g changes sign at
// a split point without a zero (a kink of f^(k-1)), that point counts as a zero of g.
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
  arb_set_arf(spread.v, m.v);
  arb_sub(spread.v, ball_.v, spread.v, Bits);
  arb_mul(spread.v, spread.v, f_.Coefficient(1), Bits);
  EvaluatePoint(m, 1);
  if (!f_.Facts().Finite) return;
  arb_add(spread.v, spread.v, f_.Coefficient(0), Bits);
  TBall both;
  if (arb_intersection(both.v, value, spread.v, Bits)) arb_set(value, both.v);
}

void TAnalyser::AddFinding(std::vector<TFinding>& list, const TZero& zero, const std::string& kind) {
  TFinding finding;
  finding.Low = zero.Low.Down();
  finding.High = zero.High.Up();
  finding.X = Midpoint(zero.Low, zero.High).Nearest();
  TBall y;
  EncloseOn(y.v, zero.Low, zero.High);
  finding.Y = EnclosureOf(y.v);
  finding.Kind = kind;
  list.push_back(finding);
}

// The roots inside a certified extremum's interval E, where f falls and then rises (or the
// reverse) around the one zero of f': at most two, and two only without a sign change.
void TAnalyser::RootsInExtremum(const TZero& extremum, TAnalysis& result) {
  EvaluatePiece(extremum.Low, extremum.High, 1);
  if (!arb_contains_zero(f_.Coefficient(0))) return;
  const int atLow = SignAt(0, extremum.Low);
  const int atHigh = SignAt(0, extremum.High);
  if ((atLow == 1 || atLow == -1) && atHigh == -atLow) {
    AddFinding(result.Roots, extremum, "simple");
    return;
  }
  // A touching root is proven by f and f' both exactly 0 at an exact point of E, which then is
  // the extremum itself: the whole numbers and short binary numbers in E are tried.
  for (int bits = 0; bits <= 24; ++bits) {
    const TExact p = NearestBinary(Midpoint(extremum.Low, extremum.High), bits);
    if (p < extremum.Low || extremum.High < p) continue;
    EvaluatePoint(p, 2);
    if (f_.Facts().Smooth && arb_is_zero(f_.Coefficient(0)) && arb_is_zero(f_.Coefficient(1))) {
      AddFinding(result.Roots, {p, p, 0, 0}, "touching");
      return;
    }
  }
  Uncertain(extremum.Low, extremum.High, "roots", "possible root of even multiplicity");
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

void TAnalyser::FindRoots(const std::vector<TPiece>& intervals, const TIsolation& extrema,
                          TAnalysis& result) {
  std::vector<TZero> points;
  std::vector<TPiece> covered;
  for (const TSignPiece& run : MonotoneRuns(extrema.Signs)) {
    covered.push_back({run.A, run.B});
    RootInRun(run, points, result);
  }
  for (const TZero& extremum : extrema.Zeros) {
    covered.push_back({extremum.Low, extremum.High});
    if (!(extremum.Low == extremum.High)) {
      RootsInExtremum(extremum, result);
    } else if (SignAt(0, extremum.Low) == 0) {
      // f falls to 0 where f' < 0 before the point: f > 0 there.
      NotePointRoot(points, extremum.Low, -extremum.Left, extremum.Right);
    }
  }
  // The rest, which the extrema search left undecided, is searched on its own.
  TIsolation isolation;
  IsolateAll(0, Uncovered(intervals, covered), isolation, "roots");
  Complete(isolation, 0);
  for (const TZero& zero : isolation.Zeros) {
    if (zero.Low == zero.High) NotePointRoot(points, zero.Low, zero.Left, zero.Right);
    else AddFinding(result.Roots, zero, "simple");
  }
  for (const TZero& zero : points) {
    if (zero.Left != 0 && zero.Right != 0) {
      AddFinding(result.Roots, zero, zero.Left == zero.Right ? "touching" : "simple");
    } else {
      Uncertain(zero.Low, zero.High, "roots", "a root whose sign change is not proven");
    }
  }
}

void TAnalyser::RootInRun(const TSignPiece& run, std::vector<TZero>& points, TAnalysis& result) {
  const int atA = SignAt(0, run.A);
  const int atB = SignAt(0, run.B);
  if (atA == 0) NotePointRoot(points, run.A, 0, run.Sign);
  if (atB == 0) NotePointRoot(points, run.B, -run.Sign, 0);
  if (atA == 0 || atB == 0) return;
  if ((atA == 1 || atA == -1) && atB == -atA) {
    TZero zero{run.A, run.B, atA, atB};
    Refine(0, zero.Low, zero.High, run.Sign);
    AddFinding(result.Roots, zero, "simple");
  } else if (atA == Undecided || atB == Undecided) {
    Uncertain(run.A, run.B, "roots", "the sign of f at an end of the piece is not proven");
  }
}

// ---------------------------------------------------------------------------------------------
// Highest and lowest values, integral

void TAnalyser::ExtremeValues(TAnalysis& result, const TExtremeCandidates& candidates) {
  if (!candidates.Bounded) return;
  struct TCandidate {
    TExact A, B;
    TExact Low, High;  // bounds of f there
    TBall Value;
  };
  std::vector<TCandidate> values;
  for (const TPiece& piece : candidates.Pieces) {
    TCandidate candidate;
    EncloseOn(candidate.Value.v, piece.A, piece.B);
    if (!arb_is_finite(candidate.Value.v)) return;
    candidate.A = piece.A;
    candidate.B = piece.B;
    arb_get_lbound_arf(candidate.Low.v, candidate.Value.v, Bits);
    arb_get_ubound_arf(candidate.High.v, candidate.Value.v, Bits);
    values.push_back(candidate);
  }
  for (const TPiece& piece : candidates.DefinedParts) {
    TCandidate candidate;
    SetExactInterval(ball_.v, piece.A.v, piece.B.v);
    f_.EvaluateDefinedPart(ball_.v, Bits);
    if (!f_.Facts().Finite) return;
    arb_set(candidate.Value.v, f_.Coefficient(0));
    candidate.A = piece.A;
    candidate.B = piece.B;
    arb_get_lbound_arf(candidate.Low.v, candidate.Value.v, Bits);
    arb_get_ubound_arf(candidate.High.v, candidate.Value.v, Bits);
    values.push_back(candidate);
  }
  if (values.empty()) return;
  const auto extreme = [&](bool highest) {
    // The extreme value lies between the best bound that some candidate surely reaches and
    // the best bound any may reach; it is attained among the candidates that may reach it.
    TExact sure = highest ? values[0].Low : values[0].High;
    TExact reach = highest ? values[0].High : values[0].Low;
    for (const TCandidate& c : values) {
      if (highest ? sure < c.Low : c.High < sure) sure = highest ? c.Low : c.High;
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
  };
  result.Highest = extreme(true);
  result.Lowest = extreme(false);
}

int Integrand(acb_ptr result, const acb_t z, void* formula, slong order, slong prec) {
  static_cast<TBallFormula*>(formula)->EvaluateComplex(result, z, order == 1, prec);
  return 0;
}

void TAnalyser::Integrate(TAnalysis& result, const std::string& infinite) {
  for (std::size_t i = 0; i < result.Gaps.size() && !infinite.empty(); ++i) {
    const TGap& gap = result.Gaps[i];
    EvaluatePiece(TExact(gap.Low), TExact(gap.High), 1);
    if (f_.Facts().Finite) continue;
    char where[64];
    std::snprintf(where, sizeof where, "%.8g", (gap.Low + gap.High) / 2);
    result.Integral.Reason = (gap.Kind == "undefined" ? "f is not defined near x = "
                                                      : "f is not finite near x = ") +
                             std::string(where);
    return;
  }
  for (const TRegion& region : uncertain_) {
    if (region.Search == "gaps") {
      result.Integral.Reason = "the gaps are not all known";
      return;
    }
  }
  acb_t a, b, value;
  acb_init(a);
  acb_init(b);
  acb_init(value);
  arb_set_arf(acb_realref(a), xmin_.v);
  arb_set_arf(acb_realref(b), xmax_.v);
  acb_calc_integrate_opt_t options;
  acb_calc_integrate_opt_init(options);
  options->depth_limit = 400;
  options->eval_limit = 200000;
  mag_t tolerance;
  mag_init(tolerance);
  mag_set_ui_2exp_si(tolerance, 1, -46);  // about 1.4e-14
  acb_calc_integrate(value, Integrand, &f_, a, b, 60, tolerance, options, Bits);
  const bool real = arb_is_finite(acb_realref(value)) && arb_contains_zero(acb_imagref(value));
  const TEnclosure enclosure = EnclosureOf(acb_realref(value));
  if (real && std::isfinite(enclosure.Value) && std::isfinite(enclosure.Error)) {
    result.Integral.Value = enclosure;
  } else if (real) {
    result.Integral.Reason = "the integral is beyond the range of doubles";
  } else {
    result.Integral.Reason = "the integral was not proven within the budget";
  }
  mag_clear(tolerance);
  acb_clear(a);
  acb_clear(b);
  acb_clear(value);
}

// ---------------------------------------------------------------------------------------------

TAnalysis TAnalyser::Run() {
  TAnalysis result;
  FindGapsAndIntervals();
  TExtremeCandidates candidates;
  ClassifyGaps(result, candidates);
  SearchExtremaAndRoots(result, candidates);
  SearchInflections(result);
  for (const TRegion& region : uncertain_) {
    if (region.Search == "extrema" || region.Search == "gaps") candidates.Pieces.push_back({region.A, region.B});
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

void TAnalyser::ClassifyGaps(TAnalysis& result, TExtremeCandidates& candidates) {
  for (const TPiece& gap : gaps_) {
    const std::string kind = GapKind(gap, nowhere_);
    result.Gaps.push_back({gap.A.Down(), gap.B.Up(), kind});
    const bool nowhereDefined = std::any_of(nowhere_.begin(), nowhere_.end(), [&](const TPiece& p) {
      return p.A == gap.A && p.B == gap.B;
    });
    // A gap where f stays finite (a jump) bounds f and can be integrated over; one where f is
    // undefined in part still bounds f where it is defined, when that part is bounded.
    EvaluatePiece(gap.A, gap.B, 1);
    const bool finite = f_.Facts().Finite;
    if (!finite && candidates.Infinite.empty()) candidates.Infinite = kind;
    if (finite || nowhereDefined) {
      if (finite) candidates.Pieces.push_back(gap);
      continue;
    }
    SetExactInterval(ball_.v, gap.A.v, gap.B.v);
    f_.EvaluateDefinedPart(ball_.v, Bits);
    if (f_.Facts().Finite) candidates.DefinedParts.push_back(gap);
    else candidates.Bounded = false;
  }
}

void TAnalyser::SearchExtremaAndRoots(TAnalysis& result, TExtremeCandidates& candidates) {
  TIsolation extrema;
  ShareBudget(3);
  IsolateAll(1, intervals_, extrema, "extrema");
  Complete(extrema, 1);
  ShareBudget(2);
  FindRoots(intervals_, extrema, result);
  for (const TZero& zero : extrema.Zeros) {
    if (zero.Left == 0 || zero.Right == 0) {
      Uncertain(zero.Low, zero.High, "extrema", "a zero of f' whose sign change is not proven");
      candidates.Pieces.push_back({zero.Low, zero.High});
    } else if (zero.Left != zero.Right) {
      AddFinding(result.Extrema, zero, zero.Left < 0 ? "minimum" : "maximum");
      candidates.Pieces.push_back({zero.Low, zero.High});
    }
  }
}

void TAnalyser::SearchInflections(TAnalysis& result) {
  TIsolation inflections;
  ShareBudget(1);
  IsolateAll(2, intervals_, inflections, "inflections");
  Complete(inflections, 2);
  for (const TZero& zero : inflections.Zeros) {
    if (zero.Left == 0 || zero.Right == 0) {
      Uncertain(zero.Low, zero.High, "inflections", "a zero of f'' whose sign change is not proven");
    } else if (zero.Left != zero.Right) {
      AddFinding(result.Inflections, zero, "");
    }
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
  std::map<std::pair<std::string, std::string>, std::size_t> last;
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
  result.Pieces = pieces_;
}

// ---------------------------------------------------------------------------------------------
// Points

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

class TBallPointEvaluator final : public TPointEvaluator {
 public:
  explicit TBallPointEvaluator(const TTranslationView& formula) : f_(formula) {}

  TPointValue ValueAt(double x) override {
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

  TPointEnclosure EncloseAt(double x) override {
    TPointEnclosure result;
    arb_set_d(ball_.v, x);
    f_.Evaluate(ball_.v, 2, Bits, TSides::TwoSided);
    if (f_.Facts().Finite) result.Value = EnclosureOf(f_.Coefficient(0));
    if (f_.Facts().Smooth) result.Slope = EnclosureOf(f_.Coefficient(1));
    return result;
  }

 private:
  TBallFormula f_;
  TBall ball_;
};

std::optional<TAnalysis> AnalyseEntry(const TTranslationView& formula, double xmin, double xmax,
                                      std::string& refusal) {
  try {
    TBallFormula f(formula);
    return TAnalyser(f, xmin, xmax).Run();
  } catch (const EAnalysisError& error) {
    refusal = error.what();
    return std::nullopt;
  }
}

std::unique_ptr<TPointEvaluator> PointEntry(const TTranslationView& formula, std::string& refusal) {
  try {
    return std::make_unique<TBallPointEvaluator>(formula);
  } catch (const EAnalysisError& error) {
    refusal = error.what();
    return nullptr;
  }
}

void ReleaseThreadMemoryEntry() { flint_cleanup(); }

constexpr TAnalysisLibrary Library = {AnalyseEntry, PointEntry, ReleaseThreadMemoryEntry};

}  // namespace

extern "C" const TAnalysisLibrary* CurvanaAnalysisLibrary() { return &Library; }
