// curvana-plot's options for a plot, --eval and --jobs: what one command line asks for, read
// from its arguments with the checks of what goes together, and the tool's help.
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
//       analysecommand.h runs), on every core.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "canvas.h"
#include "diagram.h"
#include "fieldtable.h"
#include "jobrun.h"

// The whole help of the tool: the plot's, --eval's and --jobs' part, then the analysis' part.
std::string ToolHelpText();

// Reads the arguments after the program name, or a job's (inJob), which may not hold the options
// of a run; nothing, with the reason in error, for a usage error.
struct TPlotOptions;
std::optional<TPlotOptions> ParseArguments(const std::vector<std::string>& args,
                                           std::string& error, bool inJob = false);

// The name --output takes for standard output.
inline constexpr char StandardOutputName[] = "-";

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
