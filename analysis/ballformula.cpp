#include "ballformula.h"

#include <arb_poly.h>
#include <flint/fmpz.h>

#include <string>

namespace {

// The number a decimal token writes, exactly when it is dyadic: digits with an optional ".",
// then an optional exponent ("e" or "E", an optional "-", digits), as the translator accepted.
void ReadDecimal(arb_t value, const std::string& text, slong prec) {
  std::string digits;
  long fractionDigits = 0;
  bool afterPoint = false;
  std::size_t i = 0;
  for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
    if (text[i] == '.') {
      afterPoint = true;
    } else {
      digits += text[i];
      if (afterPoint) ++fractionDigits;
    }
  }
  long exponent = 0;
  if (i < text.size()) {
    bool negative = false;
    ++i;
    if (i < text.size() && text[i] == '-') {
      negative = true;
      ++i;
    }
    // The translator took the token, so the exponent fits a long double's range; a longer run
    // of digits only writes leading zeros or a zero mantissa.
    for (; i < text.size(); ++i) exponent = std::min(exponent * 10 + (text[i] - '0'), 100000L);
    if (negative) exponent = -exponent;
  }
  if (digits.find_first_not_of('0') == std::string::npos) {
    arb_zero(value);
    return;
  }
  fmpz_t mantissa, power;
  fmpz_init(mantissa);
  fmpz_init(power);
  fmpz_set_str(mantissa, digits.c_str(), 10);
  const long scale = exponent - fractionDigits;
  fmpz_set_ui(power, 10);
  fmpz_pow_ui(power, power, static_cast<ulong>(scale < 0 ? -scale : scale));
  if (scale >= 0) {
    fmpz_mul(mantissa, mantissa, power);
    arb_set_round_fmpz(value, mantissa, prec);
  } else {
    arb_t divisor;
    arb_init(divisor);
    arb_set_fmpz(value, mantissa);
    arb_set_fmpz(divisor, power);
    arb_div(value, value, divisor, prec);
    arb_clear(divisor);
  }
  fmpz_clear(mantissa);
  fmpz_clear(power);
}

// Recursive descent over a well-formed element list, which the engine's reduction evaluates
// with the usual precedence: ^ first, then * and /, then + and -, each from left to right, and
// a function applied to the bracket group right after it.
class TCompiler {
 public:
  TCompiler(const TTranslationView& formula, std::vector<TBallNode>& nodes)
      : formula_(formula), nodes_(nodes) {}

  void Compile() {
    if (formula_.Count() == 0) {
      Add(TBallNode::Zero);
      return;
    }
    Sum();
    if (next_ <= formula_.Count()) throw EAnalysisError("Cannot calculate the function!");
  }

 private:
  int Add(TBallNode::TKind kind, int left = -1, int right = -1, std::uint8_t code = 0) {
    TBallNode node;
    node.Kind = kind;
    node.Left = left;
    node.Right = right;
    node.Code = code;
    arb_init(&node.Constant);
    nodes_.push_back(node);
    return static_cast<int>(nodes_.size()) - 1;
  }
  const TElement* Peek() const {
    return next_ <= formula_.Count() ? &formula_.Element(next_) : nullptr;
  }
  bool PeekOperator(std::uint8_t a, std::uint8_t b) const {
    const TElement* e = Peek();
    return e && e->Kind == ekOperator && (e->Code == a || e->Code == b);
  }
  int Sum() {
    int left = Product();
    while (PeekOperator(opAdd, opSub)) {
      const bool add = Peek()->Code == opAdd;
      ++next_;
      const int right = Product();
      left = Add(add ? TBallNode::Add : TBallNode::Sub, left, right);
    }
    return left;
  }
  int Product() {
    int left = Power();
    while (PeekOperator(opMul, opDiv)) {
      const bool mul = Peek()->Code == opMul;
      ++next_;
      const int right = Power();
      left = Add(mul ? TBallNode::Mul : TBallNode::Div, left, right);
    }
    return left;
  }
  int Power() {
    const int operand = Operand();
    if (PeekOperator(opPow, opPow)) throw EAnalysisError("Impermissible symbol in function");
    return operand;
  }
  int Group() {
    const TElement* open = Peek();
    if (!open || open->Kind != ekOpen) throw EAnalysisError("Cannot calculate the function!");
    ++next_;
    const int inside = Sum();
    const TElement* close = Peek();
    if (!close || close->Kind != ekClose) throw EAnalysisError("Cannot calculate the function!");
    ++next_;
    return inside;
  }
  int Operand() {
    const TElement* e = Peek();
    if (!e) throw EAnalysisError("Cannot calculate the function!");
    switch (e->Kind) {
      case ekNumber: {
        const int node = Add(TBallNode::Number);
        ReadDecimal(&nodes_[node].Constant, formula_.NumberText(next_), TBallFormula::ConstantBits);
        ++next_;
        return node;
      }
      case ekVariable: {
        // As the engine binds: x is the argument, every other variable 0.
        const bool isX = formula_.VariableName(e->Code) == "x";
        ++next_;
        return Add(isX ? TBallNode::X : TBallNode::Zero);
      }
      case ekOpen:
        return Group();
      case ekFunction: {
        const std::uint8_t code = e->Code;
        ++next_;
        const int argument = Group();
        return Add(TBallNode::Function, argument, -1, code);
      }
      default:
        throw EAnalysisError("Cannot calculate the function!");
    }
  }

