// curvana-plot's certified analysis: --analyse prints the proven roots, extrema, inflections,
// gaps, uncertain regions, highest and lowest values and the integral as JSON; --table prints
// f and f' at equally spaced points as CSV. The analysis library is loaded only here, so the
// plot and --eval start as fast as without it. A command line and a job run the same path;
// they differ only in where their output and messages go.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Where a command writes: its bytes for standard output, as they come, and its messages.
class TCommandSink {
 public:
  virtual ~TCommandSink() = default;
  // Writes bytes for standard output; false, the reason told through Tell, when it cannot.
  virtual bool WriteOut(std::string_view bytes) = 0;
  // Writes bytes as the whole of file, as WriteFileBytes does (or as part of a TFileBatch);
  // raises EFileWriteError.
  virtual void WriteFile(const std::string& file, std::string_view bytes) = 0;
  // Tells one message. ofTool marks one about the tool rather than about the input, which a
  // command line shows after the program's name.
  virtual void Tell(const std::string& text, bool ofTool) = 0;
  // Whether a command that would write file is skipped instead (its file exists and the run
  // skips such jobs).
  virtual bool SkipsOutput(const std::string& file) = 0;
};

// The help text's part on --analyse and --table.
extern const char AnalysisHelpText[];

// Whether the arguments ask for --analyse or --table: met as an option of their own, not as
// an option's value and not after --eval.
bool AsksForAnalysis(const std::vector<std::string>& args);

// Runs --analyse or --table on the arguments (a command line's after the program name, or a
// job's when inJob) and returns the exit status: 0 success (also for --help, which writes
// helpText), 1 usage error (only then), 2 the plot update's checks refused the input, 3 an
// error was raised or the output could not be written. Safe on many threads at once.
int RunAnalysis(const std::vector<std::string>& args, const std::string& helpText, bool inJob,
                TCommandSink& sink);

// RunAnalysis for a command line: standard output is written as the output comes, messages go
// to standard error, and a usage error is followed by helpText.
int RunAnalysisCommand(const std::vector<std::string>& args, const std::string& helpText);
