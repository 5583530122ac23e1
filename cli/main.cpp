// curvana-plot: the formula engine and the window's plot update from the command line, without
// a window or a display.
//
//   curvana-plot [--function TEXT] --eval X [X ...]
//       one line per X: the formula's value, or the text of the error it raised.
//   curvana-plot [--function TEXT] [--xmin TEXT] [--xmax TEXT] [--ymin TEXT] [--ymax TEXT]
//                [--grid | --no-grid] [--derivative] [--points] [--size WIDTHxHEIGHT]
//                [--font-size N] [--output FILE|-] [--format bmp|png|svg]
//       the window's plot update on the five texts; the picture goes to FILE, or to stdout.
//   curvana-plot --jobs FILE|- [--threads N] [--shard K/N] [--progress | --no-progress]
//                [--skip-existing]
//       one command line a line (the options above, or those of --analyse and --table, which
//       analyse.h runs), on every core.
//
// Exit status: 0 success, 1 usage error, 2 the plot update refused the input (its message is
// the only line on stderr), 3 an error was raised (its text is on stderr, or on the X's line) or
// the output could not be written.
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <unistd.h>

#include "analysecommand.h"
#include "canvas.h"
#include "commandline.h"
#include "curvanaversion.h"
#include "diagram.h"
#include "filewrite.h"
#include "formula.h"
#include "jobrun.h"
#include "analysisdoor.h"
#include "fieldtable.h"
#include "plotunit.h"
#include "pointmarks.h"
#include "real.h"
#include "valuetable.h"

