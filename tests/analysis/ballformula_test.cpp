#include "ballformula.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace {

// An engine with text as its formula; the ball formula compiles its translation.
struct TFixture {
  explicit TFixture(const std::string& text) {
    engine.SetFormula(text);
    ball = std::make_unique<TBallFormula>(engine.Translation());
  }
  TFormulaEngine engine;
  std::unique_ptr<TBallFormula> ball;
};

// The ball formula at the exact point x, with its first `length` coefficients.
void EvaluateAt(TBallFormula& f, double x, int length = 2, TSides sides = TSides::TwoSided) {
  arb_t ball;
  arb_init(ball);
  arb_set_d(ball, x);
  f.Evaluate(ball, length, 128, sides);
  arb_clear(ball);
}

// f on the ball [low, high].
void EvaluateOn(TBallFormula& f, double low, double high, int length = 2) {
  arb_t ball;
  arf_t a, b;
  arb_init(ball);
  arf_init(a);
  arf_init(b);
  arf_set_d(a, low);
  arf_set_d(b, high);
  SetExactInterval(ball, a, b);
  f.Evaluate(ball, length, 128, TSides::Piece);
  arb_clear(ball);
  arf_clear(a);
  arf_clear(b);
}

double Mid(arb_srcptr value) { return arf_get_d(arb_midref(value), ARF_RND_NEAR); }

// Each of the 25 functions, and formulas without cancellation, at exact points where the
// engine's 48-bit value and the ball agree to within 2^-38 relative: the engine rounds every
// step to 40 bits, the ball is the true value.
TEST(BallFormulaTest, AgreesWithTheEngine) {
  const struct {
    const char* text;
    double x;
  } cases[] = {
      {"Sqr(x)", 1.75},    {"Sqrt(x)", 2.5},     {"Sin(x)", 0.75},     {"Cos(x)", -2.25},
      {"Tg(x)", 1.25},     {"Ctg(x)", 0.5},      {"Abs(x)", -3.5},     {"Exp(x)", 4.125},
      {"Ln(x)", 7.5},      {"Lg(x)", 300.5},     {"ArcTg(x)", -6.5},   {"Frac(x)", -2.75},
      {"Int(x)", -2.75},   {"Sgn(x)", 0},        {"Sgn(x)", -0.5},     {"Kub(x)", -1.5},
      {"ArcCtg(x)", 0.25}, {"Sec(x)", 1},        {"Cosec(x)", 2},      {"Sh(x)", 3.5},
      {"Ch(x)", -1.25},    {"Th(x)", 0.625},     {"Cth(x)", -0.375},   {"ArSh(x)", -40.5},
      {"ArCh(x)", 1.5},    {"ArTh(x)", -0.8125}, {"Sin(x)*x/2", 7.5},  {"Exp(Sin(x))+Sqr(x)", 3},
      {"Ln(Ch(x))/Sqrt(x+1)", 2.5}, {"-x*(x+1)/(2+Abs(x))", -4.5}, {"ArcTg(Kub(x))-3", 1.25},
      // The order of the operations: from left to right within * and / and within + and -.
      {"x-2-3+1", 1.5},    {"8/x/2*3", 0.5},     {"2+3*x-4/x*2", 1.25}, {"Sin(Cos(x)+1)*(x-(1-x))", 0.75},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(c.x));
    TFixture fixture(c.text);
    const double engine = fixture.engine.EvaluateAtX(Real48(c.x)).ToDouble();
    EvaluateAt(*fixture.ball, c.x);
    ASSERT_TRUE(fixture.ball->Facts().Finite);
    const double ball = Mid(fixture.ball->Coefficient(0));
    EXPECT_LE(std::fabs(ball - engine), std::ldexp(std::fabs(engine), -38));
    EXPECT_LT(mag_get_d(arb_radref(fixture.ball->Coefficient(0))), 1e-30);
  }
}

