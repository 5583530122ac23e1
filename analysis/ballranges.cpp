/*
 * Builds and narrows Arb balls so that an end which matters, such as a range's 0 or 1, is hit
 * exactly instead of being rounded outward. KeepInRange picks the function's range and first tries
 * a cheap magnitude test; KeepWithin then cuts the ball, and SetIntervalKeepingEnd rebuilds it,
 * with both ends exact where possible and otherwise one anchored end. Results still enclose the
 * interval they were built from, since rounding goes outward.
 */
#include "ballranges.h"

namespace {

// Whether |value| <= 2^e, shown by the 30-bit bounds of its midpoint and radius, which is
// cheaper than its exact ends and decides all but the balls within 2^-29 of 2^e.
bool MagnitudeAtMost(const arb_t value, slong e) {
  TMagnitude bound;
  // Both steps round up, so true is proof, while false only leaves the question to the caller's
  // exact test.
  arf_get_mag(bound.v, arb_midref(value));
  mag_add(bound.v, bound.v, arb_radref(value));
  return mag_cmp_2exp_si(bound.v, e) <= 0;
}

// SEC, COSEC and CTH never lie strictly between -1 and 1: a ball that reaches no value at or
// below -1 holds values from 1 on only, and the reverse.
void KeepOffUnitInterval(arb_t value, slong prec) {
  if (!arb_is_finite(value)) return;
  TExact from, to;
  arb_get_lbound_arf(from.v, value, prec);
  arb_get_ubound_arf(to.v, value, prec);
  // So [-0.5, 3] becomes [1, 3], while [-2, 2] may hold values of both branches and stays.
  if (arf_cmp_si(from.v, -1) > 0) KeepWithin(value, RangeEnds().One.v, nullptr, prec);
  else if (arf_cmp_si(to.v, 1) < 0) KeepWithin(value, nullptr, RangeEnds().MinusOne.v, prec);
}

}  // namespace

// False leaves the ball untouched.
bool SetAnchoredInterval(arb_t ball, const arf_t low, const arf_t high, bool anchorLow, slong prec) {
  TExact half, middle;
  arf_sub(half.v, high, low, prec, ARF_RND_UP);
  arf_mul_2exp_si(half.v, half.v, -1);
  TMagnitude radius;
  arf_get_mag(radius.v, half.v);
  // The rounded-up radius replaces half, so that middle minus radius is exactly low (or plus,
  // exactly high); only the other end moves, outward.
  arf_set_mag(half.v, radius.v);
  // The middle must be exact for the end to be; one that would take more bits is not set.
  if ((anchorLow ? arf_add : arf_sub)(middle.v, anchorLow ? low : high, half.v, prec, ARF_RND_DOWN)) return false;
  arf_set(arb_midref(ball), middle.v);
  mag_set(arb_radref(ball), radius.v);
  return true;
}


void SetExactInterval(arb_t ball, const arf_t low, const arf_t high) {
  TExact middle, half, back;
  // arf_add and arf_sub return whether they rounded.
  if (arf_add(middle.v, low, high, ExactBits, ARF_RND_DOWN) ||
      arf_sub(half.v, high, low, ExactBits, ARF_RND_DOWN)) {
    // The ends are too far apart in scale for an exact middle or width: an enclosing ball has to
    // do.
    arb_set_interval_arf(ball, low, high, ExactBits);
    return;
  }
  arf_mul_2exp_si(middle.v, middle.v, -1);
  arf_mul_2exp_si(half.v, half.v, -1);
  arb_set_arf(ball, middle.v);
  // The lower bound is exact when half fits a radius's 30 bits; otherwise the upper bound is
  // taken, so that both ends stay enclosed.
  arf_get_mag_lower(arb_radref(ball), half.v);
  arf_set_mag(back.v, arb_radref(ball));
  if (!arf_equal(back.v, half.v)) arf_get_mag(arb_radref(ball), half.v);
}


void SetIntervalKeepingEnd(arb_t ball, const arf_t from, const arf_t to, bool anchorLow, slong prec) {
  SetExactInterval(ball, from, to);
  TExact low, high;
  arb_get_lbound_arf(low.v, ball, ExactBits);
  arb_get_ubound_arf(high.v, ball, ExactBits);
  if (arf_equal(low.v, from) && arf_equal(high.v, to)) return;
  // If no anchor is possible either, the enclosing ball set above remains.
  SetAnchoredInterval(ball, from, to, anchorLow, prec);
}


void IntersectKeepingEnds(arb_t value, const arb_t other, slong prec) {
  if (!arb_is_finite(value) || !arb_is_finite(other)) return;
  TExact from, to, otherFrom, otherTo;
  arb_get_lbound_arf(from.v, value, ExactBits);
  arb_get_ubound_arf(to.v, value, ExactBits);
  arb_get_lbound_arf(otherFrom.v, other, ExactBits);
  arb_get_ubound_arf(otherTo.v, other, ExactBits);
  arf_max(from.v, from.v, otherFrom.v);
  arf_min(to.v, to.v, otherTo.v);
  // Disjoint balls leave value as it was.
  if (arf_cmp(from.v, to.v) > 0) return;
  // The end with fewer bits is anchored, as its sum with the radius is likelier to be exact.
  SetIntervalKeepingEnd(value, from.v, to.v, arf_bits(from.v) <= arf_bits(to.v), prec);
}

