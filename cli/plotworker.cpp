#include "plotworker.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "analysecommand.h"
#include "analysisdoor.h"
#include "curvanaversion.h"
#include "filewrite.h"
#include "formula.h"
#include "plotunit.h"
#include "real.h"
#include "valuetable.h"

namespace {

// Appends text to stream as one line of its own.
void PrintLine(std::string& stream, const std::string& text) {
  stream += OneLine(text);
  stream += '\n';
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
      result.Status = RunAnalysis(words, ToolHelpText(), true, sink);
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
    if (options.Help) return {ExitSuccess, ToolHelpText(), {}, false};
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

}  // namespace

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

TJobResult RunPlotCommand(const TPlotOptions& options) {
  return TPlotWorker(false, false).RunCommand(options);
}

// Standard output is written with write(2) alone, so no stdio buffer can hide a failure.
bool WriteStandardOutput(std::string_view bytes) {
  const int error = WriteAllBytes(STDOUT_FILENO, bytes);
  if (error == 0) return true;
  std::fprintf(stderr, "curvana-plot: cannot write to standard output: %s\n",
               std::generic_category().message(error).c_str());
  return false;
}
