#include "real.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

// Independent reference: round the 64-bit significand of a normal long double to 40 bits with
// integer arithmetic, halves away from zero.
long double ReferenceRound(long double value, bool& overflow) {
  overflow = false;
  if (value == 0) return 0;
  int exponent = 0;
  const long double mantissa = std::frexp(std::fabs(value), &exponent);
  auto significand = static_cast<unsigned long long>(std::ldexp(mantissa, 64));  // top bit set
  unsigned long long kept = significand >> 24;
  if ((significand & 0xFFFFFF) >= 0x800000) ++kept;
  if (kept == (1ULL << 40)) {
    kept >>= 1;
    ++exponent;
  }
  const int binaryExponent = exponent - 1;
  if (binaryExponent >= 127) {
    overflow = true;
    return 0;
  }
  if (binaryExponent < -128) return 0;
  const long double magnitude = std::ldexp(static_cast<long double>(kept), exponent - 40);
  return value < 0 ? -magnitude : magnitude;
}

// Whether Real48 rounds value as ReferenceRound does, overflow included.
testing::AssertionResult RoundsLikeReference(long double value) {
  bool overflow = false;
  const long double expected = ReferenceRound(value, overflow);
  testing::Message shown;
  shown << std::hexfloat << value << " gave ";
  try {
    const double rounded = Real48(value).ToDouble();
    if (overflow) return testing::AssertionFailure() << (shown << rounded);
    if (rounded != static_cast<double>(expected)) {
      return testing::AssertionFailure() << (shown << rounded << " instead of " << expected);
    }
  } catch (const EFloatError&) {
    if (!overflow) return testing::AssertionFailure() << (shown << "an overflow");
  }
  return testing::AssertionSuccess();
}

TEST(Real48Test, FloatErrorsCarryKindAndText) {
  const struct {
    TFloatErrorKind kind;
    const char* text;
  } cases[] = {{TFloatErrorKind::InvalidOperation, "Invalid floating point operation"},
               {TFloatErrorKind::DivisionByZero, "Floating point division by zero"},
               {TFloatErrorKind::Overflow, "Floating point overflow"}};
  for (const auto& c : cases) {
    try {
      RaiseFloatError(c.kind);
      FAIL();
    } catch (const EFloatError& e) {
      EXPECT_EQ(e.Kind(), c.kind);
      EXPECT_STREQ(e.what(), c.text);
    }
  }
}

TEST(Real48Test, RangeLimits) {
  const long double max48 = std::ldexp(2.0L - std::ldexp(1.0L, -39), 126);
  EXPECT_EQ(Real48(max48).ToDouble(), static_cast<double>(max48));
  EXPECT_THROW(Real48(std::ldexp(1.0L, 127)), EFloatError);
  EXPECT_THROW(Real48(-std::ldexp(1.0L, 127)), EFloatError);
  // Just below 2^127 but nearer to it than to the largest 48-bit value: rounds up, overflows.
  EXPECT_THROW(Real48(std::ldexp(1.0L, 127) - std::ldexp(1.0L, 86)), EFloatError);
  EXPECT_THROW(Real48{static_cast<long double>(INFINITY)}, EFloatError);
  EXPECT_THROW(Real48{static_cast<long double>(NAN)}, EFloatError);
  EXPECT_EQ(Real48(std::ldexp(1.0L, -128)).ToDouble(), std::ldexp(1.0, -128));
  EXPECT_EQ(Real48(std::ldexp(1.0L, -129)).ToDouble(), 0.0);
  EXPECT_EQ(Real48(1e-45L).ToDouble(), 0.0);
  EXPECT_EQ(Real48(-0.0L).ToDouble(), 0.0);
  try {
    Real48 overflowing(1e40L);
    FAIL();
  } catch (const EFloatError& e) {
    EXPECT_EQ(e.Kind(), TFloatErrorKind::Overflow);
  }
}

