// The cubic spline: its fit by the tridiagonal system of the end conditions from third divided
// differences, its value and its slope, and the numerical derivative of a formula from a
// ten-knot spline; every stored value is checked for the double range.
#include "spline.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "formula.h"

namespace {

// A stored result. A value beyond the double range is the overflow fault, not an infinity
// (nor the NaN that an infinity turns into).
double Checked(double value) {
  if (!std::isfinite(value)) RaiseFloatError(TFloatErrorKind::Overflow);
  return value;
}

// Divide, refusing a divisor that overflowed as well, as dividing by it would hide the overflow.
double DivideByFinite(double numerator, double divisor) {
  if (!std::isfinite(divisor)) RaiseFloatError(TFloatErrorKind::Overflow);
  return Divide(numerator, divisor);
}

// The 1-based interval i of the piece that holds U, starting from the remembered one: no search
// while X[i] <= U <= X[i+1], otherwise a bisection over all N knots. Below X[1] it gives 1,
// from X[N] on it gives N. With N < 2 the answer is always 1, found without reading X.
int FindInterval(int& interval, std::uint16_t N, const double X[], double U) {
  if (N < 2) return interval = 1;
  if (interval < 1 || interval >= N) interval = 1;
  if (U < X[interval - 1] || U > X[interval]) {
    int i = 1;
    int j = N + 1;
    do {
      const int k = (i + j) / 2;
      if (U < X[k - 1]) {
        j = k;
      } else {
        i = k;
      }
    } while (j > i + 1);
    interval = i;
  }
  return interval;
}

// 1-based views of the knots and of the coefficient arrays keep the recurrences in the form
// they are usually written in.
struct TSplineColumns {
  const double* X;
  const double* Y;
  double* B;
  double* C;
  double* D;
  double x(int k) const { return X[k - 1]; }
  double y(int k) const { return Y[k - 1]; }
  double& b(int k) const { return B[k - 1]; }
  double& c(int k) const { return C[k - 1]; }
  double& d(int k) const { return D[k - 1]; }
};

// Two knots: the straight line through them.
void FitLine(const TSplineColumns& s) {
  s.b(1) = Checked(DivideByFinite(s.y(2) - s.y(1), s.x(2) - s.x(1)));
  s.c(1) = 0;
  s.d(1) = 0;
  s.b(2) = s.b(1);
  s.c(2) = 0;
  s.d(2) = 0;
}

// The tridiagonal system for sigma[i] = S''(X[i]) / 6 over n >= 3 knots, with h[i] =
// X[i+1] - X[i] kept in D, the diagonal in B and the right-hand side Delta[i] - Delta[i-1] in C,
// where Delta[i] = (Y[i+1] - Y[i]) / h[i].
void SetUpSystem(const TSplineColumns& s, int n) {
  s.d(1) = Checked(s.x(2) - s.x(1));
  s.c(2) = Checked(DivideByFinite(s.y(2) - s.y(1), s.d(1)));
  for (int i = 2; i <= n - 1; ++i) {
    s.d(i) = Checked(s.x(i + 1) - s.x(i));
    s.b(i) = Checked(2 * (s.d(i - 1) + s.d(i)));
    s.c(i + 1) = Checked(DivideByFinite(s.y(i + 1) - s.y(i), s.d(i)));
    s.c(i) = Checked(s.c(i + 1) - s.c(i));
  }

  // End rows: -h[1]*sigma[1] + h[1]*sigma[2] = h[1]^2 * (third divided difference of the first
  // four knots), and the mirror image at the last knot; three knots give the parabola.
  s.b(1) = -s.d(1);
  s.b(n) = -s.d(n - 1);
  if (n == 3) {
    s.c(1) = 0;
    s.c(n) = 0;
  } else {
    s.c(1) = Checked(DivideByFinite(s.c(3), s.x(4) - s.x(2)) -
                     DivideByFinite(s.c(2), s.x(3) - s.x(1)));
    s.c(n) = Checked(DivideByFinite(s.c(n - 1), s.x(n) - s.x(n - 2)) -
                     DivideByFinite(s.c(n - 2), s.x(n - 1) - s.x(n - 3)));
    s.c(1) = Checked(DivideByFinite(s.c(1) * s.d(1) * s.d(1), s.x(4) - s.x(1)));
    s.c(n) = Checked(DivideByFinite(-s.c(n) * s.d(n - 1) * s.d(n - 1), s.x(n) - s.x(n - 3)));
  }
}

// Elimination without pivoting, then back substitution; C ends up holding sigma.
void SolveSystem(const TSplineColumns& s, int n) {
  for (int i = 2; i <= n; ++i) {
    const double t = Checked(DivideByFinite(s.d(i - 1), s.b(i - 1)));
    s.b(i) = Checked(s.b(i) - t * s.d(i - 1));
    s.c(i) = Checked(s.c(i) - t * s.c(i - 1));
  }
  s.c(n) = Checked(DivideByFinite(s.c(n), s.b(n)));
  for (int i = n - 1; i >= 1; --i) {
    s.c(i) = Checked(DivideByFinite(s.c(i) - s.d(i) * s.c(i + 1), s.b(i)));
  }
}

// The coefficients from sigma: B[i] = Delta[i] - h[i]*(sigma[i+1] + 2*sigma[i]),
// C[i] = 3*sigma[i], D[i] = (sigma[i+1] - sigma[i]) / h[i].
void StoreCoefficients(const TSplineColumns& s, int n) {
  s.b(n) = Checked(DivideByFinite(s.y(n) - s.y(n - 1), s.d(n - 1)) +
                   s.d(n - 1) * (s.c(n - 1) + 2 * s.c(n)));
  for (int i = 1; i <= n - 1; ++i) {
    s.b(i) = Checked(DivideByFinite(s.y(i + 1) - s.y(i), s.d(i)) -
                     s.d(i) * (s.c(i + 1) + 2 * s.c(i)));
    s.d(i) = Checked(DivideByFinite(s.c(i + 1) - s.c(i), s.d(i)));
    s.c(i) = Checked(3 * s.c(i));
  }
  s.c(n) = Checked(3 * s.c(n));
  s.d(n) = s.d(n - 1);
}

}  // namespace

