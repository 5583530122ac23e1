#include "pointsofinterest.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <utility>

#include "formula.h"
#include "mainunit.h"

namespace {

struct TLoadedLibrary {
  const TAnalysisLibrary* Library = nullptr;
  std::string Error;
};

TLoadedLibrary LoadOnce() {
  TLoadedLibrary loaded;
  char executable[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", executable, sizeof executable - 1);
  if (length <= 0) {
    loaded.Error = "cannot find the program's own folder";
    return loaded;
  }
  std::string path(executable, static_cast<std::size_t>(length));
  path = path.substr(0, path.rfind('/') + 1) + CURVANA_ANALYSIS_LIBRARY;
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    loaded.Error = std::string("cannot load the analysis library: ") + ::dlerror();
    return loaded;
  }
  using TEntry = const TAnalysisLibrary* (*)();
  const auto entry = reinterpret_cast<TEntry>(::dlsym(handle, "CurvanaAnalysisLibrary"));
  if (!entry) {
    loaded.Error = "the analysis library " + path + " has no entry point";
    return loaded;
  }
  loaded.Library = entry();
  return loaded;
}

}  // namespace

const TAnalysisLibrary* LoadAnalysisLibrary(std::string& error) {
  // Loaded once for the program's life; a static's first use is thread-safe.
  static const TLoadedLibrary loaded = LoadOnce();
  if (!loaded.Library) error = loaded.Error;
  return loaded.Library;
}

std::optional<TAnalysis> AnalyseFormula(const std::string& formula, double xmin, double xmax,
                                        std::string& refusal) {
  const TAnalysisLibrary* library = LoadAnalysisLibrary(refusal);
  if (!library) return std::nullopt;
  auto engine = std::make_unique<TFormulaEngine>();
  try {
    if (std::optional<std::string> message = CheckFormulaText(*engine, formula)) {
      refusal = *message;
      return std::nullopt;
    }
    if (formula.empty()) {
      refusal = "The null string entered.";
      return std::nullopt;
    }
    return library->Analyse(engine->Translation(), xmin, xmax, TAnalysisBudget{}, refusal);
  } catch (const EFormulaError&) {
    refusal = "Cannot calculate the function!";  // as the trial evaluation would answer
    return std::nullopt;
  }
}

std::unique_ptr<TPointEvaluator> MakeFormulaEvaluator(const std::string& formula,
                                                      std::string& refusal) {
  const TAnalysisLibrary* library = LoadAnalysisLibrary(refusal);
  if (!library) return nullptr;
  auto engine = std::make_unique<TFormulaEngine>();
  try {
    if (std::optional<std::string> message = CheckFormulaText(*engine, formula)) {
      refusal = *message;
      return nullptr;
    }
    return library->MakePointEvaluator(engine->Translation(), refusal);
  } catch (const EFormulaError&) {
    refusal = "Cannot calculate the function!";
    return nullptr;
  }
}

std::optional<std::string> ProvenDigits(const TEnclosure& value, int maxDigits) {
  if (!std::isfinite(value.Value) || !std::isfinite(value.Error) || value.Error < 0) return std::nullopt;
  const auto rounded = [](double v, int digits) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*e", digits - 1, v);
    return std::string(text);
  };
  for (int digits = maxDigits; digits >= 1; --digits) {
    // Both ends round alike, so every value between them does too.
    if (rounded(value.Value - value.Error, digits) != rounded(value.Value + value.Error, digits))
      continue;
    char text[64];
    std::snprintf(text, sizeof text, "%.*g", digits, value.Value);
    return std::string(text);
  }
  return std::nullopt;
}

std::string PointName(const TFinding& finding) {
  switch (finding.Kind) {
    case TFindingKind::SimpleRoot: return "root";
    case TFindingKind::TouchingRoot: return "touching root";
    default: return KindText(finding.Kind);
  }
}

namespace {

std::string ProvenText(const TEnclosure& value) { return ProvenDigits(value).value_or("uncertain"); }

// Where a finding lies: its interval as an enclosure of its centre.
TEnclosure PlaceOf(const TFinding& finding) {
  return {finding.X, std::max(finding.X - finding.Low, finding.High - finding.X)};
}

}  // namespace

