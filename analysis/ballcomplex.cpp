// The formula on complex balls, for the integration: the same nodes as on real balls, each
// function analytic where Arb proves it so.
#include <acb.h>

#include "ballformula.h"

namespace {

// Whether the ball may meet {iy : |y| >= 1}, the cuts of arctg and arsh.
bool BallMeetsImaginaryCuts(acb_srcptr z) {
  if (!arb_contains_zero(acb_realref(z))) return false;
  TBall magnitude;
  arb_abs(magnitude.v, acb_imagref(z));
  arb_sub_ui(magnitude.v, magnitude.v, 1, 64);
  return !arb_is_negative(magnitude.v);
}

// LN, and LG = LN / ln 10, on the principal branch.
void ComplexLogarithm(acb_t out, acb_srcptr u, TFunctionCode code, bool analytic, slong prec) {
  acb_log_analytic(out, u, analytic, prec);
  if (code == fnLg) {
    TBall ten;
    Ln10(ten.v, prec);
    acb_div_arb(out, out, ten.v, prec);
  }
}

// ARCTG, and ARCCTG = pi/2 - ARCTG: holomorphic but on their cuts, the imaginary axis from i up
// and from -i down.
void ComplexArctangent(acb_t out, acb_srcptr u, TFunctionCode code, bool analytic, slong prec) {
  if (analytic && BallMeetsImaginaryCuts(u)) {
    acb_indeterminate(out);
    return;
  }
  acb_atan(out, u, prec);
  if (code == fnArctg) return;
  acb_neg(out, out);
  TBall halfPi;
  HalfPi(halfPi.v, prec);
  acb_add_arb(out, out, halfPi.v, prec);
}

// INT as trunc: floor for a positive real part, ceil for a negative one, 0 between -1 and 1;
// FRAC = u - INT(u).
void ComplexWholePart(acb_t out, acb_srcptr u, TFunctionCode code, bool analytic, slong prec) {
  arb_srcptr re = acb_realref(u);
  TBall magnitude;
  TComplexBall whole;
  arb_abs(magnitude.v, re);
  arb_sub_ui(magnitude.v, magnitude.v, 1, prec);
  if (arb_is_negative(magnitude.v)) acb_zero(whole.v);
  else if (arb_is_positive(re)) acb_real_floor(whole.v, u, analytic, prec);
  else if (arb_is_negative(re)) acb_real_ceil(whole.v, u, analytic, prec);
  else acb_indeterminate(whole.v);
  if (code == fnInt) acb_set(out, whole.v);
  else acb_sub(out, u, whole.v, prec);
}

// SGN of the real part; not holomorphic where that may be 0.
void ComplexSgn(acb_t out, acb_srcptr u, bool analytic) {
  arb_srcptr re = acb_realref(u);
  if (arb_is_positive(re)) acb_one(out);
  else if (arb_is_negative(re)) acb_set_si(out, -1);
  else if (analytic) acb_indeterminate(out);
  else {
    arb_zero_pm_one(acb_realref(out));
    arb_zero(acb_imagref(out));
  }
}

// ARCH, holomorphic where the real part exceeds 1: the branch point is at 1.
void ComplexArch(acb_t out, acb_srcptr u, bool analytic, slong prec) {
  TBall t;
  arb_sub_ui(t.v, acb_realref(u), 1, prec);
  if (analytic && !arb_is_positive(t.v)) acb_indeterminate(out);
  else acb_acosh(out, u, prec);
}

// ARTH, holomorphic where the real part lies within (-1, 1).
void ComplexArth(acb_t out, acb_srcptr u, bool analytic, slong prec) {
  TBall t;
  arb_abs(t.v, acb_realref(u));
  arb_sub_ui(t.v, t.v, 1, prec);
  if (analytic && !arb_is_negative(t.v)) acb_indeterminate(out);
  else acb_atanh(out, u, prec);
}

// Applies the function code to the complex ball u; with analytic set, indeterminate wherever
// it may not be holomorphic on the ball. Keyed by the engine's function table, with no
// default, so that a function of the table this evaluation lacks does not compile.
void ApplyComplexFunction(acb_t out, acb_srcptr u, TFunctionCode code, bool analytic, slong prec) {
  switch (code) {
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
    case fnLg: ComplexLogarithm(out, u, code, analytic, prec); break;
    case fnArctg:
    case fnArcctg: ComplexArctangent(out, u, code, analytic, prec); break;
    case fnInt:
    case fnFrac: ComplexWholePart(out, u, code, analytic, prec); break;
    case fnSgn: ComplexSgn(out, u, analytic); break;
    case fnSh: acb_sinh(out, u, prec); break;
    case fnCh: acb_cosh(out, u, prec); break;
    case fnTh: acb_tanh(out, u, prec); break;
    case fnCth: acb_coth(out, u, prec); break;
    case fnArsh:
      if (analytic && BallMeetsImaginaryCuts(u)) acb_indeterminate(out);
      else acb_asinh(out, u, prec);
      break;
    case fnArch: ComplexArch(out, u, analytic, prec); break;
    case fnArth: ComplexArth(out, u, analytic, prec); break;
  }
}

}  // namespace

void TBallFormula::EvaluateComplex(acb_t result, const acb_t z, bool analytic, slong prec) {
  z_ = z;
  for (int node = 0; node < static_cast<int>(nodes_.size()); ++node) {
    EvaluateComplexNode(node, analytic, prec);
  }
  acb_set(result, complex_.v + Root());
}

void TBallFormula::EvaluateComplexNode(int index, bool analytic, slong prec) {
  const TBallNode& node = nodes_[index];
  acb_ptr out = complex_.v + index;
  switch (node.Kind) {
    case TBallNode::Number: acb_set_round_arb(out, node.Constant.v, prec); break;
    case TBallNode::X: acb_set(out, z_); break;
    case TBallNode::Zero: acb_zero(out); break;
    case TBallNode::Add: acb_add(out, complex_.v + node.Left, complex_.v + node.Right, prec); break;
    case TBallNode::Sub: acb_sub(out, complex_.v + node.Left, complex_.v + node.Right, prec); break;
    case TBallNode::Mul: acb_mul(out, complex_.v + node.Left, complex_.v + node.Right, prec); break;
    case TBallNode::Div: acb_div(out, complex_.v + node.Left, complex_.v + node.Right, prec); break;
    case TBallNode::Function:
      ApplyComplexFunction(out, complex_.v + node.Left, static_cast<TFunctionCode>(node.Code),
                           analytic, prec);
      break;
  }
}
