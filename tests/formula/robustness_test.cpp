// Random texts of any content through translation and evaluation, as the window's plot update
// and the plot drive them: nothing crashes, reads or writes outside an array, and every failure
// is one of the engine's own errors.
#include "formula.h"

#include <gtest/gtest.h>

#include "random_formulas.h"

namespace {

// Runs text through the engine; fails the test for any error that is not the engine's.
void Exercise(TFormulaEngine& engine, const std::string& text, long double x) {
  try {
    engine.SetFormula(text);
    ASSERT_LE(engine.Translation().Count(), MaxElements);
    ASSERT_LE(engine.VariableCount(), MaxVariables);
    engine.BindX(Real48(x));
    if (!engine.TryEvaluateFormula(text)) return;
    const Real48 value = engine.EvaluateAtX(Real48(x));
    ASSERT_EQ(Real48::Round(value), value.ToDouble());  // a true 48-bit value
  } catch (const EFloatError&) {
  } catch (const EFormulaError&) {
  } catch (const std::exception& e) {
    FAIL() << "unexpected " << e.what() << " for " << testing::PrintToString(text);
  } catch (...) {
    FAIL() << "unexpected error for " << testing::PrintToString(text);
  }
}

void ExerciseMany(unsigned seed, int count, std::string (TRandomFormulas::*make)()) {
  TRandomFormulas formulas(seed);
  TFormulaEngine engine;
  for (int n = 0; n < count; ++n) {
    const std::string text = (formulas.*make)();
    Exercise(engine, text, formulas.Value());
    if (testing::Test::HasFatalFailure()) return;
  }
}

TEST(RobustnessTest, RandomBytes) { ExerciseMany(1, 500000, &TRandomFormulas::Bytes); }

TEST(RobustnessTest, RandomTokensOfTheFormulaAlphabet) {
  ExerciseMany(2, 500000, &TRandomFormulas::Tokens);
}

TEST(RobustnessTest, BrokenGrammarFormulas) { ExerciseMany(3, 30000, &TRandomFormulas::MaybeBroken); }

}  // namespace
