#include "analysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>
#include <vector>

namespace {

TAnalysis Analyse(const std::string& text, double xmin, double xmax,
                  const TAnalysisBudget& budget = {}) {
  TFormulaEngine engine;
  engine.SetFormula(text);
  std::string refusal;
  const std::optional<TAnalysis> result =
      CurvanaAnalysisLibrary()->Analyse(engine.Translation(), xmin, xmax, budget, refusal);
  EXPECT_TRUE(result) << refusal;
  return result.value_or(TAnalysis{});
}

bool Holds(double low, double high, double x) { return low <= x && x <= high; }

bool InGap(const TAnalysis& a, double x, TGapKind kind) {
  return std::any_of(a.Gaps.begin(), a.Gaps.end(), [&](const TGap& g) {
    return Holds(g.Low, g.High, x) && g.Kind == kind;
  });
}

bool IntegralIs(const TAnalysis& a, double value) {
  return a.Integral.Value && std::fabs(a.Integral.Value->Value - value) <= a.Integral.Value->Error &&
         a.Integral.Value->Error <= 1e-12 * std::max(1.0, std::fabs(value));
}

// The worked example: the first split of -10..10 is 0, where f and f' are exactly 0.
TEST(AnalysisTest, SineTimesHalfX) {
  const TAnalysis a = Analyse("Sin(x)*x/2", -10, 10);
  ASSERT_EQ(a.Roots.size(), 7u);
  const double pi = 3.14159265358979323846;
  for (int k = -3; k <= 3; ++k) {
    const TFinding& root = a.Roots[static_cast<std::size_t>(k + 3)];
    EXPECT_TRUE(Holds(root.Low, root.High, k * pi) || (k == 0 && root.Low == 0)) << k;
    EXPECT_LE(root.High - root.Low, std::ldexp(std::max(1.0, std::fabs(k * pi)), -39));
    EXPECT_EQ(root.Kind, k == 0 ? TFindingKind::TouchingRoot : TFindingKind::SimpleRoot);
  }
  EXPECT_EQ(a.Roots[3].Low, 0);
  EXPECT_EQ(a.Roots[3].High, 0);
  ASSERT_EQ(a.Extrema.size(), 7u);
  EXPECT_EQ(a.Extrema[3].Kind, TFindingKind::Minimum);
  EXPECT_EQ(a.Extrema[3].Low, 0);
  EXPECT_EQ(a.Extrema[0].Kind, TFindingKind::Maximum);
  EXPECT_EQ(a.Inflections.size(), 8u);
  EXPECT_TRUE(a.Gaps.empty());
  EXPECT_TRUE(a.Uncertain.empty());
  // x sin x / 2 integrates to (sin x - x cos x) / 2.
  EXPECT_TRUE(IntegralIs(a, std::sin(10.0) - 10 * std::cos(10.0)));
  ASSERT_TRUE(a.Highest && a.Lowest);
  EXPECT_NEAR(a.Highest->Y.Value, 3.9583636857938906, 1e-12);
  EXPECT_NEAR(a.Lowest->Y.Value, 5 * std::sin(10.0), 1e-15);
  EXPECT_LE(a.Evaluations, TAnalysisBudget{}.Evaluations);
}

TEST(AnalysisTest, RootsThatTouchOrCluster) {
  const TAnalysis square = Analyse("Sqr(x-1)", -10, 10);
  ASSERT_EQ(square.Roots.size(), 1u);
  EXPECT_EQ(square.Roots[0].Kind, TFindingKind::TouchingRoot);
  EXPECT_EQ(square.Roots[0].Low, 1);
  EXPECT_EQ(square.Roots[0].High, 1);
  // Two roots 3e-10 apart around pi/2, each in an interval of its own, or left uncertain.
  const TAnalysis pair = Analyse("Sin(x)-0.99999999999999999999", 0, 3);
  if (pair.Roots.size() == 2) {
    EXPECT_LT(pair.Roots[0].High, pair.Roots[1].Low);
    EXPECT_LT(pair.Roots[1].Low - pair.Roots[0].High, 1e-9);
  } else {
    ASSERT_FALSE(pair.Uncertain.empty());
    EXPECT_EQ(pair.Uncertain[0].Reason, "possible root of even multiplicity");
  }
  const TAnalysis absolute = Analyse("Abs(x)", -1, 1);
  ASSERT_EQ(absolute.Roots.size(), 1u);
  EXPECT_EQ(absolute.Roots[0].Kind, TFindingKind::TouchingRoot);
  ASSERT_EQ(absolute.Extrema.size(), 1u);
  EXPECT_EQ(absolute.Extrema[0].Kind, TFindingKind::Minimum);
}

TEST(AnalysisTest, ConstantsAndZero) {
  const TAnalysis constant = Analyse("5", -10, 10);
  EXPECT_TRUE(constant.Roots.empty());
  EXPECT_TRUE(IntegralIs(constant, 100));
  ASSERT_TRUE(constant.Highest);
  EXPECT_EQ(constant.Highest->Y.Value, 5);
  EXPECT_EQ(constant.Highest->Y.Error, 0);
  const TAnalysis zero = Analyse("x-x", -10, 10);
  EXPECT_TRUE(zero.Roots.empty());
  ASSERT_FALSE(zero.Uncertain.empty());
  const auto roots = std::find_if(zero.Uncertain.begin(), zero.Uncertain.end(),
                                  [](const TUncertainRegion& r) { return r.Search == TSearch::Roots; });
  ASSERT_NE(roots, zero.Uncertain.end());
  EXPECT_EQ(roots->Reason, "f is 0 throughout the piece");
  EXPECT_EQ(roots->Low, -10);
  EXPECT_EQ(roots->High, 10);
}

// Where f' keeps one sign but touches 0 at points, as -(1 + sin x) does, f is strictly monotone:
// no extremum and nothing uncertain, and the inflections at the touching points stay certified.
// A constant has no strict extremum either, but is never taken for monotone.
TEST(AnalysisTest, MonotoneWhereTheSlopeTouchesZero) {
  const double pi = 3.14159265358979323846;
  const struct {
    const char* text;
    double xmin, xmax;
    std::size_t inflections;
    double firstInflection, inflectionStep;
  } cases[] = {
      {"Cos(x)-x", -10, 10, 6, -2.5 * pi, pi},
      {"x+Sin(x)", -10, 10, 7, -3 * pi, pi},
      {"Sin(x)-x", -10, 10, 7, -3 * pi, pi},
      {"Cos(3*x)-3*x", -2, 2, 4, -1.5 * pi / 3, pi / 3},
      {"1-x/2-Sin(x/2)", -20, 20, 7, -6 * pi, 2 * pi},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const TAnalysis a = Analyse(c.text, c.xmin, c.xmax);
    EXPECT_EQ(a.Roots.size(), 1u);
    EXPECT_TRUE(a.Extrema.empty());
    EXPECT_TRUE(a.Uncertain.empty());
    ASSERT_EQ(a.Inflections.size(), c.inflections);
    for (std::size_t i = 0; i < c.inflections; ++i) {
      const double x = c.firstInflection + static_cast<double>(i) * c.inflectionStep;
      EXPECT_TRUE(Holds(a.Inflections[i].Low - 1e-15, a.Inflections[i].High + 1e-15, x)) << x;
    }
  }
  const TAnalysis plateau = Analyse("5", -10, 10);
  EXPECT_TRUE(plateau.Extrema.empty());
  EXPECT_TRUE(std::any_of(plateau.Uncertain.begin(), plateau.Uncertain.end(), [](const TUncertainRegion& r) {
    return r.Search == TSearch::Extrema && r.Reason == "f' is 0 throughout the piece";
  }));
}

// Jumps and kinks are integrated piece by piece.
TEST(AnalysisTest, IntegralsOfAbsIntAndFrac) {
  EXPECT_TRUE(IntegralIs(Analyse("Abs(x)", -1, 1), 1));
  EXPECT_TRUE(IntegralIs(Analyse("Int(x)", 0.5, 3), 3));
  EXPECT_TRUE(IntegralIs(Analyse("Frac(x)", 0.5, 3), 1.375));
  const TAnalysis sign = Analyse("Sgn(x)", -1, 2);
  EXPECT_TRUE(IntegralIs(sign, 1));
  EXPECT_TRUE(InGap(sign, 0, TGapKind::Jump));
  EXPECT_TRUE(InGap(Analyse("Sgn(x)", -10, 10), 0, TGapKind::Jump));  // 0 is the first split point
}

TEST(AnalysisTest, GapsSayWhatTheyAre) {
  const TAnalysis reciprocal = Analyse("1/x", -10, 10);
  ASSERT_EQ(reciprocal.Gaps.size(), 1u);
  EXPECT_TRUE(InGap(reciprocal, 0, TGapKind::Pole));
  EXPECT_FALSE(reciprocal.Integral.Value);
  EXPECT_EQ(reciprocal.Integral.Reason, "f has a pole near x = 0, where the integral of |f| diverges");
  EXPECT_TRUE(reciprocal.Integral.Proven);
  EXPECT_FALSE(reciprocal.Highest);

  const TAnalysis tangent = Analyse("Tg(x)", -2, 2);
  EXPECT_TRUE(InGap(tangent, -1.5707963267948966, TGapKind::Pole));
  EXPECT_TRUE(InGap(tangent, 1.5707963267948966, TGapKind::Pole));
  EXPECT_EQ(tangent.Integral.Reason, "f has a pole near x = -1.5707963, where the integral of |f| diverges");

  const TAnalysis logarithm = Analyse("Ln(x)", -10, 10);
  EXPECT_TRUE(InGap(logarithm, -10, TGapKind::Undefined));
  EXPECT_TRUE(InGap(logarithm, 0, TGapKind::Pole));
  ASSERT_EQ(logarithm.Roots.size(), 1u);
  EXPECT_TRUE(Holds(logarithm.Roots[0].Low, logarithm.Roots[0].High, 1));

  // Where f is undefined in part, its highest and lowest values are those where it is defined;
  // where it is unbounded there are none.
  const TAnalysis root = Analyse("Sqrt(x)", -2, 2);
  ASSERT_TRUE(root.Highest && root.Lowest);
  EXPECT_NEAR(root.Highest->Y.Value, std::sqrt(2.0), 1e-15);
  EXPECT_EQ(root.Highest->Low, 2);
  EXPECT_LE(std::fabs(root.Lowest->Y.Value), root.Lowest->Y.Error);
  EXPECT_FALSE(logarithm.Lowest);

  const TAnalysis whole = Analyse("Int(x)", -10, 10);
  EXPECT_TRUE(InGap(whole, 3, TGapKind::Jump));
  EXPECT_TRUE(InGap(whole, -10, TGapKind::Jump));  // -10 at -10, -9 right of it
  EXPECT_TRUE(InGap(whole, 10, TGapKind::Jump));   // 9 left of 10, 10 at 10
}

// Each reason is a proven fact or says what is not proven: the integral is said not to exist
// only where |f| has a pole whose integral diverges (of order 1 or more, not a logarithm's) or
// f is undefined on an interval, and a gap's kind is proven unless it is unknown.
TEST(AnalysisTest, ReasonsSayOnlyWhatIsProven) {
  const struct {
    const char* text;
    double xmin, xmax;
    bool proven;
    const char* reason;
  } cases[] = {
      {"1/(x*x)", -1, 1, true, "f has a pole near x = 0, where the integral of |f| diverges"},
      {"1/Abs(x)", -1, 1, true, "f has a pole near x = 0, where the integral of |f| diverges"},
      {"2-1/(x*x*x)", -1, 1, true, "f has a pole near x = 0, where the integral of |f| diverges"},
      {"Sqr(Tg(x))+1", 1, 2, true, "f has a pole near x = 1.5707963, where the integral of |f| diverges"},
      {"Cosec(x)*Exp(x)", -1, 1, true, "f has a pole near x = 0, where the integral of |f| diverges"},
      {"Sqrt(-1-x*x)", -1, 1, true, "f is not defined on an interval near x = 0"},
      {"Ln(x)", -10, 10, true, "f is not defined on an interval near x = -5"},
      {"Lg(2-x)", 0, 3, true, "f is not defined on an interval near x = 2.5"},
      // Logarithmic poles: the integral of Ln(x) over 0..1 is -1, so it must not be denied.
      {"Ln(x)", 0, 1, false, "f has a pole near x = 4.6566129e-10, where the integral is not proven"},
      {"Sqr(Ln(x))", 0, 1, false, "f has a pole near x = 4.6566129e-10, where the integral is not proven"},
      {"ArTh(x)", 0, 1, false, "f has a pole near x = 1, where the integral is not proven"},
      // Undefined at a point only: 1/Sqrt(x) integrates over 0..1, 1/x does not.
      {"1/Sqrt(x)", 0, 1, false,
       "f is not defined at a point near x = 4.6566129e-10, where the integral is not proven"},
      {"Sin(1/x)", -1, 1, false, "f is not defined at a point near x = 0, where the integral is not proven"},
      {"Tg(x)*Tg(x)", 1, 2, false, "f is not proven finite near x = 1.5707963"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " from " + std::to_string(c.xmin));
    const TAnalysis a = Analyse(c.text, c.xmin, c.xmax);
    EXPECT_FALSE(a.Integral.Value);
    EXPECT_EQ(a.Integral.Proven, c.proven);
    EXPECT_EQ(a.Integral.Reason, c.reason);
    for (const TGap& gap : a.Gaps) EXPECT_EQ(gap.Proven, gap.Kind != TGapKind::Unknown);
  }
  const TAnalysis unknown = Analyse("Tg(x)*Tg(x)", 1, 2);
  EXPECT_TRUE(InGap(unknown, 1.5707963267948966, TGapKind::Unknown));
  // What the budget or the doubles did not allow is not proven either.
  const TAnalysis budget = Analyse("Sin(x)*x/2", -10, 10, {300});
  EXPECT_EQ(budget.Integral.Reason, "the integral was not proven within the budget");
  EXPECT_FALSE(budget.Integral.Proven);
  const TAnalysis huge = Analyse("Exp(x)", -1000, 1000);
  EXPECT_EQ(huge.Integral.Reason, "the integral's enclosure is beyond the range of doubles");
  EXPECT_FALSE(huge.Integral.Proven);
}

// Whether e holds value, given to within its last bits, and is that tight.
bool Encloses(const std::optional<TEnclosure>& e, double value) {
  const double bits = 4e-16 * std::max(1.0, std::fabs(value));
  return e && std::fabs(e->Value - value) <= e->Error + bits && e->Error <= bits;
}

// A point where f is not defined but has one limit from both sides is removable: the gap gives
// the limit, f is bounded there and integrated across it. Where the limits differ, it is a jump
// with both. What is not proven keeps its kind.
TEST(AnalysisTest, RemovablePointsAndJumpsWithTheirLimits) {
  const double pi = 3.14159265358979323846;
  const struct {
    const char* text;
    double xmin, xmax, point, limit, integral;
  } removable[] = {
      {"Sin(x)/x", -10, 10, 0, 1, 3.3166951884377481},  // 2 Si(10)
      {"(x*x-1)/(x-1)", -10, 10, 1, 2, 20},             // 1 lies inside a piece, found as a whole number
      {"(1-Cos(x))/(x*x)", -10, 10, 0, 0.5, 2.9488808826224576},  // both vanish to order 2
      {"x/Sin(x)", -3, 3, 0, 1, 16.910540489987959},
      {"(x*x)/x", -1, 1, 0, 0, 0},                              // the numerator of higher order
      {"ArcTg(1/x)*x+Sin(x)/x", -3, 3, 0, 1, 8.3440142731704618},  // a jump times 0, plus one
  };
  for (const auto& c : removable) {
    SCOPED_TRACE(c.text);
    const TAnalysis a = Analyse(c.text, c.xmin, c.xmax);
    ASSERT_EQ(a.Gaps.size(), 1u);
    EXPECT_TRUE(InGap(a, c.point, TGapKind::Removable));
    EXPECT_TRUE(Encloses(a.Gaps[0].Limit, c.limit));
    EXPECT_FALSE(a.Gaps[0].Left || a.Gaps[0].Right);
    EXPECT_TRUE(IntegralIs(a, c.integral));
  }
  const struct {
    const char* text;
    double xmin, xmax, point, left, right;
  } jumps[] = {
      {"ArcTg(1/x)", -10, 10, 0, -pi / 2, pi / 2},
      {"ArcCtg(1/(x-0.3))", -1, 1, 0.3, pi, 0},  // 0.3 is no binary number: the limits hold all the same
      {"ArcTg(1/x)+Sin(x)/x", -10, 10, 0, 1 - pi / 2, 1 + pi / 2},
  };
  for (const auto& c : jumps) {
    SCOPED_TRACE(c.text);
    const TAnalysis a = Analyse(c.text, c.xmin, c.xmax);
    ASSERT_EQ(a.Gaps.size(), 1u);
    EXPECT_TRUE(InGap(a, c.point, TGapKind::Jump));
    EXPECT_FALSE(a.Gaps[0].Limit);
    EXPECT_TRUE(Encloses(a.Gaps[0].Left, c.left));
    EXPECT_TRUE(Encloses(a.Gaps[0].Right, c.right));
    EXPECT_TRUE(a.Integral.Value);
  }
  // Not removable: a pole (orders 1 over 2), a kink's quotient (Abs is not smooth at 0).
  for (const char* text : {"Sin(x)/(x*x)", "Abs(x)/x", "1/x", "Sin(x)/x+1/x"}) {
    SCOPED_TRACE(text);
    const TAnalysis a = Analyse(text, -1, 1);
    for (const TGap& gap : a.Gaps) EXPECT_NE(gap.Kind, TGapKind::Removable);
    EXPECT_FALSE(a.Integral.Value);
  }
}

// INT and FRAC of x jump at every whole number but 0, split at exactly there apart from the
// budget, so that a thousand jumps each way are all found and integrated across.
TEST(AnalysisTest, ThousandsOfJumpsAtWholeNumbers) {
  for (const char* text : {"Int(x)", "Frac(x)"}) {
    SCOPED_TRACE(text);
    const TAnalysis a = Analyse(text, -1000, 1000);
    // The 1998 inside, and one at each end, where f restricted to the range jumps.
    ASSERT_EQ(a.Gaps.size(), 2000u);
    int n = -1000;
    for (const TGap& gap : a.Gaps) {
      if (n == 0) ++n;
      EXPECT_EQ(gap.Kind, TGapKind::Jump);
      EXPECT_TRUE(Holds(gap.Low, gap.High, n)) << n;
      EXPECT_LE(gap.High - gap.Low, 2e-6);  // 2^-30 of the range
      ++n;
    }
    EXPECT_TRUE(std::none_of(a.Uncertain.begin(), a.Uncertain.end(),
                             [](const TUncertainRegion& r) { return r.Search == TSearch::Gaps; }));
    ASSERT_TRUE(a.Integral.Value);
    EXPECT_LE(std::fabs(a.Integral.Value->Value), a.Integral.Value->Error);  // both are odd
    EXPECT_LE(a.Integral.Value->Error, 1e-8);
    EXPECT_LE(a.Evaluations, TAnalysisBudget{}.Evaluations);
  }
}

// Roots 1e-19 to 1e-25 apart fall into one double's spacing: their intervals in doubles would
// each hold both, so the pair is one uncertain region of roots, which holds them.
TEST(AnalysisTest, RootsCloserThanDoublesAreOneUncertainCluster) {
  const struct {
    const char* text;
    double xmin, xmax, root;
  } cases[] = {
      {"(x-1)*(x-1.0000000000000000001)", 0, 2, 1},
      {"(x-1)*(x-1.00000000000000000001)", 0, 2, 1},
      {"(x-0.5)*(x-0.5000000000000000000001)", 0, 1, 0.5},
      {"(x+2)*(x+2.0000000000000000000000001)", -3, 0, -2},
      {"(x-3)*(x-3.000000000000000000001)*(x-1)", 0, 4, 3},
      {"Sqr(x-1)-0.0000000000000000000000000000000000000001", 0, 2, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const TAnalysis a = Analyse(c.text, c.xmin, c.xmax);
    for (const TFinding& root : a.Roots) EXPECT_FALSE(Holds(root.Low, root.High, c.root));
    EXPECT_TRUE(std::any_of(a.Uncertain.begin(), a.Uncertain.end(), [&](const TUncertainRegion& r) {
      return r.Search == TSearch::Roots && Holds(r.Low, r.High, c.root);
    }));
  }
  const TAnalysis issue = Analyse("(x-1)*(x-1.0000000000000000001)", 0, 2);
  ASSERT_EQ(issue.Uncertain.size(), 1u);
  EXPECT_EQ(issue.Uncertain[0].Reason, "not decided: two or more roots whose intervals touch or overlap in doubles");
}

// f defined nowhere, alone or beside a piece where it is defined, has no highest or lowest
// value; where it is defined in part, they are reached there.
TEST(AnalysisTest, DefinedNowhereHasNoValues) {
  for (const char* text : {"Sqrt(-1-x*x)", "Ln(-1-x*x)", "Sqrt(x)*Sqrt(-x-1)", "Sqrt(1-x)+Sqrt(-1-x*x)"}) {
    SCOPED_TRACE(text);
    const TAnalysis a = Analyse(text, -1, 3);
    EXPECT_FALSE(a.Highest);
    EXPECT_FALSE(a.Lowest);
    EXPECT_FALSE(a.Integral.Value);
  }
  const TAnalysis half = Analyse("Sqrt(1-x)", 0, 3);
  ASSERT_TRUE(half.Highest && half.Lowest);
  EXPECT_EQ(half.Highest->Y.Value, 1);
  EXPECT_LE(std::fabs(half.Lowest->Y.Value), half.Lowest->Y.Error);
}

// A highest or lowest value whose enclosure no double can hold is not given: its y would read
// null, a value that says nothing.
TEST(AnalysisTest, ExtremeValuesBeyondTheDoublesAreNotGiven) {
  const TAnalysis a = Analyse("Exp(1/Kub(Kub(x)))", 0.01, 1);
  for (const std::optional<TExtremeValue>* value : {&a.Highest, &a.Lowest}) {
    if (*value) {
      EXPECT_TRUE(std::isfinite((*value)->Y.Value));
      EXPECT_TRUE(std::isfinite((*value)->Y.Error));
    }
  }
}

// Where the argument of Sqrt or ArCh meets its domain's boundary at an exact point, the domain
// ends there: f is continuous up to it, a root there is of kind edge, and the integral exists.
TEST(AnalysisTest, RootsAtTheEdgesOfTheDomain) {
  const double nan = std::nan("");
  const struct {
    const char* text;
    double xmin, xmax;
    std::vector<double> edges;
    double integral;
  } cases[] = {
      {"Sqrt(1-x*x)", -1, 1, {-1, 1}, 1.5707963267948966},
      {"Sqrt(1-x*x)", -1.5, 1.5, {-1, 1}, nan},     // +-1 are no split points of the range
      {"Sqrt(4-Sqr(x))", -2, 2, {-2, 2}, 6.283185307179586},
      {"Sqrt(x*x-4)", -3, 3, {-2, 2}, nan},
      {"Sqrt(x)", 0, 1, {0}, 2.0 / 3},
      {"Sqrt(x)", -1, 1, {0}, nan},
      {"ArCh(x+1)", -2, 1, {0}, nan},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " from " + std::to_string(c.xmin));
    const TAnalysis a = Analyse(c.text, c.xmin, c.xmax);
    ASSERT_EQ(a.Roots.size(), c.edges.size());
    for (std::size_t i = 0; i < c.edges.size(); ++i) {
      EXPECT_EQ(a.Roots[i].Kind, TFindingKind::EdgeRoot);
      EXPECT_EQ(a.Roots[i].Low, c.edges[i]);
      EXPECT_EQ(a.Roots[i].High, c.edges[i]);
    }
    if (!std::isnan(c.integral)) {
      EXPECT_TRUE(IntegralIs(a, c.integral)) << a.Integral.Reason;
    }
  }
  EXPECT_STREQ(KindText(TFindingKind::EdgeRoot), "edge");
}

// |f| grows past every bound at a point: on both sides for odd and even orders alike, or on
// the one side where f is defined.
TEST(AnalysisTest, PolesOfEveryOrderAndSide) {
  const struct {
    const char* text;
    double xmin, xmax, x;
    TPoleSides sides;
  } cases[] = {
      {"1/(x*x)", -10, 10, 0, TPoleSides::Both},      {"1/Abs(x)", -1, 1, 0, TPoleSides::Both},
      {"1/(x*x*x)", -10, 10, 0, TPoleSides::Both},    {"3/Sqr(x-1)", -2, 2, 1, TPoleSides::Both},
      {"Ln(x)", 0, 1, 0, TPoleSides::Right},          {"Ln(x)", -10, 10, 0, TPoleSides::Right},
      {"Lg(2-x)", 0, 3, 2, TPoleSides::Left},         {"ArTh(x)", -2, 2, 1, TPoleSides::Left},
      {"ArTh(x)", -2, 2, -1, TPoleSides::Right},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(c.x));
    const TAnalysis a = Analyse(c.text, c.xmin, c.xmax);
    const auto pole = std::find_if(a.Gaps.begin(), a.Gaps.end(), [&](const TGap& g) {
      return g.Kind == TGapKind::Pole && Holds(g.Low, g.High, c.x);
    });
    ASSERT_NE(pole, a.Gaps.end());
    EXPECT_EQ(pole->Sides, c.sides);
    EXPECT_LT(pole->High - pole->Low, 1e-7);
  }
  EXPECT_STREQ(KindText(TPoleSides::Right), "right");
}