  const TTranslationView& formula_;
  std::vector<TBallNode>& nodes_;
  int next_ = 1;
};

// Truncation towards zero of an exact number.
void Trunc(arf_t result, const arf_t x) {
  if (arf_sgn(x) >= 0) arf_floor(result, x);
  else arf_ceil(result, x);
}

// RAII holders for the few temporaries.
struct TArb {
  TArb() { arb_init(v); }
  ~TArb() { arb_clear(v); }
  TArb(const TArb&) = delete;
  TArb& operator=(const TArb&) = delete;
  arb_t v;
};
struct TArf {
  TArf() { arf_init(v); }
  ~TArf() { arf_clear(v); }
  TArf(const TArf&) = delete;
  TArf& operator=(const TArf&) = delete;
  arf_t v;
};
struct TSeries {
  TSeries() { v = _arb_vec_init(MaxSeriesLength); }
  ~TSeries() { _arb_vec_clear(v, MaxSeriesLength); }
  TSeries(const TSeries&) = delete;
  TSeries& operator=(const TSeries&) = delete;
  arb_ptr v;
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

}  // namespace

namespace {

// Whether the ball may meet {iy : |y| >= 1}, the cuts of arctg and arsh.
bool BallMeetsImaginaryCuts(acb_srcptr z) {
  if (!arb_contains_zero(acb_realref(z))) return false;
  arb_t magnitude;
  arb_init(magnitude);
  arb_abs(magnitude, acb_imagref(z));
  arb_sub_ui(magnitude, magnitude, 1, 64);
  const bool below = arb_is_negative(magnitude);
  arb_clear(magnitude);
  return !below;
}

}  // namespace

void SetExactInterval(arb_t ball, const arf_t low, const arf_t high) {
  TArf middle, half, back;
  arf_add(middle.v, low, high, ARF_PREC_EXACT, ARF_RND_DOWN);
  arf_mul_2exp_si(middle.v, middle.v, -1);
  arf_sub(half.v, high, low, ARF_PREC_EXACT, ARF_RND_DOWN);
  arf_mul_2exp_si(half.v, half.v, -1);
  arb_set_arf(ball, middle.v);
  arf_get_mag_lower(arb_radref(ball), half.v);
  arf_set_mag(back.v, arb_radref(ball));
  if (!arf_equal(back.v, half.v)) arf_get_mag(arb_radref(ball), half.v);
}

TBallFormula::TBallFormula(const TTranslationView& formula) {
  try {
    if (!formula.IsExpression()) throw EAnalysisError("Cannot calculate the function!");
    TCompiler(formula, nodes_).Compile();
  } catch (...) {
    for (TBallNode& node : nodes_) arb_clear(&node.Constant);
    throw;
  }
  series_ = _arb_vec_init(static_cast<slong>(nodes_.size()) * MaxSeriesLength);
  complex_ = _acb_vec_init(static_cast<slong>(nodes_.size()));
  facts_.resize(nodes_.size());
}

TBallFormula::~TBallFormula() {
  for (TBallNode& node : nodes_) arb_clear(&node.Constant);
  _arb_vec_clear(series_, static_cast<slong>(nodes_.size()) * MaxSeriesLength);
  _acb_vec_clear(complex_, static_cast<slong>(nodes_.size()));
}

