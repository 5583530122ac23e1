/*
 * Connects a window's text fields, keys, buttons and mouse gestures to the plot unit that draws
 * the curve. Zooming, panning, boxing, fitting and stepping through the history all end as four
 * limit texts written into the range fields, after which ShowTexts runs the same update that Enter
 * in a field runs. A successful update stores the texts it drew from, records the view in the
 * history and, with points of interest on, asks the worker for an analysis. An update also drops
 * the area, tangent and level of the view before, so those are set only after a redraw, never
 * before it.
 */
#include "exploreunit.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <stdexcept>

#include "analysisdoor.h"
#include "analysisworker.h"
#include "filewrite.h"
#include "pointmarks.h"

namespace {

// The Save filter whose extension ends the name, letter case ignored; the count of filters
// when none does.
std::size_t FilterOfExtension(const std::string& name) {
  for (std::size_t k = 0; k < SaveFilters.size(); ++k)
    if (EndsWithExtension(name, PictureExtension(SaveFilters[k].Format))) return k;
  return SaveFilters.size();
}

// The order fixes the meaning of the indexes in TRangeTexts: 0 and 1 are the lower and upper limit
// of x, 2 and 3 those of y. ViewOfTexts, ShowChange and FitY rely on it.
constexpr std::array<TField, 4> RangeFields = {TField::EditN1, TField::EditN2, TField::EditN3,
                                                TField::EditN4};

// The view the four texts give, as the plot update reads them; nothing when a text is no
// number or a range is empty or reversed.
std::optional<TViewRange> ViewOfTexts(const TRangeTexts& texts) {
  std::array<Real48, 4> limits;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    long double value = 0;
    if (!ParseDecimal(texts[i], value)) return std::nullopt;
    try {
      // A text can be a good long double and still not convert to Real48, so the conversion's
      // error also means that there is no view.
      limits[i] = Real48(value);
    } catch (const EFloatError&) {
      return std::nullopt;
    }
  }
  // The limits are compared after the conversion, so two texts that differ by less than Real48 can
  // hold count as an empty range.
  if (!(limits[0] < limits[1] && limits[2] < limits[3])) return std::nullopt;
  return TViewRange{{limits[0], limits[1]}, {limits[2], limits[3]}};
}

// Has the window show the diagram when the scope ends, also when an error ends it: what was
// drawn before the error stays and is to be seen.
class TShowDiagramOnExit {
 public:
  explicit TShowDiagramOnExit(TFormView& view) : view_(view) {}
  ~TShowDiagramOnExit() { view_.DiagramChanged(); }
  TShowDiagramOnExit(const TShowDiagramOnExit&) = delete;
  TShowDiagramOnExit& operator=(const TShowDiagramOnExit&) = delete;

 private:
  TFormView& view_;
};

// The digits are significant digits, not places after the point, and trailing zeros are dropped:
// with 3 digits 0.00012345 gives 0.000123 and 2.5 gives 2.5.
std::string IntegralNumber(double value, int digits) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*g", digits, value);
  return text;
}

}  // namespace

// Returns the key to let it through, or 0 to refuse it. The unselected text counts for the point
// because typing replaces the selection: in "1.5" with ".5" selected, the rest is "1" and a new
// point is allowed. This checks single keys only; whether the whole text is a number is decided
// when it is parsed.
char FilterNumberKey(const std::string& unselected, char key) {
  if (key == KeyBackspace || key == '-' || key == 'E' || key == 'e') return key;
  if (key >= '0' && key <= '9') return key;
  if (key == '.') return unselected.find('.') == std::string::npos ? key : 0;
  return 0;
}

// A null plot is replaced by a new unit, so the other methods use plot_ without testing it.
TExploreUnit::TExploreUnit(TFormView& view, std::unique_ptr<TPlotUnit> plot)
    : view_(&view), plot_(plot ? std::move(plot) : std::make_unique<TPlotUnit>()) {
  // The update that drew the plot unit's curve counts as this unit's first.
  if (plot_->FormulaValid()) {
    ++viewNumber_;
    CurveDrawn();
  }
}

TExploreUnit::~TExploreUnit() { DeletePrintFile(); }

// ---- The plot update, the key handlers and the commands.

TPlotTexts TExploreUnit::FieldTexts() const {
  return {view_->FieldText(TField::Edit1), view_->FieldText(TField::EditN1),
          view_->FieldText(TField::EditN2), view_->FieldText(TField::EditN3),
          view_->FieldText(TField::EditN4)};
}

