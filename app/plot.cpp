// curvana-plot: the formula engine and the window's plot update from the command line, without
// a window or a display.
//
//   curvana-plot [--function TEXT] --eval X [X ...]
//       one line per X: the formula's value, or the text of the error it raised.
//   curvana-plot [--function TEXT] [--xmin TEXT] [--xmax TEXT] [--ymin TEXT] [--ymax TEXT]
//                [--grid | --no-grid] [--derivative] [--size WIDTHxHEIGHT] [--font-size N]
//                [--output FILE|-] [--format bmp|png|svg]
//       the window's plot update on the five texts; the picture goes to FILE, or to stdout.
//
// Exit status: 0 success, 1 usage error, 2 the plot update refused the input (its message is
// the only line on stderr), 3 an error was raised (its text is on stderr, or on the X's line) or
// the output could not be written.
#include <charconv>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "analyse.h"
#include "canvas.h"
#include "diagram.h"
#include "formula.h"
#include "mainunit.h"
#include "real.h"

namespace {

enum TExitStatus : int { ExitSuccess = 0, ExitUsage = 1, ExitRefused = 2, ExitRaised = 3 };

constexpr char HelpText[] =
    "Usage:\n"
    "  curvana-plot [--function TEXT] --eval X [X ...]\n"
    "  curvana-plot [--function TEXT] [--xmin TEXT] [--xmax TEXT] [--ymin TEXT] [--ymax TEXT]\n"
    "               [--grid | --no-grid] [--derivative] [--size WIDTHxHEIGHT]\n"
    "               [--font-size N] [--output FILE|-] [--format bmp|png|svg]\n"
    "  curvana-plot --help\n"
    "\n"
    "Evaluating (--eval): every argument after --eval is a value of x. The formula (default\n"
    "Sin(x)) has its blanks removed and is translated once; then one line per X is printed:\n"
    "the value as the shortest decimal text that reads back to the same number, or the text of\n"
    "the error raised. The window's input checks do not apply: ^ is accepted and every variable\n"
    "other than x is 0. An X that is no decimal number gives the line \"Invalid number X\".\n"
    "\n"
    "Plotting: the window's plot update runs on the five texts exactly as typed (defaults\n"
    "Sin(x), -10, 10, -10, 10, grid on) and draws its picture; --derivative then draws the\n"
    "derivative in red as the Derivative button does. --size draws the picture at WIDTH x\n"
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
    "existing file is replaced only once the new picture is complete; a device or a fifo is\n"
    "written to as it is. The window's settings are neither read nor written.\n"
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
  bool Evaluate = false;
  std::vector<std::string> Points;  // the X texts of --eval
  std::string Function = "Sin(x)";
  std::string XMin = "-10", XMax = "10", YMin = "-10", YMax = "10";
  bool Setka = true;
  bool Derivative = false;
  std::optional<std::string> Output;
  std::optional<TPictureFormat> Format;  // --format; otherwise by the output's name
  int Width = DiagramWidth, Height = DiagramHeight;
  std::uint8_t FontSize = PlotFontSize;
  std::string PlottingOption;  // the first plotting option given, which --eval excludes
};

// A count of pixels: decimal digits alone, read into count as long as it stays within 0..99999.
bool ReadCount(const std::string& text, int& count) {
  if (text.empty() || text.size() > 5) return false;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), count);
  return result.ec == std::errc() && result.ptr == text.data() + text.size() &&
         text.find_first_not_of("0123456789") == std::string::npos;
}

// The largest picture either way: 10000 x 10000 pixels are 400 MB of bitmap.
constexpr int MaxPictureSide = 10000;