// A function that subdivision cannot settle spends the budget and says where.
TEST(AnalysisTest, BudgetIsKeptAndTheRestIsUncertain) {
  const TAnalysis a = Analyse("Sin(1/x)", -1, 1);
  EXPECT_LE(a.Evaluations, TAnalysisBudget{}.Evaluations);
  EXPECT_FALSE(a.Uncertain.empty());
  const TAnalysis again = Analyse("Sin(1/x)", -1, 1);
  ASSERT_EQ(again.Roots.size(), a.Roots.size());
  for (std::size_t i = 0; i < a.Roots.size(); ++i) {
    EXPECT_EQ(again.Roots[i].Low, a.Roots[i].Low);
    EXPECT_EQ(again.Roots[i].High, a.Roots[i].High);
  }
  EXPECT_EQ(again.Uncertain.size(), a.Uncertain.size());
}

// A cancelled analysis decides nothing and says why, in every search and for the integral.
TEST(AnalysisTest, CancelledAnalysisDecidesNothing) {
  const std::string reason = "not decided: the analysis was cancelled";
  std::atomic<bool> cancel = true;
  TAnalysisBudget budget;
  budget.Cancel = &cancel;
  for (const char* text : {"Sin(x)*x/2", "Cos(x)-x", "1/x"}) {
    SCOPED_TRACE(text);
    const TAnalysis a = Analyse(text, -10, 10, budget);
    EXPECT_TRUE(a.Roots.empty() && a.Extrema.empty() && a.Inflections.empty() && a.Gaps.empty());
    EXPECT_FALSE(a.Highest || a.Lowest || a.Integral.Value);
    EXPECT_EQ(a.Integral.Reason, reason);
    ASSERT_EQ(a.Uncertain.size(), 4u);
    for (const TUncertainRegion& region : a.Uncertain) {
      EXPECT_EQ(region.Reason, reason);
      EXPECT_EQ(region.Low, -10);
      EXPECT_EQ(region.High, 10);
    }
  }
  cancel = false;
  const TAnalysis whole = Analyse("Sin(x)*x/2", -10, 10, budget);
  EXPECT_EQ(whole.Roots.size(), 7u);
  EXPECT_TRUE(whole.Uncertain.empty());
}