TRangeTexts TExploreUnit::RangeTexts() const {
  TRangeTexts texts;
  for (std::size_t i = 0; i < RangeFields.size(); ++i) texts[i] = view_->FieldText(RangeFields[i]);
  return texts;
}

// Runs an update from what the fields hold now. A refused update returns before CurveDrawn, so
// shownTexts_ and the history still describe the last curve drawn, which Back relies on.
void TExploreUnit::UpDateImage1() {
  // Whatever the analysis of the view before brings is stale from here on.
  ++viewNumber_;
  areaText_.clear();
  tangentText_.clear();
  level_.clear();
  if (worker_) worker_->Cancel();
  const TShowDiagramOnExit show(*view_);
  const bool setka = view_->SetkaChecked();
  if (const std::optional<std::string> refusal = plot_->UpDateImage1(FieldTexts(), setka)) {
    // The guard above tells the window only when the scope ends, which is after the message; this
    // call lets the refused state show before it.
    view_->DiagramChanged();
    view_->ShowMessage(*refusal);
    return;
  }
  CurveDrawn();
}

void TExploreUnit::CurveDrawn() {
  // The texts come from the plot unit and not from the fields, which the user may go on editing. A
  // change of one axis copies the other axis's texts from here, so the untouched limits keep their
  // exact spelling.
  shownTexts_ = plot_->TakenTexts();
  history_.Visit({ShownView(), shownTexts_});
  if (pointsOfInterest_) RequestAnalysis();
}

void TExploreUnit::RangeKeyPress(TField field, char& Key) {
  if (Key == KeyEnter) {
    view_->FocusField(field);
    UpDateImage1();
  } else {
    // A refused key becomes 0 in the caller's variable. Enter does not come this way and keeps its
    // value.
    Key = FilterNumberKey(view_->UnselectedText(field), Key);
  }
}

void TExploreUnit::KeyMinX(char& Key) { RangeKeyPress(TField::EditN1, Key); }

void TExploreUnit::EditN2KeyPress(char& Key) { RangeKeyPress(TField::EditN2, Key); }

void TExploreUnit::EditN3KeyPress(char& Key) { RangeKeyPress(TField::EditN3, Key); }

void TExploreUnit::EditN4KeyPress(char& Key) { RangeKeyPress(TField::EditN4, Key); }

// Only Enter is handled; other keys pass unfiltered, since this field takes a formula and not a
// number.
void TExploreUnit::Edit1KeyPress(char& Key) {
  if (Key == KeyEnter) {
    view_->FocusField(TField::Edit1);
    UpDateImage1();
  }
}

void TExploreUnit::SetPrintSpool(std::unique_ptr<TPrintSpool> spool) {
  printSpool_ = std::move(spool);
}

void TExploreUnit::Button1Click() {
  if (!printSpool_) throw EDiagramError("Printing is not available here");
  printSpool_->Print(plot_->DiagramImage1());
}

std::string TExploreUnit::PrintFileName() const {
  return printSpool_ ? printSpool_->FileName() : std::string();
}

int TExploreUnit::RunningPrintCommands() const {
  return printSpool_ ? printSpool_->Running() : 0;
}

void TExploreUnit::DeletePrintFile() {
  if (printSpool_) printSpool_->Delete(printGrace_);
}

void TExploreUnit::Button2Click() {
  std::vector<std::string> filters;
  for (const TSaveFilter& filter : SaveFilters) filters.emplace_back(filter.Text);
  const std::optional<TSaveChoice> chosen = view_->ChooseSaveFileName(filters, saveFilter_);
  if (!chosen || chosen->FileName.empty()) return;
  // The name is taken as bytes, as the system takes it: a name that is no UTF-8 still ends in
  // its extension or names an existing file.
  std::string fileName = chosen->FileName;
  // An extension typed in the name wins over the filter picked in the dialog. A name without a
  // known one gets the extension of the picked filter, whose index is first held within the list.
  std::size_t filter = FilterOfExtension(fileName);
  if (filter == SaveFilters.size()) {
    filter = std::min(chosen->Filter, SaveFilters.size() - 1);
    fileName += PictureExtension(SaveFilters[filter].Format);
  }
  saveFilter_ = filter;
  struct stat existing {};
  // The test comes after the extension is added, so the question names the file that will be
  // written. lstat does not follow a link, so a link whose target is gone also counts as existing.
  if (::lstat(fileName.c_str(), &existing) == 0 && !view_->ConfirmReplace(fileName)) return;
  // The SVG comes from the calls that drew the picture shown, whatever the fields hold now.
  plot_->DiagramImage1().Canvas().SaveToFile(fileName, SaveFilters[filter].Format);
}

