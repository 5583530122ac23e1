#include "analysecommand.h"

#include <unistd.h>

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <system_error>

#include "analysis.h"
#include "commandline.h"
#include "decimalgrid.h"
#include "jobrun.h"
#include "filewrite.h"
#include "formula.h"
#include "analysisdoor.h"
#include "plotunit.h"
#include "valuetable.h"

const char AnalysisHelpText[] =
    "\n"
    "Analysis:\n"
    "  curvana-plot --analyse [--function TEXT] [--xmin TEXT] [--xmax TEXT] [--level C]\n"
    "               [--budget N] [--output FILE|-]\n"
    "  curvana-plot --table [--samples N] [--function TEXT] [--xmin TEXT] [--xmax TEXT]\n"
    "               [--output FILE|-]\n"
    "\n"
    "--analyse proves what it reports about the real function the formula denotes over\n"
    "[XMin, XMax], numbers read exactly from their texts (0.1 is 1/10): its roots (simple,\n"
    "touching, or edge where the domain ends), extrema (maximum or minimum), inflections, gaps\n"
    "(pole, with its sides, undefined, jump, with its left and right limits where proven,\n"
    "removable, with its limit, or unknown), the regions a search could not decide within its\n"
    "budget, the highest and lowest values, and the integral with its error bound.\n"
    "It prints one JSON object; each interval holds exactly one root, extremum or inflection,\n"
    "and outside the \"uncertain\" regions each search's answer is complete. Each gap, and an\n"
    "integral without a value, has \"proven\": true where its kind (or the reason) is a proven\n"
    "fact, false where it states what is not proven: a gap of kind unknown, or an integral\n"
    "that may exist (\"f is not proven finite near x = A\"). An integral is said not to exist\n"
    "only across a pole where the integral of |f| diverges, as for 1/x and 1/(x*x) at 0, or\n"
    "where f is undefined on an interval. For example\n"
    "  curvana-plot --analyse --function 'Sin(x)*x/2' --xmin -10 --xmax 10\n"
    "lists 7 roots (the one at 0 touching), 7 extrema (a minimum at 0), 8 inflections,\n"
    "no gaps and no uncertain regions, and the integral 7.846694179875155 with its error.\n"
    "--level C adds \"level\" and \"solutions\": every x of the range where f(x) = C, C read\n"
    "exactly from its text, as intervals that each hold exactly one solution (simple or\n"
    "touching, as roots are), each with f's value there; the regions where solutions are not\n"
    "decided are \"uncertain\" of the search \"level\". With C = 0 the solutions are the roots.\n"
    "Its budget is N ball evaluations (--budget, 1 to 100000000, default 2500000, about a\n"
    "second's work), each one operation of the formula on a ball; the same N gives the same\n"
    "answer on every machine, and what it does not decide within them is uncertain, \"not\n"
    "decided within the budget\". A number beyond 10^(10^12) or below 10^-(10^12) is refused.\n"
    "\n"
    "--table prints CSV with the header x,f(x),f'(x) at N equally spaced x from XMin to\n"
    "XMax (N from 2 to 10000000, default 21), each x the double nearest to the exact grid\n"
    "point (0.3, not 0.30000000000000004): the true values of f and of its derivative there,\n"
    "each the nearest double; a value that is not defined, or not proven, is an empty cell.\n"
    "For example\n"
    "  curvana-plot --table --samples 3 --function 'Sin(x)*x/2' --xmin -10 --xmax 10\n"
    "prints x,f(x),f'(x), then -10,-2.720105554446849,4.4673682008269475 and\n"
    "0,0,0 and 10,-2.720105554446849,-4.4673682008269475.\n"
    "\n"
    "Both check the formula and the range as the plot does, with its messages (exit 2),\n"
    "but make no trial evaluation: Ln(x) from -10 is analysed where it is defined. Only\n"
    "--function, --xmin, --xmax, --output, --level and --budget (for --analyse) and\n"
    "--samples (for --table) go with them.\n"
    "Without --output, or with --output -, they print to standard output.\n";

