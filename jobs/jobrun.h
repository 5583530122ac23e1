// A job file run on many threads: one job a line, each the arguments of one command line, run
// on a pool of threads that each keep their own worker, with everything the jobs write to
// standard output and their messages given in the order of the lines, whatever the threads do.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "filewrite.h"

// Reads the job file named by run.Source ("-": standard input) as a stream, never whole, and
// runs its jobs on run.Threads threads, at most a few jobs a thread (16 at least) read ahead of
// the output.
// Each thread makes its worker with makeWorker once and gives it all its jobs. A job's standard
// output is written as one piece when every earlier line's is; each of its messages goes to
// standard error as "line N: MESSAGE". A line the shell's rules cannot split fails with status 1.
// The last line lists the failed lines, up to 20 of them. Returns the highest status of any job
// (0 when all succeeded), or 1 when the job file cannot be opened, or 3 when it cannot be read
// to its end. SIGTERM, SIGINT and SIGHUP stop the run: no job is started after them, the jobs in
// progress end (so each file they write is whole or untouched) and are reported, then the
// process dies of the signal; a signal ignored when the run began stays ignored.
struct TJobRun;
class TJobWorker;
int RunJobs(const TJobRun& run, const std::function<std::unique_ptr<TJobWorker>()>& makeWorker);

// The batch tool's exit statuses, for a command and for a run of jobs.
constexpr int ExitSuccess = 0, ExitUsage = 1, ExitRefused = 2, ExitRaised = 3;

// The text with every control character shown as "?", so that it stays on one output line.
std::string OneLine(std::string text);

// When the progress line is drawn on standard error.
enum class TJobProgress : std::uint8_t {
  OnTerminal,  // when standard error is a terminal
  Always,
  Never,
};

// The options of a run, as opposed to those of its jobs.
struct TJobRun {
  std::string Source = "-";
  unsigned Threads = 1;
  // Runs only the jobs whose index (from 0; blank and comment lines are no jobs) modulo
  // ShardCount is ShardIndex.
  std::uint64_t ShardIndex = 0, ShardCount = 1;
  TJobProgress Progress = TJobProgress::OnTerminal;
};

// What one job did.
struct TJobResult {
  int Status = 0;
  std::string Out;  // its bytes for standard output
  std::string Err;  // its messages, one a line, without the "line N: " the run puts before each
  bool Skipped = false;  // it had nothing to do (its output file existed)
  // Its files, written under their temporary names: the run makes them durable and puts them in
  // place with those of the jobs around it, before it reports the job.
  TFileBatch Files{};
  // Its files still to be written, name and bytes: the run writes them to their temporary names
  // on its own thread and adds them to Files, failing the job as the worker would have when one
  // cannot be written. A lone worker leaves its files so, and draws the next picture meanwhile.
  std::vector<std::pair<std::string, std::string>> Unwritten{};
};

// Runs jobs on one thread, keeping what it can reuse from one job to the next.
class TJobWorker {
 public:
  virtual ~TJobWorker() = default;
  // Runs one job, given as the arguments of a command line after the program's name. An
  // exception it raises fails the job with status 3 and the exception's text.
  virtual TJobResult Run(const std::vector<std::string>& words) = 0;
};

// The threads a run takes when none are asked for: one per core the system reports, at least 1.
unsigned DefaultJobThreads();
