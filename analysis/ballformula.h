// The formula of x on Arb balls: its value, and its Taylor series for the derivatives, over a
// ball of x, with what is proven about each subexpression there (defined, continuous, smooth).
// Also the formula on complex balls, for Arb's integration. Internal to the analysis library,
// whose interface is analysis.h.
//
// The formula is the real function that the engine's plan of the translation computes, with
// the engine's definitions: TH = SH/CH, ARCH = ln(x + sqrt(x^2 - 1)), SGN is 1 for x >= 0, INT
// cuts towards zero and FRAC = x - INT(x); every variable other than x is 0. Numbers are read
// from their decimal texts exactly, not as their 48-bit roundings; one beyond 10^(10^12) or
// below 10^-(10^12) is refused.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

#include "arbholders.h"
#include "ballranges.h"
#include "formula.h"

// A translation the analysis cannot take: what() says why.
class EAnalysisError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The longest Taylor series evaluated: f, f', f'' and f''' (divided by 0!, 1!, 2!, 3!).
constexpr int MaxSeriesLength = 4;

// Whether a ball of x is read as a piece of the range (the function restricted to the closed
// ball: |u| on a ball where u >= 0 is u, also where u reaches 0 at an end) or as the point's
// neighbourhood (a jump or kink at the ball counts even at its end), as a derivative at a point
// needs.
enum class TSides : std::uint8_t { Piece, TwoSided };

// What an evaluation proved of one subexpression over the ball of x. Continuous implies Finite,
// and Smooth implies Continuous.
struct TBallFacts {
  bool Finite = false;      // defined at every point, and every value in the ball of Value
  bool Nowhere = false;     // undefined at every point of the ball
  bool Continuous = false;  // continuous on the ball (read by TSides)
  bool Smooth = false;      // the series' derivative coefficients enclose the derivatives
  bool Kink = false;        // continuous but f' is not, somewhere in this subexpression
  // Evaluated with a series of length 2 or more: 1 (or -1) where the subexpression is proven
  // continuous and strictly increasing (decreasing) on the ball, with a derivative not 0
  // wherever it exists inside; 0 where that is not proven.
  int Monotone = 0;
};

// One operation of the formula, in evaluation order: its operands come before it.
struct TBallNode {
  enum TKind : std::uint8_t { Number, X, Zero, Add, Sub, Mul, Div, Function };
  TKind Kind = Zero;
  std::uint8_t Code = 0;  // the function number for Function
  int Left = -1, Right = -1;
  TBall Constant;  // the exact number for Number (at ConstantBits); zero otherwise
};

// Whether the function is defined only where its argument lies on one side of a boundary (or
// between two): SQRT and ARCH from 0 and 1 on, LN and LG above 0, ARTH between -1 and 1.
bool HasDomainBoundary(TFunctionCode code);

class TBallFormula {
 public:
  // Compiles the translation's plan. Raises EAnalysisError for elements that form no
  // expression, for ^, which the plot update refuses before any analysis, and for a number
  // beyond the analysis's limits.
  explicit TBallFormula(const TTranslationView& formula);
  TBallFormula(const TBallFormula&) = delete;
  TBallFormula& operator=(const TBallFormula&) = delete;

