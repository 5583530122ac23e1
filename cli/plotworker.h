// Runs the commands of curvana-plot: a plot, --eval, and a job file's lines, each run as a
// command line is, with --analyse and --table (analysecommand.h) among them.
#pragma once

#include <string_view>

#include "jobrun.h"
#include "plotoptions.h"

// What one command line asks for, run once: its output and messages are the result's. Raises
// only what no command answers itself.
TJobResult RunPlotCommand(const TPlotOptions& options);

// --jobs: the job file's lines, each run as a command line is; the run's exit status.
int RunJobFile(const TPlotOptions& options);

// Writes all of bytes to standard output; false, with the reason told on stderr, when it cannot.
bool WriteStandardOutput(std::string_view bytes);
