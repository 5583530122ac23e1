/*
 * Turns five input texts into a plotted curve and lays a derivative, tints and marks over it. An
 * update first forgets the former curve, derivative flag and marks, then runs its checks, and
 * marks the curve valid only once it is drawn. Later drawing relies on what that update left
 * behind: the range, the formula held by the engine, and the diagram. The spline unit is shared
 * with the diagram, so a derivative must be drawn before its spline is read.
 */
#include "plotunit.h"

#include <algorithm>

#include "analysisdoor.h"
#include "messages.h"
#include "pointmarks.h"

bool IsNumberText(const std::string& text) {
  std::string compact = text;
  RemoveSpaces(compact);
  // An empty or all-blank text passes this loop, so ParseDecimal has the final word on it. A minus
  // after the first character is refused even in an exponent: "1e5" passes, "1e-5" does not.
  for (std::size_t i = 0; i < compact.size(); ++i) {
    const char c = compact[i];
    const bool allowed = c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 'E' ||
                         c == 'e';
    if (!allowed || (c == '-' && i > 0)) return false;
  }
  return true;
}

void RemoveSpaces(std::string& text) { std::erase(text, ' '); }

std::optional<std::string> CheckRangeTexts(const std::array<std::string, 4>& texts,
                                           std::array<long double, 4>& values) {
  // All four fields pass the character test before one is converted. With "1.2.3" in the first
  // field and "abc" in the fourth, the fourth field's message is given.
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (!IsNumberText(texts[i])) return RangeTextMessages[i];
  }
  // A text of number characters that still is no number (1.2.3, 5+, "1 0") is refused like
  // any other bad text of its field, rather than plotting some arbitrary value.
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (!ParseDecimal(texts[i], values[i])) return RangeTextMessages[i];
  }
  return std::nullopt;
}

std::optional<std::string> CheckRangeOrder(Real48 xMin, Real48 xMax, Real48 yMin, Real48 yMax) {
  // Equal limits are refused too, and X is reported before Y when both are wrong.
  if (!(xMin < xMax)) return XRangeOrderMessage;
  if (!(yMin < yMax)) return YRangeOrderMessage;
  return std::nullopt;
}

TPlotUnit::TPlotUnit(int width, int height, std::uint8_t fontSize)
    : diagramImage1_(width, height, splines_), fontSize_(fontSize) {
  ApplyStoredDiagramValues(diagramImage1_);
}

std::optional<std::string> TPlotUnit::UpDateImage1(const TPlotTexts& texts, bool setka) {
  // Cleared before any check, so a refusal or an exception leaves no valid curve and Button3Click
  // then does nothing.
  formulaValid_ = false;
  derivativeShown_ = false;
  shownAnalysis_.reset();
  levelSolutions_.clear();
  PrepareDiagram(setka);
  std::optional<std::string> refusal = CheckRange(texts);
  if (!refusal) refusal = CheckFormula();
  if (refusal) return refusal;
  diagramImage1_.GraphFunction(engine_.EvaluateAtXFunction());
  formulaValid_ = true;
  return std::nullopt;
}

void TPlotUnit::PrepareDiagram(bool setka) {
  ApplyPlotValues(diagramImage1_, setka, fontSize_);
  diagramImage1_.ClearDiagram();
  diagramImage1_.Ramka(clRed, 1);
}

std::optional<std::string> TPlotUnit::CheckRange(const TPlotTexts& texts) {
  const TRangeTexts range = {texts[1], texts[2], texts[3], texts[4]};
  std::array<long double, 4> values{};
  if (std::optional<std::string> refusal = CheckRangeTexts(range, values)) return refusal;
  rangeTexts_ = range;
  TakeInput(values, texts[0]);
  // The order is tested on the stored values: limits 5 and 1 are refused, yet they stay stored as
  // the range.
  return CheckRangeOrder(rangeXMin_, rangeXMax_, rangeYMin_, rangeYMax_);
}

void TPlotUnit::TakeInput(const std::array<long double, 4>& range, const std::string& formula) {
  // Each store may raise the overflow error; the ones before it have taken effect.
  rangeXMin_ = Real48(range[0]);
  rangeXMax_ = Real48(range[1]);
  rangeYMin_ = Real48(range[2]);
  rangeYMax_ = Real48(range[3]);

  formulaText_ = formula;
  RemoveSpaces(formulaText_);

  // The diagram gets the limits as rounded to Real48, so it agrees with the range used for
  // evaluation.
  diagramImage1_.XMin = rangeXMin_.ToDouble();
  diagramImage1_.XMax = rangeXMax_.ToDouble();
  diagramImage1_.YMin = rangeYMin_.ToDouble();
  diagramImage1_.YMax = rangeYMax_.ToDouble();
}

