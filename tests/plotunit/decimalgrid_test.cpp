// Exact decimal sums: the double nearest to each, and its sign, against values worked out by
// hand and against the C library's correctly rounded reading of a decimal text.
#include "decimalgrid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>

#include "valuetable.h"

namespace {

TEST(DecimalGridTest, ReadsTextsExactly) {
  const struct {
    const char* text;
    bool negative;
    const char* digits;
    long long exponent;
  } cases[] = {
      {"0.30", false, "3", -1},     {"  -1500 ", true, "15", 2},   {"+.25e3", false, "25", 1},
      {"-0", false, "", 0},         {"000.000", false, "", 0},     {"12.5E-2", false, "125", -3},
      {"1e-99999999999999999999", false, "1", -100000000000000000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const TExactDecimal x = ReadExactDecimal(c.text);
    EXPECT_EQ(x.Negative, c.negative);
    EXPECT_EQ(x.Digits, c.digits);
    EXPECT_EQ(x.Exponent, c.exponent);
  }
}

// A grid point (first * a + second * b) / divisor and the shortest text of its nearest double.
struct TGridCase {
  const char* first;
  std::uint32_t a;
  const char* second;
  std::uint32_t b;
  std::uint32_t divisor;
  const char* nearest;
};

TEST(DecimalGridTest, GridPointsAreTheNearestDoubles) {
  const TGridCase cases[] = {
      {"0", 7, "1", 3, 10, "0.3"},              // 0..1 in 11: not 0.30000000000000004
      {"0", 1, "0.9", 1, 3, "0.3"},             // 0..0.9 in 4
      {"0", 0, "0.9", 3, 3, "0.9"},
      {"-1", 2, "-0.1", 7, 9, "-0.3"},          // -1..-0.1 in 10
      {"-1", 1, "1", 1, 2, "0"},                // and never -0
      {"0", 1, "0.1", 3, 1, "0.3"},             // From 0 by 0.1: the row of k = 3
      {"0.1", 1, "0.2", 1, 1, "0.3"},           // where doubles give 0.30000000000000004
      // More digits than a double holds, and sums past 2^53: the exact path.
      {"1000000000000000.1", 7, "1000000000100000.1", 3, 10, "1000000000030000.1"},
      {"-1e15", 1, "1e15", 1, 2, "0"},
      {"1e15", 6, "2e15", 1, 7, "1142857142857142.8"},
      {"0.123456789012345678901234567890", 1, "0", 0, 1, "0.12345678901234568"},
      {"1", 1, "0", 0, 3, "0.3333333333333333"},
      {"2", 1, "0", 0, 3, "0.6666666666666666"},
      // Ties go to even; any excess, however far below, decides.
      {"9007199254740993", 1, "0", 0, 1, "9007199254740992"},
      {"9007199254740995", 1, "0", 0, 1, "9007199254740996"},
      {"9007199254740993", 1, "1e-5000", 1, 1, "9007199254740994"},
      {"9007199254740993", 1, "-1e-5000", 1, 1, "9007199254740992"},
      {"9007199254740993", 1, "1e-99999999999", 1, 1, "9007199254740994"},
      {"9007199254740993.0000000000000000000000000001", 1, "0", 0, 1, "9007199254740994"},
      {"18014398509481986", 1, "1e-400", 1, 2, "9007199254740994"},
      // Beyond the double's range, and below half its least number.
      {"1e309", 1, "0", 0, 1, "inf"},
      {"-1e400", 1, "1", 1, 1, "-inf"},
      {"3e-324", 1, "0", 0, 1, "5e-324"},
      {"2e-324", 1, "0", 0, 1, "0"},
      {"-1e-400", 1, "0", 0, 1, "0"},
      {"1e-320", 1, "0", 0, 1, "1e-320"},
  };
  for (const TGridCase& c : cases) {
    SCOPED_TRACE(std::string(c.first) + " * " + std::to_string(c.a) + " + " + c.second + " * " +
                 std::to_string(c.b) + " over " + std::to_string(c.divisor));
    const TExactDecimal first = ReadExactDecimal(c.first), second = ReadExactDecimal(c.second);
    const double x = NearestDoubleOf({{first, c.a}, {second, c.b}}, c.divisor);
    EXPECT_EQ(ShortestText(x), c.nearest);
    EXPECT_FALSE(x == 0 && std::signbit(x));
  }
}

// One number alone is read as the C library reads its text, correctly rounded, through either
// path, whatever its length and exponent.
TEST(DecimalGridTest, OneNumberIsItsTextsDouble) {
  const char* texts[] = {
      "0.1", "-2.5", "123456789012345678901234567890", "1.7976931348623157e308",
      "2.2250738585072011e-308", "4.9406564584124654e-324", "0.000000000000000000000123456789",
      "8.98846567431158e307", "1.00000000000000011102230246251565404236316680908203125",
      "1.000000000000000111022302462515654042363166809082031250000001", "-6.02214076e23",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    const TExactDecimal x = ReadExactDecimal(text);
    EXPECT_EQ(NearestDoubleOf({{x}}, 1), std::strtod(text, nullptr));
    // Three times the number over 3: the exact division on the way.
    const TExactDecimal zero = ReadExactDecimal("0.000000000000000000000000000000");
    EXPECT_EQ(NearestDoubleOf({{x, 3}, {zero, 5}}, 3), std::strtod(text, nullptr));
  }
}

// Short numbers go the quick way, through a division of two doubles; a long number that cancels
// itself sends the same sum the long way, which must round it alike.
TEST(DecimalGridTest, BothWaysAgree) {
  std::mt19937_64 random(27);
  const TExactDecimal longer = ReadExactDecimal("123456789.123456789123456789");
  for (int i = 0; i < 3000; ++i) {
    const auto number = [&] {
      std::string text = random() % 2 ? "-" : "";
      text += std::to_string(random() % 1000000000) + "e";
      return ReadExactDecimal(text + std::to_string(static_cast<int>(random() % 7) - 6));
    };
    const TExactDecimal a = number(), b = number();
    const auto wa = static_cast<std::uint32_t>(random() % 1000);
    const auto wb = static_cast<std::uint32_t>(random() % 1000);
    const auto divisor = static_cast<std::uint32_t>(1 + random() % 10000000);
    SCOPED_TRACE(i);
    EXPECT_EQ(NearestDoubleOf({{a, wa}, {b, wb}}, divisor),
              NearestDoubleOf({{a, wa}, {b, wb}, {longer}, {longer, 1, true}}, divisor));
  }
}

TEST(DecimalGridTest, SignsOfSums) {
  const TExactDecimal one = ReadExactDecimal("1"), tiny = ReadExactDecimal("1e-5000"),
                      tinier = ReadExactDecimal("1e-5001"), third = ReadExactDecimal("0.3");
  EXPECT_EQ(SignOfSum({{one}, {one, 1, true}}), 0);
  EXPECT_EQ(SignOfSum({{one}, {tiny, 1, true}}), 1);
  EXPECT_EQ(SignOfSum({{tiny}, {tinier, 10, true}}), 0);
  // The largest terms cancel: the sign is that of the next ones.
  EXPECT_EQ(SignOfSum({{one}, {one, 1, true}, {tiny, 1, true}}), -1);
  EXPECT_EQ(SignOfSum({{third, 10}, {one, 3, true}}), 0);
  EXPECT_EQ(SignOfSum({}), 0);
}

}  // namespace