namespace {

constexpr char HelpText[] =
    "Usage:\n"
    "  curvana-plot [--function TEXT] --eval X [X ...]\n"
    "  curvana-plot [--function TEXT] [--xmin TEXT] [--xmax TEXT] [--ymin TEXT] [--ymax TEXT]\n"
    "               [--grid | --no-grid] [--derivative] [--points] [--size WIDTHxHEIGHT]\n"
    "               [--font-size N] [--output FILE|-] [--format bmp|png|svg]\n"
    "  curvana-plot --jobs FILE|- [--threads N] [--shard K/N]\n"
    "               [--progress | --no-progress] [--skip-existing]\n"
    "  curvana-plot --help | --version\n"
    "\n"
    "Evaluating (--eval): every argument after --eval is a value of x. The formula (default\n"
    "Sin(x)) has its blanks removed and is translated once; then one line per X is printed:\n"
    "the value as the shortest decimal text that reads back to the same number, or the text of\n"
    "the error raised. The window's input checks do not apply: ^ is accepted and every variable\n"
    "other than x is 0. An X that is no decimal number, or empty, gives the line \"Invalid\n"
    "number X\".\n"
    "\n"
    "Plotting: the window's plot update runs on the five texts exactly as typed (defaults\n"
    "Sin(x), -10, 10, -10, 10, grid on) and draws its picture; --derivative then draws the\n"
    "derivative in red as the Derivative button does, and --points marks the proven points\n"
    "of interest over it as the window's \"Points of interest\" does: a ring at a root, a\n"
    "triangle up or down at a maximum or minimum, a diamond at an inflection, a dashed line\n"
    "at a pole, a light hatch along the X axis where the analysis is uncertain. --size draws the picture at WIDTH x\n"
    "HEIGHT pixels (default 529x353, the window's) with the window's layout rules, and\n"
    "--font-size sets the height in pixels of the tick labels and axis names (1 to 255,\n"
    "default 20), which also sets the margins. A size above 10000 either way, or one that\n"
    "leaves no plot area inside the margins, is refused before anything is drawn.\n"
    "\n"
    "The picture is written to FILE whatever the outcome, or to standard output for\n"
    "--output -; without --output nothing is written. --format chooses BMP, PNG or SVG;\n"
    "without it FILE is PNG when its name ends in .png, SVG when it ends in .svg, BMP\n"
    "otherwise, and standard output gets BMP. The SVG is drawn by the same drawing calls as\n"
    "the bitmap, its text set in Times New Roman (or Liberation Serif, or serif). An\n"
    "existing file is replaced only once the new picture is complete on disk, keeping its\n"
    "permissions; a device or a fifo is written to as it is, and /dev/stdout, /dev/fd/N and\n"
    "/proc/self/fd/N to that descriptor. A signal that ends the tool while it writes leaves\n"
    "no temporary file. The window's settings are neither read nor written.\n"
    "\n"
    "Jobs (--jobs): FILE (- for standard input) holds one job a line: the options of one\n"
    "command (a plot, --eval, --analyse or --table), quoted as a shell quotes them (\"...\",\n"
    "'...', backslashes; nothing is expanded). Blank lines and lines starting with # are\n"
    "skipped. The jobs run on --threads threads (default one per core) and give the same\n"
    "bytes for any count. Standard output (--output -, --eval, an analysis without a file)\n"
    "is held until its turn and comes in the order of the lines; each message goes to\n"
    "stderr as \"line N: MESSAGE\", and the last line lists the failed lines. --shard K/N\n"
    "runs only the jobs whose index (from 0, blank and comment lines not counted) modulo N\n"
    "is K, so that N tasks of an array job cover the file. --skip-existing skips the jobs whose\n"
    "output file exists. The files of jobs that finish together are made durable with one\n"
    "syncfs, then renamed in the order of the lines. A progress line is drawn when stderr is\n"
    "a terminal (--progress forces it, --no-progress hides it). The status is the highest of\n"
    "the jobs'. SIGTERM, SIGINT or SIGHUP let the jobs in progress end, then end the run by\n"
    "that signal.\n"
    "\n"
    "Options taking a value take the next argument as it stands (--xmin -5); the last of a\n"
    "repeated option counts.\n"
    "\n"
    "Exit status: 0 success; 1 usage error; 2 the input was refused, its message is the only\n"
    "line on stderr; 3 an error was raised: on an X's line, or its text on stderr; or the\n"
    "output could not be written.\n";

// The name --output takes for standard output.
constexpr char StandardOutputName[] = "-";

// What the command line asks for.
struct TPlotOptions {
  bool Help = false;
  bool Version = false;
  bool Evaluate = false;
  std::vector<std::string> Points;  // the X texts of --eval
  // The window's first-run values.
  std::string Function{FieldTable[0].Default};
  std::string XMin{FieldTable[1].Default}, XMax{FieldTable[2].Default};
  std::string YMin{FieldTable[3].Default}, YMax{FieldTable[4].Default};
  bool Setka = FieldTable[SetkaRow].Default == "1";
  bool Derivative = false;
  bool PointsOfInterest = FieldTable[PointsOfInterestRow].Default == "1";  // --points
  std::optional<std::string> Output;
  std::optional<TPictureFormat> Format;  // --format; otherwise by the output's name
  int Width = DiagramWidth, Height = DiagramHeight;
  std::uint8_t FontSize = PlotFontSize;
  std::string SizeText;  // --size as given, for its messages
  std::string PlottingOption;  // the first plotting option given, which --eval excludes
  // --jobs and the options of its run; RunOption is the first of those given, CommandOption
  // the first option of a command, which --jobs excludes.
  std::optional<std::string> Jobs;
  TJobRun Run{.Threads = 0};  // 0 threads: one per core
  bool SkipExisting = false;
  std::string RunOption, CommandOption;
};

// The most threads --threads takes.
constexpr int MaxJobThreads = 1024;

// K/N of --shard: two decimal numbers, 0 <= K < N.
bool ParseShard(const std::string& text, std::uint64_t& index, std::uint64_t& count) {
  const char* end = text.data() + text.size();
  const auto first = std::from_chars(text.data(), end, index);
  if (first.ec != std::errc() || first.ptr == end || *first.ptr != '/') return false;
  const auto second = std::from_chars(first.ptr + 1, end, count);
  return second.ec == std::errc() && second.ptr == end && count > 0 && index < count &&
         text.find_first_not_of("0123456789/") == std::string::npos;
}

// The largest picture either way: 10000 x 10000 pixels are 400 MB of bitmap.
constexpr int MaxPictureSide = 10000;

// Whether the diagram's layout fits the size: a plot area at least one pixel wide and high
// inside the margins the font size sets; false, with the reason in error, when not.
bool CheckSize(const TPlotOptions& options, std::string& error) {
  const std::string size = !options.SizeText.empty() ? options.SizeText
                                                     : std::to_string(options.Width) + "x" +
                                                           std::to_string(options.Height);
  if (options.Width > MaxPictureSide || options.Height > MaxPictureSide) {
    error = "size " + size + " is too large: at most " + std::to_string(MaxPictureSide) +
            " pixels either way";
    return false;
  }
  // The margins do not depend on the size, so the plot area's extents at size 0 give the
  // smallest size that leaves one pixel.
  const TRect margins = LayoutFor(0, 0, options.FontSize).PlotRect;
  const int minWidth = 1 - (margins.Right - margins.Left);
  const int minHeight = 1 - (margins.Bottom - margins.Top);
  if (options.Width < minWidth || options.Height < minHeight) {
    error = "size " + size + " leaves no room for the plot area inside the margins: with font size " +
            std::to_string(options.FontSize) + " the width must be at least " +
            std::to_string(minWidth) + " and the height at least " + std::to_string(minHeight);
    return false;
  }
  return true;
}

// Reads the option just read, and the value it takes, into options; false, with the reason in
// error, for a usage error. One reader serves the options named alike.
using TReadOption = bool (*)(const std::string& option, TArgumentCursor& args,
                             TPlotOptions& options, std::string& error);

// --help, -h, --version: nothing after them is read.
bool ReadHelp(const std::string& option, TArgumentCursor& args, TPlotOptions& options,
              std::string&) {
  (option == "--version" ? options.Version : options.Help) = true;
  args.SkipRest();
  return true;
}

// --function.
bool ReadFunction(const std::string&, TArgumentCursor& args, TPlotOptions& options,
                  std::string& error) {
  return args.ReadValue(options.Function, error);
}

// --xmin, --xmax, --ymin, --ymax: the range texts, as typed.
bool ReadRange(const std::string& option, TArgumentCursor& args, TPlotOptions& options,
               std::string& error) {
  std::string& field = option == "--xmin"   ? options.XMin
                       : option == "--xmax" ? options.XMax
                       : option == "--ymin" ? options.YMin
                                            : options.YMax;
  return args.ReadValue(field, error);
}

// --grid, --no-grid, --derivative, --points: switches, without a value.
bool ReadSwitch(const std::string& option, TArgumentCursor&, TPlotOptions& options,
                std::string&) {
  if (option == "--derivative") {
    options.Derivative = true;
  } else if (option == "--points") {
    options.PointsOfInterest = true;
  } else {
    options.Setka = option == "--grid";
  }
  return true;
}

// --output.
bool ReadOutput(const std::string&, TArgumentCursor& args, TPlotOptions& options,
                std::string& error) {
  return ReadOutputName(args, options.Output, error);
}

// --format: bmp, png or svg.
bool ReadFormat(const std::string&, TArgumentCursor& args, TPlotOptions& options,
                std::string& error) {
  std::string format;
  if (!args.ReadValue(format, error)) return false;
  options.Format.reset();
  for (const TPictureFormat named : {TPictureFormat::Bmp, TPictureFormat::Png, TPictureFormat::Svg})
    if (format == PictureFormatName(named)) options.Format = named;
  if (!options.Format) error = "option --format needs bmp, png or svg, not " + format;
  return options.Format.has_value();
}

// --size WIDTHxHEIGHT; whether the layout fits it is checked once every option is read.
bool ReadSize(const std::string&, TArgumentCursor& args, TPlotOptions& options,
              std::string& error) {
  std::string size;
  if (!args.ReadValue(size, error)) return false;
  const std::size_t cross = size.find('x');
  if (cross == std::string::npos ||
      !ReadCount(size.substr(0, cross), MaxPictureSide, options.Width) ||
      !ReadCount(size.substr(cross + 1), MaxPictureSide, options.Height)) {
    error = "option --size needs WIDTHxHEIGHT in pixels, such as 529x353, not " + size;
    return false;
  }
  options.SizeText = size;
  return true;
}

// The value of option as a whole number from 1 to limit into number; false, with the message,
// for any other text.
bool ReadWholeNumber(const std::string& option, TArgumentCursor& args, int limit, int& number,
                     std::string& error) {
  std::string text;
  if (!args.ReadValue(text, error)) return false;
  if (!ReadCount(text, limit, number) || number < 1 || number > limit) {
    error = WholeNumberError(option, 1, limit, text);
    return false;
  }
  return true;
}

// --font-size, 1 to 255.
bool ReadFontSize(const std::string& option, TArgumentCursor& args, TPlotOptions& options,
                  std::string& error) {
  int fontSize = 0;
  if (!ReadWholeNumber(option, args, UINT8_MAX, fontSize, error)) return false;
  options.FontSize = static_cast<std::uint8_t>(fontSize);
  return true;
}

// --eval: every argument left is a value of x.
bool ReadEval(const std::string&, TArgumentCursor& args, TPlotOptions& options,
              std::string& error) {
  options.Evaluate = true;
  options.Points = args.ReadRest();
  if (options.Points.empty()) error = "option --eval needs at least one value of x";
  return !options.Points.empty();
}

// --jobs FILE, or - for standard input.
bool ReadJobs(const std::string&, TArgumentCursor& args, TPlotOptions& options,
              std::string& error) {
  return args.ReadFileName(options.Jobs, "option --jobs needs a file name, or - for standard input",
                           error);
}

// --threads, 1 to MaxJobThreads.
bool ReadThreads(const std::string& option, TArgumentCursor& args, TPlotOptions& options,
                 std::string& error) {
  int threads = 0;
  if (!ReadWholeNumber(option, args, MaxJobThreads, threads, error)) return false;
  options.Run.Threads = static_cast<unsigned>(threads);
  return true;
}

// --shard K/N.
bool ReadShard(const std::string&, TArgumentCursor& args, TPlotOptions& options,
               std::string& error) {
  std::string text;
  if (!args.ReadValue(text, error)) return false;
  if (!ParseShard(text, options.Run.ShardIndex, options.Run.ShardCount)) {
    error = "option --shard needs K/N with 0 <= K < N, such as 0/4, not " + text;
    return false;
  }
  return true;
}

// --progress, --no-progress, --skip-existing: the run's switches.
bool ReadRunSwitch(const std::string& option, TArgumentCursor&, TPlotOptions& options,
                   std::string&) {
  if (option == "--skip-existing") {
    options.SkipExisting = true;
  } else {
    options.Run.Progress = option == "--progress" ? TJobProgress::Always : TJobProgress::Never;
  }
  return true;
}

// An option the plot, --eval and --jobs know. A plotting one cannot go with --eval.
struct TPlotOption {
  std::string_view Name;
  bool Plotting;
  TReadOption Read;
};

constexpr TPlotOption PlotOptions[] = {
    {"--help", false, ReadHelp},         {"-h", false, ReadHelp},
    {"--version", false, ReadHelp},      {"--function", false, ReadFunction},
    {"--xmin", true, ReadRange},         {"--xmax", true, ReadRange},
    {"--ymin", true, ReadRange},         {"--ymax", true, ReadRange},
    {"--grid", true, ReadSwitch},        {"--no-grid", true, ReadSwitch},
    {"--derivative", true, ReadSwitch},  {"--points", true, ReadSwitch},
    {"--output", true, ReadOutput},      {"--format", true, ReadFormat},
    {"--size", true, ReadSize},          {"--font-size", true, ReadFontSize},
    {"--eval", false, ReadEval},         {"--jobs", false, ReadJobs},
    {"--threads", false, ReadThreads},   {"--shard", false, ReadShard},
    {"--progress", false, ReadRunSwitch}, {"--no-progress", false, ReadRunSwitch},
    {"--skip-existing", false, ReadRunSwitch},
};

// Whether the options read go together: the run's options only with --jobs and never in a job
// (inJob), no option of a command beside --jobs, no plotting option beside --eval, and a size
// the layout fits; false, with the reason in error, when not.
bool CheckCombination(const TPlotOptions& options, bool inJob, std::string& error) {
  if (inJob && (options.Jobs || !options.RunOption.empty())) {
    error = "option " + (options.Jobs ? std::string("--jobs") : options.RunOption) +
            " belongs to the run, not to a job";
    return false;
  }
  if (options.Jobs) {
    if (options.CommandOption.empty()) return true;
    error = "option " + options.CommandOption +
            " cannot be used with --jobs: it belongs in the jobs";
    return false;
  }
  if (!options.RunOption.empty()) {
    error = "option " + options.RunOption + " needs --jobs";
    return false;
  }
  if (options.Evaluate && !options.PlottingOption.empty()) {
    error = "option " + options.PlottingOption + " cannot be used with --eval";
    return false;
  }
  return options.Evaluate || CheckSize(options, error);
}

// Reads the arguments after the program name, or a job's (inJob), which may not hold the options
// of a run; nothing, with the reason in error, for a usage error.
std::optional<TPlotOptions> ParseArguments(const std::vector<std::string>& args,
                                           std::string& error, bool inJob = false) {
  TPlotOptions options;
  TArgumentCursor cursor(args);
  while (!cursor.AtEnd()) {
    const std::string& arg = cursor.NextOption();
    const bool runOption = IsRunOption(arg);
    if (runOption && options.RunOption.empty()) options.RunOption = arg;
    if (!runOption && arg != "--jobs" && options.CommandOption.empty()) options.CommandOption = arg;
    const auto known = std::find_if(std::begin(PlotOptions), std::end(PlotOptions),
                                    [&](const TPlotOption& option) { return option.Name == arg; });
    if (known == std::end(PlotOptions)) {
      error = UnknownArgumentError(arg);
      return std::nullopt;
    }
    if (known->Plotting && options.PlottingOption.empty()) options.PlottingOption = arg;
    if (!known->Read(arg, cursor, options, error)) return std::nullopt;
  }
  if (options.Help || options.Version) return options;
  if (!CheckCombination(options, inJob, error)) return std::nullopt;
  return options;
}

// Appends text to stream as one line of its own.
void PrintLine(std::string& stream, const std::string& text) {
  stream += OneLine(text);
  stream += '\n';
}

// Writes all of bytes to standard output; false, with the reason told on stderr, when it cannot.
// Standard output is written with write(2) alone, so no stdio buffer can hide a failure.
bool WriteStandardOutput(std::string_view bytes) {
  const int error = WriteAllBytes(STDOUT_FILENO, bytes);
  if (error == 0) return true;
  std::fprintf(stderr, "curvana-plot: cannot write to standard output: %s\n",
               std::generic_category().message(error).c_str());
  return false;
}

// --eval: one line per X for stdout, evaluated by engine.
TJobResult RunEvaluation(const TPlotOptions& options, TFormulaEngine& engine) {
  std::string formula = options.Function;
  RemoveSpaces(formula);
  // A formula the translator refuses fails at every X with the same text; evaluating it
  // anyway could meet a half-written translation.
  std::optional<std::string> translationError;
  try {
    engine.SetFormula(formula);
  } catch (const std::exception& error) {
    translationError = error.what();
  }

  bool allEvaluated = true;
  std::string lines;
  for (const std::string& point : options.Points) {
    std::string line;
    long double x = 0;
    bool evaluated = false;
    // An empty or blank X, as an unset shell variable gives, is no number, though ParseDecimal
    // reads it as 0 the way the range fields take it.
    const bool blank = point.find_first_not_of(' ') == std::string::npos;
    if (translationError) {
      line = *translationError;
    } else if (blank || !ParseDecimal(point, x)) {
      line = "Invalid number " + point;
    } else {
      try {
        line = ShortestText(engine.EvaluateAtX(Real48(x)).ToDouble());
        evaluated = true;
      } catch (const std::exception& error) {
        line = error.what();
      }
    }
    allEvaluated = allEvaluated && evaluated;
    lines += OneLine(line);
    lines += '\n';
  }
  return {allEvaluated ? ExitSuccess : ExitRaised, std::move(lines), {}, false};
}

// Whether --skip-existing finds the output file there; a link is followed, so one that leads
// nowhere is no output yet.
bool FileExists(const std::string& file) {
  struct stat status {};
  return ::stat(file.c_str(), &status) == 0;
}

// Runs commands, each one's options parsed from its arguments, reusing the window's logic, its
// diagram and its canvas while the picture's size stays, and the formula engine of --eval.
class TPlotWorker final : public TJobWorker {
 public:
  // batchFiles: the files go into each result's TFileBatch for the run to commit, rather than
  // being put in place one by one. leavesPictures (with batchFiles): the pictures' files are left
  // in the result for the run to write, so that a lone worker goes on drawing meanwhile.
  TPlotWorker(bool skipExisting, bool batchFiles, bool leavesPictures = false)
      : skipExisting_(skipExisting), batchFiles_(batchFiles), leavesPictures_(leavesPictures) {}
  TPlotWorker(const TPlotWorker&) = delete;
  TPlotWorker& operator=(const TPlotWorker&) = delete;
  // A worker ends on the thread it ran on, which is when the analysis' caches of that thread go.
  ~TPlotWorker() override {
    if (analysed_) ReleaseAnalysisThreadMemory();
  }