// A null bound leaves that side open. True means that value was narrowed.
bool KeepWithin(arb_t value, arf_srcptr low, arf_srcptr high, slong prec) {
  if (!arb_is_finite(value)) return false;
  TExact from, to;
  bool cutLow = false, cutHigh = false;
  if (low) {
    arb_get_lbound_arf(from.v, value, prec);
    cutLow = arf_cmp(from.v, low) < 0;
  }
  if (high) {
    arb_get_ubound_arf(to.v, value, prec);
    cutHigh = arf_cmp(high, to.v) < 0;
  }
  if (!cutLow && !cutHigh) return false;
  if (cutLow) arf_set(from.v, low);
  else arb_get_lbound_arf(from.v, value, prec);
  if (cutHigh) arf_set(to.v, high);
  else arb_get_ubound_arf(to.v, value, prec);
  // A ball that misses the range holds no value of the function: nothing to narrow.
  if (arf_cmp(from.v, to.v) > 0) return false;
  // Where both ends were cut and only one can be exact, it is the lower.
  SetIntervalKeepingEnd(value, from.v, to.v, cutLow, prec);
  return true;
}

bool WellInsideUnit(const arb_t value, slong prec) {
  TMagnitude bound, margin;
  arf_get_mag(bound.v, arb_midref(value));
  mag_mul_2exp_si(margin.v, arb_radref(value), -20);
  mag_add(bound.v, bound.v, margin.v);
  mag_add(bound.v, bound.v, arb_radref(value));
  mag_set_ui_2exp_si(margin.v, 1, 8 - prec);
  mag_add(bound.v, bound.v, margin.v);
  return mag_cmp_2exp_si(bound.v, 0) <= 0;
}

bool AtLeast(const arb_t value, slong e) {
  // Magnitudes drop the sign, so without this -5 would pass as 5.
  if (arf_sgn(arb_midref(value)) <= 0) return false;
  TMagnitude bound;
  arf_get_mag_lower(bound.v, arb_midref(value));
  mag_sub_lower(bound.v, bound.v, arb_radref(value));
  return mag_cmp_2exp_si(bound.v, e) >= 0;
}

const TRangeEnds& RangeEnds() {
  static const TRangeEnds ends;
  return ends;
}

void KeepInRange(TFunctionCode code, arb_t value, slong prec) {
  const TRangeEnds& ends = RangeEnds();
  switch (code) {
    case fnSqr:
    case fnSqrt:
    case fnAbs:
    case fnExp:
    case fnArch:
      if (!arb_is_nonnegative(value)) KeepWithin(value, ends.Zero.v, nullptr, prec);
      break;
    case fnTh:
    case fnFrac:
    case fnSgn:
      if (!MagnitudeAtMost(value, 0)) KeepWithin(value, ends.MinusOne.v, ends.One.v, prec);
      break;
    case fnCh:
      if (!AtLeast(value, 0)) KeepWithin(value, ends.One.v, nullptr, prec);
      break;
    case fnSec:
    case fnCosec:
    case fnCth: KeepOffUnitInterval(value, prec); break;
    case fnArctg:
      // 1 lies below pi/2, so a ball within it needs no cut; likewise 2 below pi for the next
      // case.
      if (!MagnitudeAtMost(value, 0)) KeepWithin(value, ends.MinusHalfPi.v, ends.HalfPi.v, prec);
      break;
    case fnArcctg:
      if (!arb_is_nonnegative(value) || !MagnitudeAtMost(value, 1)) KeepWithin(value, ends.Zero.v, ends.Pi.v, prec);
      break;
    case fnSin:
    case fnCos:  // kept with their series

    case fnTg:
    case fnCtg:
    case fnLn:
    case fnLg:
    case fnInt:
    case fnKub:
    case fnSh:
    case fnArsh:
    case fnArth: break;
  }
}

// out must not be y: scale points into y and is read after out is written.
void MultiplyKeepingEnd(arb_t out, const arb_t factor, const arb_t y, slong prec) {
  if (!arb_is_exact(y) || arb_is_exact(factor) || !arb_is_finite(factor)) {
    arb_mul(out, factor, y, prec);
    return;
  }
  arf_srcptr scale = arb_midref(y);
  if (arf_is_zero(scale)) {
    arb_zero(out);
    return;
  }
  if (arf_bits(scale) == 1) {
    // Arf mantissas lie in [0.5, 1), so a power of two is 0.5 * 2^exponent: 8 has exponent 4, and
    // shifts by 4 - 1 = 3.
    arb_mul_2exp_fmpz(out, factor, ARF_EXPREF(scale));
    arb_mul_2exp_si(out, out, -1);
    if (arf_sgn(scale) < 0) arb_neg(out, out);
    return;
  }
  TExact low, high, from, to;
  arb_get_lbound_arf(low.v, factor, 2 * prec);
  arb_get_ubound_arf(high.v, factor, 2 * prec);
  // A negative scale reverses the order: [1, 2] times -3 gives from = -6 and to = -3.
  if (arf_sgn(scale) < 0) std::swap(low, high);
  arf_mul(from.v, low.v, scale, 2 * prec, ARF_RND_FLOOR);
  arf_mul(to.v, high.v, scale, 2 * prec, ARF_RND_CEIL);
  SetIntervalKeepingEnd(out, from.v, to.v, arf_bits(from.v) <= arf_bits(to.v), prec);
}

void Ln10(arb_t result, slong prec) {
  arb_set_ui(result, 10);
  arb_log(result, result, prec);
}

void HalfPi(arb_t result, slong prec) {
  arb_const_pi(result, prec);
  arb_mul_2exp_si(result, result, -1);
}
