#include "ballformula.h"

#include <arb_poly.h>
#include <flint/fmpz.h>

#include <algorithm>
#include <string>
#include <utility>

#include "ballnumber.h"
#include "ballranges.h"
#include "messages.h"

namespace {

// The nodes of a translation's plan, each operation after the nodes of its left operand and
// then those of its right one: the order in which the formula writes them.
class TPlanReader {
 public:
  TPlanReader(const TTranslationView& formula, std::vector<TBallNode>& nodes)
      : formula_(formula), nodes_(nodes) {}

  // Adds the nodes of the value that the slot holds once the plan has run; returns the last.
  int AddSlot(int slot) {
    if (slot > PlanResultSlots) return AddStep(formula_.Step(slot - PlanResultSlots - 1));
    if (slot > PlanVariableSlots) {
      // As the engine binds: x is the argument, every other variable 0.
      const bool isX = formula_.VariableName(slot - PlanVariableSlots) == "x";
      return Add(isX ? TBallNode::X : TBallNode::Zero);
    }
    if (slot == 0) return Add(TBallNode::Zero);
    const int node = Add(TBallNode::Number);
    if (!ReadDecimal(nodes_[node].Constant.v, formula_.NumberText(slot),
                     TBallFormula::ConstantBits))
      throw EAnalysisError(CannotCalculateMessage);
    return node;
  }

 private:
  int Add(TBallNode::TKind kind, int left = -1, int right = -1, std::uint8_t code = 0) {
    TBallNode node;
    node.Kind = kind;
    node.Left = left;
    node.Right = right;
    node.Code = code;
    nodes_.push_back(node);
    return static_cast<int>(nodes_.size()) - 1;
  }
  int AddStep(const TPlanStep& step) {
    if (step.Operator == 0) {
      const int argument = AddSlot(step.Left);
      return Add(TBallNode::Function, argument, -1, step.Function);
    }
    const int left = AddSlot(step.Left);
    const int right = AddSlot(step.Right);
    switch (step.Operator) {
      case opAdd: return Add(TBallNode::Add, left, right);
      case opSub: return Add(TBallNode::Sub, left, right);
      case opMul: return Add(TBallNode::Mul, left, right);
      default: return Add(TBallNode::Div, left, right);  // opDiv, as CompileNodes refuses opPow
    }
  }

  const TTranslationView& formula_;
  std::vector<TBallNode>& nodes_;
};

// The nodes of a translation, in evaluation order; raises as TBallFormula's constructor.
std::vector<TBallNode> CompileNodes(const TTranslationView& formula) {
  if (!formula.IsExpression()) throw EAnalysisError(CannotCalculateMessage);
  for (int s = 0; s < formula.StepCount(); ++s) {
    if (formula.Step(s).Operator == opPow) throw EAnalysisError(SymbolMessage);
  }
  std::vector<TBallNode> nodes;
  TPlanReader(formula, nodes).AddSlot(formula.ResultSlot());
  return nodes;
}

// Truncation towards zero of an exact number.
void Trunc(arf_t result, const arf_t x) {
  if (arf_sgn(x) >= 0) arf_floor(result, x);
  else arf_ceil(result, x);
}

// The coefficients of one series.
class TSeries : public TBallVector {
 public:
  TSeries() : TBallVector(MaxSeriesLength) {}
};

// F(u) as a series from F(u0) and F'(u) (of length n - 1): F(u0) + integral of F'(u) u'.
void ComposeByDerivative(arb_ptr result, const arb_t value, arb_srcptr derivative, arb_srcptr u,
                         int n, slong prec) {
  if (n > 1) {
    TSeries du, product;
    _arb_poly_derivative(du.v, u, n, prec);
    _arb_poly_mullow(product.v, derivative, n - 1, du.v, n - 1, n - 1, prec);
    _arb_poly_integral(result, product.v, n, prec);
  }
  arb_set(result, value);
}

// The quotient p / q of two series of length n, undefined at every point where q is exactly 0
// and not proven finite where q may be 0. A q not proven finite is indeterminate, never 0.
void DivideSeries(arb_ptr out, arb_srcptr p, arb_srcptr q, int n, slong prec, TBallFacts& facts) {
  if (arb_is_zero(q)) {
    facts.Nowhere = true;
    facts.Finite = false;
  } else if (arb_contains_zero(q)) {
    facts.Finite = false;
  } else {
    _arb_poly_div_series(out, p, n, q, n, n, prec);
  }
}



// 1 or -1 for a ball proven positive or negative, else 0.
int StrictSign(arb_srcptr value) {
  return arb_is_positive(value) ? 1 : arb_is_negative(value) ? -1 : 0;
}

}  // namespace

