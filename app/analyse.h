// curvana-plot's certified analysis: --analyse prints the proven roots, extrema, inflections,
// gaps, uncertain regions, highest and lowest values and the integral as JSON; --table prints
// f and f' at equally spaced points as CSV. The analysis library is loaded only here, so the
// plot and --eval start as fast as without it.
#pragma once

#include <string>
#include <vector>

// The help text's part on --analyse and --table.
extern const char AnalysisHelpText[];

// Whether the arguments ask for --analyse or --table: met as an option of their own, not as
// an option's value and not after --eval.
bool AsksForAnalysis(const std::vector<std::string>& args);

// Runs --analyse or --table on the arguments (the program name left out) and returns the exit
// status: 0 success (also for --help, which prints helpText), 1 usage error (told on stderr with helpText), 2 the plot update's checks
// refused the input (its message is the only line on stderr), 3 an error was raised or the
// output could not be written.
int RunAnalysisCommand(const std::vector<std::string>& args, const std::string& helpText);
