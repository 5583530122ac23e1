// The plot update: the five texts and the grid switch in, checked in a fixed order, and either
// the curve drawn on the diagram or the first refusing check's message out; then the derivative
// and the points of interest over the curve. It needs no window: the batch tool and the
// window's first plot, drawn while Qt starts, use it as it stands, and the window's logic
// (exploreunit.h) is built on it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis.h"
#include "diagram.h"
#include "formula.h"
#include "real.h"
#include "spline.h"
#include "viewrange.h"

// The five input fields of the window.
enum class TField {
  Edit1,   // Function
  EditN1,  // Minimal X
  EditN2,  // Maximal X
  EditN3,  // Minimal Y
  EditN4,  // Maximal Y
};

// The five texts the plot update reads, in the order of TField.
using TPlotTexts = std::array<std::string, 5>;

class TPlotUnit {
 public:
  // A diagram of width x height pixels whose plot update draws tick labels and names fontSize
  // pixels high.
  explicit TPlotUnit(int width = DiagramWidth, int height = DiagramHeight,
                     std::uint8_t fontSize = PlotFontSize);
  TPlotUnit(const TPlotUnit&) = delete;
  TPlotUnit& operator=(const TPlotUnit&) = delete;

  // The plot update: prepares the diagram for the grid switch, checks the range texts and then
  // the formula, and plots the formula; or leaves the diagram as the refusal found it and gives
  // the first check's message. The input is stored once its range texts are numbers, and a
  // later refusal keeps it. Errors that no check answers (EFloatError for a limit beyond the
  // real's range, a translation's EFormulaError, ECanvasError) escape; what was drawn stays.
  std::optional<std::string> UpDateImage1(const TPlotTexts& texts, bool setka);
  // The derivative over a drawn curve: DeriveCurve, then tSpline; nothing without a drawn curve.
  void Button3Click();
  // Button3Click's first step: the 800 points of the numerical derivative over the drawn curve,
  // which then counts as shown. Raises what the derivative's evaluations raise.
  void DeriveCurve();
  // Draws the derivative in red over the plot from the points DeriveCurve computed, then the
  // marks, which stay on top of every curve.
  void tSpline();
  // tSpline over a new plot of the same input, the derivative counted as shown again: the grid
  // switch keeps the derivative it showed.
  void RedrawDerivative();
  // Draws the marks of the analysis of the view shown and keeps it (the batch tool waits for
  // its analysis; the window's comes from its worker).
  void ShowAnalysis(const TAnalysis& analysis);
  // Draws the marks of the solutions of f(x) = c over the view shown and keeps them, beside the
  // points of interest; the next plot update clears them.
  void ShowLevelSolutions(const std::vector<TFinding>& solutions);
  // Shades the area between world x from and to under the curves and marks (a light tint where
  // f > 0, another where f < 0), then draws the curve and the derivative or the marks again.
  void ShadeArea(double from, double to);
  // Draws a thin grey line between two pixels of the plot area, as the tangent is drawn.
  void DrawTangentLine(int fromColumn, int fromRow, int toColumn, int toRow);

  const TDiagramImage& DiagramImage1() const { return diagramImage1_; }
  const TFormulaEngine& Engine() const { return engine_; }
  // The curve of the last update is drawn, and its formula is the engine's.
  bool FormulaValid() const { return formulaValid_; }
  bool DerivativeShown() const { return derivativeShown_; }
  // The derivative's points as Button3Click computed them last; point i is element i-1.
  const std::array<TRealPoint, DerivativePointCount>& DerivativePoints() const {
    return derivativePoints_;
  }
  // The range of the last update that took its input, as a view; its range texts; its
  // formula, without blanks.
  TViewRange ShownView() const;
  const TRangeTexts& TakenTexts() const { return rangeTexts_; }
  const std::string& PlottedFormula() const { return formulaText_; }
  // The plot area of the diagram in its pixels, as every plot update lays it out.
  TRect PlotArea() const;
  // The analysis whose marks the diagram shows, for the view drawn; nothing before it came.
  const std::optional<TAnalysis>& ShownAnalysis() const { return shownAnalysis_; }
  // The solutions of f(x) = c whose marks the diagram shows; none before ShowLevelSolutions.
  const std::vector<TFinding>& LevelSolutions() const { return levelSolutions_; }
  // The engine's formula at x; nothing where it raises EFloatError there.
  std::optional<Real48> CurveValue(Real48 x);
  // The engine's formula as a function, valid while the unit lives.
  TRealFunction CurveFunction() { return engine_.EvaluateAtXFunction(); }
  // The derivative's spline at x, as its last drawing fitted it.
  double DerivativeSplineAt(double x);

 private:
  // The plot update's steps, in its order; a check gives its first message, or nothing.

  // Sets the switch's grid and the plot's colours and fonts, and clears and frames the diagram.
  void PrepareDiagram(bool setka);
  // The range check: the four range texts must be numbers; then the input is taken and the
  // range's order checked.
  std::optional<std::string> CheckRange(const TPlotTexts& texts);
  // Stores the input: the range (each store may raise the overflow error), the formula without
  // blanks, the diagram's range.
  void TakeInput(const std::array<long double, 4>& range, const std::string& formula);
  // The formula check on the stored formula: its brackets, its characters, its translation
  // (which may raise), its variables and a trial evaluation at RangeXMin.
  std::optional<std::string> CheckFormula();
  // Draws the marks shown (the points of interest, the solutions of a level) over the curves.
  void DrawShownMarks();

  TFormulaEngine engine_;
  TSplineUnit splines_;
  TSplineDiff splineDiff_;
  TDiagramImage diagramImage1_;
  const std::uint8_t fontSize_;
  Real48 rangeXMin_, rangeXMax_, rangeYMin_, rangeYMax_;
  TRangeTexts rangeTexts_;   // the range texts the last update took
  std::string formulaText_;  // and its formula without blanks, the engine's once checked
  bool formulaValid_ = false;
  bool derivativeShown_ = false;
  std::array<TRealPoint, DerivativePointCount> derivativePoints_{};
  std::optional<TAnalysis> shownAnalysis_;
  std::vector<TFinding> levelSolutions_;
};

// The range fields' text check: blanks aside, only + - . digits E e, and - only first.
bool IsNumberText(const std::string& text);
// Removes every blank (code 32) in place.
void RemoveSpaces(std::string& text);
// The plot update's checks, each giving the first refusal's message or nothing. The range texts
// (Minimal X, Maximal X, Minimal Y, Maximal Y) must be numbers, converted into values.
std::optional<std::string> CheckRangeTexts(const std::array<std::string, 4>& texts,
                                           std::array<long double, 4>& values);
// The range, once stored, must be in order.
std::optional<std::string> CheckRangeOrder(Real48 xMin, Real48 xMax, Real48 yMin, Real48 yMax);
