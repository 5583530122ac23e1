// The searches of one analysis, shared by its steps, each in a file of its own: the gaps and
// what each holds (gaps.cpp), the zeros of f, f' and f'' and the roots (isolation.cpp), the
// highest and lowest values and the integral (extremes.cpp), and the run that orders them
// (run.cpp). Internal to the analysis library, whose interface is analysis.h.
#pragma once

#include <algorithm>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "analysis.h"
#include "arbholders.h"
#include "ballformula.h"

namespace analysis_detail {

// The working precision of the searches; a point's sign is retried up to MaxBits.
constexpr slong Bits = 128;
constexpr slong MaxBits = 1024;
// Gaps are narrowed to this fraction of the range: 2^-GapDepth.
constexpr int GapDepth = 30;
// Pieces are halved at most MaxDepth times, and at most MaxPieces are evaluated in all, within
// the budget of evaluations that the caller sets.
constexpr int MaxDepth = 50;
constexpr int MaxPieces = 20000;
// The pieces that exact rules split the gap search's pieces into, apart from MaxPieces and the
// budget: enough for INT and FRAC of x to jump at each whole number of -10000..10000.
constexpr int MaxExactPieces = 100000;
// Why a search left a piece undecided where its share of the budget ran out.
inline constexpr char BudgetReason[] = "not decided within the budget";
// Why nothing is decided where the caller cancelled the analysis.
inline constexpr char CancelledReason[] = "not decided: the analysis was cancelled";
// Thrown where an evaluation finds the analysis cancelled, from the analysis's own code only
// (never through Arb's), and caught at the library's edge.
struct TCancelled {};
// Certified intervals are refined to 2^-RefineBits of their magnitude, or of 1 near 0.
constexpr int RefineBits = 40;

// (a + b) / 2 and b - a, exactly where that takes at most ExactBits, else (a + b) / 2 rounded,
// a point of [a, b] all the same, and b - a rounded up.
TExact Midpoint(const TExact& a, const TExact& b);
TExact Width(const TExact& a, const TExact& b);
// The multiple of 2^-bits nearest to x: the whole numbers for 0 bits, then the halves, ...; a
// multiple near it where x has more than ExactBits bits below 2^-bits.
TExact NearestBinary(const TExact& x, int bits);
// The enclosure [Value - Error, Value + Error] of a ball, outward in doubles.
TEnclosure EnclosureOf(const arb_t ball);

// A sign of a value: -1 or 1, 0 for an exact zero, Undecided when not proven.
constexpr int Undecided = 2;
int SignOf(const arb_t value);
// Whether two signs are proven and opposite.
inline bool Opposite(int a, int b) { return (a == 1 && b == -1) || (a == -1 && b == 1); }

struct TPiece {
  TExact A, B;
};

// A zero of g = f^(k) that a search certified: exactly one lies in [Low, High]. Left and Right
// are the signs of g just before and after it (0 while not known).
struct TZero {
  TExact Low, High;
  int Left = 0, Right = 0;
};

// A piece on which g has one sign throughout its interior; for g = f^(k) with k >= 1, also one
// where g keeps that sign but at isolated points where it is 0. Either way f^(k-1) is strictly
// monotone on it, rising where Sign is 1.
struct TSignPiece {
  TExact A, B;
  int Sign = 0;
};

struct TRegion {
  TExact A, B;
  TSearch Search;
  std::string Reason;
};

// A finding as certified: exactly one zero of g = f^(k), of its kind, lies in the exact interval
// of Zero, whose signs are g's just before and after it. It is reported only once its interval
// in doubles is proven to hold that one zero and no other.
struct TCertified {
  TZero Zero;
  TFindingKind Kind;
};

struct TIsolation {
  std::vector<TZero> Zeros;
  std::vector<TSignPiece> Signs;
};

// A candidate for the highest and lowest values: the piece [A, B] and the bounds of f there,
// and whether f is proven defined at some point of it, so that its bounds are reached.
struct TCandidate {
  TExact A, B;
  TExact Low, High;
  bool Defined = true;
};

// What a gap is proven to hold at a point inside it.
// What a gap is proven to hold at a point inside it (or, for a one-sided pole, at its end):
// a pole on both sides, one on the left or right side only, or a jump.
enum class TSingularity { None, Pole, PoleLeft, PoleRight, Jump };
inline bool IsPole(TSingularity s) {
  return s == TSingularity::Pole || s == TSingularity::PoleLeft || s == TSingularity::PoleRight;
}

// The searches over one formula and range; holds the budget they share.
class TAnalyser {
 public:
  TAnalyser(TBallFormula& formula, double xmin, double xmax, const TAnalysisBudget& budget);