void FitSpline(std::uint16_t N, const double X[], const double Y[], double B[], double C[], double D[]) {
  if (N < 2) return;
  const TSplineColumns columns{X, Y, B, C, D};
  if (N == 2) {
    FitLine(columns);
    return;
  }
  SetUpSystem(columns, N);
  SolveSystem(columns, N);
  StoreCoefficients(columns, N);
}

double TSplineUnit::SplineValue(std::uint16_t N, double U) {
  if (N > MaxSplineKnots)
    throw std::out_of_range("A spline in the work arrays has at most " +
                            std::to_string(MaxSplineKnots) + " knots");
  const int i = FindInterval(Interval, N, SplineX.data(), U) - 1;
  const double t = Checked(U - SplineX[i]);
  return Checked(((SplineD[i] * t + SplineC[i]) * t + SplineB[i]) * t + SplineY[i]);
}

double TSplineDiff::SplineSlope(std::uint16_t N, const double X[], const double /*Y*/[], double U,
                                const double B[], const double C[], const double D[]) {
  const int i = FindInterval(Interval, N, X, U) - 1;
  const double t = Checked(U - X[i]);
  return Checked(3 * D[i] * t * t + (2 * C[i] * t + B[i]));
}

Real48 TSplineDiff::NumDerivative(TRealFunction F, Real48 x) {
  constexpr int SampleCount = 10;
  constexpr long double Spacing = 1e-8L;
  constexpr long double FirstOffset = -5e-8L;
  // Beyond |x| = 1 the spacing grows with |x|, so the samples stay 1e-8 apart relative to x:
  // a fixed spacing would drown in the rounding of x and of F's values and, from |x| = 2^26
  // on, make neighbouring abscissas coincide. Within |x| <= 1 the factor is exactly 1.
  const long double magnitude = std::fabs(static_cast<long double>(x));
  const long double scale = magnitude > 1 ? magnitude : 1.0L;  // fmaxl is a call
  const long double step = Spacing * scale;
  const double x0 = static_cast<double>(x + FirstOffset * scale);

  std::array<double, SampleCount> X, Y, B, C, D;
  for (int k = 0; k < SampleCount; ++k) {
    // The knot keeps the sample abscissa as a double; F receives it rounded to the 48-bit real.
    const long double abscissa = x0 + k * step;
    X[k] = static_cast<double>(abscissa);
    Y[k] = F(Real48(abscissa)).ToDouble();
  }
  FitSpline(SampleCount, X.data(), Y.data(), B.data(), C.data(), D.data());
  return Real48(SplineSlope(SampleCount, X.data(), Y.data(), x.ToDouble(), B.data(), C.data(), D.data()));
}

Real48 FormulaDerivative(TSplineDiff& diff, TFormulaEngine& engine, Real48 x) {
  return diff.NumDerivative(engine.EvaluateAtXFunction(), x);
}