bool HasDomainBoundary(TFunctionCode code) {
  return code == fnSqrt || code == fnArch || code == fnLn || code == fnLg || code == fnArth;
}

TBallFormula::TBallFormula(const TTranslationView& formula)
    : nodes_(CompileNodes(formula)),
      series_(static_cast<slong>(nodes_.size()) * MaxSeriesLength),
      facts_(nodes_.size()),
      complex_(static_cast<slong>(nodes_.size())),
      ends_(2 * static_cast<slong>(nodes_.size())),
      endsFinite_(2 * nodes_.size()) {}

void TBallFormula::Evaluate(const arb_t x, int length, slong prec, TSides sides, arf_srcptr low,
                            arf_srcptr high) {
  EvaluateNodes(x, length, prec, sides);
  if (!straddled_ || sides != TSides::Piece || arb_is_exact(x)) return;
  // The series' slopes show where an argument is monotone; the evaluation at the ends leaves
  // the ball of x to the last.
  if (low && high) {
    EvaluateEnds(low, high, prec);
  } else {
    // The ball's own ends, where they take a bounded number of bits.
    TExact radius, ballLow, ballHigh;
    arf_set_mag(radius.v, arb_radref(x));
    if (arf_sub(ballLow.v, arb_midref(x), radius.v, 4 * prec, ARF_RND_DOWN) ||
        arf_add(ballHigh.v, arb_midref(x), radius.v, 4 * prec, ARF_RND_DOWN))
      return;
    EvaluateEnds(ballLow.v, ballHigh.v, prec);
  }
  bounding_ = true;
  EvaluateNodes(x, std::max(length, 2), prec, sides);
  bounding_ = false;
}

void TBallFormula::EvaluateNodes(const arb_t x, int length, slong prec, TSides sides) {
  xBall_ = x;
  straddled_ = false;
  for (int node = 0; node < static_cast<int>(nodes_.size()); ++node) {
    const auto extension = std::find_if(extensions_.begin(), extensions_.end(),
                                        [&](const auto& e) { return e.first == node; });
    if (extension == extensions_.end()) {
      EvaluateNode(node, length, prec, sides);
      continue;
    }
    arb_ptr series = series_.v + node * MaxSeriesLength;
    arb_set(series, extension->second.v);
    for (int k = 1; k < MaxSeriesLength; ++k) arb_indeterminate(series + k);
    facts_[node] = {};
    facts_[node].Finite = facts_[node].Continuous = true;
  }
}

void TBallFormula::EvaluateEnds(arf_srcptr low, arf_srcptr high, slong prec) {
  const int count = static_cast<int>(nodes_.size());
  TBall point;
  for (int side = 0; side < 2; ++side) {
    arb_set_arf(point.v, side == 0 ? low : high);
    EvaluateNodes(point.v, 1, prec, TSides::Piece);
    for (int node = 0; node < count; ++node) {
      arb_set(ends_.v + side * count + node, Series(node));
      endsFinite_[side * count + node] = facts_[node].Finite;
    }
  }
}