  TJobResult Run(const std::vector<std::string>& words) override {
    if (AsksForAnalysis(words)) {
      analysed_ = true;
      TJobResult result{ExitSuccess, {}, {}, false};
      TResultSink sink(result, skipExisting_, batchFiles_);
      result.Status = RunAnalysis(words, std::string(HelpText) + AnalysisHelpText, true, sink);
      return result;
    }
    std::string error;
    const std::optional<TPlotOptions> options = ParseArguments(words, error, true);
    if (options) return RunCommand(*options);
    TJobResult result{ExitUsage, {}, {}, false};
    PrintLine(result.Err, error);
    return result;
  }

  // What one command line asks for; its output and messages are the result's.
  TJobResult RunCommand(const TPlotOptions& options) {
    if (options.Help) return {ExitSuccess, std::string(HelpText) + AnalysisHelpText, {}, false};
    if (options.Version) return {ExitSuccess, VersionText("curvana-plot"), {}, false};
    if (skipExisting_ && options.Output && *options.Output != StandardOutputName &&
        FileExists(*options.Output))
      return {ExitSuccess, {}, {}, true};
    if (options.Evaluate) {
      if (!engine_) engine_ = std::make_unique<TFormulaEngine>();
      TJobResult result = RunEvaluation(options, *engine_);
      // A refused translation may leave its list half written: the next job starts anew.
      if (result.Status != ExitSuccess) engine_.reset();
      return result;
    }
    return RunPlot(options);
  }