// Whether the diagram's layout fits the size: a plot area at least one pixel wide and high
// inside the margins the font size sets; false, with the reason in error, when not.
bool CheckSize(const TPlotOptions& options, std::string& error) {
  const std::string size = std::to_string(options.Width) + "x" + std::to_string(options.Height);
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

// Reads the arguments after the program name; nothing, with the reason in error, for a usage
// error.
std::optional<TPlotOptions> ParseArguments(const std::vector<std::string>& args,
                                           std::string& error) {
  TPlotOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const auto value = [&](std::string& target) {
      if (i + 1 >= args.size()) {
        error = "option " + arg + " needs a value";
        return false;
      }
      target = args[++i];
      return true;
    };
    const auto plotting = [&] {
      if (options.PlottingOption.empty()) options.PlottingOption = arg;
    };
    if (arg == "--help" || arg == "-h") {
      options.Help = true;
      return options;
    }
    if (arg == "--function") {
      if (!value(options.Function)) return std::nullopt;
    } else if (arg == "--xmin" || arg == "--xmax" || arg == "--ymin" || arg == "--ymax") {
      std::string& field = arg == "--xmin"   ? options.XMin
                           : arg == "--xmax" ? options.XMax
                           : arg == "--ymin" ? options.YMin
                                             : options.YMax;
      plotting();
      if (!value(field)) return std::nullopt;
    } else if (arg == "--grid" || arg == "--no-grid") {
      plotting();
      options.Setka = arg == "--grid";
    } else if (arg == "--derivative") {
      plotting();
      options.Derivative = true;
    } else if (arg == "--output") {
      plotting();
      std::string file;
      if (!value(file)) return std::nullopt;
      if (file.empty()) {
        error = "option --output needs a file name";
        return std::nullopt;
      }
      options.Output = file;
    } else if (arg == "--format") {
      plotting();
      std::string format;
      if (!value(format)) return std::nullopt;
      if (format != "bmp" && format != "png" && format != "svg") {
        error = "option --format needs bmp, png or svg, not " + format;
        return std::nullopt;
      }
      options.Format = format == "png"   ? TPictureFormat::Png
                       : format == "svg" ? TPictureFormat::Svg
                                         : TPictureFormat::Bmp;
    } else if (arg == "--size") {
      plotting();
      std::string size;
      if (!value(size)) return std::nullopt;
      const std::size_t cross = size.find('x');
      if (cross == std::string::npos || !ReadCount(size.substr(0, cross), options.Width) ||
          !ReadCount(size.substr(cross + 1), options.Height)) {
        error = "option --size needs WIDTHxHEIGHT in pixels, such as 529x353, not " + size;
        return std::nullopt;
      }
    } else if (arg == "--font-size") {
      plotting();
      std::string text;
      int fontSize = 0;
      if (!value(text)) return std::nullopt;
      if (!ReadCount(text, fontSize) || fontSize < 1 || fontSize > UINT8_MAX) {
        error = "option --font-size needs a whole number from 1 to 255, not " + text;
        return std::nullopt;
      }
      options.FontSize = static_cast<std::uint8_t>(fontSize);
    } else if (arg == "--eval") {
      options.Evaluate = true;
      options.Points.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      if (options.Points.empty()) {
        error = "option --eval needs at least one value of x";
        return std::nullopt;
      }
      break;
    } else {
      error = arg.starts_with("-") ? "unknown option " + arg : "unexpected argument " + arg;
      return std::nullopt;
    }
  }
  if (options.Evaluate && !options.PlottingOption.empty()) {
    error = "option " + options.PlottingOption + " cannot be used with --eval";
    return std::nullopt;
  }
  if (!options.Evaluate && !CheckSize(options, error)) return std::nullopt;
  return options;
}