void TExploreUnit::Button3Click() {
  if (!FormulaValid()) return;
  plot_->DeriveCurve();
  const TShowDiagramOnExit show(*view_);
  plot_->tSpline();
}

void TExploreUnit::CheckBox1Click() {
  // Read before the update, because the update draws the diagram anew and the derivative has to be
  // put back on top of it. ClearArea, ClearLevel and SetPointsOfInterest also use this method as
  // their redraw, which drops area, tangent and level together.
  const bool derivativeWasShown = DerivativeShown();
  if (FormulaValid()) UpDateImage1();
  if (derivativeWasShown) {
    const TShowDiagramOnExit show(*view_);
    plot_->RedrawDerivative();
  }
}

// ---- Exploring.

void TExploreUnit::ShowTexts(const TRangeTexts& texts) {
  const std::optional<TViewRange> view = ViewOfTexts(texts);
  // Texts that give no view, or the view already drawn, change nothing: the fields keep their
  // spelling and the history gets no entry. After a refused update the same view is drawn again,
  // as FormulaValid is then false.
  if (!view || (FormulaValid() && *view == ShownView())) return;
  const bool derivativeShown = DerivativeShown();
  for (std::size_t i = 0; i < RangeFields.size(); ++i) view_->SetFieldText(RangeFields[i], texts[i]);
  try {
    UpDateImage1();
    // The derivative's own command: it draws only over a curve that was drawn.
    if (derivativeShown) Button3Click();
  } catch (...) {
    // A drag calls this again for later mouse moves, so a gesture left running would repeat the
    // failing update; it ends before the error goes on. A refused update ends it below for the
    // same reason.
    CancelGesture();
    throw;
  }
  if (!FormulaValid()) CancelGesture();
}

// Writes the changed axes as texts and keeps the texts of an absent axis from the given set.
void TExploreUnit::ShowChange(const TRangeTexts& from, const std::optional<TExactAxis>& x,
                              const std::optional<TExactAxis>& y) {
  const TRect plot = PlotArea();
  TRangeTexts texts = from;
  if (x) {
    // Half a pixel is the tolerance for the limit's text: for 0 to 10 over 500 pixels a pixel is
    // 0.02 and the tolerance 0.01. Its size follows the new range, so deeper zooms get finer
    // texts.
    const long double halfPixel = (x->Max - x->Min) / (plot.Right - plot.Left) / 2;
    texts[0] = RoundedLimitText(x->Min, halfPixel);
    texts[1] = RoundedLimitText(x->Max, halfPixel);
  }
  if (y) {
    const long double halfPixel = (y->Max - y->Min) / (plot.Bottom - plot.Top) / 2;
    texts[2] = RoundedLimitText(y->Min, halfPixel);
    texts[3] = RoundedLimitText(y->Max, halfPixel);
  }
  ShowTexts(texts);
}

void TExploreUnit::ZoomAt(int column, int row, long double factorX, long double factorY) {
  if (!CanChangeView()) return;
  const TViewRange shown = ShownView();
  const TViewMapping mapping(shown, PlotArea());
  std::optional<TExactAxis> x, y;
  // A factor of 1 leaves the axis absent instead of scaling it by 1, so its texts are not rounded
  // again.
  if (factorX != 1) x = ZoomAxis(shown.X, mapping.WorldX(column), factorX);
  if (factorY != 1) y = ZoomAxis(shown.Y, mapping.WorldY(row), factorY);
  ShowChange(shownTexts_, x, y);
}

void TExploreUnit::ZoomAboutCentre(bool in) {
  CancelGesture();
  if (!CanChangeView()) return;
  const TViewRange shown = ShownView();
  const long double factor = in ? 1 / ZoomStep : ZoomStep;
  const long double centreX = (static_cast<long double>(shown.X.Min) + shown.X.Max) / 2;
  const long double centreY = (static_cast<long double>(shown.Y.Min) + shown.Y.Max) / 2;
  ShowChange(shownTexts_, ZoomAxis(shown.X, centreX, factor), ZoomAxis(shown.Y, centreY, factor));
}

