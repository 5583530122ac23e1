// The program's 48-bit real, its floating-point errors and the function-of-x type.
//
// Every stored value of the formula engine, the window's range copies, the diagram's
// scales and the point records is a Real48. Arithmetic between a load and a store runs
// in long double, the x86 80-bit extended format; only a store rounds to 48 bits.
#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

static_assert(std::numeric_limits<long double>::digits == 64,
              "Curvana computes in the 80-bit extended format (64-bit significand)");

// The three floating-point faults the program treats as errors.
enum class TFloatErrorKind : std::uint8_t { InvalidOperation, DivisionByZero, Overflow };

// A floating-point fault; what() is the fault's fixed text ("Floating point overflow").
class EFloatError : public std::runtime_error {
 public:
  explicit EFloatError(TFloatErrorKind kind);
  TFloatErrorKind Kind() const { return kind_; }

 private:
  TFloatErrorKind kind_;
};

// Throws the EFloatError of the given kind.
[[noreturn]] void RaiseFloatError(TFloatErrorKind kind);

// A 48-bit real: 40-bit significand (39 stored fraction bits under an implicit 1), magnitudes
// from 2^-128 to below 2^127, or 0; no infinities or NaNs. Held in a double that is always
// exactly such a value.
class Real48 {
 public:
  constexpr Real48() = default;
  // Rounds to the nearest 48-bit value, ties away from zero. Raises Overflow for a rounded
  // magnitude of 2^127 or more, an infinity or a NaN; a rounded magnitude below 2^-128 gives 0.
  explicit Real48(long double value) : value_(Round(value)) {}

  // Widening is exact, so a Real48 takes part in extended arithmetic like any number.
  operator long double() const { return value_; }
  double ToDouble() const { return value_; }

  // The six-byte form: byte 0 the exponent biased by 129 (0 means the value 0), bytes 1 to 5 the
  // 39 fraction bits least significant byte first, the sign in the top bit of byte 5.
  std::array<std::uint8_t, 6> Encode() const;
  // The value the six bytes hold (any exponent byte of 0 decodes to 0).
  static Real48 Decode(const std::array<std::uint8_t, 6>& bytes);

  // The rounding of the constructor, as a plain double. Inline, as every store of the
  // formula engine passes through it.
  static double Round(long double value);

  static constexpr int SignificandBits = 40;
  static constexpr int MinExponent = -128;  // smallest magnitude is 2^-128
  static constexpr int MaxExponent = 127;   // magnitudes are below 2^127

 private:
  double value_ = 0.0;
};

inline double Real48::Round(long double value) {
  // Two steps, both cheap on x86-64: the FPU rounds to a double (53 bits, to nearest even) with
  // one 64-bit store, which later loads forward cleanly (reading the 80-bit layout byte-wise
  // stalls on the store instead); then the integer unit rounds the double's pattern to 40 bits,
  // halves away from zero, by adding half of the 13 dropped bits and clearing them; a carry
  // into the exponent is the right result. This equals rounding the 64-bit significand
  // directly, with one exception: the dropped 13 bits of the double read exactly one half
  // because the first step rounded a value just below the half up to it. Then the value's
  // magnitude is below the double's, and the correct result is the double cut toward zero.
  constexpr std::uint64_t DroppedBits = (std::uint64_t{1} << (52 - (SignificandBits - 1))) - 1;
  constexpr std::uint64_t HalfOfDropped = (DroppedBits >> 1) + 1;
  constexpr std::uint64_t ExponentBits = std::uint64_t{0x7FF} << 52;
  const double nearest = static_cast<double>(value);
  auto bits = std::bit_cast<std::uint64_t>(nearest);
  // Infinities and NaNs (also what the FPU makes of unnormals) carry the top exponent. They are
  // refused before the rounding, whose carry would run through a NaN's all-ones fraction into
  // the exponent and the sign and leave a zero.
  if ((bits & ExponentBits) == ExponentBits) RaiseFloatError(TFloatErrorKind::Overflow);
  const bool raisedToHalf = (bits & DroppedBits) == HalfOfDropped &&
                            std::fabs(value) < std::fabs(static_cast<long double>(nearest));
  bits = (bits + (raisedToHalf ? 0 : HalfOfDropped)) & ~DroppedBits;
  const int exponent = static_cast<int>((bits >> 52) & 0x7FF) - 1023;  // |result| = 1.f * 2^exponent
  if (exponent >= MaxExponent) RaiseFloatError(TFloatErrorKind::Overflow);
  if (exponent < MinExponent) return 0.0;  // also zero, and any double below 2^-1022
  return std::bit_cast<double>(bits);
}

