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

}  // namespace

void FitSpline(std::uint16_t N, const double X[], const double Y[], double B[], double C[], double D[]) {
  if (N < 2) return;
  // 1-based views keep the recurrences in the form they are usually written in.
  const auto x = [X](int k) { return X[k - 1]; };
  const auto y = [Y](int k) { return Y[k - 1]; };
  const auto b = [B](int k) -> double& { return B[k - 1]; };
  const auto c = [C](int k) -> double& { return C[k - 1]; };
  const auto d = [D](int k) -> double& { return D[k - 1]; };
  const int n = N;

  if (n == 2) {
    b(1) = Checked(DivideByFinite(y(2) - y(1), x(2) - x(1)));
    c(1) = 0;
    d(1) = 0;
    b(2) = b(1);
    c(2) = 0;
    d(2) = 0;
    return;
  }

  // The tridiagonal system for sigma[i] = S''(X[i]) / 6, with h[i] = X[i+1] - X[i] kept in D,
  // the diagonal in B and the right-hand side Delta[i] - Delta[i-1] in C, where
  // Delta[i] = (Y[i+1] - Y[i]) / h[i].
  d(1) = Checked(x(2) - x(1));
  c(2) = Checked(DivideByFinite(y(2) - y(1), d(1)));
  for (int i = 2; i <= n - 1; ++i) {
    d(i) = Checked(x(i + 1) - x(i));
    b(i) = Checked(2 * (d(i - 1) + d(i)));
    c(i + 1) = Checked(DivideByFinite(y(i + 1) - y(i), d(i)));
    c(i) = Checked(c(i + 1) - c(i));
  }

  // End rows: -h[1]*sigma[1] + h[1]*sigma[2] = h[1]^2 * (third divided difference of the first
  // four knots), and the mirror image at the last knot; three knots give the parabola.
  b(1) = -d(1);
  b(n) = -d(n - 1);
  if (n == 3) {
    c(1) = 0;
    c(n) = 0;
  } else {
    c(1) = Checked(DivideByFinite(c(3), x(4) - x(2)) - DivideByFinite(c(2), x(3) - x(1)));
    c(n) = Checked(DivideByFinite(c(n - 1), x(n) - x(n - 2)) -
                   DivideByFinite(c(n - 2), x(n - 1) - x(n - 3)));
    c(1) = Checked(DivideByFinite(c(1) * d(1) * d(1), x(4) - x(1)));
    c(n) = Checked(DivideByFinite(-c(n) * d(n - 1) * d(n - 1), x(n) - x(n - 3)));
  }

  // Elimination without pivoting, then back substitution; C ends up holding sigma.
  for (int i = 2; i <= n; ++i) {
    const double t = Checked(DivideByFinite(d(i - 1), b(i - 1)));
    b(i) = Checked(b(i) - t * d(i - 1));
    c(i) = Checked(c(i) - t * c(i - 1));
  }
  c(n) = Checked(DivideByFinite(c(n), b(n)));
  for (int i = n - 1; i >= 1; --i) {
    c(i) = Checked(DivideByFinite(c(i) - d(i) * c(i + 1), b(i)));
  }

  // B[i] = Delta[i] - h[i]*(sigma[i+1] + 2*sigma[i]), C[i] = 3*sigma[i],
  // D[i] = (sigma[i+1] - sigma[i]) / h[i].
  b(n) = Checked(DivideByFinite(y(n) - y(n - 1), d(n - 1)) + d(n - 1) * (c(n - 1) + 2 * c(n)));
  for (int i = 1; i <= n - 1; ++i) {
    b(i) = Checked(DivideByFinite(y(i + 1) - y(i), d(i)) - d(i) * (c(i + 1) + 2 * c(i)));
    d(i) = Checked(DivideByFinite(c(i + 1) - c(i), d(i)));
    c(i) = Checked(3 * c(i));
  }
  c(n) = Checked(3 * c(n));
  d(n) = d(n - 1);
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