std::optional<std::string> SnapText(const TAnalysis& analysis, const TPixelMapping& toPixel,
                                    int column, int row) {
  std::optional<std::string> text;
  long double nearest = static_cast<long double>(SnapPixels) * SnapPixels;
  const auto consider = [&](const std::vector<TFinding>& findings) {
    for (const TFinding& finding : findings) {
      const std::optional<long double> y = toPixel.Row(finding.Y.Value);
      if (!y) continue;
      const long double dx = toPixel.Column(finding.X) - column, dy = *y - row;
      const long double distance = dx * dx + dy * dy;
      // The nearest wins; of points alike near, the first kind (a root before an extremum there).
      if (!(text ? distance < nearest : distance <= nearest)) continue;
      nearest = distance;
      text = PointName(finding) + "   x = " + ProvenText(PlaceOf(finding)) +
             "   f(x) = " + ProvenText(finding.Y);
    }
  };
  consider(analysis.Roots);
  consider(analysis.Extrema);
  consider(analysis.Inflections);
  if (text) return text;
  if (row > toPixel.Bottom || row < toPixel.Bottom - HatchHeight - SnapPixels) return std::nullopt;
  for (const TUncertainRegion& region : analysis.Uncertain) {
    if (column < toPixel.Column(region.Low) - SnapPixels || column > toPixel.Column(region.High) + SnapPixels)
      continue;
    char low[32], high[32];
    std::snprintf(low, sizeof low, "%.6g", region.Low);
    std::snprintf(high, sizeof high, "%.6g", region.High);
    return "uncertain   x from " + std::string(low) + " to " + high + "   (" + KindText(region.Search) +
           ": " + region.Reason + ")";
  }
  return std::nullopt;
}

TPointMarks PointMarksOf(const TAnalysis& analysis) {
  TPointMarks marks;
  for (const TFinding& root : analysis.Roots) marks.Points.push_back({root.X, root.Y.Value, TMarkShape::Ring});
  for (const TFinding& extremum : analysis.Extrema)
    marks.Points.push_back({extremum.X, extremum.Y.Value,
                            extremum.Kind == TFindingKind::Maximum ? TMarkShape::TriangleUp : TMarkShape::TriangleDown});
  for (const TFinding& inflection : analysis.Inflections)
    marks.Points.push_back({inflection.X, inflection.Y.Value, TMarkShape::Diamond});
  for (const TGap& gap : analysis.Gaps)
    if (gap.Kind == TGapKind::Pole) marks.Poles.push_back(gap.Low + (gap.High - gap.Low) / 2);
  for (const TUncertainRegion& region : analysis.Uncertain) marks.Uncertain.emplace_back(region.Low, region.High);
  return marks;
}

TAnalysisWorker::TAnalysisWorker(TPost post, TAnalyse analyse)
    : post_(std::move(post)), analyse_(std::move(analyse)), thread_([this] { Serve(); }) {}

TAnalysisWorker::~TAnalysisWorker() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
    pending_.reset();
    ++generation_;
  }
  wake_.notify_one();
  thread_.join();
}

void TAnalysisWorker::Request(std::uint64_t id, std::string formula, double xmin, double xmax,
                              TDone done) {
  {
    const std::lock_guard lock(mutex_);
    pending_ = TRequest{id, std::move(formula), xmin, xmax, std::move(done)};
    ++generation_;
  }
  wake_.notify_one();
}

void TAnalysisWorker::Cancel() {
  const std::lock_guard lock(mutex_);
  pending_.reset();
  ++generation_;
}

void TAnalysisWorker::Serve() {
  for (;;) {
    TRequest request;
    std::uint64_t generation = 0;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || pending_; });
      if (stopping_) return;
      request = std::move(*pending_);
      pending_.reset();
      generation = generation_;
    }
    std::string refusal;
    std::optional<TAnalysis> analysis;
    try {
      analysis = analyse_(request.Formula, request.XMin, request.XMax, refusal);
    } catch (const std::exception&) {
      analysis.reset();  // an analysis that fails shows no marks, as a refused one
    }
    const std::lock_guard lock(mutex_);
    if (stopping_ || generation != generation_) continue;  // a newer view asked meanwhile
    post_([done = std::move(request.Done), id = request.Id, result = std::move(analysis)] {
      done(id, result);
    });
  }
}