void TBallFormula::Evaluate(const arb_t x, int length, slong prec, TSides sides) {
  xBall_ = x;
  for (int node = 0; node < static_cast<int>(nodes_.size()); ++node) {
    EvaluateNode(node, length, prec, sides);
  }
}

void TBallFormula::EvaluateDefinedPart(const arb_t x, slong prec) {
  definedPart_ = true;
  Evaluate(x, 1, prec, TSides::Piece);
  definedPart_ = false;
}

void TBallFormula::EvaluateNode(int index, int n, slong prec, TSides sides) {
  const TBallNode& node = nodes_[index];
  arb_ptr out = series_ + index * MaxSeriesLength;
  TBallFacts& facts = facts_[index];
  _arb_vec_zero(out, MaxSeriesLength);
  facts = {true, false, true, true, false};
  if (node.Kind == TBallNode::Number) {
    arb_set_round(out, &node.Constant, prec);
    return;
  }
  if (node.Kind == TBallNode::X) {
    arb_set(out, xBall_);
    if (n > 1) arb_one(out + 1);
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
    default:  // Div
      if (r.Finite && arb_is_zero(b)) {
        facts.Nowhere = true;  // x / 0 at every point
        facts.Finite = false;
      } else if (arb_contains_zero(b)) {
        facts.Finite = false;
      } else {
        _arb_poly_div_series(out, a, n, b, n, n, prec);
      }
      break;
  }
  Settle(index, n);
}

void TBallFormula::Settle(int index, int n) {
  arb_ptr out = series_ + index * MaxSeriesLength;
  TBallFacts& facts = facts_[index];
  if (facts.Finite && !arb_is_finite(out)) facts.Finite = false;
  if (!facts.Finite) facts.Continuous = false;
  if (!facts.Continuous) facts.Smooth = false;
  if (facts.Smooth) {
    for (int k = 1; k < n; ++k) {
      if (!arb_is_finite(out + k)) facts.Smooth = false;
    }
  }
  if (!facts.Finite) arb_indeterminate(out);
  if (!facts.Smooth) {
    for (int k = 1; k < MaxSeriesLength; ++k) arb_indeterminate(out + k);
  }
}