// Every NaN, whatever its payload, and both infinities overflow; none may round to a number.
TEST(Real48Test, NaNsAndInfinitiesOverflow) {
  const long double infinity = std::numeric_limits<long double>::infinity();
  std::vector<long double> values = {infinity, std::numeric_limits<long double>::quiet_NaN(),
                                     std::numeric_limits<long double>::signaling_NaN()};
  for (const char* payload : {"0", "1", "0x1fff", "0x3fffffffffffffff", "0x2000000000000000",
                              "0x1234567890abcdef", "0xffffffffffffffff"}) {
    values.push_back(std::nanl(payload));
  }
  // NaN patterns written directly: every significand bit set, the 13 bits a double drops set
  // under a quiet NaN, and a signalling NaN with the lowest bit.
  for (const std::uint64_t significand :
       {0xFFFFFFFFFFFFFFFFULL, 0xC000000000001FFFULL, 0x8000000000000001ULL}) {
    long double value = 0;
    const std::uint16_t exponent = 0x7FFF;
    std::memcpy(&value, &significand, sizeof significand);
    std::memcpy(reinterpret_cast<char*>(&value) + 8, &exponent, sizeof exponent);
    values.push_back(value);
  }
  for (const long double positive : std::vector<long double>(values)) values.push_back(-positive);
  for (const long double value : values) {
    SCOPED_TRACE(testing::Message() << std::hexfloat << value
                                    << (std::signbit(value) ? " (negative)" : ""));
    try {
      const Real48 stored(value);
      ADD_FAILURE() << "stored as " << stored.ToDouble();
    } catch (const EFloatError& e) {
      EXPECT_EQ(e.Kind(), TFloatErrorKind::Overflow);
    }
  }
}

TEST(Real48Test, TiesGoAwayFromZero) {
  const long double one = 1.0L, half = std::ldexp(1.0L, -40);  // half a unit in the last place
  EXPECT_EQ(Real48(one + half).ToDouble(), 1.0 + std::ldexp(1.0, -39));
  EXPECT_EQ(Real48(-(one + half)).ToDouble(), -(1.0 + std::ldexp(1.0, -39)));
  EXPECT_EQ(Real48(one + half - std::ldexp(1.0L, -63)).ToDouble(), 1.0);
  EXPECT_EQ(Real48(one + 3 * half).ToDouble(), 1.0 + 2 * std::ldexp(1.0, -39));
  // 0.1 keeps 40 significant bits.
  EXPECT_EQ(Real48(0.1L).ToDouble(), std::ldexp(std::round(std::ldexp(0.1L, 43)), -43));
}

TEST(Real48Test, RoundingMatchesReferenceOnRandomValues) {
  std::mt19937_64 random(48);
  std::uniform_int_distribution<int> exponents(-140, 135);
  for (int n = 0; n < 1000000; ++n) {
    unsigned long long significand = random() | (1ULL << 63);
    if (n % 4 == 0) significand = (significand & ~0xFFFFFFULL) | 0x800000;  // an exact tie
    long double value = std::ldexp(static_cast<long double>(significand), exponents(random) - 64);
    if (random() & 1) value = -value;
    ASSERT_TRUE(RoundsLikeReference(value)) << n;
  }
}