void TExploreUnit::Wheel(int column, int row, const TWheelTurn& turn) {
  if (!CanChangeView() || gesture_ != TGesture::None ||
      !TViewMapping(ShownView(), PlotArea()).InPlotArea(column, row))
    return;
  // Ctrl and Shift each keep one axis; both together zoom both, as neither does.
  const bool xOnly = turn.Control && !turn.Shift, yOnly = turn.Shift && !turn.Control;
  // A turn with both parts counts as vertical only.
  if (turn.Vertical != 0) {
    const long double factor = WheelSpanFactor(turn.Vertical);
    ZoomAt(column, row, yOnly ? 1 : factor, xOnly ? 1 : factor);
  } else if (turn.Sideways != 0 && turn.Shift) {
    // Shift with a sideways turn acts as Shift with a vertical one: it zooms y alone, or both axes
    // when Control is held too.
    const long double factor = WheelSpanFactor(turn.Sideways);
    ZoomAt(column, row, turn.Control ? factor : 1, factor);
  } else if (turn.Sideways != 0) {
    const TAxisRange shown = ShownView().X;
    const long double span = static_cast<long double>(shown.Max) - shown.Min;
    // One positive notch moves both limits down by SidewaysPanStep of the span, so the span keeps
    // its length and the view goes towards smaller x.
    const long double shift =
        -turn.Sideways / static_cast<long double>(WheelNotch) * SidewaysPanStep * span;
    ShowChange(shownTexts_, ShiftAxis(shown, shift), std::nullopt);
  }
}

void TExploreUnit::BeginPan(int column, int row) {
  if (!CanChangeView() || gesture_ != TGesture::None ||
      !TViewMapping(ShownView(), PlotArea()).InPlotArea(column, row))
    return;
  gesture_ = TGesture::Pan;
  pressColumn_ = dragColumn_ = column;
  pressRow_ = dragRow_ = row;
  panMoving_ = false;
  // The view and texts at the press are kept because a pan replaces the shown ones at each step,
  // and DragTo reckons from the start.
  gestureView_ = ShownView();
  gestureTexts_ = shownTexts_;
  history_.BeginGesture();
}

void TExploreUnit::BeginBox(int column, int row) {
  BeginPan(column, row);
  if (gesture_ == TGesture::Pan) gesture_ = TGesture::Box;
}

void TExploreUnit::BeginArea(int column, int row) {
  BeginPan(column, row);
  if (gesture_ == TGesture::Pan) gesture_ = TGesture::Area;
}

void TExploreUnit::DragTo(int column, int row, int dragDistance) {
  if (gesture_ == TGesture::None) return;
  dragColumn_ = column;
  dragRow_ = row;
  if (gesture_ == TGesture::Box || gesture_ == TGesture::Area) return;
  const int movedX = column - pressColumn_, movedY = row - pressRow_;
  // The distance is the sum of both directions: with a limit of 4, a move by 2 and 1 is still a
  // click. Once passed, the limit no longer applies, so the pointer can be followed all the way
  // back to the press point.
  if (!panMoving_ && std::abs(movedX) + std::abs(movedY) < dragDistance) return;
  panMoving_ = true;
  // From the view at the press, so the rounding of each step adds up nowhere.
  const TViewMapping mapping(gestureView_, PlotArea());
  std::optional<TExactAxis> x, y;
  // The curve follows the pointer: 50 pixels to the right at 0.02 per pixel shift the limits by
  // -1, so 0 to 10 becomes -1 to 9. Rows grow downwards, hence the opposite sign for y. An axis
  // without movement takes its text from the press.
  if (movedX != 0) x = ShiftAxis(gestureView_.X, -movedX * mapping.XPerPixel());
  if (movedY != 0) y = ShiftAxis(gestureView_.Y, movedY * mapping.YPerPixel());
  ShowChange(gestureTexts_, x, y);
}

std::optional<TRect> TExploreUnit::BoxBand() const {
  if (gesture_ != TGesture::Box) return std::nullopt;
  const TRect plot = PlotArea();
  // Only the moving corner needs clamping, as BeginPan accepts a press only inside the plot area.
  // The corners are then put in order, so a box may be drawn in any direction.
  const int column = std::clamp(dragColumn_, plot.Left, plot.Right);
  const int row = std::clamp(dragRow_, plot.Top, plot.Bottom);
  return TRect{std::min(pressColumn_, column), std::min(pressRow_, row),
               std::max(pressColumn_, column), std::max(pressRow_, row)};
}

