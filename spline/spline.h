// Spline numerics: the interpolating cubic spline (fit, value, slope) and the numerical
// derivative of a function at a point.
//
// The spline is the classic one whose end conditions match the third divided differences of
// the first and of the last four knots, so knots taken from any cubic are reproduced exactly.
// On X[i] <= u <= X[i+1] it is S(u) = Y[i] + B[i]*t + C[i]*t^2 + D[i]*t^3 with t = u - X[i];
// the entries of the last knot continue the last piece beyond it (D[N] = D[N-1]).
// Knot k of a spline (1-based, as intervals are counted here) is element k-1 of each array.
// Arrays and arithmetic are double. Floating-point faults are raised as EFloatError: a division
// by zero raises DivisionByZero (InvalidOperation when the dividend is 0 as well), a value
// beyond the double range raises Overflow.
#pragma once

#include <array>
#include <cstdint>

#include "real.h"

class TFormulaEngine;

// The abscissas the Derivative command takes, evenly spaced from Minimal X on; the work arrays
// hold the one spline drawn through the derivative's points, so they have as many knots.
constexpr int DerivativePointCount = 800;
constexpr int MaxSplineKnots = DerivativePointCount;

// Fits the spline through N knots with strictly increasing X, writing B, C, D [0..N-1]; every
// array holds at least N elements. With N < 2 returns at once and writes nothing. Equal
// abscissas raise DivisionByZero (InvalidOperation when their ordinates are equal too).
void FitSpline(std::uint16_t N, const double X[], const double Y[], double B[], double C[], double D[]);

// The work arrays every spline drawing fits into, and the interval last evaluated; one instance
// serves every curve of a diagram.
struct TSplineUnit {
  std::array<double, MaxSplineKnots> SplineX{}, SplineY{}, SplineB{}, SplineC{}, SplineD{};
  int Interval = 1;  // 1-based; only spares the search, any value is corrected

  // The spline held in the work arrays, taken as N knots, at U; beyond the knots the first and
  // the last piece continue. Meaningful after FitSpline over the work arrays with the same
  // N >= 2. Raises Overflow for a value beyond the double range, std::out_of_range for
  // N > MaxSplineKnots.
  double SplineValue(std::uint16_t N, double U);
};

// The slope of a caller's spline and the numerical derivative, with a remembered interval of
// their own, apart from the work arrays' one.
struct TSplineDiff {
  int Interval = 1;  // 1-based; only spares the search, any value is corrected

  // The slope at U of the spline that FitSpline left in B, C, D for the N knots X (Y is not
  // read); X, B, C, D hold at least max(N, 1) elements. Raises Overflow for a slope beyond
  // the double range.
  double SplineSlope(std::uint16_t N, const double X[], const double Y[], double U, const double B[],
                     const double C[], const double D[]);

  // The slope at x of the spline through ten samples of F, taken in increasing order at
  // x - 5h + k*h for k = 0..9 (five below x, x itself, four above), h = 1e-8 * max(1, |x|).
  // Errors of F pass through unchanged; a slope of 2^127 or more raises Overflow.
  Real48 NumDerivative(TRealFunction F, Real48 x);
};

// The derivative of the engine's current formula at x: diff.NumDerivative of the engine's
// EvaluateAtX. Raises what the evaluations raise.
Real48 FormulaDerivative(TSplineDiff& diff, TFormulaEngine& engine, Real48 x);