void TBallFormula::BoundByEnds(int argument, bool anchorLow, slong prec) {
  const int count = static_cast<int>(nodes_.size());
  arb_ptr u = series_.v + argument * MaxSeriesLength;
  if (!facts_[argument].Smooth || !endsFinite_[argument] || !endsFinite_[count + argument]) return;
  if (!arb_is_nonnegative(u + 1) && !arb_is_nonpositive(u + 1)) return;
  // u' keeps one sign on the ball, so u lies between its values at the two ends.
  const slong bits = 2 * prec;
  TExact low, high, other;
  arb_get_lbound_arf(low.v, ends_.v + argument, bits);
  arb_get_lbound_arf(other.v, ends_.v + count + argument, bits);
  arf_min(low.v, low.v, other.v);
  arb_get_lbound_arf(other.v, u, bits);
  arf_max(low.v, low.v, other.v);
  arb_get_ubound_arf(high.v, ends_.v + argument, bits);
  arb_get_ubound_arf(other.v, ends_.v + count + argument, bits);
  arf_max(high.v, high.v, other.v);
  arb_get_ubound_arf(other.v, u, bits);
  arf_min(high.v, high.v, other.v);
  if (arf_cmp(low.v, high.v) > 0) return;
  SetAnchoredInterval(u, low.v, high.v, anchorLow, 4 * prec);
}

void TBallFormula::EvaluateDefinedPart(const arb_t x, slong prec, arf_srcptr low, arf_srcptr high) {
  definedPart_ = true;
  Evaluate(x, 1, prec, TSides::Piece, low, high);
  definedPart_ = false;
}

void TBallFormula::EvaluateNode(int index, int n, slong prec, TSides sides) {
  const TBallNode& node = nodes_[index];
  arb_ptr out = series_.v + index * MaxSeriesLength;
  TBallFacts& facts = facts_[index];
  _arb_vec_zero(out, MaxSeriesLength);
  facts = {true, false, true, true, false};
  if (node.Kind == TBallNode::Number) {
    arb_set_round(out, node.Constant.v, prec);
    return;
  }
  if (node.Kind == TBallNode::X) {
    arb_set(out, xBall_);
    if (n > 1) arb_one(out + 1);
    facts.Monotone = n > 1 ? 1 : 0;
    return;
  }
  if (node.Kind == TBallNode::Zero) return;
  if (node.Kind == TBallNode::Function) {
    EvaluateFunction(index, n, prec, sides);
    return;
  }
  const TBallFacts& l = facts_[node.Left];
  const TBallFacts& r = facts_[node.Right];
  arb_srcptr a = Series(node.Left);
  arb_srcptr b = Series(node.Right);
  facts.Nowhere = l.Nowhere || r.Nowhere;
  facts.Finite = l.Finite && r.Finite;
  facts.Continuous = l.Continuous && r.Continuous;
  facts.Smooth = l.Smooth && r.Smooth;
  facts.Kink = l.Kink || r.Kink;
  switch (node.Kind) {
    case TBallNode::Add: _arb_vec_add(out, a, b, n, prec); break;
    case TBallNode::Sub: _arb_vec_sub(out, a, b, n, prec); break;
    case TBallNode::Mul: _arb_poly_mullow(out, a, n, b, n, n, prec); break;
    default: DivideSeries(out, a, b, n, prec, facts); break;  // Div
  }
  facts.Monotone = MonotoneOf(index, n);
  Settle(index, n);
}

int TBallFormula::MonotoneOf(int index, int n) const {
  if (n < 2) return 0;
  const TBallNode& node = nodes_[index];
  const TBallFacts& l = facts_[node.Left];
  const TBallFacts& r = facts_[node.Right];
  arb_srcptr a = Series(node.Left);
  arb_srcptr b = Series(node.Right);
  // A smooth operand whose slope has the sign given or is 0 keeps the other's direction in a
  // sum; a constant one scales it.
  const auto weak = [](const TBallFacts& facts, arb_srcptr series, int sign) {
    return facts.Smooth && (sign > 0 ? arb_is_nonnegative(series + 1) : arb_is_nonpositive(series + 1));
  };
  const auto constant = [](const TBallFacts& facts, arb_srcptr series) {
    return facts.Smooth && arb_is_zero(series + 1);
  };
  switch (node.Kind) {
    case TBallNode::Add:
      if (l.Monotone != 0 && weak(r, b, l.Monotone)) return l.Monotone;
      return r.Monotone != 0 && weak(l, a, r.Monotone) ? r.Monotone : 0;
    case TBallNode::Sub:
      if (l.Monotone != 0 && weak(r, b, -l.Monotone)) return l.Monotone;
      return r.Monotone != 0 && weak(l, a, -r.Monotone) ? -r.Monotone : 0;
    case TBallNode::Mul:
      if (constant(r, b)) return l.Monotone * StrictSign(b);
      return constant(l, a) ? r.Monotone * StrictSign(a) : 0;
    case TBallNode::Div: return constant(r, b) ? l.Monotone * StrictSign(b) : 0;
    default: return 0;
  }
}