  TAnalysis Run();

 private:
  // What the highest and lowest values are chosen from: pieces where f is enclosed, gaps where
  // f is bounded where it is defined, gaps with f's bounds already known (removable points),
  // whether f is bounded at all, and the kind of the first gap where f is not proven finite
  // (none when it is finite throughout).
  struct TExtremeCandidates {
    std::vector<TPiece> Pieces, DefinedParts;
    std::vector<TCandidate> Bounds;
    bool Bounded = true;
    std::optional<TGapKind> Infinite;
  };
  // Exact: made by an exact rule's split (SplitAtWholeNumber), which spends none of the budget.
  struct TQueued {
    TExact A, B;
    int Depth = 0;
    bool Exact = false;
  };

  // The steps of Run: gaps and the intervals between them, what each gap is, the searches, and
  // the results in their order.
  void FindGapsAndIntervals();
  void ClassifyGaps(TAnalysis& result, TExtremeCandidates& candidates);
  void SearchExtremaAndRoots(TAnalysis& result, TExtremeCandidates& candidates);
  void SearchInflections(TAnalysis& result);
  void Finish(TAnalysis& result);
  // Rounds the certified zeros of g = f^(k) outward to doubles and reports each whose rounded
  // interval still holds only its one zero; findings whose rounded intervals touch or overlap,
  // or whose rounding reaches where g is not proven free of zeros, become one uncertain region.
  void ReportFindings(std::vector<TCertified> certified, int k, TSearch search,
                      std::vector<TFinding>& list);
  // Whether g = f^(k) has no zero between near, the end of a certified zero's interval beyond
  // which g has the sign zeroSign, and far, the end rounded outward (near itself excluded).
  bool FreeOfZeros(int k, const TExact& near, const TExact& far, int zeroSign);

  // Whether the pieces of exact rules allow one more, within MaxExactPieces and a second budget
  // of evaluations as large as the caller's; counts it.
  bool SpendExact() {
    if (exactPieces_ >= MaxExactPieces || exactEvaluations_ >= budget_.Evaluations) return false;
    ++exactPieces_;
    return true;
  }
  // Whether the share of the running search allows one more piece; counts it.
  bool Spend() {
    if (pieces_ >= limit_ || evaluations_ >= evaluationLimit_) return false;
    ++pieces_;
    return true;
  }
  // Gives the next search its share of what is left of the budget, shared among the searches
  // still to run: a search that cannot settle one spot does not starve the others.
  void ShareBudget(int searchesLeft) {
    limit_ = pieces_ + (MaxPieces - pieces_) / searchesLeft;
    evaluationLimit_ = evaluations_ + std::max(0L, budget_.Evaluations - evaluations_) / searchesLeft;
  }
  // Counts one evaluation of the formula; raises TCancelled where the caller cancelled.
  void Count() {
    if (Cancelled()) throw TCancelled{};
    evaluations_ += static_cast<long>(f_.Nodes().size());
  }
  bool Cancelled() const { return budget_.Cancel && budget_.Cancel->load(std::memory_order_relaxed); }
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
  // Queues the two halves of [a, b] at depth + 1.
  void QueueHalves(const TExact& a, const TExact& b, int depth) {
    const TExact m = Midpoint(a, b);
    queue_.push_back({a, m, depth + 1});
    queue_.push_back({m, b, depth + 1});
  }
  void Uncertain(const TExact& a, const TExact& b, TSearch search, const std::string& reason) {
    uncertain_.push_back({a, b, search, reason});
  }