// A budget too small to settle a formula leaves what it did not settle uncertain and claims
// nothing false: every finding holds a true one of its kind, and every true one is found or
// lies in an uncertain region of its search, of the gaps search, or in a gap.
TEST(AnalysisTest, SmallBudgetsClaimNothingFalse) {
  struct TTruth {
    double X;
    TFindingKind Kind;
  };
  const double third = 1.0 / 3, root2 = std::sqrt(2.0), root23 = std::sqrt(2.0 / 3);
  const struct {
    const char* text;
    double xmin, xmax;
    std::vector<TTruth> roots, extrema, inflections;
  } cases[] = {
      // x (x - 1)^2: a simple root at 0, a touching one at 1, which is also the minimum.
      {"x*Sqr(x-1)", -2, 3,
       {{0, TFindingKind::SimpleRoot}, {1, TFindingKind::TouchingRoot}},
       {{third, TFindingKind::Maximum}, {1, TFindingKind::Minimum}},
       {{2 * third, TFindingKind::Inflection}}},
      {"Kub(x)-2*x", -3, 3,
       {{-root2, TFindingKind::SimpleRoot}, {0, TFindingKind::SimpleRoot}, {root2, TFindingKind::SimpleRoot}},
       {{-root23, TFindingKind::Maximum}, {root23, TFindingKind::Minimum}},
       {{0, TFindingKind::Inflection}}},
  };
  const auto near = [](double low, double high, double x) { return Holds(low - 1e-15, high + 1e-15, x); };
  const auto check = [&](const TAnalysis& a, const std::vector<TFinding>& found,
                         const std::vector<TTruth>& truths, TSearch search) {
    for (const TFinding& finding : found) {
      EXPECT_TRUE(std::any_of(truths.begin(), truths.end(), [&](const TTruth& t) {
        return t.Kind == finding.Kind && near(finding.Low, finding.High, t.X);
      })) << KindText(search) << " at " << finding.X;
    }
    for (const TTruth& t : truths) {
      const bool reported = std::any_of(found.begin(), found.end(), [&](const TFinding& f) {
        return near(f.Low, f.High, t.X);
      });
      const bool uncertain =
          std::any_of(a.Uncertain.begin(), a.Uncertain.end(), [&](const TUncertainRegion& r) {
            return (r.Search == search || r.Search == TSearch::Gaps) && near(r.Low, r.High, t.X);
          });
      const bool inGap = std::any_of(a.Gaps.begin(), a.Gaps.end(),
                                     [&](const TGap& g) { return near(g.Low, g.High, t.X); });
      EXPECT_TRUE(reported || uncertain || inGap) << KindText(search) << " at " << t.X << " is lost";
    }
  };
  const TAnalysisBudget budgets[] = {{0}, {5}, {40}, {120}, {300}};
  for (const auto& c : cases) {
    EXPECT_TRUE(Analyse(c.text, c.xmin, c.xmax).Uncertain.empty()) << c.text;
    for (const TAnalysisBudget& budget : budgets) {
      SCOPED_TRACE(std::string(c.text) + " with " + std::to_string(budget.Evaluations) + " evaluations");
      const TAnalysis a = Analyse(c.text, c.xmin, c.xmax, budget);
      EXPECT_FALSE(a.Uncertain.empty());
      check(a, a.Roots, c.roots, TSearch::Roots);
      check(a, a.Extrema, c.extrema, TSearch::Extrema);
      check(a, a.Inflections, c.inflections, TSearch::Inflections);
    }
  }
}

