// The engine's sine and cosine, which reduce arguments below 2^24 by pi/2 themselves, against
// the library's sinl and cosl: within a unit in the last place of long double everywhere, the
// same 48-bit values, and the same relative accuracy where the remainder is tiny.
#include "formula.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

constexpr long double HalfPi = 0xC90FDAA22168C235p-63L;

// |value - reference| in units of the reference's last place.
long double UlpDistance(long double value, long double reference) {
  const long double magnitude = std::fabs(reference);
  const long double ulp = std::nextafter(magnitude, INFINITY) - magnitude;
  return std::fabs(value - reference) / ulp;
}

struct TAgreement {
  long double WorstUlps = 0;
  int Compared = 0;
  // Where the two round to different 48-bit values; allowed only when they straddle a rounding
  // boundary, which a 1-ulp difference makes about one in ten million.
  int DifferentReal48 = 0;

  void Compare(long double value, long double reference) {
    WorstUlps = std::max(WorstUlps, UlpDistance(value, reference));
    if (Real48::Round(value) != Real48::Round(reference)) ++DifferentReal48;
    ++Compared;
  }
};

TEST(TrigTest, AgreesWithTheLibraryOverManyMagnitudes) {
  std::mt19937_64 random(7);
  TAgreement sine, cosine;
  for (int n = 0; n < 1000000; ++n) {
    // Significands of the 48-bit real (what the engine passes) and full 64-bit ones; exponents
    // from 2^-3 to 2^26, across pi/4 and the 2^24 bound of the quick reduction.
    std::uint64_t bits = random() | (std::uint64_t{1} << 63);
    if (n % 2 == 0) bits &= ~((std::uint64_t{1} << 24) - 1);
    const int exponent = static_cast<int>(random() % 30) - 3;
    long double x = std::ldexp(static_cast<long double>(bits), exponent - 63);
    if (random() % 2 == 0) x = -x;
    sine.Compare(SinOf(x), std::sin(x));
    cosine.Compare(CosOf(x), std::cos(x));
  }
  EXPECT_LE(sine.WorstUlps, 1);
  EXPECT_LE(cosine.WorstUlps, 1);
  EXPECT_LE(sine.DifferentReal48, 3);
  EXPECT_LE(cosine.DifferentReal48, 3);
}

TEST(TrigTest, NearMultiplesOfHalfPiTheTinyRemainderKeepsItsDigits) {
  long double worst = 0;
  // Every small multiple, then ever larger ones up to the 2^24 bound.
  for (long k = 1; k < (1L << 23); k = k < 2000 ? k + 1 : k * 3 + 1) {
    const long double multiple = k * HalfPi;
    // The 48-bit value next to k pi/2 and its neighbours, and the long double next to it.
    const Real48 nearest(multiple);
    const long double step = std::ldexp(1.0L, std::ilogb(multiple) - 39);
    for (const long double x : {static_cast<long double>(nearest), nearest - step, nearest + step,
                                multiple, -multiple}) {
      for (const bool sine : {true, false}) {
        const long double value = sine ? SinOf(x) : CosOf(x);
        const long double reference = sine ? std::sin(x) : std::cos(x);
        worst = std::max(worst, std::fabs(value - reference) / std::fabs(reference));
      }
    }
  }
  EXPECT_LE(worst, 0x1p-62L);
}

TEST(TrigTest, LimitsAndFaultsStayAsTheyWere) {
  EXPECT_EQ(SinOf(0), 0);
  EXPECT_EQ(CosOf(0), 1);
  EXPECT_EQ(SinOf(0x1p63L), 0);
  EXPECT_EQ(CosOf(-0x1p63L), 0);
  EXPECT_EQ(SinOf(0x1p24L), std::sin(0x1p24L));
  EXPECT_THROW(CalcFunction(6, Real48(0.0L)), EFloatError);  // ctg 0
  EXPECT_THROW(CalcFunction(18, Real48(0.0L)), EFloatError);  // cosec 0
  EXPECT_THROW(CalcFunction(5, Real48(0x1p70L)), EFloatError);  // tg: 0/0 beyond 2^63
}

}  // namespace
