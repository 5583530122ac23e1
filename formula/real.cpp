#include "real.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <clocale>
#include <locale.h>

namespace {

// The C locale, whose decimal point is "." whatever locale the program runs in: the number texts
// of fields, settings and labels are read and written in it.
locale_t CLocale() {
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
  return cLocale;
}

const char* FloatErrorText(TFloatErrorKind kind) {
  switch (kind) {
    case TFloatErrorKind::InvalidOperation:
      return "Invalid floating point operation";
    case TFloatErrorKind::DivisionByZero:
      return "Floating point division by zero";
    case TFloatErrorKind::Overflow:
      break;
  }
  return "Floating point overflow";
}

constexpr int ExponentBias = 129;
constexpr std::uint64_t FractionMask = (std::uint64_t{1} << 39) - 1;

}  // namespace

EFloatError::EFloatError(TFloatErrorKind kind) : std::runtime_error(FloatErrorText(kind)), kind_(kind) {}

void RaiseFloatError(TFloatErrorKind kind) { throw EFloatError(kind); }

void RaiseDivisionFault(long double numerator) {
  RaiseFloatError(numerator == 0 || std::isnan(numerator) ? TFloatErrorKind::InvalidOperation
                                                           : TFloatErrorKind::DivisionByZero);
}

std::array<std::uint8_t, 6> Real48::Encode() const {
  std::array<std::uint8_t, 6> bytes{};
  if (value_ == 0) return bytes;
  int exponent = 0;
  const double mantissa = std::frexp(std::fabs(value_), &exponent);  // value = m * 2^exponent
  // 1.f * 2^(exponent - 1): the fraction is the 39 bits below the leading one.
  const auto significand = static_cast<std::uint64_t>(std::ldexp(mantissa, SignificandBits));
  std::uint64_t bits = significand & FractionMask;
  if (value_ < 0) bits |= std::uint64_t{1} << 39;
  bytes[0] = static_cast<std::uint8_t>(exponent - 1 + ExponentBias);
  for (int i = 1; i <= 5; ++i) {
    bytes[i] = static_cast<std::uint8_t>(bits & 0xFF);
    bits >>= 8;
  }
  return bytes;
}

Real48 Real48::Decode(const std::array<std::uint8_t, 6>& bytes) {
  Real48 result;
  if (bytes[0] == 0) return result;
  std::uint64_t bits = 0;
  for (int i = 5; i >= 1; --i) bits = (bits << 8) | bytes[i];
  const bool negative = (bits >> 39) != 0;
  // (1 + f / 2^39) * 2^(e - 129) = (2^39 + f) * 2^(e - 129 - 39), exact in a double.
  const double magnitude =
      std::ldexp(static_cast<double>((std::uint64_t{1} << 39) | (bits & FractionMask)),
                 bytes[0] - ExponentBias - 39);
  result.value_ = negative ? -magnitude : magnitude;
  return result;
}

bool ParseDecimal(const std::string& text, long double& value) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n && text[i] == ' ') ++i;
  if (i == n) {
    value = 0;
    return true;
  }
  const std::size_t start = i;
  if (text[i] == '+' || text[i] == '-') ++i;
  std::size_t digits = 0;
  while (i < n && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++digits;
  if (i < n && text[i] == '.') {
    ++i;
    while (i < n && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t exponentDigits = 0;
    while (i < n && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++exponentDigits;
    if (exponentDigits == 0) return false;
  }
  while (i < n && text[i] == ' ') ++i;
  if (i != n) return false;
  // The syntax is checked above. The C locale keeps "." the decimal point whatever locale the
  // application runs in; out of range gives an infinity (an overflow for the caller) or 0.
  value = strtold_l(text.c_str() + start, nullptr, CLocale());
  return true;
}

std::string CLocaleText(const char* format, long double value) {
  const locale_t previous = uselocale(CLocale());
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  uselocale(previous);
  return text;
}

std::string PlainDecimalText(bool negative, const std::string& digits, int exponent) {
  std::string text = negative ? "-" : "";
  const int length = static_cast<int>(digits.size());
  const int pointAt = length + exponent;  // digits before the point
  if (exponent >= 0) {
    text += digits;
    text.append(static_cast<std::size_t>(exponent), '0');
  } else if (pointAt > 0) {
    text += digits.substr(0, static_cast<std::size_t>(pointAt));
    text += '.';
    text += digits.substr(static_cast<std::size_t>(pointAt));
  } else {
    text += "0.";
    text.append(static_cast<std::size_t>(-pointAt), '0');
    text += digits;
  }
  // Trailing zeros after the point say nothing.
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  return text;
}

std::string PlainDecimalText(Real48 value) {
  if (value.ToDouble() == 0) return "0";
  const bool negative = value.ToDouble() < 0;
  const long double magnitude = std::fabs(static_cast<long double>(value));
  // 14 significant digits identify any 40-bit significand (10^13 > 2^41), so the loop ends by
  // then.
  for (int precision = 1;; ++precision) {
    // The nearest text of this many significant digits, d.ddd * 10^e, as digits * 10^exponent.
    char formatted[64];
    std::snprintf(formatted, sizeof formatted, "%.*Le", precision - 1, magnitude);
    const std::string printed = formatted;
    const std::size_t e = printed.find('e');
    std::string mantissa = printed.substr(0, e);
    // The point is the locale's, whatever character that is.
    std::erase_if(mantissa, [](char c) { return !std::isdigit(static_cast<unsigned char>(c)); });
    const int exponent = std::stoi(printed.substr(e + 1)) - (precision - 1);
    const long long nearest = std::stoll(mantissa);
    // Next to a power of two the values that round to this one lie unevenly on its two sides,
    // so a neighbour of the nearest text may read back where the nearest does not.
    std::string best;
    long double bestDistance = 0;
    for (const long long candidate : {nearest, nearest - 1, nearest + 1}) {
      if (candidate <= 0) continue;
      const std::string text = PlainDecimalText(negative, std::to_string(candidate), exponent);
      long double read = 0;
      ParseDecimal(text, read);
      // A text just beyond the largest Real48 reads back as an overflow, so as nothing.
      const bool overflows = std::fabs(read) >= std::ldexp(1.0L, Real48::MaxExponent) -
                                                    std::ldexp(1.0L, Real48::MaxExponent - 41);
      if (overflows || Real48::Round(read) != value.ToDouble()) continue;
      const long double distance = std::fabs(std::fabs(read) - magnitude);
      if (best.empty() || distance < bestDistance) {
        best = text;
        bestDistance = distance;
      }
    }
    if (!best.empty()) return best;
  }
}