 private:
  // The plotting mode.
  TJobResult RunPlot(const TPlotOptions& options) {
    if (!unit_ || unit_->DiagramImage1().Width() != options.Width ||
        unit_->DiagramImage1().Height() != options.Height || fontSize_ != options.FontSize) {
      unit_.reset();
      unit_ = std::make_unique<TPlotUnit>(options.Width, options.Height, options.FontSize);
      fontSize_ = options.FontSize;
    }
    TJobResult result{ExitSuccess, {}, {}, false};
    int& status = result.Status;
    std::optional<std::string> refusal;
    try {
      refusal = unit_->UpDateImage1(
          {options.Function, options.XMin, options.XMax, options.YMin, options.YMax},
          options.Setka);
      if (options.Derivative && !refusal && unit_->FormulaValid()) unit_->Button3Click();
      if (options.PointsOfInterest && !refusal && unit_->FormulaValid()) {
        analysed_ = true;
        ShowPoints(*unit_);
      }
    } catch (const std::exception& error) {
      PrintLine(result.Err, error.what());
      status = ExitRaised;
    }
    // The refusal is the report.
    if (refusal) {
      PrintLine(result.Err, *refusal);
      status = ExitRefused;
    }
    if (options.Output) {
      const TCanvas& picture = unit_->DiagramImage1().Canvas();
      try {
        if (*options.Output == StandardOutputName) {
          result.Out = picture.Encode(options.Format.value_or(TPictureFormat::Bmp));
        } else if (batchFiles_) {
          std::string bytes =
              picture.Encode(options.Format.value_or(PictureFormatFor(*options.Output)));
          if (leavesPictures_)
            result.Unwritten.emplace_back(*options.Output, std::move(bytes));
          else
            result.Files.Add(*options.Output, bytes);
        } else {
          picture.SaveToFile(*options.Output,
                             options.Format.value_or(PictureFormatFor(*options.Output)));
        }
      } catch (const std::exception& error) {
        PrintLine(result.Err, error.what());
        status = ExitRaised;
      }
    }
    // Whatever an error interrupted is not carried into the next job.
    if (status == ExitRaised) unit_.reset();
    return result;
  }