void TExploreUnit::EndDrag(int column, int row, int dragDistance) {
  if (gesture_ == TGesture::Area) {
    const TRect plot = PlotArea();
    const int from = std::min(pressColumn_, std::clamp(column, plot.Left, plot.Right));
    const int to = std::max(pressColumn_, std::clamp(column, plot.Left, plot.Right));
    CancelGesture();
    // A drag too short to be meant as a range acts as a click and removes the area shown.
    if (to - from < dragDistance) {
      ClearArea();
      return;
    }
    const TViewMapping mapping(ShownView(), plot);
    ShowArea(static_cast<double>(mapping.WorldX(from)), static_cast<double>(mapping.WorldX(to)));
    return;
  }
  if (gesture_ != TGesture::Box) {
    // Worked out before CancelGesture, which resets gesture_.
    const bool click = gesture_ == TGesture::Pan && !panMoving_;
    CancelGesture();
    if (click) ClearArea();
    return;
  }
  dragColumn_ = column;
  dragRow_ = row;
  // BoxBand has a value only while gesture_ is Box, so it must be read before the gesture is
  // cancelled.
  const TRect box = *BoxBand();
  CancelGesture();
  if (box.Right - box.Left < dragDistance || box.Bottom - box.Top < dragDistance) return;
  const TViewMapping mapping(gestureView_, PlotArea());
  const std::optional<TExactAxis> x =
      AxisBetween(gestureView_.X, mapping.WorldX(box.Left), mapping.WorldX(box.Right));
  // The bottom row has the smaller y, so it gives the lower limit.
  const std::optional<TExactAxis> y =
      AxisBetween(gestureView_.Y, mapping.WorldY(box.Bottom), mapping.WorldY(box.Top));
  if (x && y) ShowChange(shownTexts_, x, y);
}

// Pairs the history's BeginGesture with one EndGesture and may be called when no gesture runs. It
// does not undo a pan: the view reached so far stays.
void TExploreUnit::CancelGesture() {
  if (gesture_ == TGesture::None) return;
  gesture_ = TGesture::None;
  history_.EndGesture();
}

void TExploreUnit::CentreOn(double x) {
  if (!CanChangeView()) return;
  CancelGesture();
  const TViewRange view = ShownView();
  const long double centre = (static_cast<long double>(view.X.Min) + view.X.Max) / 2;
  // In a view from 0 to 10, centring on 7 shifts by 7 - 5 = 2 and shows 2 to 12. The y limits keep
  // their texts.
  ShowChange(shownTexts_, ShiftAxis(view.X, x - centre), std::nullopt);
}

void TExploreUnit::FitY() {
  CancelGesture();
  if (!CanChangeView()) return;
  // The samples are those of the curve in the shown x range, so x stays as it is and only y is
  // fitted. Without an axis to fit, the view stays.
  const std::optional<TExactAxis> y =
      FitAxis(CurveSamples(plot_->DiagramImage1(), plot_->CurveFunction()));
  if (!y) return;
  const TRect plot = PlotArea();
  const long double halfPixel = (y->Max - y->Min) / (plot.Bottom - plot.Top) / 2;
  TRangeTexts texts = shownTexts_;
  texts[2] = FittedLowText(y->Min, halfPixel);
  texts[3] = FittedHighText(y->Max, halfPixel);
  ShowTexts(texts);
}

void TExploreUnit::Back() {
  CancelGesture();
  // A refused update showed nothing new: Back first returns to the view shown last.
  const std::optional<TShownView>& current = history_.Current();
  if (!FormulaValid() && current && RangeTexts() != current->Texts) {
    // Copied first, because current refers into the history, and ShowTexts records a view there
    // while it still reads the texts.
    const TRangeTexts texts = current->Texts;
    ShowTexts(texts);
    return;
  }
  if (const std::optional<TShownView> previous = history_.Back()) ShowTexts(previous->Texts);
}

// Tests the same two cases that Back acts on, so the two methods must be changed together.
bool TExploreUnit::CanGoBack() const {
  const std::optional<TShownView>& current = history_.Current();
  return history_.Size() > 0 || (!FormulaValid() && current && RangeTexts() != current->Texts);
}

void TExploreUnit::Forward() {
  CancelGesture();
  if (const std::optional<TShownView> next = history_.Forward()) ShowTexts(next->Texts);
}

std::string TExploreUnit::CoordinatesAt(int column, int row) {
  const TViewMapping mapping(ShownView(), PlotArea());
  if (!FormulaValid() || !mapping.InPlotArea(column, row)) return {};
  const TPixelMapping toPixel = PixelMappingOf(DiagramImage1(), PlotArea());
  // The solutions of a level are tried first, then the points of interest; the plain values at the
  // pixel come only when the pointer is near neither.
  if (LevelShown()) {
    if (std::optional<std::string> snapped =
            SolutionSnapText(LevelSolutions(), level_, toPixel, column, row))
      return *snapped;
  }
  if (pointsOfInterest_ && ShownAnalysis()) {
    if (std::optional<std::string> snapped = SnapText(*ShownAnalysis(), toPixel, column, row))
      return *snapped;
  }
  const long double x = mapping.WorldX(column);
  const std::optional<Real48> f = plot_->CurveValue(Real48(x));
  std::string text = CoordinateText(x, mapping.WorldY(row),
                                    f ? std::optional<long double>(*f) : std::nullopt,
                                    std::nullopt);
  if (DerivativeShown()) text += "   f\u2032(x) = " + SlopeText(x);
  return text;
}