// Rounding through a double rounds twice; these values sit where the first rounding can move a
// value onto or off the halfway point of the second: the half itself, one extended unit (2^-63
// relative) either side of it, half a double unit (2^-53) either side, and both at once.
TEST(Real48Test, NearTiesRoundAsOneRounding) {
  const long double extendedUnit = 0x1p-63L, halfDoubleUnit = 0x1p-53L, tie = 1 + 0x1p-40L;
  const long double offsets[] = {0,
                                 extendedUnit,
                                 -extendedUnit,
                                 halfDoubleUnit,
                                 -halfDoubleUnit,
                                 halfDoubleUnit + extendedUnit,
                                 halfDoubleUnit - extendedUnit,
                                 -halfDoubleUnit + extendedUnit,
                                 -halfDoubleUnit - extendedUnit,
                                 3 * halfDoubleUnit,
                                 -3 * halfDoubleUnit};
  // An even and an odd last kept bit, and the top of a binade, where rounding up carries into
  // the exponent; in the middle of the range, at its top, at its bottom and just below it.
  const long double keptSignificands[] = {1, 1 + 0x1p-39L, 2 - 0x1p-39L};
  const int exponents[] = {0, 126, -128, -129};
  for (const long double kept : keptSignificands) {
    for (const int exponent : exponents) {
      for (const long double offset : offsets) {
        for (const int sign : {1, -1}) {
          EXPECT_TRUE(RoundsLikeReference(sign * std::ldexp(kept + (tie - 1) + offset, exponent)));
        }
      }
    }
  }
  // Everything within two double units of a half, in many binades.
  std::mt19937_64 random(53);
  std::uniform_int_distribution<int> randomExponents(-140, 135);
  std::uniform_int_distribution<int> nearHalf(0x800000 - 0x1000, 0x800000 + 0x1000);
  for (int n = 0; n < 200000; ++n) {
    const unsigned long long significand =
        ((random() | (1ULL << 63)) & ~0xFFFFFFULL) | static_cast<unsigned long long>(nearHalf(random));
    long double value = std::ldexp(static_cast<long double>(significand), randomExponents(random) - 64);
    if (random() & 1) value = -value;
    ASSERT_TRUE(RoundsLikeReference(value)) << n;
  }
}

TEST(Real48Test, SixByteEncoding) {
  const struct {
    double value;
    std::array<std::uint8_t, 6> bytes;
  } cases[] = {
      {0.0, {0, 0, 0, 0, 0, 0}},
      {1.0, {0x81, 0, 0, 0, 0, 0}},
      {-1.0, {0x81, 0, 0, 0, 0, 0x80}},
      {0.5, {0x80, 0, 0, 0, 0, 0}},
      {3.0, {0x82, 0, 0, 0, 0, 0x40}},
      {-10.0, {0x84, 0, 0, 0, 0, 0xA0}},
      {1.0 + std::ldexp(1.0, -39), {0x81, 1, 0, 0, 0, 0}},
      {std::ldexp(1.0, -128), {0x01, 0, 0, 0, 0, 0}},
      {std::ldexp(2.0 - std::ldexp(1.0, -39), 126), {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(Real48(c.value).Encode(), c.bytes);
    EXPECT_EQ(Real48::Decode(c.bytes).ToDouble(), c.value);
  }
  EXPECT_EQ(Real48::Decode({0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}).ToDouble(), 0.0);
  std::mt19937_64 random(6);
  for (int n = 0; n < 100000; ++n) {
    std::array<std::uint8_t, 6> bytes{};
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    if (bytes[0] == 0) continue;
    ASSERT_EQ(Real48::Decode(bytes).Encode(), bytes);
  }
}

TEST(Real48Test, ParseDecimal) {
  const struct {
    const char* text;
    bool ok;
    long double value;
  } cases[] = {
      {"", true, 0},          {"   ", true, 0},        {"-10", true, -10},    {"  -5", true, -5},
      {"+2.5", true, 2.5},    {".5", true, 0.5},        {"5.", true, 5},       {"1e5", true, 1e5},
      {"1E-5", true, 1e-5L},  {"2e+3", true, 2000},     {"1.2.3", false, 0},   {"E", false, 0},
      {"5+", false, 0},       {"-5  ", true, -5},       {"1 0", false, 0},     {".", false, 0},
      {"2e", false, 0},       {"-", false, 0},          {"1e5x", false, 0},    {"0x10", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    long double value = -1;
    EXPECT_EQ(ParseDecimal(c.text, value), c.ok);
    if (c.ok) {
      EXPECT_EQ(value, c.value);
    }
  }
  long double huge = 0;
  ASSERT_TRUE(ParseDecimal("1e5000", huge));
  EXPECT_THROW(Real48{huge}, EFloatError);
}

TEST(Real48Test, FunctionReferenceCallsWithoutCopying) {
  struct Doubler {
    int calls = 0;
    Real48 operator()(Real48 x) {
      ++calls;
      return Real48(2 * static_cast<long double>(x));
    }
  } doubler;
  TRealFunction f(doubler);
  EXPECT_EQ(f(Real48(1.5L)).ToDouble(), 3.0);
  EXPECT_EQ(doubler.calls, 1);
}

}  // namespace