  // The marks of the view's analysis, waited for, as the window draws them once they come.
  static void ShowPoints(TPlotUnit& unit) {
    std::string refusal;
    const std::optional<TAnalysis> analysis = AnalyseFormula(
        unit.PlottedFormula(), unit.DiagramImage1().XMin, unit.DiagramImage1().XMax, refusal);
    if (!analysis) throw std::runtime_error("curvana-plot: no points of interest: " + refusal);
    unit.ShowAnalysis(*analysis);
  }

  // A job's output and messages, kept in its result for their turn.
  class TResultSink final : public TCommandSink {
   public:
    TResultSink(TJobResult& result, bool skipExisting, bool batchFiles)
        : result_(result), skipExisting_(skipExisting), batchFiles_(batchFiles) {}
    bool WriteOut(std::string_view bytes) override {
      result_.Out += bytes;
      return true;
    }
    void WriteFile(const std::string& file, std::string_view bytes) override {
      if (batchFiles_) {
        result_.Files.Add(file, bytes);
      } else {
        WriteFileBytes(file, bytes);
      }
    }
    void Tell(const std::string& text, bool) override { PrintLine(result_.Err, text); }
    bool SkipsOutput(const std::string& file) override {
      result_.Skipped = skipExisting_ && FileExists(file);
      return result_.Skipped;
    }

