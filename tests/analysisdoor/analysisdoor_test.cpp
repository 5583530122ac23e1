// The one checked translation, and what each way to the analysis answers with it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "analysisdoor.h"
#include "messages.h"
#include "real.h"

namespace {

struct TCheckCase {
  const char* Formula;
  TEmptyFormula Empty;
  const char* Refusal;  // "" when the translation is given
};

class TranslateCheckedTest : public testing::TestWithParam<TCheckCase> {};

TEST_P(TranslateCheckedTest, GivesTheTranslationOrTheFirstRefusal) {
  const TCheckCase& row = GetParam();
  auto engine = std::make_unique<TFormulaEngine>();
  const TCheckedFormula checked = TranslateChecked(*engine, row.Formula, row.Empty);
  EXPECT_EQ(checked.Refusal, row.Refusal);
  EXPECT_EQ(checked.Translation.has_value(), std::string(row.Refusal).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, TranslateCheckedTest,
    testing::Values(TCheckCase{"Sin(x)*x", TEmptyFormula::Refused, ""},
                    TCheckCase{"", TEmptyFormula::Refused, NullStringMessage},
                    TCheckCase{"", TEmptyFormula::Taken, ""},
                    TCheckCase{"Sin(x", TEmptyFormula::Refused, BracketsMessage},
                    TCheckCase{"x^2", TEmptyFormula::Refused, SymbolMessage},
                    TCheckCase{"x+y", TEmptyFormula::Taken, "Warning! Unknown identifier : y"},
                    // The brackets come before the characters, and both before the names.
                    TCheckCase{"(y^2", TEmptyFormula::Refused, BracketsMessage}));

// A text the translator refuses raises from the checked translation, so that the plot update
// and --analyse report the translator's own words; the window's analyses answer it as the trial
// evaluation does.
TEST(TranslateChecked, TranslatorsRefusalRaisesAndTheAnalysisRefusesIt) {
  auto engine = std::make_unique<TFormulaEngine>();
  EXPECT_THROW(TranslateChecked(*engine, "1.2.3", TEmptyFormula::Refused), EFormulaError);
  EXPECT_THROW(TranslateChecked(*engine, "1e999999", TEmptyFormula::Refused), EFloatError);
  for (const char* formula : {"1.2.3", "2x"}) {
    std::string refusal;
    EXPECT_FALSE(AnalyseFormula(formula, -1, 1, refusal).has_value()) << formula;
    EXPECT_EQ(refusal, CannotCalculateMessage) << formula;
  }
}

// The analysis refuses the empty formula; the point evaluator, which the label reads, takes it.
TEST(AnalysisDoor, EmptyFormulaIsRefusedByTheAnalysisAlone) {
  std::string refusal;
  EXPECT_FALSE(AnalyseFormula("", -1, 1, refusal).has_value());
  EXPECT_EQ(refusal, NullStringMessage);
  refusal.clear();
  EXPECT_NE(MakeFormulaEvaluator("", refusal), nullptr) << refusal;
  const std::optional<TAnalysis> analysis = AnalyseFormula("x", -1, 1, refusal);
  ASSERT_TRUE(analysis.has_value()) << refusal;
  EXPECT_EQ(analysis->Roots.size(), 1u);
}

TEST(AnalysisDoor, CancelFlagReachesTheAnalysis) {
  std::string refusal;
  const std::atomic<bool> cancel = true;
  const std::optional<TAnalysis> analysis = AnalyseFormula("x", -1, 1, refusal, &cancel);
  ASSERT_TRUE(analysis.has_value()) << refusal;
  EXPECT_TRUE(analysis->Roots.empty());
  EXPECT_EQ(analysis->Integral.Reason, "not decided: the analysis was cancelled");
}

}  // namespace