void TBallFormula::EvaluateFunction(int index, int n, slong prec, TSides sides) {
  const TBallNode& node = nodes_[index];
  arb_ptr out = series_ + index * MaxSeriesLength;
  TBallFacts& facts = facts_[index];
  facts = facts_[node.Left];
  arb_srcptr u = Series(node.Left);
  if (!facts.Finite) {
    Settle(index, n);
    return;
  }
  const bool twoSided = sides == TSides::TwoSided;
  TSeries s, c, d;
  TArb t;
  // The quotient p / q of two series, undefined where q is 0.
  const auto quotient = [&](arb_srcptr p, arb_srcptr q) {
    if (arb_is_zero(q)) {
      facts.Nowhere = true;
      facts.Finite = false;
    } else if (arb_contains_zero(q)) {
      facts.Finite = false;
    } else {
      _arb_poly_div_series(out, p, n, q, n, n, prec);
    }
  };
  // A function defined only where u lies in its domain: inside it proven, outside proven not.
  const auto domain = [&](bool inside, bool outside) {
    if (outside) facts.Nowhere = true;
    if (!inside) facts.Finite = false;
    return inside;
  };
  // Keyed by the engine's function table, with no default, so that a function of the table this
  // evaluation lacks does not compile.
  switch (static_cast<TFunctionCode>(node.Code)) {
    case fnSqr: _arb_poly_mullow(out, u, n, u, n, n, prec); break;
    case fnKub:
      _arb_poly_mullow(s.v, u, n, u, n, n, prec);
      _arb_poly_mullow(out, s.v, n, u, n, n, prec);
      break;
    case fnSqrt:
      if (arb_is_positive(u)) {
        _arb_poly_sqrt_series(out, u, n, n, prec);
      } else if (domain(arb_is_nonnegative(u), arb_is_negative(u))) {
        // sqrt is continuous down to 0, where its derivative is not finite.
        arb_sqrtpos(out, u, prec);
        facts.Smooth = false;
      } else if (definedPart_ && !facts.Nowhere) {
        arb_sqrtpos(out, u, prec);  // the root of the part of the ball from 0 on
        facts.Finite = true;
        facts.Continuous = false;
      }
      break;
    case fnSin: _arb_poly_sin_series(out, u, n, n, prec); break;
    case fnCos: _arb_poly_cos_series(out, u, n, n, prec); break;
    case fnTg:
    case fnCtg:
      _arb_poly_sin_cos_series(s.v, c.v, u, n, n, prec);
      if (node.Code == fnTg) quotient(s.v, c.v);
      else quotient(c.v, s.v);
      break;
    case fnSec:
    case fnCosec:
      _arb_poly_sin_cos_series(s.v, c.v, u, n, n, prec);
      arb_one(d.v);
      quotient(d.v, node.Code == fnSec ? c.v : s.v);
      break;
    case fnAbs:
      if (arb_is_positive(u) || (!twoSided && arb_is_nonnegative(u))) {
        _arb_vec_set(out, u, n);
      } else if (arb_is_negative(u) || (!twoSided && arb_is_nonpositive(u))) {
        _arb_vec_neg(out, u, n);
      } else {
        arb_abs(out, u);
        facts.Smooth = false;
        facts.Kink = true;
      }
      break;
    case fnExp: _arb_poly_exp_series(out, u, n, n, prec); break;
    case fnLn:
    case fnLg:
      if (domain(arb_is_positive(u), arb_is_nonpositive(u))) {
        _arb_poly_log_series(out, u, n, n, prec);
        if (node.Code == fnLg) {
          arb_set_ui(t.v, 10);
          arb_log(t.v, t.v, prec);
          _arb_vec_scalar_div(out, out, n, t.v, prec);
        }
      }
      break;
    case fnArctg:
    case fnArcctg:
      _arb_poly_atan_series(out, u, n, n, prec);
      if (node.Code == fnArcctg) {
        // arcctg u = pi/2 - arctg u
        _arb_vec_neg(out, out, n);
        arb_const_pi(t.v, prec);
        arb_mul_2exp_si(t.v, t.v, -1);
        arb_add(out, out, t.v, prec);
      }
      break;
    case fnInt:
    case fnFrac: {
      // INT is constant between whole numbers, and continuous at 0, where it is 0 on (-1, 1);
      // at any other whole number it jumps. FRAC = u - INT(u).
      TArf low, high, lowInt, highInt;
      arb_get_lbound_arf(low.v, u, prec);
      arb_get_ubound_arf(high.v, u, prec);
      Trunc(lowInt.v, low.v);
      Trunc(highInt.v, high.v);
      // Two-sided, a whole number w other than 0 at an end of the ball is a jump as well.
      const bool wholeEnd = twoSided && ((arf_is_int(low.v) && !arf_is_zero(low.v)) ||
                                         (arf_is_int(high.v) && !arf_is_zero(high.v)));
      if (arf_equal(lowInt.v, highInt.v) && !wholeEnd) {
        arb_set_arf(t.v, lowInt.v);
        if (node.Code == fnInt) {
          arb_set(out, t.v);
        } else {
          _arb_vec_set(out, u, n);
          arb_sub(out, out, t.v, prec);
        }
      } else {
        facts.Continuous = false;
        if (node.Code == fnInt) {
          SetExactInterval(out, lowInt.v, highInt.v);
        } else {
          // FRAC keeps the sign of u and stays below 1 in magnitude.
          arf_set_si(low.v, arf_sgn(low.v) < 0 ? -1 : 0);
          arf_set_si(high.v, arf_sgn(high.v) > 0 ? 1 : 0);
          SetExactInterval(out, low.v, high.v);
        }
      }
      break;
    }
    case fnSgn:
      // 1 from 0 on, -1 below: a jump at 0.
      if (arb_is_positive(u) || (!twoSided && arb_is_nonnegative(u))) {
        arb_one(out);
      } else if (arb_is_negative(u)) {
        arb_set_si(out, -1);
      } else {
        if (arb_is_zero(u)) arb_one(out);
        else arb_zero_pm_one(out);
        facts.Continuous = false;
      }
      break;
    case fnSh: _arb_poly_sinh_series(out, u, n, n, prec); break;
    case fnCh: _arb_poly_cosh_series(out, u, n, n, prec); break;
    case fnTh:
    case fnCth:
      _arb_poly_sinh_cosh_series(s.v, c.v, u, n, n, prec);
      if (node.Code == fnTh) quotient(s.v, c.v);
      else quotient(c.v, s.v);
      break;
    case fnArsh:
      // arsh' u = 1 / sqrt(1 + u^2)
      arb_asinh(t.v, u, prec);
      if (n > 1) {
        _arb_poly_mullow(s.v, u, n - 1, u, n - 1, n - 1, prec);
        arb_add_ui(s.v, s.v, 1, prec);
        _arb_poly_rsqrt_series(d.v, s.v, n - 1, n - 1, prec);
      }
      ComposeByDerivative(out, t.v, d.v, u, n, prec);
      break;
    case fnArch: {
      // ln(u + sqrt(u^2 - 1)) is defined from u = 1 on: below 1 either the root or the
      // logarithm fails. arch' u = 1 / sqrt(u^2 - 1), not finite at 1.
      arb_sub_ui(t.v, u, 1, prec);
      if (arb_is_positive(t.v)) {
        arb_acosh(t.v, u, prec);
        if (n > 1) {
          _arb_poly_mullow(s.v, u, n - 1, u, n - 1, n - 1, prec);
          arb_sub_ui(s.v, s.v, 1, prec);
          _arb_poly_rsqrt_series(d.v, s.v, n - 1, n - 1, prec);
        }
        ComposeByDerivative(out, t.v, d.v, u, n, prec);
      } else if (domain(arb_is_nonnegative(t.v), arb_is_negative(t.v))) {
        arb_acosh(out, u, prec);
        facts.Smooth = false;
      } else if (definedPart_ && !facts.Nowhere) {
        // arch is 0 at 1 and rises from there: over the part of the ball from 1 on it lies
        // between 0 and arch of the ball's top.
        TArf top;
        arb_get_ubound_arf(top.v, u, prec);
        arb_set_arf(t.v, top.v);
        arb_acosh(t.v, t.v, prec);
        arb_get_ubound_arf(top.v, t.v, prec);
        TArf zero;
        SetExactInterval(out, zero.v, top.v);
        facts.Finite = true;
        facts.Continuous = false;
      }
      break;
    }
    case fnArth: {
      // 0.5 ln((1 + u) / (1 - u)), defined for |u| < 1; arth' u = 1 / (1 - u^2).
      TArb magnitude;
      arb_abs(magnitude.v, u);
      arb_sub_ui(magnitude.v, magnitude.v, 1, prec);
      TArb above, below;
      arb_sub_ui(above.v, u, 1, prec);
      arb_add_ui(below.v, u, 1, prec);
      const bool outside = arb_is_nonnegative(above.v) || arb_is_nonpositive(below.v);
      if (domain(arb_is_negative(magnitude.v), outside)) {
        arb_atanh(t.v, u, prec);
        if (n > 1) {
          _arb_poly_mullow(s.v, u, n - 1, u, n - 1, n - 1, prec);
          _arb_vec_neg(s.v, s.v, n - 1);
          arb_add_ui(s.v, s.v, 1, prec);
          _arb_poly_inv_series(d.v, s.v, n - 1, n - 1, prec);
        }
        ComposeByDerivative(out, t.v, d.v, u, n, prec);
      }
      break;
    }
  }
  Settle(index, n);
}