  void EvaluatePiece(const TExact& a, const TExact& b, int length, slong prec = Bits) {
    SetExactInterval(ball_.v, a.v, b.v);
    Count();
    f_.Evaluate(ball_.v, length, prec, TSides::Piece, a.v, b.v);
  }
  void EvaluatePoint(const TExact& p, int length, slong prec = Bits) {
    arb_set_arf(ball_.v, p.v);
    Count();
    f_.Evaluate(ball_.v, length, prec, TSides::TwoSided);
  }
  // Whether f is proven finite, where it is defined, over [a, b].
  bool DefinedPartFinite(const TExact& a, const TExact& b) {
    SetExactInterval(ball_.v, a.v, b.v);
    Count();
    f_.EvaluateDefinedPart(ball_.v, Bits, a.v, b.v);
    return f_.Facts().Finite;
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
  // spread = (X - m) g'(X) over the ball of the piece just evaluated, for the centred form
  // g(m) + g'(X) (X - m) of a function g with the slope g' there.
  void CentredSpread(arb_t spread, const TExact& m, arb_srcptr slope);

  // ---- gaps.cpp
  // Sorts [a, b] into the pieces where f is continuous (good), those where it is undefined
  // throughout (nowhere, also gap pieces) and the other gap pieces, or queues its halves.
  void FindGaps(const TQueued& piece, std::vector<TPiece>& gapPieces, std::vector<TPiece>& good,
                std::vector<TPiece>& nowhere);
  // Splits a piece where INT or FRAC of u, with u smooth and strictly monotone there and exact
  // at the piece's ends, may jump: around an exact point inside where u is a whole number, off
  // a narrow piece there, or, where u is one at an end, off a narrow piece at that end; the
  // narrow piece then holds the jump. Those points
  // are proven by an exact rule, and counted apart from the budget (MaxExactPieces). False
  // where no such point is found.
  bool SplitAtWholeNumber(const TExact& a, const TExact& b, int depth);
  // A point p of (a, b) where u, with the exact values low and high at a and b, is exactly a
  // whole number strictly between them: near where the line through its ends meets the one
  // nearest their middle, the nearest short binary number where u is that.
  bool WholeNumberPoint(int u, const TExact& a, const TExact& b, const arb_t low, const arb_t high,
                        TExact& p);
  // Splits a narrow gap piece at the exact point inside it where the argument of SQRT, LN, LG,
  // ARCH or ARTH, monotone there, meets its domain's boundary, when a short binary number is
  // that point: the domain then ends exactly at a piece's end. False where none is found.
  bool SplitAtDomainEnd(const TExact& a, const TExact& b, int depth);
  // What the gap holds, and for a pole on which sides.
  TGapKind GapKind(const TPiece& gap, TPoleSides& sides);
  // What a gap's limits prove: a removable point or a jump, the enclosures of f's limits from
  // the left and right (one and the same for a removable point), and of f's values on the gap.
  struct TGapLimits {
    TGapKind Kind = TGapKind::Unknown;
    TBall Left, Right, Bounds;
  };
  // Whether the limits of f from both sides of one point of the gap exist, proven as f with
  // some of its subexpressions extended continuously across the point (TBallFormula::Extend)
  // being continuous on the gap: a quotient p / q not defined at a point c where p and q are
  // smooth and 0 to the same order k (at most 2), with q's k-th coefficient away from 0 over
  // the gap, is p_k / q_k at points between, by Taylor's theorem, and tends to p_k(c) / q_k(c);
  // ARCTG, ARCCTG or TH of a quotient whose denominator crosses 0 once while its numerator
  // keeps a sign tends to its limit at infinity of that side's sign. Equal limits at a point
  // where f is proven undefined make a removable point, limits proven apart a jump.
  bool ProveLimits(const TPiece& gap, TGapLimits& limits);
  // The subexpressions ProveLimits extends, each with its value at the point from the left and
  // from the right, and over the gap.
  struct TExtensions {
    std::vector<std::pair<int, TBall>> Left, Right, OnGap;
  };
  // Extends each quotient not defined at c whose operands vanish there to the same order; false
  // where the gap does not keep the denominator's coefficient of that order away from 0.
  bool ExtendQuotients(const TPiece& gap, const TExact& c, TExtensions& extensions);
  // Extends each ARCTG, ARCCTG or TH of a quotient across its pole, from what GapKind gathered.
  void ExtendAtInfinity(TExtensions& extensions);
  // The gap, or where f is undefined throughout all of it but a run at one end that holds a
  // pole proven on the side away from the rest, those two parts.
  std::vector<TPiece> SplitOffPole(const TPiece& gap);
  // How far from the gap's low end (or its high end) the pieces where f is undefined
  // throughout cover it without a hole.
  TExact NowhereReach(const TPiece& gap, bool fromLow) const;
  // Keeps each node's facts, value and slope over the gap, and its values at the two ends.
  void GatherGapValues(const TPiece& gap);
  // Whether f is proven undefined at the middle of the gap, at an end, or at a whole or short
  // binary number in it.
  bool UndefinedPointIn(const TPiece& gap);
  // Whether f is proven defined at the middle of the gap, at an end, or at a whole or short
  // binary number in it.
  bool DefinedPointIn(const TPiece& gap);
  // Whether the pieces where f is undefined throughout cover the gap.
  bool NowhereDefined(const TPiece& gap) const { return !(NowhereReach(gap, true) < gap.B); }
  // What the gap is proven to hold at a point inside it, as far as the subexpression node
  // shows, from the facts and values GapKind gathered.
  TSingularity ProveSingularity(int node);
  // A singularity of either operand of a sum, or of a product (nonzero), that the other keeps.
  TSingularity SingularityOfEither(const TBallNode& node, bool nonzero);
  // The same for a function node, from what its argument does over the gap.
  TSingularity ProveFunctionSingularity(const TBallNode& node);
  // Whether the subexpression is continuous on the gap, 0 at a point inside it and at finitely
  // many: it crosses 0 once, or is a product of such and of what keeps away from 0, or SQR, ABS
  // or KUB of one. A quotient by it then has a pole there.
  bool Vanishes(int node);
  // For LN, LG (level 0, defined above) and ARTH (levels 1 and -1, defined between): where u,
  // strictly monotone on the gap, meets the level once, at an end or inside, |F(u)| grows past
  // every bound on the side where u - level has the sign definedSign.
  TSingularity OneSidedPole(int u, int level, int definedSign);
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

  // ---- isolation.cpp
  // Finds on [a, b] the zeros of g = f^(k) and the pieces where g keeps one sign, or queues
  // its halves, or leaves it uncertain.
  void Isolate(int k, const TExact& a, const TExact& b, int depth, TIsolation& out, TSearch search);
  // QueueHalves, but at the depth limit [a, b] is left uncertain for reason instead.
  void Split(const TExact& a, const TExact& b, int depth, TSearch search, const std::string& reason);
  // Tightens g, which encloses g = f^(k) on the piece [a, b] just evaluated, by the centred
  // form g(m) + g'(X) (X - m) where that decides its sign; the centred form proves g = 0 on
  // the whole piece when both parts are exactly 0 (x - x). Evaluates the piece again after.
  void TightenByCentredForm(int k, const TExact& a, const TExact& b, const arb_t slope, arb_t g);
  // On [a, b], where g = f^(k) is strictly monotone with its slope's sign slope, so that it
  // has one zero at most: records g's zero and signs as its signs at the ends show; false
  // where those are not proven.
  bool IsolateMonotone(int k, const TExact& a, const TExact& b, int slope, TIsolation& out);
  // Isolate on each of the pieces, breadth first.
  void IsolateAll(int k, const std::vector<TPiece>& pieces, TIsolation& out, TSearch search);
  // Narrows [low, high], which holds the one zero of g = f^(k) and on which g's slope has the
  // sign slope, by interval Newton steps, N(X) = m - g(m) / g'(X), and halving where a step
  // gains too little.
  void Refine(int k, TExact& low, TExact& high, int slope);
  // Joins what the pieces found: a zero at a split point is found from both sides, and the
  // sign of g on either side of a zero at a point comes from the piece there. Where g changes
  // sign at a split point without a zero (a kink of f^(k-1)), that point counts as a zero of g.
  void Complete(TIsolation& isolation, int k);
  // The roots in the intervals where f is finite and continuous, from the extrema's isolation.
  void FindRoots(const std::vector<TPiece>& intervals, const TIsolation& extrema);
  void RootsInExtremum(const TZero& extremum);
  // The root in a run where f is strictly monotone: one inside it where f's signs at its ends
  // differ; a root at an end is noted among the points, whose roots are added last.
  void RootInRun(const TSignPiece& run, std::vector<TZero>& points);
  // Whether f is not defined just beyond the exact point p on the side given (-1 before it,
  // 1 after it), as the argument of SQRT or ARCH there is exactly its domain's boundary and
  // leaves the domain on that side.
  bool DomainEndsAt(const TExact& p, int side);

  // ---- extremes.cpp
  // The enclosure of f on [a, b]: the natural one met with the centred form
  // f(m) + f'(X) (X - m), which is tighter for small pieces and exact for x - x.
  void EncloseOn(arb_t value, const TExact& a, const TExact& b);
  // The finding reported for a certified zero whose interval in doubles is proven.
  TFinding FindingOf(const TCertified& certified);
  // The highest and lowest values among the candidates' enclosures (f over each piece, and over
  // the defined part of each of DefinedParts); none unless f is bounded.
  void ExtremeValues(TAnalysis& result, const TExtremeCandidates& candidates);
  // The candidates' pieces with the bounds of f there; false where f is not proven finite on
  // one of them.
  bool BoundCandidates(const TExtremeCandidates& candidates, std::vector<TCandidate>& values);
  // The integral, unless f is not finite on some gap (of the kind given; none when none).
  void Integrate(TAnalysis& result, std::optional<TGapKind> infinite);
  // Where f is not finite on some gap: the integral's reason, and whether it is proven not to
  // exist there (f undefined on an interval, or a pole where the integral of |f| diverges);
  // false where f is finite on every gap.
  bool ProveNoIntegral(TIntegral& integral);
  // Whether |node| >= c / |x - p| (c > 0) near a point p inside the gap that GatherGapValues
  // read, so that the integral of |f| diverges on both sides of p: a quotient by what vanishes
  // there as Vanishes proves it (and so is at most C |x - p|), TG, SEC, CTG, COSEC and CTH at a
  // zero of their denominator, and what keeps such a pole.
  bool AbsDiverges(int node);
  // The integral over the range into value, in at most left evaluations of f, with so many gaps.
  void IntegrateAcrossGaps(acb_t value, long left, long gaps);

  TBallFormula& f_;
  TExact xmin_, xmax_, gapWidth_;
  TAnalysisBudget budget_;
  TBall ball_;
  int pieces_ = 0;
  int limit_ = MaxPieces;
  long evaluations_ = 0;
  long evaluationLimit_;
  // The pieces and evaluations of exact rules' splits, apart from the budget.
  int exactPieces_ = 0;
  long exactEvaluations_ = 0;
  std::deque<TQueued> queue_;
  std::vector<TRegion> uncertain_;
  std::vector<TPiece> gaps_, intervals_, nowhere_;
  // The gaps whose limits are proven, and the enclosure of f's values on each, for the integral.
  std::vector<std::pair<TPiece, TBall>> bounded_;
  std::vector<TCertified> roots_;
  // Per node over the gap being classified, and at its two ends.
  std::vector<TBallFacts> gapFacts_;
  std::vector<TBall> gapValue_, gapSlope_, lowValue_, highValue_;
};

}  // namespace analysis_detail
