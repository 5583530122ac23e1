#include "plotoptions.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <string_view>
#include <system_error>

#include "analysecommand.h"
#include "commandline.h"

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


}  // namespace

std::string ToolHelpText() { return std::string(HelpText) + AnalysisHelpText; }

// Reads the arguments after the program name, or a job's (inJob), which may not hold the options
// of a run; nothing, with the reason in error, for a usage error.
std::optional<TPlotOptions> ParseArguments(const std::vector<std::string>& args,
                                           std::string& error, bool inJob) {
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
