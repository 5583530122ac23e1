// Decimal texts read exactly, and exact sums of their whole multiples: the sign of such a sum,
// and the double nearest to it divided by a whole number. The value tables take each row's x
// from here, so that x is the double nearest to the exact grid point and never drifts with the
// steps taken (0 + 3 * 0.1 is 0.3, not 0.30000000000000004).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

// A number held exactly: (-1)^Negative * Digits * 10^Exponent, Digits without leading or
// trailing zeros, empty for 0.
struct TExactDecimal {
  bool Negative = false;
  std::string Digits;
  long long Exponent = 0;
};

// One term of a sum: Weight times the number, taken negated when Negate is set.
struct TDecimalTerm {
  const TExactDecimal& Number;
  std::uint32_t Weight = 1;
  bool Negate = false;
};

// The number a decimal text writes as ParseDecimal reads it (blanks, an optional sign, digits
// with an optional ".", an optional exponent), exactly; for a text ParseDecimal accepts. An
// exponent beyond +-10^17 is read as +-10^17, as such a number is 0 or infinite in any double.
TExactDecimal ReadExactDecimal(const std::string& text);

// The sign of the exact sum of the terms: -1, 0 or 1.
int SignOfSum(std::initializer_list<TDecimalTerm> terms);

// The double nearest to the exact sum of the terms divided by divisor (at least 1), ties to
// even; 0 (never -0) for a sum that rounds to zero, an infinity past the double's range. The
// work grows with the places from a term's first digit down to the lowest digit that counts
// (terms far below the others count only by their sign), so the numbers are meant to lie within
// a long double's range, as the texts ParseDecimal reads to finite values do.
double NearestDoubleOf(std::initializer_list<TDecimalTerm> terms, std::uint32_t divisor);