std::optional<std::string> TPlotUnit::CheckFormula() {
  if (std::optional<std::string> refusal = CheckFormulaText(engine_, formulaText_)) return refusal;
  // Variables are numbered from 1. The trial uses the left edge alone, so a formula that fails
  // there is refused whatever it does elsewhere.
  for (int i = 1; i <= engine_.VariableCount(); ++i) engine_.SetVariableValue(i, rangeXMin_);
  if (!engine_.TryEvaluateFormula(engine_.FormulaText())) return CannotCalculateMessage;
  if (engine_.FormulaText().empty()) return NullStringMessage;
  return std::nullopt;
}

TViewRange TPlotUnit::ShownView() const {
  return {{rangeXMin_, rangeXMax_}, {rangeYMin_, rangeYMax_}};
}

TRect TPlotUnit::PlotArea() const {
  return LayoutFor(diagramImage1_.Width(), diagramImage1_.Height(), fontSize_).PlotRect;
}

std::optional<Real48> TPlotUnit::CurveValue(Real48 x) {
  try {
    return engine_.EvaluateAtX(x);
  } catch (const EFloatError&) {
    return std::nullopt;
  }
}

double TPlotUnit::DerivativeSplineAt(double x) {
  return splines_.SplineValue(static_cast<std::uint16_t>(derivativePoints_.size()), x);
}

void TPlotUnit::Button3Click() {
  if (!formulaValid_) return;
  DeriveCurve();
  tSpline();
}

void TPlotUnit::DeriveCurve() {
  // Lowered while the points are overwritten, so an exception midway does not leave a mixed set
  // counted as shown.
  derivativeShown_ = false;
  Real48 x = rangeXMin_;
  // The last point lies one step short of the right edge: for -10 to 10 and 800 points the step is
  // about 0.025 and the last x about 9.975.
  const Real48 step((static_cast<long double>(rangeXMax_) - rangeXMin_) *
                    (1.0L / DerivativePointCount));
  for (TRealPoint& point : derivativePoints_) {
    point.X = x;
    point.Y = FormulaDerivative(splineDiff_, engine_, x);
    x = Real48(static_cast<long double>(x) + step);
  }
  derivativeShown_ = true;
}

void TPlotUnit::RedrawDerivative() {
  // The points are not computed again, so range and formula must be those DeriveCurve used.
  tSpline();
  derivativeShown_ = true;
}

void TPlotUnit::tSpline() {
  diagramImage1_.PenColor = RGBColor(255, 0, 0);
  diagramImage1_.PlotSpline(derivativePoints_.data(), static_cast<int>(derivativePoints_.size()),
                            Real48(2.0));
  DrawShownMarks();
}

void TPlotUnit::DrawShownMarks() {
  if (shownAnalysis_) diagramImage1_.DrawPointMarks(PointMarksOf(*shownAnalysis_));
  if (!levelSolutions_.empty()) diagramImage1_.DrawPointMarks(LevelMarksOf(levelSolutions_));
}

void TPlotUnit::ShowAnalysis(const TAnalysis& analysis) {
  shownAnalysis_ = analysis;
  diagramImage1_.DrawPointMarks(PointMarksOf(analysis));
}

void TPlotUnit::ShowLevelSolutions(const std::vector<TFinding>& solutions) {
  levelSolutions_ = solutions;
  diagramImage1_.DrawPointMarks(LevelMarksOf(solutions));
}

void TPlotUnit::ShadeArea(double from, double to) {
  diagramImage1_.ShadeArea(from, to, engine_.EvaluateAtXFunction());
  // The curves and the marks stay on top of the tint.
  const TColor pen = diagramImage1_.PenColor;
  // The pen may still be red from tSpline, so the curve's blue is set here and the former colour
  // put back afterwards.
  diagramImage1_.PenColor = RGBColor(0, 0, 255);
  diagramImage1_.GraphFunction(engine_.EvaluateAtXFunction());
  diagramImage1_.PenColor = pen;
  // tSpline draws the marks itself, so they are drawn directly only without a derivative.
  if (derivativeShown_)
    tSpline();
  else
    DrawShownMarks();
}

void TPlotUnit::DrawTangentLine(int fromColumn, int fromRow, int toColumn, int toRow) {
  TCanvas& canvas = diagramImage1_.Canvas();
  canvas.SetPenWidth(1);
  canvas.SetPenStyle(psSolid);
  canvas.SetPenColor(TangentColor);
  canvas.MoveTo(fromColumn, fromRow);
  canvas.LineTo(toColumn, toRow);
  // Gives the canvas back the diagram's own pen colour and width, which the tangent replaced.
  canvas.SetPenColor(diagramImage1_.PenColor);
  canvas.SetPenWidth(diagramImage1_.PenWidth);
}
