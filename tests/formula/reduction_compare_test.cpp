// The engine's linked reduction against the plain transcription with shifting deletes: the
// same value, bit for bit, or the same error, on random formulas and variable values.
#include "formula.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

#include "random_formulas.h"
#include "reference_reduction.h"

namespace {

struct TOutcome {
  std::optional<double> Value;
  std::optional<TFloatErrorKind> Error;
  bool operator==(const TOutcome&) const = default;
};

template <class Evaluation>
TOutcome Outcome(Evaluation evaluation) {
  TOutcome outcome;
  try {
    outcome.Value = evaluation().ToDouble();
  } catch (const EFloatError& e) {
    outcome.Error = e.Kind();
  }
  return outcome;
}

TEST(ReductionCompareTest, SameValuesAndErrorsAsThePlainReduction) {
  TRandomFormulas formulas(2024);
  int values = 0, malformed = 0, faults = 0, compared = 0;
  for (int n = 0; n < 30000; ++n) {
    const std::string text = formulas.MaybeBroken();
    TFormulaEngine engine;
    try {
      engine.SetFormula(text);
    } catch (const std::exception&) {
      continue;  // refusals are the translator's tests' concern
    }
    for (int point = 0; point < 3; ++point) {
      for (int i = 1; i <= engine.VariableCount(); ++i) engine.SetVariableValue(i, Real48(formulas.Value()));
      TOutcome linked;
      try {
        linked = Outcome([&] { return engine.EvaluateFormula(text); });
      } catch (const EFormulaError&) {
        break;  // longer than the list once normalised
      }
      const TOutcome plain = Outcome([&] { return ReferenceEvaluate(engine); });
      ASSERT_EQ(linked, plain) << text;
      ++compared;
      if (linked.Value) ++values;
      else if (linked.Error == TFloatErrorKind::InvalidOperation && point == 0) ++malformed;
      else ++faults;
    }
  }
  // The generator must reach every path, or the comparison says little.
  EXPECT_GT(values, compared / 4);
  EXPECT_GT(malformed, compared / 50);
  EXPECT_GT(faults, compared / 50);
}

// One engine for many formulas, switching back and forth as a user edits the text: whatever the
// engine kept from the formula before (or from a refused one) never leaks into the next.
TEST(ReductionCompareTest, OneEngineSwitchingBetweenFormulas) {
  TRandomFormulas formulas(77);
  std::array<std::string, 8> pool;
  for (std::string& text : pool) text = formulas.MaybeBroken();
  pool[0] = "1+1E40";  // refused by the translation
  pool[1] = "";
  TFormulaEngine engine;
  int compared = 0;
  for (int n = 0; n < 20000; ++n) {
    if (formulas.Below(50) == 0) pool[formulas.Below(pool.size())] = formulas.MaybeBroken();
    const std::string& text = pool[formulas.Below(pool.size())];
    // The engine evaluates text through what it kept; the reference translates text afresh. One
    // value for every variable, as the two tables may number them differently.
    engine.TryEvaluateFormula(text);  // registers the text's names before they get values
    const Real48 value(formulas.Value());
    for (int i = 1; i <= engine.VariableCount(); ++i) engine.SetVariableValue(i, value);
    TOutcome outcome;
    try {
      outcome = Outcome([&] { return engine.EvaluateFormula(text); });
    } catch (const EFormulaError&) {
      continue;
    }
    TFormulaEngine fresh;
    try {
      fresh.SetFormula(text);
    } catch (const EFloatError&) {
      continue;  // the translation overflowed
    }
    for (int i = 1; i <= fresh.VariableCount(); ++i) fresh.SetVariableValue(i, value);
    const TOutcome plain = Outcome([&] { return ReferenceEvaluate(fresh); });
    ASSERT_EQ(outcome, plain) << text;
    ++compared;
  }
  EXPECT_GT(compared, 10000);
}

}  // namespace
