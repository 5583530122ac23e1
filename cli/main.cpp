// curvana-plot: the formula engine and the window's plot update from the command line, without
// a window or a display (plotoptions.h gives its command lines).
//
// Exit status: 0 success, 1 usage error, 2 the plot update refused the input (its message is
// the only line on stderr), 3 an error was raised (its text is on stderr, or on the X's line) or
// the output could not be written.
#include <csignal>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "analysecommand.h"
#include "filewrite.h"
#include "jobrun.h"
#include "plotoptions.h"
#include "plotworker.h"

int main(int argc, char** argv) {
  // A reader that has gone (| head) is a failed write, reported and ended with status 3, not a
  // silent death.
  std::signal(SIGPIPE, SIG_IGN);
  RemoveTemporaryFilesOnSignals();
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const std::string help = ToolHelpText();
  if (AsksForAnalysis(args)) return RunAnalysisCommand(args, help);
  std::string error;
  const std::optional<TPlotOptions> options = ParseArguments(args, error);
  if (!options) {
    std::fprintf(stderr, "curvana-plot: %s\n\n%s", OneLine(error).c_str(), help.c_str());
    return ExitUsage;
  }
  try {
    if (options->Jobs) return RunJobFile(*options);
    TJobResult result = RunPlotCommand(*options);
    std::fputs(result.Err.c_str(), stderr);
    if (!result.Out.empty() && !WriteStandardOutput(result.Out)) result.Status = ExitRaised;
    return result.Status;
  } catch (const std::exception& failure) {
    std::fputs((OneLine(failure.what()) + "\n").c_str(), stderr);
    return ExitRaised;
  }
}