// The shortest decimal text that reads back to the same double.
std::string ShortestText(double value) {
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

// The text with every control character shown as "?", so that it stays on one output line.
std::string OneLine(std::string text) {
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return text;
}

void PrintLine(std::FILE* stream, const std::string& text) {
  std::fputs(OneLine(text).c_str(), stream);
  std::fputc('\n', stream);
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

// --eval: one line per X on stdout.
int RunEvaluation(const TPlotOptions& options) {
  auto engine = std::make_unique<TFormulaEngine>();
  std::string formula = options.Function;
  RemoveSpaces(formula);
  // A formula the translator refuses fails at every X with the same text; evaluating it
  // anyway could meet a half-written translation.
  std::optional<std::string> translationError;
  try {
    engine->SetFormula(formula);
  } catch (const std::exception& error) {
    translationError = error.what();
  }

  bool allEvaluated = true;
  std::string lines;
  for (const std::string& point : options.Points) {
    std::string line;
    long double x = 0;
    bool evaluated = false;
    if (translationError) {
      line = *translationError;
    } else if (!ParseDecimal(point, x)) {
      line = "Invalid number " + point;
    } else {
      try {
        line = ShortestText(engine->EvaluateAtX(Real48(x)).ToDouble());
        evaluated = true;
      } catch (const std::exception& error) {
        line = error.what();
      }
    }
    allEvaluated = allEvaluated && evaluated;
    lines += OneLine(line);
    lines += '\n';
  }
  if (!WriteStandardOutput(lines)) return ExitRaised;
  return allEvaluated ? ExitSuccess : ExitRaised;
}

// The window as the plot update sees it: five fixed texts and the grid switch. The first
// message shown is kept for the report.
class TBatchView final : public TFormView {
 public:
  explicit TBatchView(const TPlotOptions& options) : options_(options) {}

  std::string FieldText(TField field) const override {
    switch (field) {
      case TField::Edit1: return options_.Function;
      case TField::EditN1: return options_.XMin;
      case TField::EditN2: return options_.XMax;
      case TField::EditN3: return options_.YMin;
      case TField::EditN4: return options_.YMax;
    }
    return {};
  }
  bool SetkaChecked() const override { return options_.Setka; }
  void FocusField(TField) override {}
  void ShowMessage(const std::string& text) override {
    if (!Message) Message = text;
  }
  void DiagramChanged() override {}
  std::optional<TSaveChoice> ChooseSaveFileName(const std::vector<std::string>&,
                                                std::size_t) override {
    return std::nullopt;
  }
  bool ConfirmReplace(const std::string&) override { return false; }

  std::optional<std::string> Message;

 private:
  const TPlotOptions& options_;
};

// The plotting mode.
int RunPlot(const TPlotOptions& options) {
  TBatchView view(options);
  auto unit = std::make_unique<TMainUnit>(view, options.Width, options.Height, options.FontSize);

  int status = ExitSuccess;
  try {
    unit->UpDateImage1();
    if (options.Derivative && !view.Message && unit->FormulaValid) unit->Button3Click();
  } catch (const std::exception& error) {
    PrintLine(stderr, error.what());
    status = ExitRaised;
  }
  if (view.Message) {
    PrintLine(stderr, *view.Message);
    status = ExitRefused;
  }
  if (options.Output) {
    const TCanvas& picture = unit->DiagramImage1.Canvas();
    try {
      if (*options.Output == StandardOutputName) {
        if (!WriteStandardOutput(picture.Encode(options.Format.value_or(TPictureFormat::Bmp))))
          status = ExitRaised;
      } else {
        picture.SaveToFile(*options.Output,
                           options.Format.value_or(PictureFormatFor(*options.Output)));
      }
    } catch (const std::exception& error) {
      PrintLine(stderr, error.what());
      status = ExitRaised;
    }
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const std::string help = std::string(HelpText) + AnalysisHelpText;
  if (AsksForAnalysis(args)) return RunAnalysisCommand(args, help);
  std::string error;
  const std::optional<TPlotOptions> options = ParseArguments(args, error);
  if (!options) {
    std::fprintf(stderr, "curvana-plot: %s\n\n%s", OneLine(error).c_str(), help.c_str());
    return ExitUsage;
  }
  if (options->Help) return WriteStandardOutput(help) ? ExitSuccess : ExitRaised;
  try {
    return options->Evaluate ? RunEvaluation(*options) : RunPlot(*options);
  } catch (const std::exception& failure) {
    PrintLine(stderr, failure.what());
    return ExitRaised;
  }
}