namespace {

constexpr int DefaultSamples = 21;
constexpr int MaxSamples = 10000000;
constexpr int MaxBudget = 100000000;

struct TAnalysisOptions {
  bool Help = false;
  bool Table = false;
  std::string Mode;  // "--analyse" or "--table"
  std::string Function = "Sin(x)";
  std::string XMin = "-10", XMax = "10";
  std::optional<std::string> Output;
  std::optional<long> Samples;
  std::optional<std::string> Level;  // --level C, blanks removed
  std::optional<long> Budget;
};

// The options that take a value, so that a scan of the arguments skips it.
bool TakesValue(const std::string& arg) {
  return arg == "--function" || arg == "--xmin" || arg == "--xmax" || arg == "--ymin" ||
         arg == "--ymax" || arg == "--output" || arg == "--format" || arg == "--size" ||
         arg == "--font-size" || arg == "--samples" || arg == "--jobs" || arg == "--threads" ||
         arg == "--shard" || arg == "--level" || arg == "--budget";
}

// The mode the arguments name, when mode is none yet, for a message about an option met before
// it.
std::string ModeNamed(const std::vector<std::string>& args, std::string mode) {
  for (std::size_t j = 0; mode.empty() && j < args.size(); ++j) {
    if (args[j] == "--analyse" || args[j] == "--table") mode = args[j];
  }
  return mode;
}

// The message for the option just read when no analysis takes it: one of the run's, --jobs, or
// one of the plot's, each named with the mode (the one given or a later one).
std::string ForeignOptionError(const std::string& arg, const TArgumentCursor& args,
                               const std::string& mode, bool inJob) {
  if (inJob && (arg == "--jobs" || IsRunOption(arg)))
    return "option " + arg + " belongs to the run, not to a job";
  if (arg == "--jobs")
    return "option " + ModeNamed(args.Unread(), mode) +
           " cannot be used with --jobs: it belongs in the jobs";
  if (IsRunOption(arg)) return "option " + arg + " needs --jobs";
  if (TakesValue(arg) || arg == "--grid" || arg == "--no-grid" || arg == "--derivative" ||
      arg == "--eval")
    return "option " + arg + " cannot be used with " + ModeNamed(args.Unread(), mode);
  return UnknownArgumentError(arg);
}

// The value of option as a whole number from low to high, in digits alone and at most as many
// as high has, into number; false, with the message, for any other text.
bool ReadBoundedNumber(TArgumentCursor& args, const char* option, int low, int high,
                       std::optional<long>& number, std::string& error) {
  std::string text;
  if (!args.ReadValue(text, error)) return false;
  int value = 0;
  if (text.size() > std::to_string(high).size() || !ReadCount(text, high, value) || value < low ||
      value > high) {
    error = WholeNumberError(option, low, high, text);
    return false;
  }
  number = value;
  return true;
}


// --level C: a decimal number, blanks removed.
bool ReadLevel(TArgumentCursor& args, TAnalysisOptions& options, std::string& error) {
  std::string text;
  if (!args.ReadValue(text, error)) return false;
  std::string compact = text;
  RemoveSpaces(compact);
  if (!IsLevelText(compact)) {
    error = "option --level needs a decimal number, such as 0.5 or -2e3, not " + text;
    return false;
  }
  options.Level = compact;
  return true;
}


// Reads the option just read, and the value it takes, into options; false, with the reason in
// error, for a usage error, which every option of the plot or the run is here.
bool ReadAnalysisOption(const std::string& arg, TArgumentCursor& args, TAnalysisOptions& options,
                        bool inJob, std::string& error) {
  if (arg == "--analyse" || arg == "--table") {
    if (!options.Mode.empty() && options.Mode != arg) {
      error = "option " + arg + " cannot be used with " + options.Mode;
      return false;
    }
    options.Mode = arg;
    options.Table = arg == "--table";
    return true;
  }
  if (arg == "--function") return args.ReadValue(options.Function, error);
  if (arg == "--xmin") return args.ReadValue(options.XMin, error);
  if (arg == "--xmax") return args.ReadValue(options.XMax, error);
  if (arg == "--output") return ReadOutputName(args, options.Output, error);
  if (arg == "--samples")
    return ReadBoundedNumber(args, "--samples", 2, MaxSamples, options.Samples, error);
  if (arg == "--level") return ReadLevel(args, options, error);
  if (arg == "--budget")
    return ReadBoundedNumber(args, "--budget", 1, MaxBudget, options.Budget, error);
  error = ForeignOptionError(arg, args, options.Mode, inJob);
  return false;
}

// Reads the arguments of --analyse or --table, a command line's or a job's (inJob); nothing,
// with the reason in error, for a usage error.
std::optional<TAnalysisOptions> ParseAnalysisArguments(const std::vector<std::string>& args,
                                                       bool inJob, std::string& error) {
  TAnalysisOptions options;
  TArgumentCursor cursor(args);
  while (!cursor.AtEnd()) {
    const std::string& arg = cursor.NextOption();
    if (arg == "--help" || arg == "-h") {
      options.Help = true;
      return options;
    }
    if (!ReadAnalysisOption(arg, cursor, options, inJob, error)) return std::nullopt;
  }
  if (options.Samples && !options.Table) {
    error = "option --samples can be used only with --table";
    return std::nullopt;
  }
  if (options.Level && options.Table) {
    error = "option --level can be used only with --analyse";
    return std::nullopt;
  }
  if (options.Budget && options.Table) {
    error = "option --budget can be used only with --analyse";
    return std::nullopt;
  }
  return options;
}

// The double nearest to a range text that passed the plot update's range check.
double RangeValue(const std::string& text) {
  std::string compact = text;
  RemoveSpaces(compact);
  if (!compact.empty() && compact[0] == '+') compact.erase(0, 1);
  if (compact.empty()) return 0;
  double value = 0;
  const auto parsed = std::from_chars(compact.data(), compact.data() + compact.size(), value);
  // Out of the double's range the check has raised already; keep what was read.
  (void)parsed;
  return value;
}

// The shortest text that reads back as the same double; null for one that is not finite.
std::string NumberText(double value) { return std::isfinite(value) ? ShortestText(value) : "null"; }

std::string JsonString(const std::string& text) {
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
      quoted += escape;
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

std::string EnclosureJson(const TEnclosure& y) {
  return "{\"value\": " + NumberText(y.Value) + ", \"error\": " + NumberText(y.Error) + "}";
}

std::string FindingJson(const TFinding& finding, bool withKind) {
  std::string text = "{\"x\": " + NumberText(finding.X) + ", \"low\": " + NumberText(finding.Low) +
                     ", \"high\": " + NumberText(finding.High) + ", \"y\": " + EnclosureJson(finding.Y);
  if (withKind) text += ", \"kind\": " + JsonString(KindText(finding.Kind));
  return text + "}";
}

std::string ExtremeValueJson(const std::optional<TExtremeValue>& value) {
  if (!value) return "null";
  return "{\"x\": " + NumberText(value->X) + ", \"low\": " + NumberText(value->Low) +
         ", \"high\": " + NumberText(value->High) + ", \"y\": " + EnclosureJson(value->Y) + "}";
}

// A JSON array of the items, one to a line.
template <class Item, class Format>
std::string JsonArray(const std::vector<Item>& items, Format format) {
  if (items.empty()) return "[]";
  std::string text = "[\n";
  for (std::size_t i = 0; i < items.size(); ++i) {
    text += "    " + format(items[i]);
    text += i + 1 < items.size() ? ",\n" : "\n";
  }
  return text + "  ]";
}

// The analysis as JSON, with the level's text and solutions when --level asked for them.
std::string AnalysisJson(const std::string& function, double xmin, double xmax,
                         const TAnalysis& analysis, const std::optional<std::string>& level,
                         const std::vector<TFinding>& solutions) {
  std::string text = "{\n";
  text += "  \"function\": " + JsonString(function) + ",\n";
  text += "  \"xmin\": " + NumberText(xmin) + ",\n";
  text += "  \"xmax\": " + NumberText(xmax) + ",\n";
  text += "  \"roots\": " + JsonArray(analysis.Roots, [](const TFinding& f) { return FindingJson(f, true); }) + ",\n";
  text += "  \"extrema\": " + JsonArray(analysis.Extrema, [](const TFinding& f) { return FindingJson(f, true); }) + ",\n";
  text += "  \"inflections\": " + JsonArray(analysis.Inflections, [](const TFinding& f) { return FindingJson(f, false); }) + ",\n";
  text += "  \"gaps\": " + JsonArray(analysis.Gaps, [](const TGap& gap) {
    std::string item = "{\"low\": " + NumberText(gap.Low) + ", \"high\": " + NumberText(gap.High) +
                       ", \"kind\": " + JsonString(KindText(gap.Kind));
    if (gap.Kind == TGapKind::Pole) item += ", \"sides\": " + JsonString(KindText(gap.Sides));
    if (gap.Limit) item += ", \"limit\": " + EnclosureJson(*gap.Limit);
    if (gap.Left) item += ", \"left\": " + EnclosureJson(*gap.Left) + ", \"right\": " + EnclosureJson(*gap.Right);
    return item + ", \"proven\": " + (gap.Proven ? "true" : "false") + "}";
  }) + ",\n";
  text += "  \"uncertain\": " + JsonArray(analysis.Uncertain, [](const TUncertainRegion& region) {
    return "{\"low\": " + NumberText(region.Low) + ", \"high\": " + NumberText(region.High) +
           ", \"search\": " + JsonString(KindText(region.Search)) + ", \"reason\": " + JsonString(region.Reason) + "}";
  }) + ",\n";
  text += "  \"highest\": " + ExtremeValueJson(analysis.Highest) + ",\n";
  text += "  \"lowest\": " + ExtremeValueJson(analysis.Lowest) + ",\n";
  const TIntegral& integral = analysis.Integral;
  text += "  \"integral\": ";
  text += integral.Value ? EnclosureJson(*integral.Value)
                         : "{\"value\": null, \"reason\": " + JsonString(integral.Reason) +
                               ", \"proven\": " + (integral.Proven ? "true" : "false") + "}";
  if (level) {
    text += ",\n  \"level\": " + JsonString(*level) + ",\n";
    text += "  \"solutions\": " + JsonArray(solutions, [](const TFinding& f) { return FindingJson(f, true); });
  }
  return text + "\n}\n";
}

// Writes bytes to the output: a file replaced whole, or standard output.
bool WriteOutput(const TAnalysisOptions& options, std::string_view bytes, TCommandSink& sink) {
  if (options.Output && *options.Output != "-") {
    try {
      sink.WriteFile(*options.Output, bytes);
      return true;
    } catch (const std::exception& error) {
      sink.Tell(error.what(), false);
      return false;
    }
  }
  return sink.WriteOut(bytes);
}

// Writes the table: to standard output in chunks as the rows come, so that millions of rows
// need no more memory than a chunk; into a file whole, as a file is replaced only once complete.
bool WriteTable(const TAnalysisOptions& options, TPointEvaluator& evaluator, TCommandSink& sink) {
  constexpr std::size_t Chunk = std::size_t{1} << 20;
  const bool toFile = options.Output && *options.Output != "-";
  const auto samples = static_cast<std::uint32_t>(options.Samples.value_or(DefaultSamples));
  std::string text = TableHeader(',');
  text.reserve(toFile ? static_cast<std::size_t>(samples) * 48 : Chunk + 128);
  const TExactDecimal low = ReadExactDecimal(options.XMin), high = ReadExactDecimal(options.XMax);
  const std::uint32_t last = samples - 1;
  for (std::uint32_t i = 0; i < samples; ++i) {
    // x = xmin + i (xmax - xmin) / (N - 1) = (xmin (N - 1 - i) + xmax i) / (N - 1), exactly.
    const double x = NearestDoubleOf({{low, last - i}, {high, i}}, last);
    AppendTableRow(text, x, evaluator.ValueAt(x), ',');
    if (!toFile && text.size() >= Chunk) {
      if (!WriteOutput(options, text, sink)) return false;
      text.clear();
    }
  }
  return WriteOutput(options, text, sink);
}

// The solutions of f(x) = level over [xmin, xmax] within the budget, the roots of LevelFormula,
// which is f itself for level 0; the regions where they are not decided join analysis's
// uncertain regions.
// Nothing, with error set, when that formula cannot be analysed.
std::optional<std::vector<TFinding>> SolveLevel(const TAnalysisLibrary& library,
                                                const std::string& formula,
                                                const std::string& level, double xmin,
                                                double xmax, const TAnalysisBudget& budget,
                                                TAnalysis& analysis, std::string& error) {
  const std::string shifted = LevelFormula(formula, level);
  std::optional<TAnalysis> roots;
  if (shifted != formula) {
    auto engine = std::make_unique<TFormulaEngine>();
    const TCheckedFormula checked = TranslateChecked(*engine, shifted, TEmptyFormula::Refused);
    if (!checked.Translation) {
      error = checked.Refusal;
      return std::nullopt;
    }
    roots = library.Analyse(*checked.Translation, xmin, xmax, budget, error);
    if (!roots) return std::nullopt;
  }
  TLevelSolutions solutions = LevelSolutionsOf(roots ? *roots : analysis, level);
  analysis.Uncertain.insert(analysis.Uncertain.end(), solutions.Undecided.begin(),
                            solutions.Undecided.end());
  std::stable_sort(analysis.Uncertain.begin(), analysis.Uncertain.end(),
                   [](const TUncertainRegion& a, const TUncertainRegion& b) {
                     if (a.Low != b.Low) return a.Low < b.Low;
                     if (a.High != b.High) return a.High < b.High;
                     return a.Search < b.Search;
                   });
  return std::move(solutions.Solutions);
}

// --analyse of a checked formula (blanks removed) and its translation over [xmin, xmax], with
// the solutions of --level; the exit status.
int RunAnalyse(const TAnalysisOptions& options, const TAnalysisLibrary& library,
               const TTranslationView& translation, const std::string& formula, double xmin,
               double xmax, TCommandSink& sink) {
  std::string error;
  TAnalysisBudget budget;
  if (options.Budget) budget.Evaluations = *options.Budget;
  std::optional<TAnalysis> analysis = library.Analyse(translation, xmin, xmax, budget, error);
  if (!analysis) {
    sink.Tell(error, false);
    return ExitRefused;
  }
  std::vector<TFinding> solutions;
  if (options.Level) {
    std::optional<std::vector<TFinding>> solved =
        SolveLevel(library, formula, *options.Level, xmin, xmax, budget, *analysis, error);
    if (!solved) {
      sink.Tell(error, false);
      return ExitRefused;
    }
    solutions = std::move(*solved);
  }
  return WriteOutput(options,
                     AnalysisJson(options.Function, xmin, xmax, *analysis, options.Level, solutions),
                     sink)
             ? ExitSuccess
             : ExitRaised;
}

int RunChecked(const TAnalysisOptions& options, TCommandSink& sink) {
  // The plot update's checks, with its Y range at its defaults, but no trial evaluation.
  std::array<long double, 4> values{};
  if (std::optional<std::string> refusal =
          CheckRangeTexts({options.XMin, options.XMax, "-10", "10"}, values)) {
    sink.Tell(*refusal, false);
    return ExitRefused;
  }
  const Real48 xMin(values[0]), xMax(values[1]), yMin(values[2]), yMax(values[3]);
  if (std::optional<std::string> refusal = CheckRangeOrder(xMin, xMax, yMin, yMax)) {
    sink.Tell(*refusal, false);
    return ExitRefused;
  }
  std::string formula = options.Function;
  RemoveSpaces(formula);
  auto engine = std::make_unique<TFormulaEngine>();
  const TCheckedFormula checked = TranslateChecked(*engine, formula, TEmptyFormula::Refused);
  if (!checked.Translation) {
    sink.Tell(checked.Refusal, false);
    return ExitRefused;
  }
  const TTranslationView& translation = *checked.Translation;

  std::string error;
  const TAnalysisLibrary* loaded = LoadAnalysisLibrary(error);
  if (!loaded) {
    sink.Tell(error, true);
    return ExitRaised;
  }
  const TAnalysisLibrary& library = *loaded;
  if (options.Table) {
    std::unique_ptr<TPointEvaluator> evaluator = library.MakePointEvaluator(translation, error);
    if (!evaluator) {
      sink.Tell(error, false);
      return ExitRefused;
    }
    return WriteTable(options, *evaluator, sink) ? ExitSuccess : ExitRaised;
  }
  return RunAnalyse(options, library, translation, formula, RangeValue(options.XMin),
                    RangeValue(options.XMax), sink);
}

// Standard output and standard error, for a command line.
class TStandardSink final : public TCommandSink {
 public:
  bool WriteOut(std::string_view bytes) override {
    const int error = WriteAllBytes(STDOUT_FILENO, bytes);
    if (error != 0)
      Tell("cannot write to standard output: " + std::generic_category().message(error), true);
    return error == 0;
  }
  void WriteFile(const std::string& file, std::string_view bytes) override {
    WriteFileBytes(file, bytes);
  }
  void Tell(const std::string& text, bool ofTool) override {
    // Appended piece by piece: GCC 12 warns wrongly of overlapping copies in "..." + text.
    std::string line = ofTool ? "curvana-plot: " : "";
    line += text;
    std::fprintf(stderr, "%s\n", OneLine(std::move(line)).c_str());
  }
  bool SkipsOutput(const std::string&) override { return false; }
};

}  // namespace

bool AsksForAnalysis(const std::vector<std::string>& args) {
  bool asked = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--eval") break;  // every argument after it is a value of x
    if (arg == "--analyse" || arg == "--table") asked = true;
    if (TakesValue(arg)) ++i;
  }
  return asked;
}

int RunAnalysis(const std::vector<std::string>& args, const std::string& helpText, bool inJob,
                TCommandSink& sink) {
  std::string error;
  const std::optional<TAnalysisOptions> options = ParseAnalysisArguments(args, inJob, error);
  if (!options) {
    sink.Tell(error, true);
    return ExitUsage;
  }
  if (options->Help) return sink.WriteOut(helpText) ? ExitSuccess : ExitRaised;
  if (options->Output && *options->Output != "-" && sink.SkipsOutput(*options->Output))
    return ExitSuccess;
  try {
    return RunChecked(*options, sink);
  } catch (const std::exception& failure) {
    sink.Tell(failure.what(), false);
    return ExitRaised;
  }
}

int RunAnalysisCommand(const std::vector<std::string>& args, const std::string& helpText) {
  TStandardSink sink;
  const int status = RunAnalysis(args, helpText, false, sink);
  if (status == ExitUsage) std::fprintf(stderr, "\n%s", helpText.c_str());
  return status;
}