TPointEvaluator* TExploreUnit::PointEvaluator() {
  // The evaluator is kept for as long as the formula stays the same. A null result is not kept, so
  // making one is tried again at the next call. The formula is stored last, so an error while
  // making the evaluator does not mark the old one as fitting the new formula.
  if (evaluatorFormula_ != PlottedFormula() || !pointEvaluator_) {
    std::string refusal;
    pointEvaluator_ = MakeFormulaEvaluator(PlottedFormula(), refusal);
    evaluatorFormula_ = PlottedFormula();
  }
  return pointEvaluator_.get();
}

std::string TExploreUnit::SlopeText(long double x) {
  // Without the analysis library, the derivative's spline, as its last drawing fitted it.
  if (!PointEvaluator()) return FiveDigits(plot_->DerivativeSplineAt(Real48(x).ToDouble()));
  const TPointEnclosure at = pointEvaluator_->EncloseAt(static_cast<double>(x));
  const std::optional<std::string> digits = at.Slope ? ProvenDigits(*at.Slope) : std::nullopt;
  return digits.value_or("uncertain");
}

// ---- Points of interest.

void TExploreUnit::RequestAnalysis() {
  if (!worker_ || !FormulaValid()) return;
  const TDiagramImage& diagram = DiagramImage1();
  // The view number comes back with the result: an answer for view 7 that arrives after an update
  // has made it 8 is dropped. The callback holds this unit's address, so it may run only while the
  // unit exists.
  worker_->Request(viewNumber_, PlottedFormula(), diagram.XMin, diagram.XMax,
                   [this](std::uint64_t view, const std::optional<TAnalysis>& analysis) {
                     ReceiveAnalysis(view, analysis);
                   });
}

void TExploreUnit::ReceiveAnalysis(std::uint64_t view, const std::optional<TAnalysis>& analysis) {
  // Only the analysis of the view shown, once, and only while the points are to be shown.
  if (view != viewNumber_ || !FormulaValid() || !pointsOfInterest_ || !analysis ||
      ShownAnalysis())
    return;
  ShowAnalysis(*analysis);
}

void TExploreUnit::ShowAnalysis(const TAnalysis& analysis) {
  const TShowDiagramOnExit show(*view_);
  plot_->ShowAnalysis(analysis);
}

void TExploreUnit::SetPointsOfInterest(bool shown) {
  if (shown == pointsOfInterest_) return;
  // Set before the redraw below, since CurveDrawn reads it and would otherwise ask for the
  // analysis that has just been switched off.
  pointsOfInterest_ = shown;
  if (shown) {
    RequestAnalysis();
  } else if (ShownAnalysis()) {
    // Drawn again as the grid switch draws it, without the marks.
    CheckBox1Click();
  } else if (worker_) {
    worker_->Cancel();
  }
}

// ---- The solutions of a level.

void TExploreUnit::SolveLevel(const std::string& level) {
  if (!FormulaValid()) return;
  // Removes the marks of an earlier level by a full redraw. It has to come before the new marks
  // are drawn, as the redraw would wipe them.
  ClearLevel();
  const TShowDiagramOnExit show(*view_);
  const TDiagramImage& diagram = DiagramImage1();
  std::string refusal;
  // Analysed here and not by the worker, so the solutions are there when the call returns.
  const std::optional<TAnalysis> analysis = AnalyseFormula(
      LevelFormula(PlottedFormula(), level), diagram.XMin, diagram.XMax, refusal);
  if (!analysis) throw std::runtime_error("No solutions of f(x) = " + level + ": " + refusal);
  plot_->ShowLevelSolutions(LevelSolutionsOf(*analysis, level).Solutions);
  // Set last: when the analysis fails, no level counts as shown.
  level_ = level;
}

void TExploreUnit::ClearLevel() {
  if (level_.empty()) return;
  // Cleared here as well as in the update, because CheckBox1Click skips the update when the
  // formula is not valid.
  level_.clear();
  // Drawn again as the grid switch draws it, without the marks of the level.
  CheckBox1Click();
}

// ---- The area, the tangent and the trace.