void TBallFormula::Settle(int index, int n) {
  arb_ptr out = series_.v + index * MaxSeriesLength;
  TBallFacts& facts = facts_[index];
  if (facts.Finite && !arb_is_finite(out)) facts.Finite = false;
  if (!facts.Finite) facts.Continuous = false;
  if (!facts.Continuous) facts.Smooth = false;
  if (facts.Smooth) {
    for (int k = 1; k < n; ++k) {
      if (!arb_is_finite(out + k)) facts.Smooth = false;
    }
  }
  if (!facts.Continuous || n < 2) facts.Monotone = 0;
  else if (facts.Smooth && StrictSign(out + 1) != 0) facts.Monotone = StrictSign(out + 1);
  if (!facts.Finite) arb_indeterminate(out);
  if (!facts.Smooth) {
    for (int k = 1; k < MaxSeriesLength; ++k) arb_indeterminate(out + k);
  }
}

// ---------------------------------------------------------------------------------------------
// The functions on real balls and their series

namespace {

// One function applied to its argument's series U (N coefficients, at Prec bits): its series Out
// and what is proven of it, Facts, which start as the argument's.
struct TApplication {
  arb_ptr Out;
  arb_srcptr U;
  int N;
  slong Prec;
  TBallFacts& Facts;
  bool TwoSided;     // the ball is the point's neighbourhood (TSides::TwoSided)
  bool DefinedPart;  // the evaluation is EvaluateDefinedPart's
  bool Straddled = false;  // u is proven neither inside the domain nor outside it