// numerator / divisor in the operands' precision, with the faults of the floating-point unit:
// 0/0 (and NaN/0) is an invalid operation, any other x/0 a division by zero.
long double Divide(long double numerator, long double divisor);
double Divide(double numerator, double divisor);
// Raises the fault of numerator / 0.
[[noreturn]] void RaiseDivisionFault(long double numerator);

inline long double Divide(long double numerator, long double divisor) {
  if (divisor == 0) RaiseDivisionFault(numerator);
  return numerator / divisor;
}

inline double Divide(double numerator, double divisor) {
  if (divisor == 0) RaiseDivisionFault(numerator);
  return numerator / divisor;
}

// Adding 1.5 * 2^63 moves a long double below 2^62 in magnitude into [2^63, 2^64), where the
// 64-bit significand keeps no fraction: the addition itself rounds to a whole number in the
// current rounding mode (to nearest, ties to even), with no library call and no change of the
// FPU's control word, and the significand read as an unsigned integer is the sum.
constexpr long double RoundingShift = 0x3p62L;

// value rounded to a whole number, for |value| < 2^62.
inline long double RoundToWhole(long double value) {
  return (value + RoundingShift) - RoundingShift;
}

// value rounded to a whole number as an integer, for |value| < 2^62.
inline std::int64_t RoundToInt64(long double value) {
  const long double shifted = value + RoundingShift;
  std::uint64_t significand = 0;
  std::memcpy(&significand, &shifted, sizeof significand);  // the x87 format: significand first
  return static_cast<std::int64_t>(significand - (std::uint64_t{3} << 62));
}

// The decimal text of a number as the system converts it: optional leading blanks, an optional
// sign, digits with an optional "." (digits may be missing on either side, not on both), an
// optional exponent ("E" or "e", an optional sign, digits), optional trailing blanks. Returns
// false for any other text; the empty text (or blanks only) is 0. The value is the nearest
// long double.
bool ParseDecimal(const std::string& text, long double& value);

// value written by the printf format, which holds one conversion of a long double ("%.5Lg"), with
// "." as the decimal point whatever locale the program runs in, as ParseDecimal reads it.
std::string CLocaleText(const char* format, long double value);

// The shortest plain decimal text (digits, at most one "." and a leading "-", no exponent) that
// ParseDecimal reads back as value once stored as a Real48: "0.00001", "-2.5", "1500", "0".
// Of several shortest texts the one nearest to value is taken.
std::string PlainDecimalText(Real48 value);
// The plain decimal text of digits * 10^exponent ("-" in front when negative), without an
// exponent and without trailing zeros after the point: (false, "25", -3) gives "0.025".
std::string PlainDecimalText(bool negative, const std::string& digits, int exponent);

// A function of one real x that returns a real and may raise EFloatError. A non-owning
// reference to a callable: copying it or calling it never allocates.
class TRealFunction {
 public:
  template <class Callable>
  TRealFunction(Callable& callable)  // NOLINT: converts like a function pointer
      : object_(&callable), call_([](void* object, Real48 x) {
          return static_cast<Real48>((*static_cast<Callable*>(object))(x));
        }) {}

  Real48 operator()(Real48 x) const { return call_(object_, x); }

 private:
  void* object_;
  Real48 (*call_)(void*, Real48);
};

// A point in world units, X then Y. Arrays of points travel as a pointer to the first element
// and a count of the leading elements to use.
struct TRealPoint {
  Real48 X;
  Real48 Y;
};
