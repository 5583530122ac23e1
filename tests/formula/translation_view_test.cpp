#include "formula.h"

#include <gtest/gtest.h>

#include "random_formulas.h"

namespace {

// The view shows the list EvaluateAtX evaluates: NormalizeMinus applied, numbers with their
// texts as written, and whether the list forms an expression.
TEST(TranslationViewTest, ShowsTheEvaluatedList) {
  TFormulaEngine engine;
  engine.SetFormula("-0.1*x+Sin(2.5e-3)");
  const TTranslationView view = engine.Translation();
  ASSERT_EQ(view.Count(), 10);  // 0 - 0.1 * x + SIN ( 2.5e-3 )
  EXPECT_EQ(view.Element(1).Kind, ekNumber);
  EXPECT_EQ(view.NumberText(1), "0");
  EXPECT_EQ(view.NumberText(3), "0.1");
  EXPECT_EQ(view.Element(3).Value.ToDouble(), Real48(0.1L).ToDouble());
  EXPECT_EQ(view.Element(5).Kind, ekVariable);
  EXPECT_EQ(view.VariableName(view.Element(5).Code), "x");
  EXPECT_EQ(view.Element(7).Kind, ekFunction);
  EXPECT_EQ(view.Element(7).Code, 3);
  EXPECT_EQ(view.NumberText(9), "2.5e-3");
  EXPECT_TRUE(view.IsExpression());
  // Reading the view changes nothing the evaluation sees.
  EXPECT_NEAR(engine.EvaluateAtX(Real48(2.0L)).ToDouble(), -0.2 + std::sin(2.5e-3), 1e-11);

  engine.SetFormula("2x");
  EXPECT_FALSE(engine.Translation().IsExpression());
  engine.SetFormula("");
  EXPECT_EQ(engine.Translation().Count(), 0);
}

// SetFormula applies NormalizeMinus's rule while it translates: its list is the translation of
// the normalised text, element for element, for texts of any content.
TEST(TranslationViewTest, TheOneTranslationIsThatOfTheNormalisedText) {
  TRandomFormulas formulas(18);
  int compared = 0;
  for (int n = 0; n < 20000; ++n) {
    const std::string text = n % 2 == 0 ? formulas.Tokens() : formulas.MaybeBroken();
    TFormulaEngine engine;
    TFormulaEngine plain;
    std::string normalized = text;
    NormalizeMinus(normalized);
    TElementList list{};
    int count = 1;
    try {
      plain.TranslateFormula(normalized, list, count);
    } catch (const std::exception&) {
      continue;
    }
    ASSERT_NO_THROW(engine.SetFormula(text)) << text;
    const TTranslationView view = engine.Translation();
    ASSERT_EQ(view.Count(), count) << text;
    for (int i = 1; i <= count; ++i) {
      ASSERT_EQ(view.Element(i).Kind, list[i].Kind) << text << " element " << i;
      ASSERT_EQ(view.Element(i).Code, list[i].Code) << text << " element " << i;
      ASSERT_EQ(view.Element(i).Value.ToDouble(), list[i].Value.ToDouble()) << text << " element " << i;
    }
    ++compared;
  }
  EXPECT_GT(compared, 10000);
}

}  // namespace
