// The one way to the certified analysis for the window, the batch tool and the jobs: the
// formula checked and translated as the plot update checks it, and the analysis library loaded
// once, at run time, from its place beside the program. The library links Arb, which costs a
// program time at start-up; it is loaded only when an analysis is first asked for.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis.h"
#include "formula.h"

// What the checked translation gives: the engine's translation, or the message refusing the text.
struct TCheckedFormula {
  std::optional<TTranslationView> Translation;
  std::string Refusal;  // empty when Translation is given
};

// Whether the checked translation refuses an empty formula ("The null string entered."), as
// the plot update does, or takes it.
enum class TEmptyFormula { Refused, Taken };

// The formula (blanks removed) checked as the plot update checks it, without its trial
// evaluation, and made engine's formula: its brackets, its characters, its variables (all x),
// then the empty text as empty says. A translation that cannot be taken whole is refused with
// "Cannot calculate the function!", as the trial evaluation refuses it. Raises what
// TFormulaEngine::SetFormula raises for a text its translator refuses.
TCheckedFormula TranslateChecked(TFormulaEngine& engine, const std::string& formula,
                                 TEmptyFormula empty);

// The checks of TranslateChecked on their own, which the plot update runs before its trial
// evaluation: the first refusal's message, or nothing. Raises as TranslateChecked.
std::optional<std::string> CheckFormulaText(TFormulaEngine& engine, const std::string& formula);

// The analysis library, loaded once from its place beside the program; nullptr, with error set,
// when it cannot be loaded. Safe from any thread.
const TAnalysisLibrary* LoadAnalysisLibrary(std::string& error);

// The analysis over [xmin, xmax] of a formula text (blanks removed), from an engine of its own,
// within the default budget: nothing, with refusal set, when the library cannot be loaded or
// the formula is refused (an error of its translation included). A cancel flag, where given,
// stops it as TAnalysisBudget::Cancel tells.
std::optional<TAnalysis> AnalyseFormula(const std::string& formula, double xmin, double xmax,
                                        std::string& refusal,
                                        const std::atomic<bool>* cancel = nullptr);

// A point evaluator of a formula text (blanks removed), checked as AnalyseFormula checks it but
// taking the empty text; nullptr, with refusal set, when the library cannot be loaded or the
// formula is refused.
std::unique_ptr<TPointEvaluator> MakeFormulaEvaluator(const std::string& formula,
                                                      std::string& refusal);

// ---- The solutions of f(x) = c, searched as the roots of f - c.

// Whether text is a decimal number as a formula writes one, with an optional "-" before it:
// digits with at most one "." and at least one digit, then an optional exponent ("e" or "E",
// an optional "-", digits).
bool IsLevelText(const std::string& text);

// The formula whose roots are the solutions of f(x) = level, f a checked formula (blanks
// removed) and level an IsLevelText text, which the formula language reads exactly: f itself
// when level writes 0, otherwise "(f)-(level)".
std::string LevelFormula(const std::string& formula, const std::string& level);

// The solutions of f(x) = c over a range, and the regions where they are not decided.
struct TLevelSolutions {
  std::vector<TFinding> Solutions;        // each holds exactly one, Y enclosing f there
  std::vector<TUncertainRegion> Undecided;  // of the search TSearch::Level
};

// The solutions, from the analysis of LevelFormula(f, level): its roots, each Y widened from
// f - c to f, and the undecided regions of its search for roots.
TLevelSolutions LevelSolutionsOf(const TAnalysis& analysis, const std::string& level);

// Frees what the analysis library keeps for the calling thread, once it has been loaded; every
// thread that ran analyses calls it before it ends.
void ReleaseAnalysisThreadMemory();
