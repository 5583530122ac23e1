#include "ballnumber.h"

#include <flint/fmpz.h>

#include <algorithm>

#include "arbholders.h"

namespace {

// The decimal exponents of the numbers the analysis holds: a number whose leading digit lies
// beyond 10^MaxDecimalExponent, or below 10^-MaxDecimalExponent, is refused rather than read.
// The engine holds far less (below 2^127), but reads a number of any exponent, below 2^-128 as
// 0, so that a text may well write one that far out.
constexpr long MaxDecimalExponent = 1000000000000L;

// The exponent of a number's text, saturated here: any longer run of its digits puts the
// leading digit beyond MaxDecimalExponent whatever the digits before it, as no text holds that
// many.
constexpr long ExponentCap = 1000000000000000L;

// The powers of ten taken exactly, as whole numbers: 10^100000 takes 41 kB. A number further
// from its digits' whole number takes the power as a ball, to within 2^-prec relative, unless
// its digits are as long as that: a dyadic number's are (5^n divides them), so that it stays
// exact, and the power is no longer than its text.
constexpr long ExactPowers = 100000;

}  // namespace

bool ReadDecimal(arb_t value, const std::string& text, slong prec) {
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
    for (; i < text.size(); ++i) exponent = std::min(exponent * 10 + (text[i] - '0'), ExponentCap);
    if (negative) exponent = -exponent;
  }
  const std::size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) {
    arb_zero(value);
    return true;
  }
  // The value is the digits from the first nonzero one to the last, times 10^scale.
  const std::size_t last = digits.find_last_not_of('0');
  const long scale = exponent - fractionDigits + static_cast<long>(digits.size() - 1 - last);
  const long leading = scale + static_cast<long>(last - first);
  if (leading > MaxDecimalExponent || leading < -MaxDecimalExponent) return false;
  TInteger mantissa;
  fmpz_set_str(mantissa.v, digits.substr(first, last - first + 1).c_str(), 10);
  const ulong magnitude = static_cast<ulong>(scale < 0 ? -scale : scale);
  TBall power;
  if (magnitude > static_cast<ulong>(ExactPowers) && magnitude > 2 * (last - first + 1)) {
    arb_ui_pow_ui(power.v, 10, magnitude, prec + 64);
    arb_set_fmpz(value, mantissa.v);
    if (scale >= 0) arb_mul(value, value, power.v, prec);
    else arb_div(value, value, power.v, prec);
    return true;
  }
  TInteger exact;
  fmpz_ui_pow_ui(exact.v, 10, magnitude);
  if (scale >= 0) {
    fmpz_mul(mantissa.v, mantissa.v, exact.v);
    arb_set_round_fmpz(value, mantissa.v, prec);
  } else {
    arb_set_fmpz(value, mantissa.v);
    arb_set_fmpz(power.v, exact.v);
    arb_div(value, value, power.v, prec);
  }
  return true;
}