// The series' first coefficient is f', from the functions' own derivatives.
TEST(BallFormulaTest, DerivativesAreAnalytic) {
  const struct {
    const char* text;
    double x;
    double slope;
  } cases[] = {
      {"Sin(x)", 0.5, std::cos(0.5)},
      {"ArSh(x)", 2, 1 / std::sqrt(5.0)},
      {"ArCh(x)", 2, 1 / std::sqrt(3.0)},
      {"ArTh(x)", 0.5, 1 / 0.75},
      {"Th(x)", 1, 1 / (std::cosh(1.0) * std::cosh(1.0))},
      {"Lg(x)", 10, 1 / (10 * std::log(10.0))},
      {"ArcCtg(x)", 1, -0.5},
      {"Frac(x)", 2.5, 1},
      {"Abs(x)", -2, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TFixture fixture(c.text);
    EvaluateAt(*fixture.ball, c.x);
    ASSERT_TRUE(fixture.ball->Facts().Smooth);
    EXPECT_NEAR(Mid(fixture.ball->Coefficient(1)), c.slope, 1e-15);
  }
}

// Numbers are their decimal texts exactly, not their 48-bit roundings: 0.1*3-0.3 is a ball
// around the true 0 far tighter than any 48-bit rounding, and a dyadic number is exact.
TEST(BallFormulaTest, NumbersAreExact) {
  TFixture fixture("0.1*3-0.3+x");
  EvaluateAt(*fixture.ball, 0, 1);
  EXPECT_TRUE(arb_contains_zero(fixture.ball->Coefficient(0)));
  EXPECT_LT(mag_get_d(arb_radref(fixture.ball->Coefficient(0))), 1e-30);
  TFixture dyadic("2.5e-3*0+0.375");
  EvaluateAt(*dyadic.ball, 0, 1);
  EXPECT_TRUE(arb_is_exact(dyadic.ball->Coefficient(0)));
  EXPECT_EQ(Mid(dyadic.ball->Coefficient(0)), 0.375);
}

// Each function's ball stays within its range, also where Arb's own ball of it pokes out (sin of
// a wide ball reaches past 1 by its rounding): the range's end is the ball's exact end. The
// slope of cos x is -sin x kept, so that that of Cos(x)+x is proven >= 0 over any piece.
TEST(BallFormulaTest, BallsKeepTheFunctionsRanges) {
  constexpr double Unbounded = HUGE_VAL;
  const struct {
    const char* text;
    double low, high;  // the ball of x
    double from, to;   // the range kept
    int coefficient = 0;
  } cases[] = {
      {"Sin(x)", -10, 10, -1, 1},         {"Cos(x)", -4, 4, -1, 1},
      {"Sin(x)", -1.5707963267948966, -1.5707963267948966, -1, 1},
      {"Th(x)", -40, 40, -1, 1},          {"Ch(x)", -1, 1, 1, Unbounded},
      {"Exp(x)", -1000, 1, 0, Unbounded}, {"Sqr(x)", -1, 1, 0, Unbounded},
      {"Sqrt(x)", 0, 0.5, 0, Unbounded}, {"Abs(x)", -1, 2, 0, Unbounded},
      {"Frac(x)", 0.25, 0.75, -1, 1},     {"Sec(x)", -0.5, 0.5, 1, Unbounded},
      {"Cosec(x)", -3, -0.5, -Unbounded, -1}, {"Cth(x)", 0.5, 3, 1, Unbounded},
      {"Cos(x)+x", -10, 10, 0, 2, 1},     {"Sin(x)+x", -1e6, 1e6, 0, 2, 1},
      {"Sin(x)", -4, 4, -1, 1, 1},        {"Cos(x)", -4, 4, -0.5, 0.5, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " over " + std::to_string(c.low) + ", coefficient " +
                 std::to_string(c.coefficient));
    TFixture fixture(c.text);
    EvaluateOn(*fixture.ball, c.low, c.high, c.coefficient + 1);
    ASSERT_TRUE(fixture.ball->Facts().Finite);
    arf_t bound;
    arf_init(bound);
    arb_get_lbound_arf(bound, fixture.ball->Coefficient(c.coefficient), 256);
    EXPECT_GE(arf_get_d(bound, ARF_RND_FLOOR), c.from);
    arb_get_ubound_arf(bound, fixture.ball->Coefficient(c.coefficient), 256);
    EXPECT_LE(arf_get_d(bound, ARF_RND_CEIL), c.to);
    arf_clear(bound);
  }
}

// What an evaluation proves about the domain, jumps and kinks.
TEST(BallFormulaTest, FactsAtSingularPoints) {
  const struct {
    const char* text;
    double low, high;
    bool finite, nowhere, continuous, smooth;
  } cases[] = {
      {"Ln(x)", -2, -1, false, true, false, false},     // outside the domain throughout
      {"Ln(x)", -1, 1, false, false, false, false},     // partly outside
      {"Ln(x)", 0.5, 1, true, false, true, true},
      {"Sqrt(x)", 0, 1, true, false, true, false},      // continuous to 0, f' infinite there
      {"1/(0*x)", 1, 2, false, true, false, false},     // division by an exact 0
      {"Tg(x)", 1.5, 1.6, false, false, false, false},  // a pole inside
      {"Int(x)", 0.5, 1.5, true, false, false, false},  // a jump at 1
      {"Int(x)", -0.5, 0.5, true, false, true, true},   // 0 on (-1, 1): no jump at 0
      {"Int(x)", 1, 1.5, true, false, true, true},      // 1 on [1, 2)
      {"Sgn(x)", -1, 1, true, false, false, false},
      {"Sgn(x)", 0, 1, true, false, true, true},        // 1 from 0 on
      {"Abs(x)", -1, 1, true, false, true, false},      // a kink, no gap
      {"Abs(x)", 0, 1, true, false, true, true},
      {"ArCh(x)", -3, 0.5, false, true, false, false},
      {"ArTh(x)", 1, 2, false, true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " on [" + std::to_string(c.low) + ", " + std::to_string(c.high) + "]");
    TFixture fixture(c.text);
    EvaluateOn(*fixture.ball, c.low, c.high);
    const TBallFacts& facts = fixture.ball->Facts();
    EXPECT_EQ(facts.Finite, c.finite);
    EXPECT_EQ(facts.Nowhere, c.nowhere);
    EXPECT_EQ(facts.Continuous, c.continuous);
    EXPECT_EQ(facts.Smooth, c.smooth);
  }
  // At a point, a jump or kink there counts even though the point is an end of each side.
  TFixture abs("Abs(x)");
  EvaluateAt(*abs.ball, 0);
  EXPECT_TRUE(abs.ball->Facts().Continuous);
  EXPECT_FALSE(abs.ball->Facts().Smooth);
  TFixture sgn("Sgn(x)");
  EvaluateAt(*sgn.ball, 0);
  EXPECT_EQ(Mid(sgn.ball->Coefficient(0)), 1);
  EXPECT_FALSE(sgn.ball->Facts().Continuous);
}

// A list that forms no expression, and ^, which the plot refuses before, are not analysed.
TEST(BallFormulaTest, RefusesWhatTheEngineCannotEvaluate) {
  for (const char* text : {"2x", "x+", "()", "sin(x)(2)", "x^2"}) {
    SCOPED_TRACE(text);
    TFormulaEngine engine;
    engine.SetFormula(text);
    EXPECT_THROW(TBallFormula{engine.Translation()}, EAnalysisError);
  }
  TFormulaEngine empty;
  empty.SetFormula("");
  TBallFormula zero(empty.Translation());
  EvaluateAt(zero, 3, 1);
  EXPECT_TRUE(arb_is_zero(zero.Coefficient(0)));
}

}  // namespace