  // Sets Out to the quotient p / q of two series, undefined where q is 0.
  void Quotient(arb_srcptr p, arb_srcptr q) { DivideSeries(Out, p, q, N, Prec, Facts); }
  // For a function defined only where u lies in its domain: whether u is proven inside it;
  // u proven outside it makes the function undefined at every point.
  bool InDomain(bool inside, bool outside) {
    if (outside) Facts.Nowhere = true;
    if (!inside) Facts.Finite = false;
    Straddled = !inside && !outside;
    return inside;
  }
};

// sin u and cos u as series whose every coefficient is made of sin u0 and cos u0 kept within
// [-1, 1]: with u = u0 + v, sin u = sin u0 cos v + cos u0 sin v and cos u = cos u0 cos v -
// sin u0 sin v, where for v = u1 t + u2 t^2 + u3 t^3
//   sin v = u1 t + u2 t^2 + (u3 - u1^3 / 6) t^3 + ...,  cos v = 1 - u1^2 / 2 t^2 - u1 u2 t^3 + ...
// So the slope of cos x is exactly -sin x kept, and -(1 + sin x) is proven <= 0 where it
// touches 0. Arb's own series where both values are well inside [-1, 1].
void SineCosineSeries(arb_ptr s, arb_ptr c, arb_srcptr u, int n, slong prec) {
  static_assert(MaxSeriesLength == 4, "sin v and cos v are written out to t^3");
  const TRangeEnds& ends = RangeEnds();
  _arb_poly_sin_cos_series(s, c, u, n, n, prec);
  TBall sine, cosine, product;
  arb_set(sine.v, s);
  arb_set(cosine.v, c);
  // Arb's coefficients are products of these values, each rounded outward a little: where that
  // could reach past 1 in magnitude they are made of the kept ends instead.
  const bool keepSine = !WellInsideUnit(sine.v, prec);
  const bool keepCosine = !WellInsideUnit(cosine.v, prec);
  if (!keepSine && !keepCosine) return;
  if (keepSine) KeepWithin(sine.v, ends.MinusOne.v, ends.One.v, prec);
  if (keepCosine) KeepWithin(cosine.v, ends.MinusOne.v, ends.One.v, prec);
  TSeries sv, cv;
  arb_one(cv.v);
  if (n > 1) arb_set(sv.v + 1, u + 1);
  if (n > 2) {
    arb_set(sv.v + 2, u + 2);
    arb_sqr(cv.v + 2, u + 1, prec);
    arb_mul_2exp_si(cv.v + 2, cv.v + 2, -1);
    arb_neg(cv.v + 2, cv.v + 2);
  }
  if (n > 3) {
    arb_pow_ui(sv.v + 3, u + 1, 3, prec);
    arb_div_ui(sv.v + 3, sv.v + 3, 6, prec);
    arb_sub(sv.v + 3, u + 3, sv.v + 3, prec);
    arb_mul(cv.v + 3, u + 1, u + 2, prec);
    arb_neg(cv.v + 3, cv.v + 3);
  }
  const auto multiply = [prec](arb_ptr out, const arb_t factor, bool keep, const arb_t y) {
    if (keep) MultiplyKeepingEnd(out, factor, y, prec);
    else arb_mul(out, factor, y, prec);
  };
  for (int k = 0; k < n; ++k) {
    multiply(s + k, sine.v, keepSine, cv.v + k);
    multiply(product.v, cosine.v, keepCosine, sv.v + k);
    arb_add(s + k, s + k, product.v, prec);
    multiply(c + k, cosine.v, keepCosine, cv.v + k);
    multiply(product.v, sine.v, keepSine, sv.v + k);
    arb_sub(c + k, c + k, product.v, prec);
  }
}

// SIN and COS; the value alone where no derivative is asked for.
void EvaluateSineCosine(TApplication& a, TFunctionCode code) {
  if (a.N == 1) {
    (code == fnSin ? arb_sin : arb_cos)(a.Out, a.U, a.Prec);
    if (!WellInsideUnit(a.Out, a.Prec)) KeepWithin(a.Out, RangeEnds().MinusOne.v, RangeEnds().One.v, a.Prec);
    return;
  }
  TSeries other;
  if (code == fnSin) SineCosineSeries(a.Out, other.v, a.U, a.N, a.Prec);
  else SineCosineSeries(other.v, a.Out, a.U, a.N, a.Prec);
}

// KUB = (u u) u.
void EvaluateKub(TApplication& a) {
  TSeries square;
  _arb_poly_mullow(square.v, a.U, a.N, a.U, a.N, a.N, a.Prec);
  _arb_poly_mullow(a.Out, square.v, a.N, a.U, a.N, a.N, a.Prec);
}

// SQRT, defined from 0 on and smooth above 0; for the defined part, the root of the part of the
// ball from 0 on.
void EvaluateSqrt(TApplication& a) {
  if (arb_is_positive(a.U)) {
    _arb_poly_sqrt_series(a.Out, a.U, a.N, a.N, a.Prec);
  } else if (a.InDomain(arb_is_nonnegative(a.U), arb_is_negative(a.U))) {
    // sqrt is continuous down to 0, where its derivative is not finite.
    arb_sqrtpos(a.Out, a.U, a.Prec);
    a.Facts.Smooth = false;
  } else if (a.DefinedPart && !a.Facts.Nowhere) {
    arb_sqrtpos(a.Out, a.U, a.Prec);
    a.Facts.Finite = true;
    a.Facts.Continuous = false;
  }
}

// TG = sin / cos, CTG = cos / sin, SEC = 1 / cos and COSEC = 1 / sin, each undefined where its
// denominator is 0.
void EvaluateTrigonometricQuotient(TApplication& a, TFunctionCode code) {
  TSeries s, c, one;
  SineCosineSeries(s.v, c.v, a.U, a.N, a.Prec);
  arb_one(one.v);
  arb_srcptr numerator = code == fnTg ? s.v : code == fnCtg ? c.v : one.v;
  a.Quotient(numerator, code == fnTg || code == fnSec ? c.v : s.v);
}

// ABS: u or -u where u keeps one sign (on a piece, also where it reaches 0 at an end), else a
// kink.
void EvaluateAbs(TApplication& a) {
  if (arb_is_positive(a.U) || (!a.TwoSided && arb_is_nonnegative(a.U))) {
    _arb_vec_set(a.Out, a.U, a.N);
  } else if (arb_is_negative(a.U) || (!a.TwoSided && arb_is_nonpositive(a.U))) {
    _arb_vec_neg(a.Out, a.U, a.N);
  } else {
    arb_abs(a.Out, a.U);
    a.Facts.Smooth = false;
    a.Facts.Kink = true;
  }
}

// LN, and LG = LN / ln 10, defined where u > 0.
void EvaluateLogarithm(TApplication& a, TFunctionCode code) {
  if (!a.InDomain(arb_is_positive(a.U), arb_is_nonpositive(a.U))) return;
  _arb_poly_log_series(a.Out, a.U, a.N, a.N, a.Prec);
  if (code == fnLg) {
    TBall ten;
    Ln10(ten.v, a.Prec);
    _arb_vec_scalar_div(a.Out, a.Out, a.N, ten.v, a.Prec);
  }
}

// ARCTG, and ARCCTG = pi/2 - ARCTG.
void EvaluateArctangent(TApplication& a, TFunctionCode code) {
  _arb_poly_atan_series(a.Out, a.U, a.N, a.N, a.Prec);
  if (code == fnArctg) return;
  _arb_vec_neg(a.Out, a.Out, a.N);
  TBall halfPi;
  HalfPi(halfPi.v, a.Prec);
  arb_add(a.Out, a.Out, halfPi.v, a.Prec);
}

// INT is constant between whole numbers, and continuous at 0, where it is 0 on (-1, 1); at any
// other whole number it jumps. FRAC = u - INT(u).
void EvaluateWholePart(TApplication& a, TFunctionCode code) {
  TExact low, high, lowInt, highInt;
  arb_get_lbound_arf(low.v, a.U, a.Prec);
  arb_get_ubound_arf(high.v, a.U, a.Prec);
  Trunc(lowInt.v, low.v);
  Trunc(highInt.v, high.v);
  // Two-sided, a whole number w other than 0 at an end of the ball is a jump as well.
  const bool wholeEnd = a.TwoSided && ((arf_is_int(low.v) && !arf_is_zero(low.v)) ||
                                       (arf_is_int(high.v) && !arf_is_zero(high.v)));
  if (arf_equal(lowInt.v, highInt.v) && !wholeEnd) {
    TBall whole;
    arb_set_arf(whole.v, lowInt.v);
    if (code == fnInt) {
      arb_set(a.Out, whole.v);
    } else {
      _arb_vec_set(a.Out, a.U, a.N);
      arb_sub(a.Out, a.Out, whole.v, a.Prec);
    }
    return;
  }
  a.Facts.Continuous = false;
  if (code == fnInt) {
    SetExactInterval(a.Out, lowInt.v, highInt.v);
  } else if (arb_is_exact(a.U)) {
    // u is exactly the whole number at its jump: FRAC is 0 at that point itself.
    arb_zero(a.Out);
  } else {
    // FRAC keeps the sign of u and stays below 1 in magnitude.
    arf_set_si(low.v, arf_sgn(low.v) < 0 ? -1 : 0);
    arf_set_si(high.v, arf_sgn(high.v) > 0 ? 1 : 0);
    SetExactInterval(a.Out, low.v, high.v);
  }
}

// SGN: 1 from 0 on, -1 below, a jump at 0.
void EvaluateSgn(TApplication& a) {
  if (arb_is_positive(a.U) || (!a.TwoSided && arb_is_nonnegative(a.U))) {
    arb_one(a.Out);
  } else if (arb_is_negative(a.U)) {
    arb_set_si(a.Out, -1);
  } else {
    if (arb_is_zero(a.U)) arb_one(a.Out);
    else arb_zero_pm_one(a.Out);
    a.Facts.Continuous = false;
  }
}

// TH = SH / CH and CTH = CH / SH, each undefined where its denominator is 0; ch u >= 1, which
// Arb's ball of it over a wide ball of u does not show.
void EvaluateHyperbolicQuotient(TApplication& a, TFunctionCode code) {
  TSeries s, c;
  _arb_poly_sinh_cosh_series(s.v, c.v, a.U, a.N, a.N, a.Prec);
  if (!AtLeast(c.v, 0)) KeepWithin(c.v, RangeEnds().One.v, nullptr, a.Prec);
  if (code == fnTh) a.Quotient(s.v, c.v);
  else a.Quotient(c.v, s.v);
}

// The series 1 / sqrt(u^2 + 1) (addOne) or 1 / sqrt(u^2 - 1) of length n - 1: the derivatives
// of arsh and arch.
void ReciprocalRootSeries(arb_ptr result, arb_srcptr u, int n, bool addOne, slong prec) {
  TSeries square;
  _arb_poly_mullow(square.v, u, n - 1, u, n - 1, n - 1, prec);
  if (addOne) arb_add_ui(square.v, square.v, 1, prec);
  else arb_sub_ui(square.v, square.v, 1, prec);
  _arb_poly_rsqrt_series(result, square.v, n - 1, n - 1, prec);
}

// ARSH, smooth everywhere: arsh' u = 1 / sqrt(1 + u^2).
void EvaluateArsh(TApplication& a) {
  TBall value;
  TSeries derivative;
  arb_asinh(value.v, a.U, a.Prec);
  if (a.N > 1) ReciprocalRootSeries(derivative.v, a.U, a.N, true, a.Prec);
  ComposeByDerivative(a.Out, value.v, derivative.v, a.U, a.N, a.Prec);
}

// ARCH = ln(u + sqrt(u^2 - 1)), defined from u = 1 on: below 1 either the root or the logarithm
// fails. arch' u = 1 / sqrt(u^2 - 1), not finite at 1.
void EvaluateArch(TApplication& a) {
  TBall t;
  arb_sub_ui(t.v, a.U, 1, a.Prec);
  if (arb_is_positive(t.v)) {
    TSeries derivative;
    arb_acosh(t.v, a.U, a.Prec);
    if (a.N > 1) ReciprocalRootSeries(derivative.v, a.U, a.N, false, a.Prec);
    ComposeByDerivative(a.Out, t.v, derivative.v, a.U, a.N, a.Prec);
    return;
  }
  const bool inside = a.InDomain(arb_is_nonnegative(t.v), arb_is_negative(t.v));
  if (!inside && !(a.DefinedPart && !a.Facts.Nowhere)) return;
  // arch is 0 at 1 and rises from there: over the part of the ball from 1 on it lies between
  // 0 and arch of the ball's top (where the ball reaches 1, Arb's arch of it is not finite).
  TExact top, zero;
  arb_get_ubound_arf(top.v, a.U, a.Prec);
  arb_set_arf(t.v, top.v);
  arb_acosh(t.v, t.v, a.Prec);
  arb_get_ubound_arf(top.v, t.v, a.Prec);
  SetExactInterval(a.Out, zero.v, top.v);
  a.Facts.Smooth = false;
  if (!inside) {
    a.Facts.Finite = true;
    a.Facts.Continuous = false;
  }
}

// ARTH = 0.5 ln((1 + u) / (1 - u)), defined for |u| < 1; arth' u = 1 / (1 - u^2).
void EvaluateArth(TApplication& a) {
  TBall magnitude, above, below;
  arb_abs(magnitude.v, a.U);
  arb_sub_ui(magnitude.v, magnitude.v, 1, a.Prec);
  arb_sub_ui(above.v, a.U, 1, a.Prec);
  arb_add_ui(below.v, a.U, 1, a.Prec);
  const bool outside = arb_is_nonnegative(above.v) || arb_is_nonpositive(below.v);
  if (!a.InDomain(arb_is_negative(magnitude.v), outside)) return;
  TBall value;
  TSeries square, derivative;
  arb_atanh(value.v, a.U, a.Prec);
  if (a.N > 1) {
    _arb_poly_mullow(square.v, a.U, a.N - 1, a.U, a.N - 1, a.N - 1, a.Prec);
    _arb_vec_neg(square.v, square.v, a.N - 1);
    arb_add_ui(square.v, square.v, 1, a.Prec);
    _arb_poly_inv_series(derivative.v, square.v, a.N - 1, a.N - 1, a.Prec);
  }
  ComposeByDerivative(a.Out, value.v, derivative.v, a.U, a.N, a.Prec);
}

// Applies the function code to the argument's series. Keyed by the engine's function table,
// with no default, so that a function of the table this evaluation lacks does not compile.
void ApplyFunction(TFunctionCode code, TApplication& a) {
  switch (code) {
    case fnSqr: _arb_poly_mullow(a.Out, a.U, a.N, a.U, a.N, a.N, a.Prec); break;
    case fnKub: EvaluateKub(a); break;
    case fnSqrt: EvaluateSqrt(a); break;
    case fnSin:
    case fnCos: EvaluateSineCosine(a, code); break;
    case fnTg:
    case fnCtg:
    case fnSec:
    case fnCosec: EvaluateTrigonometricQuotient(a, code); break;
    case fnAbs: EvaluateAbs(a); break;
    case fnExp: _arb_poly_exp_series(a.Out, a.U, a.N, a.N, a.Prec); break;
    case fnLn:
    case fnLg: EvaluateLogarithm(a, code); break;
    case fnArctg:
    case fnArcctg: EvaluateArctangent(a, code); break;
    case fnInt:
    case fnFrac: EvaluateWholePart(a, code); break;
    case fnSgn: EvaluateSgn(a); break;
    case fnSh: _arb_poly_sinh_series(a.Out, a.U, a.N, a.N, a.Prec); break;
    case fnCh: _arb_poly_cosh_series(a.Out, a.U, a.N, a.N, a.Prec); break;
    case fnTh:
    case fnCth: EvaluateHyperbolicQuotient(a, code); break;
    case fnArsh: EvaluateArsh(a); break;
    case fnArch: EvaluateArch(a); break;
    case fnArth: EvaluateArth(a); break;
  }
}


// The direction of F(u) from u's: F strictly increasing with a derivative not 0 inside its
// domain keeps it, ARCCTG turns it, and the rest are not proven monotone by u's direction.
int FunctionMonotone(TFunctionCode code, int argument) {
  switch (code) {
    case fnSqrt:
    case fnExp:
    case fnLn:
    case fnLg:
    case fnArctg:
    case fnSh:
    case fnTh:
    case fnArsh:
    case fnArch:
    case fnArth: return argument;
    case fnArcctg: return -argument;
    default: return 0;
  }
}

}  // namespace

