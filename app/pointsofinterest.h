// Points of interest: the certified analysis of the plotted formula over the view, run off the
// window's thread so that no plot update waits for it, and turned into the diagram's marks.
// The analysis library links Arb; it is loaded only when an analysis is first asked for, so
// no program pays its start-up cost before.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "analysis.h"
#include "diagram.h"

// The most digits the coordinates label shows of a proven number.
constexpr int MaxProvenDigits = 12;
// How near, in pixels, the pointer snaps to a point of interest.
constexpr int SnapPixels = 6;

// The analysis library, loaded once from its place beside the program; nullptr, with error
// set, when it cannot be loaded. Safe from any thread.
const TAnalysisLibrary* LoadAnalysisLibrary(std::string& error);

// The analysis over [xmin, xmax] of a formula text (blanks removed), from an engine of its own:
// the formula checked as the plot update checks it, without its trial evaluation. Nothing,
// with refusal set, when the library cannot be loaded or the formula is refused.
std::optional<TAnalysis> AnalyseFormula(const std::string& formula, double xmin, double xmax,
                                        std::string& refusal);

// A point evaluator of a formula text (blanks removed), checked as AnalyseFormula checks it;
// nullptr, with refusal set, when the library cannot be loaded or the formula is refused.
std::unique_ptr<TPointEvaluator> MakeFormulaEvaluator(const std::string& formula,
                                                      std::string& refusal);

// The digits an enclosure proves: its centre with as many significant digits, at most
// maxDigits, as every value in it rounds to alike ("7.97866571241"); nothing when it proves
// not even one (a value not finite, or an enclosure that straddles a change of the first digit).
std::optional<std::string> ProvenDigits(const TEnclosure& value, int maxDigits = MaxProvenDigits);

// The name of a finding as the coordinates label and the list of points show it: "root",
// "touching root", "maximum", "minimum" or "inflection".
std::string PointName(const TFinding& finding);

// The point of interest within SnapPixels of a pixel, as the coordinates label names it:
// "maximum   x = 7.97866571241   f(x) = 3.95836368579", each number with its proven digits
// ("uncertain" where none is proven); or, over an uncertain region's hatch, "uncertain   x
// from A to B" with its search and reason.
struct TPixelMapping {
  std::function<long double(double)> Column;           // world x to its unrounded column
  std::function<std::optional<long double>(double)> Row;  // world y to its row; nothing off the range
  int Bottom = 0;                                      // the plot area's bottom row
};
std::optional<std::string> SnapText(const TAnalysis& analysis, const TPixelMapping& toPixel,
                                    int column, int row);

// The marks of an analysis: roots as rings, maxima and minima as triangles pointing up and
// down, inflections as diamonds, poles as dashed lines and uncertain regions as hatches.
TPointMarks PointMarksOf(const TAnalysis& analysis);

// Runs analyses on a thread of its own, one at a time, only the newest: a request replaces one
// not yet started, and the result of one started before a newer request (or Cancel) is dropped
// unseen. A result is handed to post, which is to run it on the requester's thread.
class TAnalysisWorker {
 public:
  using TAnalyse = std::function<std::optional<TAnalysis>(const std::string& formula, double xmin,
                                                          double xmax, std::string& refusal)>;
  using TPost = std::function<void(std::function<void()>)>;
  // The result of request id: the analysis, or nothing when it was refused.
  using TDone = std::function<void(std::uint64_t id, const std::optional<TAnalysis>& analysis)>;

  explicit TAnalysisWorker(TPost post, TAnalyse analyse = AnalyseFormula);
  // Drops what is pending and waits for the analysis under way to end.
  ~TAnalysisWorker();
  TAnalysisWorker(const TAnalysisWorker&) = delete;
  TAnalysisWorker& operator=(const TAnalysisWorker&) = delete;

  // Asks for the analysis of formula over [xmin, xmax]; never waits.
  void Request(std::uint64_t id, std::string formula, double xmin, double xmax, TDone done);
  // Drops the request not yet started and the result of the one under way; never waits.
  void Cancel();

 private:
  struct TRequest {
    std::uint64_t Id = 0;
    std::string Formula;
    double XMin = 0, XMax = 0;
    TDone Done;
  };
  void Serve();

  const TPost post_;
  const TAnalyse analyse_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::optional<TRequest> pending_;
  std::uint64_t generation_ = 0;  // counts requests and cancels: a result of an older one is stale
  bool stopping_ = false;
  std::thread thread_;  // last: it starts once the rest is made
};