   private:
    TJobResult& result_;
    const bool skipExisting_, batchFiles_;
  };

  const bool skipExisting_, batchFiles_, leavesPictures_;
  bool analysed_ = false;
  std::unique_ptr<TPlotUnit> unit_;
  std::uint8_t fontSize_ = 0;
  std::unique_ptr<TFormulaEngine> engine_;
};

// --jobs: the job file's lines, each run as a command line is.
int RunJobFile(const TPlotOptions& options) {
  TJobRun run = options.Run;
  run.Source = *options.Jobs;
  if (run.Threads == 0) run.Threads = DefaultJobThreads();
  const bool skipExisting = options.SkipExisting;
  // One worker leaves its pictures' files to the run's writer thread, which then writes while
  // the worker draws; with more, the workers write their own, so no one thread writes for all.
  const bool leavesPictures = run.Threads == 1;
  return RunJobs(run, [skipExisting, leavesPictures] {
    return std::make_unique<TPlotWorker>(skipExisting, true, leavesPictures);
  });
}

}  // namespace

int main(int argc, char** argv) {
  // A reader that has gone (| head) is a failed write, reported and ended with status 3, not a
  // silent death.
  std::signal(SIGPIPE, SIG_IGN);
  RemoveTemporaryFilesOnSignals();
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const std::string help = std::string(HelpText) + AnalysisHelpText;
  if (AsksForAnalysis(args)) return RunAnalysisCommand(args, help);
  std::string error;
  const std::optional<TPlotOptions> options = ParseArguments(args, error);
  if (!options) {
    std::fprintf(stderr, "curvana-plot: %s\n\n%s", OneLine(error).c_str(), help.c_str());
    return ExitUsage;
  }
  try {
    if (options->Jobs) return RunJobFile(*options);
    TJobResult result = TPlotWorker(false, false).RunCommand(*options);
    std::fputs(result.Err.c_str(), stderr);
    if (!result.Out.empty() && !WriteStandardOutput(result.Out)) result.Status = ExitRaised;
    return result.Status;
  } catch (const std::exception& failure) {
    std::string text;
    PrintLine(text, failure.what());
    std::fputs(text.c_str(), stderr);
    return ExitRaised;
  }
}