void TBallFormula::EvaluateFunction(int index, int n, slong prec, TSides sides) {
  const TBallNode& node = nodes_[index];
  const auto code = static_cast<TFunctionCode>(node.Code);
  TBallFacts& facts = facts_[index];
  if (bounding_ && HasDomainBoundary(code)) {
    // Anchored at the boundary the argument comes nearest: 1 for ARTH where it runs up to it.
    arb_srcptr u = Series(node.Left);
    bool anchorLow = true;
    if (code == fnArth) {
      TExact low, high;
      arb_get_lbound_arf(low.v, u, prec);
      arb_get_ubound_arf(high.v, u, prec);
      anchorLow = arf_cmpabs(low.v, high.v) >= 0;
    }
    BoundByEnds(node.Left, anchorLow, prec);
  }
  facts = facts_[node.Left];
  if (facts.Finite) {
    TApplication application{series_.v + index * MaxSeriesLength, Series(node.Left), n, prec, facts,
                             sides == TSides::TwoSided, definedPart_};
    ApplyFunction(code, application);
    if (facts.Finite) KeepInRange(code, application.Out, prec);
    straddled_ = straddled_ || application.Straddled;
  }
  facts.Monotone = FunctionMonotone(code, facts.Monotone);
  Settle(index, n);
}