TEST(AnalysisTest, ValuesAtPoints) {
  std::string refusal;
  const struct {
    const char* text;
    double x;
    std::optional<double> value, slope;
  } cases[] = {
      {"Sin(x)*x/2", 10, 5 * std::sin(10.0), (std::sin(10.0) + 10 * std::cos(10.0)) / 2},
      {"Abs(x)", 0, 0, std::nullopt},       // a kink: no derivative
      {"Int(x)", 1, 1, std::nullopt},       // a jump
      {"Int(x)", 0, 0, 0},                  // 0 on (-1, 1)
      // At its jumps each of INT, FRAC and SGN has the value the formula language defines,
      // and no derivative.
      {"Int(x)", -1, -1, std::nullopt},
      {"Frac(x)", 1, 0, std::nullopt},
      {"Frac(x)", -2, 0, std::nullopt},
      {"Frac(x*3)*2+1", 1, 1, std::nullopt},
      {"Frac(x)", -0.5, -0.5, 1},           // FRAC keeps the sign of x
      {"Frac(x)", 0, 0, 1},                 // continuous at 0, as INT is
      {"Sgn(x)", 0, 1, std::nullopt},
      {"Sgn(x-1)", 1, 1, std::nullopt},
      {"Sgn(x)", -2, -1, 0},
      // 0.1 * 10 is 1 only within the ball of 1/10, which reaches across the jump: not proven.
      {"Frac(x*0.1)", 10, std::nullopt, std::nullopt},
      {"Ln(x)", -1, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(c.x));
    TFormulaEngine engine;
    engine.SetFormula(c.text);
    auto evaluator = CurvanaAnalysisLibrary()->MakePointEvaluator(engine.Translation(), refusal);
    ASSERT_TRUE(evaluator);
    const TPointValue value = evaluator->ValueAt(c.x);
    ASSERT_EQ(value.Value.has_value(), c.value.has_value());
    if (c.value) {
      EXPECT_NEAR(*value.Value, *c.value, std::fabs(*c.value) * 1e-15);
    }
    ASSERT_EQ(value.Slope.has_value(), c.slope.has_value());
    if (c.slope) {
      EXPECT_NEAR(*value.Slope, *c.slope, std::fabs(*c.slope) * 1e-15 + 1e-300);
    }
  }
  // Enclosures at a point: exact where the value is, none for a derivative at a kink.
  TFormulaEngine kink;
  kink.SetFormula("Abs(x)+Sin(x)");
  auto enclosures = CurvanaAnalysisLibrary()->MakePointEvaluator(kink.Translation(), refusal);
  ASSERT_TRUE(enclosures);
  const TPointEnclosure atZero = enclosures->EncloseAt(0);
  ASSERT_TRUE(atZero.Value);
  EXPECT_EQ(atZero.Value->Value, 0);
  EXPECT_EQ(atZero.Value->Error, 0);
  EXPECT_FALSE(atZero.Slope);
  const TPointEnclosure atOne = enclosures->EncloseAt(1);
  ASSERT_TRUE(atOne.Slope);
  EXPECT_LE(std::fabs(atOne.Slope->Value - (1 + std::cos(1.0))), atOne.Slope->Error + 1e-16);
  EXPECT_LT(atOne.Slope->Error, 1e-15);  // the ball, and the rounding of its middle to a double

  // The true 3/10 is written as its nearest double, 0.3, where doubles would give
  // 0.30000000000000004.
  TFormulaEngine engine;
  engine.SetFormula("0.1*3");
  auto evaluator = CurvanaAnalysisLibrary()->MakePointEvaluator(engine.Translation(), refusal);
  ASSERT_TRUE(evaluator);
  EXPECT_EQ(evaluator->ValueAt(0).Value, 0.3);
}

}  // namespace
