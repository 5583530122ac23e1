// Balls held to exact intervals, and to the ranges of the functions: the ends that a proof
// rests on stay exact where they can, so that a bound such as sin u >= -1 or f >= 0 survives
// Arb's outward rounding.
#pragma once

#include <arb.h>

#include "arbholders.h"
#include "formula.h"

// The most bits that an exact sum or difference of two of the analysis's numbers may take. The
// points of a range of doubles take under 2200; numbers further apart in magnitude than this,
// such as exp(-1e10) and 1, are added with rounding instead, so that no result grows with the
// distance between their exponents. Every use of such a sum holds for a rounded one too.
constexpr slong ExactBits = 4096;

// Sets ball to exactly [low, high] where its radius can be held exactly (Arb's own interval
// ball always widens a little, so that [0, b] would reach below 0), else to a ball around it:
// also where the ends lie too far apart in magnitude for their exact midpoint (ExactBits).
void SetExactInterval(arb_t ball, const arf_t low, const arf_t high);
// Sets ball to a ball that holds [low, high] and has exactly low (anchorLow) or high as its end,
// computed with prec bits; false, and ball unchanged, where that end would take more.
bool SetAnchoredInterval(arb_t ball, const arf_t low, const arf_t high, bool anchorLow, slong prec);

// Sets ball to [from, to] with both ends exact where its midpoint and radius can be held
// exactly, else to a ball with the end given (anchorLow: from) exact where prec bits hold it,
// else to a ball around [from, to].
void SetIntervalKeepingEnd(arb_t ball, const arf_t from, const arf_t to, bool anchorLow, slong prec);
// Narrows value to where it meets other, as intervals: an end of either that bounds the meet is
// kept exact where it can be (the end with fewer bits where not both can), so that a bound such
// as f >= 0 survives, where Arb's own intersection rounds it outward. Unchanged where the two
// do not meet or either is not finite.
void IntersectKeepingEnds(arb_t value, const arb_t other, slong prec);

// Narrows value to its part within [low, high] (a missing end: unbounded there), which holds
// the true value: the two meet as intervals, and the ball is re-centred so that an end of the
// range that cuts it is exactly its end, and a fact of the range (sin u >= -1) one of the ball.
// Where that end would take more than prec bits the ball stays as it is, only not narrowed.
// Returns whether the range cut the ball.
bool KeepWithin(arb_t value, arf_srcptr low, arf_srcptr high, slong prec);

// Whether value stays inside [-1, 1] by more than what rounding a product of it adds (its
// radius by 2^-20, and 2^-(prec - 8) for its midpoint), shown by the 30-bit bounds of its
// midpoint and radius.
bool WellInsideUnit(const arb_t value, slong prec);

// Whether value >= 2^e, shown by the 30-bit bounds of its midpoint and radius.
bool AtLeast(const arb_t value, slong e);

// The ends of the functions' ranges, made once: 0, 1, -1, and doubles just above pi / 2 and pi.
struct TRangeEnds {
  TExact Zero, One{1.0}, MinusOne{-1.0}, HalfPi{1.5707963267948968}, MinusHalfPi{-1.5707963267948968},
      Pi{3.1415926535897936};
};
const TRangeEnds& RangeEnds();

// Narrows value, which encloses F(u), to F's range: [0, inf) for SQR, SQRT, ABS, EXP and ARCH,
// [-1, 1] for TH, FRAC and SGN (SIN and COS keep it in their series), [1, inf) for CH, |F| >= 1 for SEC, COSEC and CTH,
// [-pi/2, pi/2] for ARCTG and [0, pi] for ARCCTG (pi bounded above); the rest take every real
// value (INT every whole number). Keyed by the engine's function table, with no default.
void KeepInRange(TFunctionCode code, arb_t value, slong prec);

// factor * y for an exact y: the product of the interval's ends, re-centred on the end with
// the fewer bits where not both can be exact, so that an end of a range kept in factor (-1, 1)
// stays an exact end, where Arb's product would widen the ball past it by a rounding of its
// radius. A power of 2 scales exactly.
void MultiplyKeepingEnd(arb_t out, const arb_t factor, const arb_t y, slong prec);

// ln 10, by which LG divides.
void Ln10(arb_t result, slong prec);
// pi / 2, from which ARCCTG subtracts ARCTG.
void HalfPi(arb_t result, slong prec);