void TExploreUnit::ShowArea(double from, double to) {
  // Written as a negated comparison so that a limit that is not a number is refused too.
  if (!FormulaValid() || !(from < to)) return;
  ClearArea();
  const TShowDiagramOnExit show(*view_);
  std::string refusal;
  const std::optional<TAnalysis> analysis = AnalyseFormula(PlottedFormula(), from, to, refusal);
  std::string text = "\u222B from " + FiveDigits(from) + " to " + FiveDigits(to);
  if (!analysis)
    text += ": " + refusal;
  else if (analysis->Integral.Value)
    text += " = " + IntegralNumber(analysis->Integral.Value->Value, MaxProvenDigits) + " \u00B1 " +
            IntegralNumber(analysis->Integral.Value->Error, 2);
  else
    text += (analysis->Integral.Proven ? " does not exist: " : " is not proven: ") + analysis->Integral.Reason;
  plot_->ShadeArea(from, to);
  // A text that is not empty is what ClearArea takes as the sign of a tint to remove, so it is set
  // only once the shading is drawn. The tint is drawn even when the integral has no value.
  areaText_ = text;
}

void TExploreUnit::ClearArea() {
  if (areaText_.empty()) return;
  areaText_.clear();
  // Drawn again as the grid switch draws it, without the tint.
  CheckBox1Click();
}

void TExploreUnit::ShowTangent(int column) {
  if (!FormulaValid()) return;
  const TRect area = PlotArea();
  column = std::clamp(column, area.Left, area.Right);
  const TViewMapping mapping(ShownView(), area);
  const double x0 = static_cast<double>(mapping.WorldX(column));
  const TShowDiagramOnExit show(*view_);
  std::string text = "tangent at x = " + FiveDigits(x0) + ": ";
  TPointEvaluator* evaluator = PointEvaluator();
  // Without an evaluator an empty enclosure stands in, so both failures take the branch below and
  // differ only in their text.
  const TPointEnclosure at = evaluator ? evaluator->EncloseAt(x0) : TPointEnclosure{};
  if (!at.Value || !at.Slope) {
    tangentText_ = text + (evaluator ? "f or f\u2032 is not proven defined there"
                                     : "the analysis library is not available");
    return;
  }
  // y = m·x + c with c = f(x0) - m·x0; c's error bound adds f's and x0 times m's.
  const double m = at.Slope->Value;
  const double c = at.Value->Value - m * x0;
  // For f(x0) = 4, slope 4 and x0 = 2, c is 4 - 4 * 2 = -4. With errors of 0.001 in both, the
  // bound is 0.001 + 2 * 0.001 = 0.003, plus a small share of |c| for rounding.
  const double cError = at.Value->Error + std::abs(x0) * at.Slope->Error +
                        std::abs(c) * std::numeric_limits<double>::epsilon() * 4;
  const std::string slope = ProvenDigits(*at.Slope).value_or("uncertain");
  // The digits are taken from |c| because the sign is written separately: c = -4 with slope 4
  // reads as 4·x - 4.
  std::string offset = ProvenDigits({std::abs(c), cError}).value_or("uncertain");
  text += "y = " + slope + "\u00B7x " + (c < 0 ? "- " : "+ ") + offset;
  DrawTangent(x0, at.Value->Value, m);
  tangentText_ = text;
}

void TExploreUnit::DrawTangent(double x0, double y0, double m) {
  // The line across the plot area, clipped to it: from its left to its right edge in x, cut
  // where it leaves the range in y.
  const TRect area = PlotArea();
  const TViewMapping mapping(ShownView(), area);
  const TDiagramImage& d = DiagramImage1();
  long double xa = d.XMin, xb = d.XMax;
  const auto lineY = [&](long double x) { return m * (x - x0) + y0; };
  // A level line never crosses the limits in y, and dividing by m would fail; whether it lies in
  // the range is tested at the end. Otherwise the crossings bound x: through (1, 3) with m = 2 and
  // y from 0 to 10 they are -0.5 and 4.5, and a falling line has them swapped.
  if (m != 0) {
    long double xLow = x0 + (d.YMin - y0) / m, xHigh = x0 + (d.YMax - y0) / m;
    if (xLow > xHigh) std::swap(xLow, xHigh);
    xa = std::max(xa, xLow);
    xb = std::min(xb, xHigh);
  }
  const auto columnOf = [&](long double x) {
    const int column = static_cast<int>(std::lround(area.Left + (x - d.XMin) / mapping.XPerPixel()));
    return std::clamp(column, area.Left, area.Right);
  };
  const auto rowOf = [&](long double y) {
    const int row = static_cast<int>(std::lround(area.Bottom - (y - d.YMin) / mapping.YPerPixel()));
    return std::clamp(row, area.Top, area.Bottom);
  };
  // A cut point computed from a limit in y can miss that limit by a rounding error, which would
  // drop the whole line. For y from 0 to 10 the slack is 1e-8, far below a pixel.
  const long double slack = 1e-9L * (d.YMax - d.YMin);
  // xa beyond xb means that the line passes the plot area by, and nothing is drawn.
  if (xa <= xb && lineY(xa) >= d.YMin - slack && lineY(xa) <= d.YMax + slack)
    plot_->DrawTangentLine(columnOf(xa), rowOf(lineY(xa)), columnOf(xb), rowOf(lineY(xb)));
}

