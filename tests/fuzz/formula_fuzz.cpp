// The formula engine under libFuzzer. The input is one formula text, or two separated by the
// first line break. Each is taken as the plot update and the plot take it: the table emptied,
// the formula set (one translation), then EvaluateAtX at several x, and once more with every
// variable given a value of its own. Checked, and reported as a crash when broken:
// - each value and each evaluation error equals the plain reference reduction's on the list
//   the engine translated, and every value is a true 48-bit value;
// - a text the translator refuses fails with one and the same text at every x;
// - one engine switching between the texts gives what a fresh engine gives for each;
// - no error other than the engine's own escapes (libFuzzer reports it as uncaught).
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "formula.h"
#include "reference_reduction.h"

namespace {

constexpr std::array<long double, 10> Points = {0, 1, -1, 0.5L, -2.5L,
                                                3, 1e-3L, 88.7L, 1e20L, -1e-30L};
constexpr std::array<long double, 7> Values = {2, -0.75L, 1e10L, -3, 1e-20L, 0, 127};

// What one evaluation gave: the value's bits, or the error's text.
struct TOutcome {
  bool Raised = false;
  std::uint64_t Bits = 0;
  std::string Error;
  bool operator==(const TOutcome&) const = default;
};

std::string Shown(const TOutcome& outcome) {
  if (outcome.Raised) return "error \"" + outcome.Error + "\"";
  std::array<char, 64> value{};
  std::snprintf(value.data(), value.size(), "value %a", std::bit_cast<double>(outcome.Bits));
  return value.data();
}

[[noreturn]] void Fail(const std::string& text, const std::string& what) {
  std::fprintf(stderr, "formula fuzz: %s\n  formula (%zu bytes): ", what.c_str(), text.size());
  for (const char c : text) std::fprintf(stderr, "\\x%02x", static_cast<unsigned char>(c));
  std::fprintf(stderr, "\n");
  std::abort();
}

template <class Evaluation>
TOutcome Outcome(const std::string& text, Evaluation evaluation) {
  TOutcome outcome;
  try {
    const double value = evaluation().ToDouble();
    if (Real48::Round(value) != value) Fail(text, "a value that is no 48-bit value");
    outcome.Bits = std::bit_cast<std::uint64_t>(value);
  } catch (const EFloatError& e) {
    outcome.Raised = true;
    outcome.Error = e.what();
  } catch (const EFormulaError& e) {
    outcome.Raised = true;
    outcome.Error = e.what();
  }
  return outcome;
}

// The engine's outcome, checked against the reference when the engine holds the text's
// translation; a refused text must fail as the first attempt failed.
// translated says whether SetFormula took the text; a text it took that is too long once
// normalised is refused by each evaluation.
TOutcome Checked(TFormulaEngine& engine, const std::string& text, bool translated,
                 const TOutcome& outcome, std::vector<TOutcome>& refusals) {
  if (!translated || (outcome.Raised && outcome.Error == "Function too long")) {
    if (!outcome.Raised) Fail(text, "a value without a translation");
    if (!refusals.empty() && outcome != refusals.front()) {
      Fail(text, "refused first with " + Shown(refusals.front()) + ", then with " + Shown(outcome));
    }
    refusals.push_back(outcome);
    return outcome;
  }
  const TOutcome reference = Outcome(text, [&] { return ReferenceEvaluate(engine); });
  if (outcome != reference)
    Fail(text, "engine gave " + Shown(outcome) + ", the reference " + Shown(reference));
  return outcome;
}

std::vector<TOutcome> Run(TFormulaEngine& engine, const std::string& text) {
  std::vector<TOutcome> outcomes;
  outcomes.push_back(Outcome(text, [&] {
    engine.SetFormula(text);
    return Real48();
  }));
  const bool translated = !outcomes.front().Raised;
  if (engine.VariableCount() > MaxVariables) {
    Fail(text, "translation left " + std::to_string(engine.VariableCount()) + " variables");
  }
  std::vector<TOutcome> refusals;
  for (const long double x : Points) {
    const TOutcome outcome = Outcome(text, [&] { return engine.EvaluateAtX(Real48(x)); });
    outcomes.push_back(Checked(engine, text, translated, outcome, refusals));
  }
  for (int i = 1; i <= engine.VariableCount(); ++i)
    engine.SetVariableValue(i, Real48(Values[i % Values.size()]));
  const TOutcome outcome = Outcome(text, [&] { return engine.EvaluateFormula(text); });
  outcomes.push_back(Checked(engine, text, translated, outcome, refusals));
  return outcomes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t lineBreak = input.find('\n');
  const std::string first = input.substr(0, lineBreak);
  const std::string second = lineBreak == std::string::npos ? "" : input.substr(lineBreak + 1);

  TFormulaEngine fresh;
  const std::vector<TOutcome> expected = Run(fresh, first);
  TFormulaEngine shared;
  Run(shared, second);
  if (Run(shared, first) != expected)
    Fail(first, "an engine that held another formula gave other results");
  if (Run(shared, first) != expected) Fail(first, "the same formula again gave other results");
  return 0;
}