  // Evaluates every subexpression's series of the given length (1 to MaxSeriesLength) at the
  // ball x (x + t, so the coefficient k encloses f^(k)/k! over the ball) with prec bits. What
  // is not proven has its facts false and its coefficients indeterminate. On a piece where the
  // argument of SQRT, LN, LG, ARCH or ARTH may cross its domain's boundary but is monotone, it
  // is bounded by its values at the piece's two ends, so that a piece ending exactly at the
  // boundary is proven inside the domain. The piece is [low, high] where those are given (x
  // holding it), and what is proven holds there; else it is the ball x.
  void Evaluate(const arb_t x, int length, slong prec, TSides sides, arf_srcptr low = nullptr,
                arf_srcptr high = nullptr);
  // The value of f over the ball x, where f is defined: a square root (in SQRT and ARCH) of a
  // ball reaching below 0 takes the part from 0 on, so that the value encloses f at every point
  // of the ball where f is defined, also where it is not defined at all. Finite only when that
  // set is bounded as far as shown.
  void EvaluateDefinedPart(const arb_t x, slong prec, arf_srcptr low = nullptr,
                           arf_srcptr high = nullptr);
  // In the evaluations that follow, each node listed takes the ball given as its value, finite
  // and continuous, with no derivatives: the continuous extension of a subexpression across a
  // removable point, enclosed by the caller. An empty list ends that.
  void Extend(std::vector<std::pair<int, TBall>> extensions) { extensions_ = std::move(extensions); }
  // Coefficient k of the whole formula's series from the last Evaluate, and its facts.
  arb_srcptr Coefficient(int k) const { return Series(static_cast<int>(nodes_.size()) - 1) + k; }
  const TBallFacts& Facts() const { return facts_.back(); }
  // The same for one subexpression.
  arb_srcptr Series(int node) const { return series_.v + node * MaxSeriesLength; }
  const TBallFacts& NodeFacts(int node) const { return facts_[node]; }
  const std::vector<TBallNode>& Nodes() const { return nodes_; }
  int Root() const { return static_cast<int>(nodes_.size()) - 1; }

  // The formula on the complex ball z, for acb_calc_integrate: with analytic set, an
  // indeterminate result wherever f may not be holomorphic on the ball.
  void EvaluateComplex(acb_t result, const acb_t z, bool analytic, slong prec);

  // The precision at which the numbers' decimal texts are read exactly when they are dyadic,
  // and to within 2^-ConstantBits relative otherwise.
  static constexpr slong ConstantBits = 1024;

 private:
  // Evaluates every node once at the ball x.
  void EvaluateNodes(const arb_t x, int length, slong prec, TSides sides);
  // Keeps each node's value at the two ends of the piece in ends_.
  void EvaluateEnds(arf_srcptr low, arf_srcptr high, slong prec);
  // With ends_ kept: narrows the argument of a domain's function to the hull of its values at
  // the ends, where it is monotone on the ball.
  // anchorLow: the lower end of the bounds is kept exact, else the upper one.
  void BoundByEnds(int argument, bool anchorLow, slong prec);
  // Sets the node's series and facts from its operands'.
  void EvaluateNode(int node, int length, slong prec, TSides sides);
  // The node's Monotone fact from its operands', before its series decides it.
  int MonotoneOf(int node, int length) const;
  // The same for a function node: the function applied to its argument, where that is finite.
  void EvaluateFunction(int node, int length, slong prec, TSides sides);
  // Makes the node's facts and series agree: what is not finite has no value, what is not
  // smooth no derivatives.
  void Settle(int node, int length);
  // Sets the node's complex value from its operands'.
  void EvaluateComplexNode(int node, bool analytic, slong prec);

  std::vector<TBallNode> nodes_;
  TBallVector series_;  // MaxSeriesLength coefficients per node
  std::vector<TBallFacts> facts_;
  TComplexBallVector complex_;  // one value per node for EvaluateComplex
  arb_srcptr xBall_ = nullptr;  // the ball of the evaluation running
  bool definedPart_ = false;    // whether it runs for EvaluateDefinedPart
  bool straddled_ = false;      // whether a domain's function met an argument across its boundary
  bool bounding_ = false;       // whether BoundByEnds runs, with ends_ kept
  TBallVector ends_;            // the value of each node at the ball's lower end, then its upper
  std::vector<bool> endsFinite_;
  acb_srcptr z_ = nullptr;      // the complex ball of the evaluation running
  std::vector<std::pair<int, TBall>> extensions_;  // the nodes whose values Extend gave
};