void TExploreUnit::BeginTrace(int column) {
  if (!FormulaValid()) return;
  const TRect area = PlotArea();
  // Holding a value is what marks a trace as running; the other trace methods do nothing without
  // it. The column is kept within the plot area by each method that sets it.
  traceColumn_ = std::clamp(column, area.Left, area.Right);
}

void TExploreUnit::MoveTrace(int columns) {
  if (!traceColumn_) return;
  const TRect area = PlotArea();
  traceColumn_ = std::clamp(*traceColumn_ + columns, area.Left, area.Right);
}

void TExploreUnit::TraceToEnd(bool last) {
  if (!traceColumn_) return;
  traceColumn_ = last ? PlotArea().Right : PlotArea().Left;
}

void TExploreUnit::TraceToPoint(bool next) {
  if (!traceColumn_) return;
  // The stops: the points of interest shown, and the solutions of a level.
  std::vector<const std::vector<TFinding>*> stops = {&plot_->LevelSolutions()};
  if (pointsOfInterest_ && ShownAnalysis()) {
    const TAnalysis& shown = *ShownAnalysis();
    stops.insert(stops.end(), {&shown.Roots, &shown.Extrema, &shown.Inflections});
  }
  const TViewMapping mapping(ShownView(), PlotArea());
  const TRect area = PlotArea();
  std::optional<int> best;
  for (const std::vector<TFinding>* findings : stops) {
    for (const TFinding& finding : *findings) {
      const long double exact =
          area.Left + (finding.X - static_cast<long double>(DiagramImage1().XMin)) /
                          mapping.XPerPixel();
      // Clamped before the conversion, so a point far outside the view cannot overflow the int and
      // counts as lying at the edge.
      const int column =
          static_cast<int>(std::nearbyint(std::clamp<long double>(exact, area.Left, area.Right)));
      // Stops at the current column are passed over, so repeated calls move on. From 100 with
      // stops at 80, 100, 140 and 200, next goes to 140 and previous to 80; without a stop on that
      // side the trace stays.
      if (next ? column <= *traceColumn_ : column >= *traceColumn_) continue;
      if (!best || (next ? column < *best : column > *best)) best = column;
    }
  }
  if (best) traceColumn_ = best;
}

// No result at all means that no trace can be shown. A column without a row means that the
// function has no value there or that its pixel lies outside the plot area.
std::optional<std::pair<int, std::optional<int>>> TExploreUnit::TracePixel() {
  if (!traceColumn_ || !FormulaValid()) return std::nullopt;
  const TViewMapping mapping(ShownView(), PlotArea());
  std::optional<int> row;
  if (const std::optional<Real48> y = plot_->CurveValue(Real48(mapping.WorldX(*traceColumn_)))) {
    const int pixel = DiagramImage1().YToPixel(*y);
    if (mapping.InPlotArea(*traceColumn_, pixel)) row = pixel;
  }
  return std::make_pair(*traceColumn_, row);
}

std::string TExploreUnit::TraceText() {
  if (!traceColumn_ || !FormulaValid()) return {};
  const TViewMapping mapping(ShownView(), PlotArea());
  const long double x = mapping.WorldX(*traceColumn_);
  std::string value = "undefined", slope;
  if (TPointEvaluator* evaluator = PointEvaluator()) {
    const TPointEnclosure at = evaluator->EncloseAt(static_cast<double>(x));
    // "undefined" stands for a value the evaluator does not give, "uncertain" for one whose error
    // leaves no proven digits. The slope is left out when there is no value.
    if (at.Value) value = ProvenDigits(*at.Value).value_or("uncertain");
    if (at.Value) slope = at.Slope ? ProvenDigits(*at.Slope).value_or("uncertain") : "undefined";
  } else if (const std::optional<Real48> f = plot_->CurveValue(Real48(x))) {
    value = FiveDigits(*f);
  }
  std::string text = "x = " + FiveDigits(x) + "   f(x) = " + value;
  if (!slope.empty()) text += "   f\u2032(x) = " + slope;
  return text;
}