// ---------------------------------------------------------------------------------------------
// Complex balls

void TBallFormula::EvaluateComplex(acb_t result, const acb_t z, bool analytic, slong prec) {
  z_ = z;
  for (int node = 0; node < static_cast<int>(nodes_.size()); ++node) {
    EvaluateComplexNode(node, analytic, prec);
  }
  acb_set(result, complex_ + Root());
}

void TBallFormula::EvaluateComplexNode(int index, bool analytic, slong prec) {
  const TBallNode& node = nodes_[index];
  acb_ptr out = complex_ + index;
  switch (node.Kind) {
    case TBallNode::Number: acb_set_round_arb(out, &node.Constant, prec); return;
    case TBallNode::X: acb_set(out, z_); return;
    case TBallNode::Zero: acb_zero(out); return;
    case TBallNode::Add: acb_add(out, complex_ + node.Left, complex_ + node.Right, prec); return;
    case TBallNode::Sub: acb_sub(out, complex_ + node.Left, complex_ + node.Right, prec); return;
    case TBallNode::Mul: acb_mul(out, complex_ + node.Left, complex_ + node.Right, prec); return;
    case TBallNode::Div: acb_div(out, complex_ + node.Left, complex_ + node.Right, prec); return;
    case TBallNode::Function: break;
  }
  acb_srcptr u = complex_ + node.Left;
  arb_srcptr re = acb_realref(u);
  TArb t;
  // Keyed by the engine's function table, with no default, so that a function of the table this
  // evaluation lacks does not compile.
  switch (static_cast<TFunctionCode>(node.Code)) {
    case fnSqr: acb_mul(out, u, u, prec); break;
    case fnKub:
      acb_mul(out, u, u, prec);
      acb_mul(out, out, u, prec);
      break;
    case fnSqrt: acb_sqrt_analytic(out, u, analytic, prec); break;
    case fnSin: acb_sin(out, u, prec); break;
    case fnCos: acb_cos(out, u, prec); break;
    case fnTg: acb_tan(out, u, prec); break;
    case fnCtg: acb_cot(out, u, prec); break;
    case fnSec: acb_sec(out, u, prec); break;
    case fnCosec: acb_csc(out, u, prec); break;
    case fnAbs: acb_real_abs(out, u, analytic, prec); break;
    case fnExp: acb_exp(out, u, prec); break;
    case fnLn:
    case fnLg:
      acb_log_analytic(out, u, analytic, prec);
      if (node.Code == fnLg) {
        arb_set_ui(t.v, 10);
        arb_log(t.v, t.v, prec);
        acb_div_arb(out, out, t.v, prec);
      }
      break;
    case fnArctg:
    case fnArcctg:
      // arctg and arsh are holomorphic but on their cuts, the imaginary axis from i up and
      // from -i down.
      if (analytic && BallMeetsImaginaryCuts(u)) {
        acb_indeterminate(out);
        break;
      }
      acb_atan(out, u, prec);
      if (node.Code == fnArctg) break;
      acb_neg(out, out);
      arb_const_pi(t.v, prec);
      arb_mul_2exp_si(t.v, t.v, -1);
      acb_add_arb(out, out, t.v, prec);
      break;
    case fnInt:
    case fnFrac: {
      // trunc: floor for a positive real part, ceil for a negative one, 0 between -1 and 1.
      acb_t whole;
      acb_init(whole);
      arb_abs(t.v, re);
      arb_sub_ui(t.v, t.v, 1, prec);
      if (arb_is_negative(t.v)) acb_zero(whole);
      else if (arb_is_positive(re)) acb_real_floor(whole, u, analytic, prec);
      else if (arb_is_negative(re)) acb_real_ceil(whole, u, analytic, prec);
      else acb_indeterminate(whole);
      if (node.Code == fnInt) acb_set(out, whole);
      else acb_sub(out, u, whole, prec);
      acb_clear(whole);
      break;
    }
    case fnSgn:
      if (arb_is_positive(re)) acb_one(out);
      else if (arb_is_negative(re)) acb_set_si(out, -1);
      else if (analytic) acb_indeterminate(out);
      else {
        arb_zero_pm_one(acb_realref(out));
        arb_zero(acb_imagref(out));
      }
      break;
    case fnSh: acb_sinh(out, u, prec); break;
    case fnCh: acb_cosh(out, u, prec); break;
    case fnTh: acb_tanh(out, u, prec); break;
    case fnCth: acb_coth(out, u, prec); break;
    case fnArsh:
      if (analytic && BallMeetsImaginaryCuts(u)) acb_indeterminate(out);
      else acb_asinh(out, u, prec);
      break;
    case fnArch:
      // Holomorphic where the real part exceeds 1: the branch point is at 1.
      arb_sub_ui(t.v, re, 1, prec);
      if (analytic && !arb_is_positive(t.v)) acb_indeterminate(out);
      else acb_acosh(out, u, prec);
      break;
    case fnArth:
      arb_abs(t.v, re);
      arb_sub_ui(t.v, t.v, 1, prec);
      if (analytic && !arb_is_negative(t.v)) acb_indeterminate(out);
      else acb_atanh(out, u, prec);
      break;
  }
}
