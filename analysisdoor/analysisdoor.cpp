#include "analysisdoor.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "messages.h"

namespace {

bool IsFormulaChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         c == '(' || c == ')' || c == '*' || c == '+' || c == '-' || c == '.' || c == '/';
}

struct TLoadedLibrary {
  const TAnalysisLibrary* Library = nullptr;
  std::string Error;
};

// Set once the library is loaded, so that a thread's release never loads it for nothing.
std::atomic<bool> libraryLoaded{false};

TLoadedLibrary LoadOnce() {
  TLoadedLibrary loaded;
  char executable[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", executable, sizeof executable - 1);
  if (length <= 0) {
    loaded.Error = "cannot find the program's own folder";
    return loaded;
  }
  std::string path(executable, static_cast<std::size_t>(length));
  path = path.substr(0, path.rfind('/') + 1) + CURVANA_ANALYSIS_LIBRARY;
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    loaded.Error = std::string("cannot load the analysis library: ") + ::dlerror();
    return loaded;
  }
  using TEntry = const TAnalysisLibrary* (*)();
  const auto entry = reinterpret_cast<TEntry>(::dlsym(handle, "CurvanaAnalysisLibrary"));
  if (!entry) {
    loaded.Error = "the analysis library " + path + " has no entry point";
    return loaded;
  }
  loaded.Library = entry();
  libraryLoaded = true;
  return loaded;
}

}  // namespace

std::optional<std::string> CheckFormulaText(TFormulaEngine& engine, const std::string& formula) {
  if (!CheckBrackets(formula)) return BracketsMessage;
  if (!std::all_of(formula.begin(), formula.end(), IsFormulaChar)) return SymbolMessage;
  // The text becomes the engine's formula: translated, its variables registered.
  engine.SetFormula(formula);
  for (int i = 1; i <= engine.VariableCount(); ++i) {
    if (engine.Variable(i).Name != "x") return UnknownIdentifierMessage + engine.Variable(i).Name;
  }
  return std::nullopt;
}

TCheckedFormula TranslateChecked(TFormulaEngine& engine, const std::string& formula,
                                 TEmptyFormula empty) {
  if (std::optional<std::string> refusal = CheckFormulaText(engine, formula)) return {{}, *refusal};
  if (empty == TEmptyFormula::Refused && formula.empty()) return {{}, NullStringMessage};
  try {
    return {engine.Translation(), {}};
  } catch (const EFormulaError&) {
    return {{}, CannotCalculateMessage};
  }
}

const TAnalysisLibrary* LoadAnalysisLibrary(std::string& error) {
  // Loaded once for the program's life; a static's first use is thread-safe.
  static const TLoadedLibrary loaded = LoadOnce();
  if (!loaded.Library) error = loaded.Error;
  return loaded.Library;
}

std::optional<TAnalysis> AnalyseFormula(const std::string& formula, double xmin, double xmax,
                                        std::string& refusal, const std::atomic<bool>* cancel) {
  const TAnalysisLibrary* library = LoadAnalysisLibrary(refusal);
  if (!library) return std::nullopt;
  // On the heap: the engine's element lists are too large for a worker thread's stack.
  auto engine = std::make_unique<TFormulaEngine>();
  try {
    const TCheckedFormula checked = TranslateChecked(*engine, formula, TEmptyFormula::Refused);
    if (!checked.Translation) {
      refusal = checked.Refusal;
      return std::nullopt;
    }
    TAnalysisBudget budget;
    budget.Cancel = cancel;
    return library->Analyse(*checked.Translation, xmin, xmax, budget, refusal);
  } catch (const EFormulaError&) {
    refusal = CannotCalculateMessage;  // as the trial evaluation would answer
    return std::nullopt;
  }
}

std::unique_ptr<TPointEvaluator> MakeFormulaEvaluator(const std::string& formula,
                                                      std::string& refusal) {
  const TAnalysisLibrary* library = LoadAnalysisLibrary(refusal);
  if (!library) return nullptr;
  auto engine = std::make_unique<TFormulaEngine>();
  try {
    const TCheckedFormula checked = TranslateChecked(*engine, formula, TEmptyFormula::Taken);
    if (!checked.Translation) {
      refusal = checked.Refusal;
      return nullptr;
    }
    return library->MakePointEvaluator(*checked.Translation, refusal);
  } catch (const EFormulaError&) {
    refusal = CannotCalculateMessage;
    return nullptr;
  }
}

void ReleaseAnalysisThreadMemory() {
  if (!libraryLoaded) return;
  std::string error;
  if (const TAnalysisLibrary* library = LoadAnalysisLibrary(error)) library->ReleaseThreadMemory();
}

bool IsLevelText(const std::string& text) {
  std::size_t i = text.starts_with('-') ? 1 : 0;
  std::size_t digits = 0, points = 0;
  for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
    if (text[i] == '.') {
      ++points;
    } else if (text[i] >= '0' && text[i] <= '9') {
      ++digits;
    } else {
      return false;
    }
  }
  if (digits == 0 || points > 1) return false;
  if (i == text.size()) return true;
  std::size_t exponent = i + 1 < text.size() && text[i + 1] == '-' ? i + 2 : i + 1;
  if (exponent == text.size()) return false;
  for (; exponent < text.size(); ++exponent)
    if (text[exponent] < '0' || text[exponent] > '9') return false;
  return true;
}

namespace {

// Whether a level text writes exactly 0: every digit before its exponent is 0.
bool WritesZero(const std::string& level) {
  return level.substr(0, level.find_first_of("eE")).find_first_of("123456789") == std::string::npos;
}

// The distance from |value| to the next double above it: at least half the spacing of the
// doubles around value, so a bound on any rounding to value.
double RoundingBound(double value) {
  return std::nextafter(std::fabs(value), INFINITY) - std::fabs(value);
}

}  // namespace

std::string LevelFormula(const std::string& formula, const std::string& level) {
  return WritesZero(level) ? formula : "(" + formula + ")-(" + level + ")";
}

TLevelSolutions LevelSolutionsOf(const TAnalysis& analysis, const std::string& level) {
  TLevelSolutions solutions{analysis.Roots, {}};
  if (!WritesZero(level)) {
    // Each root's Y encloses f - c there; f encloses it plus c, widened by c's rounding to a
    // double and the sum's, and the bound rounded up.
    const double c = std::strtod(level.c_str(), nullptr);
    for (TFinding& solution : solutions.Solutions) {
      const double value = solution.Y.Value + c;
      const double error = solution.Y.Error + RoundingBound(c) + RoundingBound(value);
      solution.Y = {value, std::nextafter(error, INFINITY)};
    }
  }
  for (TUncertainRegion region : analysis.Uncertain) {
    if (region.Search != TSearch::Roots) continue;
    region.Search = TSearch::Level;
    solutions.Undecided.push_back(std::move(region));
  }
  return solutions;
}
