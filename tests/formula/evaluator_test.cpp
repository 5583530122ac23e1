#include "formula.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

namespace {

constexpr long double HalfPi = 0xC90FDAA22168C235p-63L;

double R(long double value) { return Real48(value).ToDouble(); }

// arsh of a negative x as -arsh(-x), on the 48-bit value of the argument.
double NegativeArsh(long double magnitude) {
  const long double v = R(magnitude);
  return R(-std::log(v + std::sqrt(v * v + 1)));
}

// The evaluation's value, or the kind of the floating-point error it raised.
struct TOutcome {
  std::optional<double> Value;
  std::optional<TFloatErrorKind> Error;
};

TOutcome Evaluate(TFormulaEngine& engine, const std::string& text, long double x = 0) {
  TOutcome outcome;
  try {
    engine.SetFormula(text);
    outcome.Value = engine.EvaluateAtX(Real48(x)).ToDouble();
  } catch (const EFloatError& e) {
    outcome.Error = e.Kind();
  }
  return outcome;
}

TEST(EvaluatorTest, Values) {
  const struct {
    const char* text;
    long double x;
    double expected;
  } cases[] = {
      {"2+3*4", 0, 14},
      {"(2+3)*4", 0, 20},
      {"8/4/2", 0, 1},
      {"2-3-4", 0, -5},
      {"2^3^2", 0, R(std::exp(2 * std::log(static_cast<long double>(R(std::exp(3 * std::log(2.0L)))))))},
      {"2*3^2+1", 0, 19},
      {"1+2*3-4/2", 0, 5},
      {"-x^2", 3, -9},
      {"-x^2", -3, -9},
      {"(-2)^2", 0, 4},
      {"(-2)^3", 0, -8},
      {"(-2)^(-1)", 0, -0.5},
      {"(-8)^(1/3)", 0, R(-std::exp(R(1.0L / 3) * std::log(8.0L)))},
      {"sqr(-2)", 0, 4},
      {"0^2", 0, 0},
      {"0^0", 0, 1},
      {"2^0.5", 0, R(std::sqrt(2.0L))},
      {"sin(cos(x))", 1, R(std::sin(static_cast<long double>(R(std::cos(1.0L)))))},
      {"sin((x))", 1, R(std::sin(1.0L))},
      {"Sin(x)", 1, R(std::sin(1.0L))},
      {"sin(x)*(2)", 1, R(2 * static_cast<long double>(R(std::sin(1.0L))))},
      {"sgn(0)", 0, 1},
      {"sgn(0-3)", 0, -1},
      {"int(-2.5)", 0, -2},
      {"frac(-2.5)", 0, -0.5},
      {"arcctg(0)", 0, R(HalfPi)},
      {"arctg(1)*4", 0, R(4 * static_cast<long double>(R(std::atan(1.0L))))},
      {"lg(1000)", 0, R(std::log(1000.0L) / std::log(10.0L))},
      {"kub(x)", -3, -27},
      {"exp(88)", 0, R(std::exp(88.0L))},
      {"exp(-89)", 0, 0},
      {"sin(1E30)", 0, 0},
      {"cos(0-1E30)", 0, 0},
      {"arch(1)", 0, 0},
      {"th(90)", 0, 1},
      {"th(0-90)", 0, -1},
      {"cth(0-90)", 0, -1},
      {"cth(40)", 0, 1},
      {"th(20)", 0, 1},
      {"th(0.5)", 0, R(static_cast<long double>(R((std::exp(0.5L) - std::exp(-0.5L)) * 0.5L)) /
                       static_cast<long double>(R((std::exp(0.5L) + std::exp(-0.5L)) * 0.5L)))},
      {"arsh(0-1E20)", 0, NegativeArsh(1e20L)},
      {"arsh(0-1)", 0, NegativeArsh(1)},
      {"arsh(0-0.001)", 0, NegativeArsh(0.001L)},
      {"arsh(0)", 0, 0},
      {"2*3", 5, 6},
      {"a+x", 5, 5},
      {"X*x", 5, 0},
      {"", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.text << " at x = " << static_cast<double>(c.x));
    TFormulaEngine engine;
    const TOutcome outcome = Evaluate(engine, c.text, c.x);
    ASSERT_FALSE(outcome.Error.has_value()) << static_cast<int>(*outcome.Error);
    EXPECT_EQ(*outcome.Value, c.expected);
  }
}

TEST(EvaluatorTest, Faults) {
  using enum TFloatErrorKind;
  const struct {
    const char* text;
    long double x;
    TFloatErrorKind kind;
  } cases[] = {
      {"ln(0)", 0, DivisionByZero},      {"1/0", 0, DivisionByZero},
      {"ctg(0)", 0, DivisionByZero},     {"cosec(0)", 0, DivisionByZero},
      {"cth(0)", 0, DivisionByZero},     {"0^(0-1)", 0, DivisionByZero},
      {"1/x", 0, DivisionByZero},        {"arth(1)", 0, DivisionByZero},
      {"arth(0-1)", 0, DivisionByZero},  {"lg(0)", 0, DivisionByZero},
      {"ln(0-1)", 0, InvalidOperation},  {"sqrt(0-1)", 0, InvalidOperation},
      {"0/0", 0, InvalidOperation},      {"arch(0.5)", 0, InvalidOperation},
      {"arch(0-2)", 0, InvalidOperation}, {"arth(2)", 0, InvalidOperation},
      {"ln(x)", -1, InvalidOperation},   {"tg(1E30)", 0, InvalidOperation},
      {"exp(88.1)", 0, Overflow},        {"1E30*1E30", 0, Overflow},
      {"sh(90)", 0, Overflow},           {"ch(0-90)", 0, Overflow},
      {"sqr(1E20)", 0, Overflow},        {"kub(1E13)", 0, Overflow},
      {"10^39", 0, Overflow},            {"(0-10)^39", 0, Overflow},
      {"1E38+1E38", 0, Overflow},        {"1E20/1E-20", 0, Overflow},
      {"exp(1E30)", 0, Overflow},        {"sec(1E30)", 0, DivisionByZero},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TFormulaEngine engine;
    const TOutcome outcome = Evaluate(engine, c.text, c.x);
    ASSERT_TRUE(outcome.Error.has_value()) << *outcome.Value;
    EXPECT_EQ(*outcome.Error, c.kind);
  }
}

// Lists the reduction cannot take whole: rather than dropping operands or reading past a
// range, the evaluation refuses them.
TEST(EvaluatorTest, MalformedFormulasAreInvalidOperations) {
  const char* cases[] = {
      "2x", "2(3)", "x(2)", "(2)(3)", "sin(x)(2)", "2sin(x)", "+2", "2+", "2*-x", "x^-2",
      "2**3", "()", "sin()", ")x(", "(x", "x)", "sin", "sin x", "Sin[x]", "sin+1", "(", ")",
      "*", "x(-", "sin(sin(x)", "2 3",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    TFormulaEngine engine;
    const TOutcome outcome = Evaluate(engine, text, 1);
    ASSERT_TRUE(outcome.Error.has_value()) << *outcome.Value;
    EXPECT_EQ(*outcome.Error, TFloatErrorKind::InvalidOperation);
  }
}

TEST(EvaluatorTest, AtMostMaxNestingOpenBrackets) {
  TFormulaEngine engine;
  const std::string nested = std::string(MaxNesting, '(') + "x" + std::string(MaxNesting, ')');
  EXPECT_EQ(*Evaluate(engine, nested, 7).Value, 7);
  EXPECT_EQ(*Evaluate(engine, "sin" + nested, 0).Value, 0);
  EXPECT_EQ(*Evaluate(engine, nested + "+" + nested, 1).Value, 2);
  EXPECT_EQ(*Evaluate(engine, "(" + nested + ")", 7).Error, TFloatErrorKind::InvalidOperation);
}

TEST(EvaluatorTest, PowerOfNegativeAndZeroBases) {
  const struct {
    long double a, b;
    double expected;
  } cases[] = {
      {-2, 2, 4}, {-2, 3, -8}, {-2, -1, -0.5}, {-2, -2, 0.25}, {-3, 0, 1},
      {0, 2, 0},  {0, 0.5, 0}, {0, 0, 1},      {-1, 1e30, 1},  {-1, 0x1p39L + 1, -1},
      {-2, 0.5, R(-std::sqrt(2.0L))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<double>(c.a) << "^" << static_cast<double>(c.b));
    EXPECT_EQ(Power(Real48(c.a), Real48(c.b)).ToDouble(), c.expected);
  }
  EXPECT_THROW(Power(Real48(), Real48(-1.0L)), EFloatError);
}

// TH and CTH agree with Sh/Ch below the limit they switch at, and never overflow.
TEST(EvaluatorTest, HyperbolicTangentsAreContinuous) {
  for (long double x = -100; x <= 100; x += 0.25L) {
    if (x == 0) continue;
    const Real48 th = CalcFunction(21, Real48(x));
    const Real48 cth = CalcFunction(22, Real48(x));
    EXPECT_LE(std::fabs(th.ToDouble()), 1.0);
    EXPECT_EQ(th.ToDouble() * cth.ToDouble() > 0, true);
    if (std::fabs(x) <= 88) {
      EXPECT_EQ(th.ToDouble(), R(static_cast<long double>(Sh(Real48(x))) / Ch(Real48(x))))
          << static_cast<double>(x);
    }
  }
  EXPECT_THROW(CalcFunction(0, Real48()), EFloatError);
  EXPECT_THROW(CalcFunction(26, Real48()), EFloatError);
}

// A long name, which never matches its cut form, is registered anew by each translation: the
// variable count tells how often a text was translated.
TEST(EvaluatorTest, TranslationIsCachedUnderTheExactText) {
  TFormulaEngine engine;
  engine.VariableCode("x");
  engine.SetVariableValue(1, Real48(2.0L));
  EXPECT_EQ(engine.EvaluateFormula("-x*3").ToDouble(), -6);
  EXPECT_EQ(engine.EvaluateFormula("abcdefghijkl-x").ToDouble(), -2);
  EXPECT_EQ(engine.VariableCount(), 2);
  EXPECT_EQ(engine.EvaluateFormula("abcdefghijkl-x").ToDouble(), -2);
  EXPECT_EQ(engine.VariableCount(), 2);
  EXPECT_EQ(engine.EvaluateFormula("ABCDEFGHIJKL-x").ToDouble(), -2);
  EXPECT_EQ(engine.VariableCount(), 3);
}

// SetFormula translates once, after NormalizeMinus: the trial evaluation and EvaluateAtX use
// that translation.
TEST(EvaluatorTest, SetFormulaTranslatesOnce) {
  TFormulaEngine engine;
  engine.SetFormula("-x*3");
  EXPECT_EQ(engine.Translation().Count(), 5);  // 0-x*3
  engine.SetFormula("abcdefghijkl");
  EXPECT_EQ(engine.VariableCount(), 1);
  EXPECT_TRUE(engine.TryEvaluateFormula(engine.FormulaText()));
  EXPECT_EQ(engine.EvaluateAtX(Real48(1.0L)).ToDouble(), 0);
  EXPECT_EQ(engine.VariableCount(), 1);

  engine.SetFormula("a-x");
  EXPECT_EQ(engine.EvaluateAtX(Real48(5.0L)).ToDouble(), -5);
  engine.SetFormula("x-a");  // x is now variable 1, a variable 2
  EXPECT_EQ(engine.EvaluateAtX(Real48(5.0L)).ToDouble(), 5);
  EXPECT_EQ(engine.Translation().Count(), 3);

  // After the table is emptied, a long name's old entry must not lend the formula its value.
  for (int update = 0; update < 3; ++update) {
    SCOPED_TRACE(update);
    engine.SetFormula("abcdefghijk+x");
    EXPECT_EQ(engine.EvaluateAtX(Real48(2.0L)).ToDouble(), 2);
    for (int i = 1; i <= engine.VariableCount(); ++i) engine.SetVariableValue(i, Real48(7.0L));
  }
}

// Only the elements of the text as written count against MaxElements: a text that the zeros of
// NormalizeMinus alone make too long is taken, its variables registered, and fails when
// evaluated.
TEST(EvaluatorTest, TooLongOnlyOnceNormalized) {
  std::string text = "-x";
  while (text.size() < MaxElements) text += "+x";
  ASSERT_EQ(text.size(), static_cast<std::size_t>(MaxElements));
  TFormulaEngine engine;
  EXPECT_NO_THROW(engine.SetFormula(text));
  EXPECT_EQ(engine.VariableCount(), 1);
  EXPECT_FALSE(engine.TryEvaluateFormula(engine.FormulaText()));
  try {
    engine.EvaluateAtX(Real48(1.0L));
    FAIL();
  } catch (const EFormulaError& e) {
    EXPECT_STREQ(e.what(), "Function too long");
  }
  // One element more as written is refused by SetFormula itself.
  EXPECT_THROW(engine.SetFormula(text + "+"), EFormulaError);
  // Without the zero it fits, and so does a text that the zero brings to just below the limit.
  engine.SetFormula(text.substr(1));
  EXPECT_TRUE(engine.TryEvaluateFormula(engine.FormulaText()));
  engine.SetFormula("(" + text.substr(0, MaxElements - 4) + ")");
  EXPECT_EQ(engine.Translation().Count(), MaxElements - 1);
  EXPECT_TRUE(engine.TryEvaluateFormula(engine.FormulaText()));
}

TEST(EvaluatorTest, FailedTranslationIsRepeated) {
  TFormulaEngine engine;
  EXPECT_THROW(engine.EvaluateFormula("1+1E40"), EFloatError);
  EXPECT_THROW(engine.EvaluateFormula("1+1E40"), EFloatError);
  EXPECT_THROW(engine.EvaluateFormula("1.2.3"), EFormulaError);
  EXPECT_FALSE(engine.TryEvaluateFormula("1.2.3"));
  EXPECT_EQ(engine.EvaluateFormula("").ToDouble(), 0);
  EXPECT_EQ(engine.EvaluateFormula("1+2").ToDouble(), 3);
}

// A refused formula evaluated point after point, as a plot samples it, fails with the same text
// at every point: each retried translation starts from the table the first one found.
TEST(EvaluatorTest, RefusedFormulaFailsAlikeAtEveryX) {
  std::string tooLong = "abcdefghijk";  // a long name never matches its cut form
  while (tooLong.size() < 2 * MaxElements) tooLong += "+1";
  const struct {
    std::string text;
    const char* error;
  } cases[] = {
      {tooLong, "Function too long"},
      {"a+b+c+d+e+f+g+h+i+j+k*x", "Too many variables in function"},
      // A long name never matches its cut form: each occurrence takes an entry.
      {"abcdefghijkl*abcdefghijkl*abcdefghijkl*abcdefghijkl*abcdefghijkl*abcdefghijkl*"
       "abcdefghijkl*abcdefghijkl*abcdefghijkl*abcdefghijkl*abcdefghijkl",
       "Too many variables in function"},
      {"x+1.2.3+x", "Invalid number 1.2.3 in function"},
      {"longvariablename-1E40", "Floating point overflow"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TFormulaEngine engine;
    try {
      engine.SetFormula(c.text);
    } catch (const std::exception&) {
    }
    const int entries = engine.VariableCount();
    for (int point = 0; point < 3 * MaxVariables; ++point) {
      try {
        engine.EvaluateAtX(Real48(static_cast<long double>(point)));
        ADD_FAILURE() << "evaluated at " << point;
      } catch (const std::exception& e) {
        ASSERT_STREQ(e.what(), c.error) << "at " << point;
      }
      ASSERT_EQ(engine.VariableCount(), entries);
    }
  }
}

TEST(EvaluatorTest, TryEvaluateFormula) {
  TFormulaEngine engine;
  EXPECT_FALSE(engine.TryEvaluateFormula("1/0"));
  EXPECT_TRUE(engine.TryEvaluateFormula("1/2"));
  EXPECT_TRUE(engine.TryEvaluateFormula(""));
  EXPECT_FALSE(engine.TryEvaluateFormula("2x"));
  EXPECT_FALSE(engine.TryEvaluateFormula("1+1E40"));
  // The failed evaluation leaves the evaluator usable.
  EXPECT_FALSE(engine.TryEvaluateFormula("1/0"));
  EXPECT_EQ(engine.EvaluateFormula("1/4").ToDouble(), 0.25);
}

TEST(EvaluatorTest, EvaluateAtX) {
  TFormulaEngine engine;
  engine.SetFormula("a+x");
  ASSERT_EQ(engine.VariableCount(), 2);
  EXPECT_TRUE(engine.TryEvaluateFormula(engine.FormulaText()));
  engine.SetVariableValue(1, Real48(100.0L));
  const TRealFunction f = engine.EvaluateAtXFunction();
  EXPECT_EQ(f(Real48(5.0L)).ToDouble(), 5);
  EXPECT_EQ(engine.Variable(1).Value.ToDouble(), 0);  // a is bound to 0
  EXPECT_EQ(engine.Variable(2).Value.ToDouble(), 5);

  engine.SetFormula("1/x");
  try {
    f(Real48());
    FAIL();
  } catch (const EFloatError& e) {
    EXPECT_EQ(e.Kind(), TFloatErrorKind::DivisionByZero);
  }
  EXPECT_EQ(engine.Variable(1).Value.ToDouble(), 0);
  EXPECT_EQ(f(Real48(-4.0L)).ToDouble(), -0.25);
  EXPECT_EQ(engine.Variable(1).Value.ToDouble(), -4);
}

// A variable named x in another letter case, or longer, is not x.
TEST(EvaluatorTest, BindXMatchesTheExactName) {
  TFormulaEngine engine;
  engine.VariableCode("xx");
  engine.VariableCode("y");
  engine.VariableCode("x");
  engine.SetVariableValue(1, Real48(9.0L));
  engine.SetVariableValue(2, Real48(9.0L));
  engine.BindX(Real48(3.0L));
  EXPECT_EQ(engine.Variable(1).Value.ToDouble(), 0);
  EXPECT_EQ(engine.Variable(2).Value.ToDouble(), 0);
  EXPECT_EQ(engine.Variable(3).Value.ToDouble(), 3);
}

}  // namespace
