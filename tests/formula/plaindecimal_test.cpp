// PlainDecimalText: the range fields' text of a Real48, read back by ParseDecimal.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "real.h"

namespace {

Real48 ReadBack(const std::string& text) {
  long double value = 0;
  EXPECT_TRUE(ParseDecimal(text, value)) << text;
  return Real48(value);
}

// The significant digits of a plain decimal text.
int SignificantDigits(const std::string& text) {
  std::string digits;
  for (const char c : text)
    if (c >= '0' && c <= '9') digits += c;
  const std::size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) return 1;
  const std::size_t last = digits.find_last_not_of('0');
  return static_cast<int>(last - first + 1);
}

// The fewest significant digits of an exponent text ("%.*Le") that reads back as value.
int ShortestExponentDigits(Real48 value) {
  for (int precision = 1;; ++precision) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*Le", precision - 1, static_cast<long double>(value));
    if (Real48(std::strtold(text, nullptr)).ToDouble() == value.ToDouble()) return precision;
  }
}

}  // namespace

TEST(PlainDecimalText, KnownValues) {
  struct TCase {
    long double value;
    const char* text;
  } const cases[] = {
      {0, "0"},
      {1, "1"},
      {-2.5L, "-2.5"},
      {0.00001L, "0.00001"},
      {1500, "1500"},
      {0.1L, "0.1"},
      {-10, "-10"},
      {1e15L, "1000000000000000"},
      {123.456L, "123.456"},
      {-0.0625L, "-0.0625"},
      {1.0L / 3, "0.3333333333335"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(PlainDecimalText(Real48(c.value)), c.text);
  }
}

TEST(PlainDecimalText, EdgesOfTheRealsRange) {
  for (const long double value :
       {std::ldexp(1.0L, -128), -std::ldexp(1.0L, -128), std::ldexp(1.0L, 126),
        std::ldexp(1.0L, 127) * (1 - std::ldexp(1.0L, -40))}) {
    const Real48 real(value);
    const std::string text = PlainDecimalText(real);
    SCOPED_TRACE(text);
    EXPECT_EQ(text.find_first_of("eE+"), std::string::npos);
    EXPECT_EQ(ReadBack(text).ToDouble(), real.ToDouble());
  }
}

// Across the whole range, each text is plain, is accepted by the range fields' syntax, reads
// back as the same Real48, and is no longer than the shortest exponent text.
TEST(PlainDecimalText, RandomValuesReadBackAndAreShortest) {
  std::mt19937_64 random(11);
  std::uniform_int_distribution<int> exponent(-128, 125);
  std::uniform_real_distribution<long double> mantissa(1, 2);
  for (int i = 0; i < 5000; ++i) {
    const Real48 value(std::ldexp(mantissa(random), exponent(random)) * (i % 2 ? -1 : 1));
    const std::string text = PlainDecimalText(value);
    SCOPED_TRACE(text);
    ASSERT_EQ(text.find_first_not_of("-.0123456789"), std::string::npos);
    ASSERT_EQ(text.find('-', 1), std::string::npos);
    ASSERT_EQ(ReadBack(text).ToDouble(), value.ToDouble());
    ASSERT_LE(SignificantDigits(text), ShortestExponentDigits(value));
  }
}
