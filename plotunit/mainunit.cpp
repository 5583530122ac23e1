/*
 * Turns the texts of five input fields into a plotted curve and lets the mouse, the keys and the
 * commands change what is shown. An update runs UpDateImage1, CheckRange (with TakeInput),
 * CheckFormula and PlotFormula in that order, and a refusal at either check ends it with a
 * message. View changes take the same path: they compute new limits, ShowChange turns these into
 * texts, and ShowTexts writes the texts into the fields and updates from there. FormulaValid tells
 * whether a curve stands on the diagram, so code that needs the curve or its view tests it first.
 * viewNumber_ goes up with each update and ties an analysis, which arrives later, to the view it
 * was asked for.
 */
#include "mainunit.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <cstdlib>
#include <string_view>

#include "pointmarks.h"

namespace {

// The Save filter whose extension ends the name, letter case ignored; the count of filters
// when none does.
std::size_t FilterOfExtension(const std::string& name) {
  for (std::size_t k = 0; k < SaveFilters.size(); ++k)
    if (EndsWithExtension(name, PictureExtension(SaveFilters[k].Format))) return k;
  return SaveFilters.size();
}

// The order is shared by index with TRangeTexts, the values of CheckRangeTexts and its messages:
// minimal X, maximal X, minimal Y, maximal Y. Reordering it here alone would put limits into the
// wrong fields.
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
      // The limits go through Real48 as TakeInput's do, so ShowTexts can compare the result with
      // ShownView for equality. A number too large for it counts as no view.
      limits[i] = Real48(value);
    } catch (const EFloatError&) {
      return std::nullopt;
    }
  }
  // Compared after the rounding to Real48: two texts that differ in decimals but round to the same
  // value make an empty range.
  if (!(limits[0] < limits[1] && limits[2] < limits[3])) return std::nullopt;
  return TViewRange{{limits[0], limits[1]}, {limits[2], limits[3]}};
}

// A blank is not in the set, so the formula must have its blanks removed before the check, which
// TakeInput does.
bool IsFormulaChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         c == '(' || c == ')' || c == '*' || c == '+' || c == '-' || c == '.' || c == '/';
}

// Has the window show the diagram when the scope ends, also when an error ends it: what was
// drawn before the error stays and is to be seen.
class TShowDiagramOnExit {
 public:
  explicit TShowDiagramOnExit(TFormView& view) : view_(view) {}
  // Runs during unwinding too. A destructor is noexcept by default, so an exception leaving
  // DiagramChanged here would end the program.
  ~TShowDiagramOnExit() { view_.DiagramChanged(); }
  TShowDiagramOnExit(const TShowDiagramOnExit&) = delete;
  TShowDiagramOnExit& operator=(const TShowDiagramOnExit&) = delete;

 private:
  TFormView& view_;
};

}  // namespace

// A minus or an E passes at any position, as the key's place in the text is not known here; the
// update judges the whole text later. A second point is dropped, but with ".5" selected in "1.5"
// the unselected text is "1", so a typed point is taken.
char FilterNumberKey(const std::string& unselected, char key) {
  if (key == KeyBackspace || key == '-' || key == 'E' || key == 'e') return key;
  if (key >= '0' && key <= '9') return key;
  if (key == '.') return unselected.find('.') == std::string::npos ? key : 0;
  return 0;
}

// Looks at characters, not at the form of the number: "1.2.3" and an empty text pass and are left
// to ParseDecimal. A minus is taken in first place alone, counted without blanks, so "- 5" passes,
// and so does "1E+5", while "1E-5" is refused.
bool IsNumberText(const std::string& text) {
  std::string compact = text;
  RemoveSpaces(compact);
  for (std::size_t i = 0; i < compact.size(); ++i) {
    const char c = compact[i];
    const bool allowed = c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 'E' ||
                         c == 'e';
    if (!allowed || (c == '-' && i > 0)) return false;
  }
  return true;
}

void RemoveSpaces(std::string& text) { std::erase(text, ' '); }

TMainUnit::TMainUnit(TFormView& view, int width, int height, std::uint8_t fontSize)
    : DiagramImage1(width, height, Splines), view_(&view), fontSize_(fontSize) {
  ApplyStoredDiagramValues(DiagramImage1);
}

// The destructor's body runs before the members are destroyed, so printSpool_ is still there to
// remove its files.
TMainUnit::~TMainUnit() { DeletePrintFile(); }

void TMainUnit::SetPrintSpool(std::unique_ptr<TPrintSpool> spool) { printSpool_ = std::move(spool); }

void TMainUnit::Button1Click() {
  if (!printSpool_) throw EDiagramError("Printing is not available here");
  printSpool_->Print(DiagramImage1);
}

std::string TMainUnit::PrintFileName() const {
  return printSpool_ ? printSpool_->FileName() : std::string();
}

int TMainUnit::RunningPrintCommands() const { return printSpool_ ? printSpool_->Running() : 0; }

void TMainUnit::DeletePrintFile() {
  if (printSpool_) printSpool_->Delete(PrintGrace);
}

// The diagram is shown before the message because ShowMessage returns only when its box is closed;
// in the other order the old picture would stay behind the box.
void TMainUnit::Refuse(const std::string& message) {
  view_->DiagramChanged();
  view_->ShowMessage(message);
}

void TMainUnit::UpDateImage1() {
  // Both flags fall before anything can fail, so a refusal or an exception leaves no curve
  // claimed. A caller that wants the derivative back must save DerivativeShown before the call, as
  // ShowTexts and CheckBox1Click do.
  FormulaValid = false;
  DerivativeShown = false;
  // Whatever the analysis of the view before brings is stale from here on.
  ++viewNumber_;
  areaText_.clear();
  tangentText_.clear();
  shownAnalysis_.reset();
  // Cancelling spares work; an answer that still arrives is turned away by the view number raised
  // above.
  if (worker_) worker_->Cancel();
  const TShowDiagramOnExit show(*view_);
  // The diagram is cleared and framed before the checks, so after a refusal the old curve does not
  // stand beside input that it does not belong to.
  PrepareDiagram();
  // The range comes first because its check also takes the formula's text and the X minimum at
  // which CheckFormula tries the formula.
  std::optional<std::string> refusal = CheckRange();
  if (!refusal) refusal = CheckFormula();
  if (refusal) {
    Refuse(*refusal);
    return;
  }
  PlotFormula();
}

void TMainUnit::PrepareDiagram() {
  ApplyPlotValues(DiagramImage1, view_->SetkaChecked(), fontSize_);
  DiagramImage1.ClearDiagram();
  DiagramImage1.Ramka(clRed, 1);
}

// Two passes decide which field is blamed: the characters of all four texts are checked before any
// is read as a number. With "1.2.3" as minimal X and "abc" as maximal X the answer is "Error in
// maximal X". On a refusal values may be filled in part.
std::optional<std::string> CheckRangeTexts(const std::array<std::string, 4>& texts,
                                           std::array<long double, 4>& values) {
  static constexpr std::array<const char*, 4> RangeMessages = {
      "Error in minimal X", "Error in maximal X", "Error in minimal Y", "Error in maximal Y"};
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (!IsNumberText(texts[i])) return RangeMessages[i];
  }
  // A text of number characters that still is no number (1.2.3, 5+, "1 0") is refused like
  // any other bad text of its field, rather than plotting some arbitrary value.
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (!ParseDecimal(texts[i], values[i])) return RangeMessages[i];
  }
  return std::nullopt;
}

std::optional<std::string> CheckRangeOrder(Real48 xMin, Real48 xMax, Real48 yMin, Real48 yMax) {
  // Written as the negation of "less", so equal limits are refused along with reversed ones. X is
  // judged before Y, so one message comes even when both are wrong.
  if (!(xMin < xMax)) return "XMin >= XMax";
  if (!(yMin < yMax)) return "YMin >= YMax";
  return std::nullopt;
}

// The engine is touched only after the brackets and the characters have passed; a formula refused
// before that leaves the engine with its former one. An empty text passes the character test, and
// CheckFormula has a message of its own for it.
std::optional<std::string> CheckFormulaText(TFormulaEngine& engine, const std::string& formula) {
  if (!CheckBrackets(formula)) return "Revise the number of brackets!";
  if (!std::all_of(formula.begin(), formula.end(), IsFormulaChar))
    return "Impermissible symbol in function";
  // The text becomes the engine's formula: translated, its variables registered.
  engine.SetFormula(formula);
  // The engine numbers its variables from 1, hence the inclusive upper bound.
  for (int i = 1; i <= engine.VariableCount(); ++i) {
    if (engine.Variable(i).Name != "x")
      return "Warning! Unknown identifier : " + engine.Variable(i).Name;
  }
  return std::nullopt;
}

std::optional<std::string> TMainUnit::CheckRange() {
  std::array<std::string, 4> texts;
  for (std::size_t i = 0; i < RangeFields.size(); ++i) texts[i] = view_->FieldText(RangeFields[i]);
  std::array<long double, 4> values{};
  if (std::optional<std::string> refusal = CheckRangeTexts(texts, values)) return refusal;
  // Kept apart from shownTexts_, which takes these texts over once the curve is drawn.
  rangeTexts_ = texts;
  // The input is stored before the order of the limits is checked, so after "XMin >= XMax" the
  // unit holds the reversed range. A text that is no number returns earlier and leaves the former
  // range and formula in place.
  TakeInput(values);
  if (std::optional<std::string> refusal =
          CheckRangeOrder(RangeXMin, RangeXMax, RangeYMin, RangeYMax))
    return refusal;
  return std::nullopt;
}

// Gives the limits last taken, which are those of a drawn view only while FormulaValid holds;
// after a refusal they may be empty or reversed.
TViewRange TMainUnit::ShownView() const {
  return {{RangeXMin, RangeXMax}, {RangeYMin, RangeYMax}};
}

TRect TMainUnit::PlotArea() const {
  return LayoutFor(DiagramImage1.Width(), DiagramImage1.Height(), fontSize_).PlotRect;
}

// Reads the fields as they stand now, which may differ from shownTexts_ when the user has typed
// without pressing Enter or when an update was refused.
TRangeTexts TMainUnit::RangeTexts() const {
  TRangeTexts texts;
  for (std::size_t i = 0; i < RangeFields.size(); ++i) texts[i] = view_->FieldText(RangeFields[i]);
  return texts;
}

void TMainUnit::ShowTexts(const TRangeTexts& texts) {
  const std::optional<TViewRange> view = ViewOfTexts(texts);
  // Equal limits are reason to stop only while a curve is drawn. After a refused update the stored
  // limits can match the texts although the diagram is empty, and the plot must then run.
  if (!view || (FormulaValid && *view == ShownView())) return;
  // Read before the update, which clears the flag.
  const bool derivativeShown = DerivativeShown;
  for (std::size_t i = 0; i < RangeFields.size(); ++i) view_->SetFieldText(RangeFields[i], texts[i]);
  // The gesture ends on an error as on a refusal; otherwise each further pointer move of a drag
  // would run the failing update again.
  try {
    UpDateImage1();
    // The derivative's own command: it draws only over a curve that was drawn.
    if (derivativeShown) Button3Click();
  } catch (...) {
    CancelGesture();
    throw;
  }
  if (!FormulaValid) CancelGesture();
}

// An axis not given keeps its texts from the argument unchanged, so zooming X does not round the Y
// limits. The tolerance is half a pixel: X from -10 to 10 over 500 pixels gives 20 / 500 / 2 =
// 0.02. With neither axis given, the texts of the view shown lead to no update at all.
void TMainUnit::ShowChange(const TRangeTexts& from, const std::optional<TExactAxis>& x,
                           const std::optional<TExactAxis>& y) {
  const TRect plot = PlotArea();
  TRangeTexts texts = from;
  if (x) {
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

void TMainUnit::ZoomAt(int column, int row, long double factorX, long double factorY) {
  if (!CanChangeView()) return;
  const TViewRange shown = ShownView();
  const TViewMapping mapping(shown, PlotArea());
  std::optional<TExactAxis> x, y;
  // A factor of exactly 1 skips the axis, and ZoomAxis may give nothing at a limit; both leave the
  // axis's texts as they were.
  if (factorX != 1) x = ZoomAxis(shown.X, mapping.WorldX(column), factorX);
  if (factorY != 1) y = ZoomAxis(shown.Y, mapping.WorldY(row), factorY);
  ShowChange(shownTexts_, x, y);
}

void TMainUnit::ZoomAboutCentre(bool in) {
  CancelGesture();
  if (!CanChangeView()) return;
  const TViewRange shown = ShownView();
  // The factor multiplies the span, so zooming in takes the reciprocal.
  const long double factor = in ? 1 / ZoomStep : ZoomStep;
  // One limit is widened first so that the sum is formed in long double, not in Real48.
  const long double centreX = (static_cast<long double>(shown.X.Min) + shown.X.Max) / 2;
  const long double centreY = (static_cast<long double>(shown.Y.Min) + shown.Y.Max) / 2;
  ShowChange(shownTexts_, ZoomAxis(shown.X, centreX, factor), ZoomAxis(shown.Y, centreY, factor));
}

void TMainUnit::Wheel(int column, int row, const TWheelTurn& turn) {
  if (!CanChangeView() || gesture_ != TGesture::None ||
      !TViewMapping(ShownView(), PlotArea()).InPlotArea(column, row))
    return;
  // Ctrl and Shift each keep one axis; both together zoom both, as neither does.
  const bool xOnly = turn.Control && !turn.Shift, yOnly = turn.Shift && !turn.Control;
  // A vertical turn takes precedence: a sideways part that comes with it is ignored.
  if (turn.Vertical != 0) {
    const long double factor = WheelSpanFactor(turn.Vertical);
    ZoomAt(column, row, yOnly ? 1 : factor, xOnly ? 1 : factor);
  } else if (turn.Sideways != 0 && turn.Shift) {
    const long double factor = WheelSpanFactor(turn.Sideways);
    ZoomAt(column, row, turn.Control ? factor : 1, factor);
  } else if (turn.Sideways != 0) {
    const TAxisRange shown = ShownView().X;
    const long double span = static_cast<long double>(shown.Max) - shown.Min;
    // The minus turns a positive, leftward turn into lower limits: a Sideways of 120 shifts by
    // -SidewaysPanStep times the span, one of 60 by half of that.
    const long double shift = -turn.Sideways / 120.0L * SidewaysPanStep * span;
    ShowChange(shownTexts_, ShiftAxis(shown, shift), std::nullopt);
  }
}

// Also the common start of the box and the area drags, which change only the kind of gesture
// afterwards. It records the press, the view and its texts, from which the later steps compute.
void TMainUnit::BeginPan(int column, int row) {
  if (!CanChangeView() || gesture_ != TGesture::None ||
      !TViewMapping(ShownView(), PlotArea()).InPlotArea(column, row))
    return;
  gesture_ = TGesture::Pan;
  pressColumn_ = dragColumn_ = column;
  pressRow_ = dragRow_ = row;
  panMoving_ = false;
  gestureView_ = ShownView();
  gestureTexts_ = shownTexts_;
  // Has its counterpart in CancelGesture, through which the ends of a gesture go; setting gesture_
  // to None elsewhere would leave the history inside the gesture.
  History.BeginGesture();
}

void TMainUnit::BeginBox(int column, int row) {
  BeginPan(column, row);
  if (gesture_ == TGesture::Pan) gesture_ = TGesture::Box;
}

void TMainUnit::BeginArea(int column, int row) {
  BeginPan(column, row);
  if (gesture_ == TGesture::Pan) gesture_ = TGesture::Area;
}

void TMainUnit::DragTo(int column, int row, int dragDistance) {
  if (gesture_ == TGesture::None) return;
  dragColumn_ = column;
  dragRow_ = row;
  if (gesture_ == TGesture::Box || gesture_ == TGesture::Area) return;
  const int movedX = column - pressColumn_, movedY = row - pressRow_;
  // With a distance of 10, a move of 4 columns and 5 rows adds up to 9 and is still a click. Once
  // passed, panMoving_ stays set, so coming back near the press still moves the view.
  if (!panMoving_ && std::abs(movedX) + std::abs(movedY) < dragDistance) return;
  panMoving_ = true;
  // From the view at the press, so the rounding of each step adds up nowhere.
  const TViewMapping mapping(gestureView_, PlotArea());
  std::optional<TExactAxis> x, y;
  // The limits move against the pointer in X, so that the curve follows it: at 0.04 a pixel, 50
  // pixels to the right turn -10..10 into -12..8. Rows count downward, which gives Y the opposite
  // sign. With no movement along an axis its texts from the press return unrounded.
  if (movedX != 0) x = ShiftAxis(gestureView_.X, -movedX * mapping.XPerPixel());
  if (movedY != 0) y = ShiftAxis(gestureView_.Y, movedY * mapping.YPerPixel());
  ShowChange(gestureTexts_, x, y);
}

// Only the pointer needs clamping, as BeginPan accepts no press outside the plot area. The minima
// and maxima let the box be drawn towards any corner.
std::optional<TRect> TMainUnit::BoxBand() const {
  if (gesture_ != TGesture::Box) return std::nullopt;
  const TRect plot = PlotArea();
  const int column = std::clamp(dragColumn_, plot.Left, plot.Right);
  const int row = std::clamp(dragRow_, plot.Top, plot.Bottom);
  return TRect{std::min(pressColumn_, column), std::min(pressRow_, row),
               std::max(pressColumn_, column), std::max(pressRow_, row)};
}

void TMainUnit::EndDrag(int column, int row, int dragDistance) {
  if (gesture_ == TGesture::Area) {
    const TRect plot = PlotArea();
    // Only the columns count for an area; the pointer may end on any row, and beyond the sides it
    // counts as at the edge.
    const int from = std::min(pressColumn_, std::clamp(column, plot.Left, plot.Right));
    const int to = std::max(pressColumn_, std::clamp(column, plot.Left, plot.Right));
    // The gesture ends before the area is computed and drawn, so an error from there cannot leave
    // it running.
    CancelGesture();
    if (to - from < dragDistance) {
      ClearArea();
      return;
    }
    const TViewMapping mapping(ShownView(), plot);
    ShowArea(static_cast<double>(mapping.WorldX(from)), static_cast<double>(mapping.WorldX(to)));
    return;
  }
  if (gesture_ != TGesture::Box) {
    // Worked out before CancelGesture, which sets gesture_ to None. A button that goes up without
    // a gesture comes through here too and changes nothing.
    const bool click = gesture_ == TGesture::Pan && !panMoving_;
    CancelGesture();
    if (click) ClearArea();
    return;
  }
  dragColumn_ = column;
  dragRow_ = row;
  // Must be read while the gesture is still Box: after CancelGesture BoxBand gives nothing, and
  // there would be no value to dereference.
  const TRect box = *BoxBand();
  CancelGesture();
  // Both sides must reach the distance: with 10, a box of 40 by 3 pixels does not zoom.
  if (box.Right - box.Left < dragDistance || box.Bottom - box.Top < dragDistance) return;
  const TViewMapping mapping(gestureView_, PlotArea());
  const std::optional<TExactAxis> x =
      AxisBetween(gestureView_.X, mapping.WorldX(box.Left), mapping.WorldX(box.Right));
  // The bottom row is the lower Y limit, since rows count downward.
  const std::optional<TExactAxis> y =
      AxisBetween(gestureView_.Y, mapping.WorldY(box.Bottom), mapping.WorldY(box.Top));
  // If either axis cannot take its new limits, neither changes, so the box is never applied in one
  // direction alone.
  if (x && y) ShowChange(shownTexts_, x, y);
}

void TMainUnit::CancelGesture() {
  // Makes repeated calls harmless and keeps EndGesture paired with the BeginGesture of the press.
  // Many paths call this without knowing whether a gesture runs.
  if (gesture_ == TGesture::None) return;
  gesture_ = TGesture::None;
  History.EndGesture();
}

void TMainUnit::FitY() {
  CancelGesture();
  if (!CanChangeView()) return;
  const std::optional<TExactAxis> y =
      FitAxis(CurveSamples(DiagramImage1, Engine.EvaluateAtXFunction()));
  if (!y) return;
  const TRect plot = PlotArea();
  const long double halfPixel = (y->Max - y->Min) / (plot.Bottom - plot.Top) / 2;
  TRangeTexts texts = shownTexts_;
  // The low and the high limit are rounded by separate functions, each away from the curve;
  // rounding to the nearest as in ShowChange could cut off its extremes.
  texts[2] = FittedLowText(y->Min, halfPixel);
  texts[3] = FittedHighText(y->Max, halfPixel);
  ShowTexts(texts);
}

void TMainUnit::Back() {
  CancelGesture();
  // A refused update showed nothing new: Back first returns to the view shown last.
  const std::optional<TShownView>& current = History.Current();
  // The range texts must differ too: when only the formula was refused they equal those of the
  // current view, and Back goes on to the view before it.
  if (!FormulaValid && current && RangeTexts() != current->Texts) {
    // A copy, because current refers into the history, which the update started by ShowTexts
    // changes.
    const TRangeTexts texts = current->Texts;
    ShowTexts(texts);
    return;
  }
  if (const std::optional<TShownView> previous = History.Back()) ShowTexts(previous->Texts);
}

bool TMainUnit::CanGoBack() const {
  const std::optional<TShownView>& current = History.Current();
  // Must stay the same condition as in Back, or the command would be offered when it does nothing,
  // or withheld when it would act.
  return History.Size() > 0 || (!FormulaValid && current && RangeTexts() != current->Texts);
}

void TMainUnit::Forward() {
  CancelGesture();
  if (const std::optional<TShownView> next = History.Forward()) ShowTexts(next->Texts);
}

std::string TMainUnit::CoordinatesAt(int column, int row) {
  const TViewMapping mapping(ShownView(), PlotArea());
  if (!FormulaValid || !mapping.InPlotArea(column, row)) return {};
  // Points of interest are tried first; their text replaces the plain coordinates altogether.
  if (pointsOfInterest_ && shownAnalysis_) {
    const TRect area = PlotArea();
    const TDiagramImage& d = DiagramImage1;
    // Maps world values to unrounded pixels. With XMin -10, XMax 10 and columns 50 to 550, x = 2.5
    // gives 50 + 12.5 * 500 / 20 = 362.5. A y outside the range has no pixel.
    const TPixelMapping toPixel{
        [&](double x) {
          return area.Left + (x - static_cast<long double>(d.XMin)) * (area.Right - area.Left) /
                                 (static_cast<long double>(d.XMax) - d.XMin);
        },
        [&](double y) -> std::optional<long double> {
          if (!(y >= d.YMin && y <= d.YMax)) return std::nullopt;
          return area.Bottom - (y - static_cast<long double>(d.YMin)) * (area.Bottom - area.Top) /
                                   (static_cast<long double>(d.YMax) - d.YMin);
        },
        area.Bottom};
    if (std::optional<std::string> snapped = SnapText(*shownAnalysis_, toPixel, column, row))
      return *snapped;
  }
  const long double x = mapping.WorldX(column);
  std::optional<long double> f;
  try {
    // Where the formula has no value the error is swallowed and f stays empty, so the text can
    // still give the position.
    f = Engine.EvaluateAtX(Real48(x));
  } catch (const EFloatError&) {
  }
  std::string text = CoordinateText(x, mapping.WorldY(row), f, std::nullopt);
  if (DerivativeShown) text += "   f\u2032(x) = " + SlopeText(x);
  return text;
}

// The evaluator is kept until the plotted formula changes, so moving the pointer does not build it
// anew. The unit owns it: the pointer returned must not be kept past a change of formula. When
// none could be made, the next call tries again.
TPointEvaluator* TMainUnit::PointEvaluator() {
  if (evaluatorFormula_ != formulaText_ || !pointEvaluator_) {
    std::string refusal;
    pointEvaluator_ = MakeFormulaEvaluator(formulaText_, refusal);
    evaluatorFormula_ = formulaText_;
  }
  return pointEvaluator_.get();
}

std::string TMainUnit::SlopeText(long double x) {
  if (!PointEvaluator()) {
    // Without the analysis library, the derivative's spline, as its last drawing fitted it.
    return FiveDigits(Splines.SplineValue(static_cast<std::uint16_t>(DerivativePoints.size()),
                                          Real48(x).ToDouble()));
  }
  const TPointEnclosure at = pointEvaluator_->EncloseAt(static_cast<double>(x));
  // Two cases end as "uncertain": no enclosure of the slope, or one too wide to prove any digit.
  const std::optional<std::string> digits = at.Slope ? ProvenDigits(*at.Slope) : std::nullopt;
  return digits.value_or("uncertain");
}

void TMainUnit::TakeInput(const std::array<long double, 4>& range) {
  // Each store may raise the overflow error; the ones before it have taken effect.
  RangeXMin = Real48(range[0]);
  RangeXMax = Real48(range[1]);
  RangeYMin = Real48(range[2]);
  RangeYMax = Real48(range[3]);

  // Taken after the four limits, so an overflow above leaves the former formula in place.
  formulaText_ = view_->FieldText(TField::Edit1);
  RemoveSpaces(formulaText_);

  TDiagramImage& diagram = DiagramImage1;
  // The diagram's own copies change only once all four limits are stored; an overflow leaves them
  // untouched even when some of the Range values are already new.
  diagram.XMin = RangeXMin.ToDouble();
  diagram.XMax = RangeXMax.ToDouble();
  diagram.YMin = RangeYMin.ToDouble();
  diagram.YMax = RangeYMax.ToDouble();
}

std::optional<std::string> TMainUnit::CheckFormula() {
  if (std::optional<std::string> refusal = CheckFormulaText(Engine, formulaText_))
    return refusal;
  // The trial evaluation needs a value for each variable; the left end of the range serves, and
  // CheckFormulaText has made sure that no name but x occurs.
  for (int i = 1; i <= Engine.VariableCount(); ++i) Engine.SetVariableValue(i, RangeXMin);
  if (!Engine.TryEvaluateFormula(Engine.FormulaText())) return "Cannot calculate the function!";
  // Tested after the evaluation, so this message appears for an empty formula that the evaluation
  // let through.
  if (Engine.FormulaText().empty()) return "The null string entered.";
  return std::nullopt;
}

void TMainUnit::PlotFormula() {
  DiagramImage1.GraphFunction(Engine.EvaluateAtXFunction());
  // Set after the drawing, so an error from GraphFunction leaves the formula invalid and the
  // history without this view.
  FormulaValid = true;
  shownTexts_ = rangeTexts_;
  History.Visit({ShownView(), shownTexts_});
  // Comes last because RequestAnalysis does nothing until FormulaValid is set.
  if (pointsOfInterest_) RequestAnalysis();
}

void TMainUnit::RequestAnalysis() {
  if (!worker_ || !FormulaValid) return;
  worker_->Request(viewNumber_, formulaText_, DiagramImage1.XMin, DiagramImage1.XMax,
                   [this](std::uint64_t view, const std::optional<TAnalysis>& analysis) {
                     ReceiveAnalysis(view, analysis);
                   });
}

void TMainUnit::ReceiveAnalysis(std::uint64_t view, const std::optional<TAnalysis>& analysis) {
  // Only the analysis of the view shown, once, and only while the points are to be shown.
  if (view != viewNumber_ || !FormulaValid || !pointsOfInterest_ || !analysis || shownAnalysis_)
    return;
  ShowAnalysis(*analysis);
}

void TMainUnit::ShowAnalysis(const TAnalysis& analysis) {
  const TShowDiagramOnExit show(*view_);
  // Kept as well as drawn: tSpline and ShowArea draw the marks again from it after painting over
  // them.
  shownAnalysis_ = analysis;
  DiagramImage1.DrawPointMarks(PointMarksOf(analysis));
}

void TMainUnit::SetPointsOfInterest(bool shown) {
  if (shown == pointsOfInterest_) return;
  // Set before the redraw below: that runs PlotFormula, which would ask for a new analysis and
  // bring the marks back if the flag were still true.
  pointsOfInterest_ = shown;
  if (shown) {
    RequestAnalysis();
  } else if (shownAnalysis_) {
    // Drawn again as the grid switch draws it, without the marks.
    CheckBox1Click();
  } else if (worker_) {
    // No marks are on the diagram yet, so dropping the pending request is enough and nothing is
    // drawn.
    worker_->Cancel();
  }
}

void TMainUnit::RangeKeyPress(TField field, char& Key) {
  if (Key == KeyEnter) {
    view_->FocusField(field);
    UpDateImage1();
  } else {
    // The filter gets the text without the selection, since the typed key replaces the selected
    // part. Enter, above, leaves Key as it is.
    Key = FilterNumberKey(view_->UnselectedText(field), Key);
  }
}

void TMainUnit::KeyMinX(char& Key) { RangeKeyPress(TField::EditN1, Key); }

void TMainUnit::EditN2KeyPress(char& Key) { RangeKeyPress(TField::EditN2, Key); }

void TMainUnit::EditN3KeyPress(char& Key) { RangeKeyPress(TField::EditN3, Key); }

void TMainUnit::EditN4KeyPress(char& Key) { RangeKeyPress(TField::EditN4, Key); }

// Other keys pass unfiltered; an unfit character is refused by CheckFormulaText at the next
// update.
void TMainUnit::Edit1KeyPress(char& Key) {
  if (Key == KeyEnter) {
    view_->FocusField(TField::Edit1);
    UpDateImage1();
  }
}

void TMainUnit::Button2Click() {
  std::vector<std::string> filters;
  for (const TSaveFilter& filter : SaveFilters) filters.emplace_back(filter.Text);
  const std::optional<TSaveChoice> chosen = view_->ChooseSaveFileName(filters, saveFilter_);
  if (!chosen || chosen->FileName.empty()) return;
  // The name is taken as bytes, as the system takes it: a name that is no UTF-8 still ends in
  // its extension or names an existing file.
  std::string fileName = chosen->FileName;
  std::size_t filter = FilterOfExtension(fileName);
  if (filter == SaveFilters.size()) {
    // The index comes from the view, so it is held within the table. With the PNG filter chosen,
    // "plot.v2" becomes "plot.v2.png".
    filter = std::min(chosen->Filter, SaveFilters.size() - 1);
    fileName += PictureExtension(SaveFilters[filter].Format);
  }
  saveFilter_ = filter;
  struct stat existing {};
  // Asked once the extension is in place, so the question concerns the file really written. lstat
  // does not follow links, so a link whose target is gone counts as existing too.
  if (::lstat(fileName.c_str(), &existing) == 0 && !view_->ConfirmReplace(fileName)) return;
  // The SVG comes from the calls that drew the picture shown, whatever the fields hold now.
  DiagramImage1.Canvas().SaveToFile(fileName, SaveFilters[filter].Format);
}

void TMainUnit::Button3Click() {
  if (!FormulaValid) return;
  // Stays false until all points are computed, so an error halfway does not leave a half-filled
  // table marked as shown.
  DerivativeShown = false;
  Real48 x = RangeXMin;
  const Real48 step((static_cast<long double>(RangeXMax) - RangeXMin) * (1.0L / DerivativePointCount));
  for (TRealPoint& point : DerivativePoints) {
    point.X = x;
    point.Y = FormulaDerivative(SplineDiff, Engine, x);
    // Each step starts from the x already rounded to Real48, so the points follow its rounding
    // rather than exact multiples of the step.
    x = Real48(static_cast<long double>(x) + step);
  }
  DerivativeShown = true;
  tSpline();
}

// Also the way SetPointsOfInterest and ClearArea get a picture without marks or tint: the update
// draws from a cleared diagram. The derivative's points are drawn again without being computed
// anew.
void TMainUnit::CheckBox1Click() {
  const bool derivativeWasShown = DerivativeShown;
  if (FormulaValid) UpDateImage1();
  if (derivativeWasShown) {
    tSpline();
    DerivativeShown = true;
  }
}

// Leaves the diagram's pen red; ShowArea therefore sets its own colour before it draws the
// function again.
void TMainUnit::tSpline() {
  const TShowDiagramOnExit show(*view_);
  DiagramImage1.PenColor = RGBColor(255, 0, 0);
  DiagramImage1.PlotSpline(DerivativePoints.data(), static_cast<int>(DerivativePoints.size()),
                           Real48(2.0));
  // The marks stay on top of every curve.
  if (shownAnalysis_) DiagramImage1.DrawPointMarks(PointMarksOf(*shownAnalysis_));
}

void TMainUnit::BeginTrace(int column) {
  if (!FormulaValid) return;
  const TRect area = PlotArea();
  traceColumn_ = std::clamp(column, area.Left, area.Right);
}

void TMainUnit::MoveTrace(int columns) {
  if (!traceColumn_) return;
  const TRect area = PlotArea();
  traceColumn_ = std::clamp(*traceColumn_ + columns, area.Left, area.Right);
}

void TMainUnit::TraceToEnd(bool last) {
  if (!traceColumn_) return;
  traceColumn_ = last ? PlotArea().Right : PlotArea().Left;
}

void TMainUnit::TraceToPoint(bool next) {
  if (!traceColumn_ || !shownAnalysis_ || !pointsOfInterest_) return;
  const TViewMapping mapping(ShownView(), PlotArea());
  const TRect area = PlotArea();
  std::optional<int> best;
  for (const auto* findings : {&shownAnalysis_->Roots, &shownAnalysis_->Extrema, &shownAnalysis_->Inflections}) {
    for (const TFinding& finding : *findings) {
      const long double exact = area.Left + (finding.X - static_cast<long double>(DiagramImage1.XMin)) /
                                                mapping.XPerPixel();
      // Clamped before the conversion, so a point at or past the edge gives a valid column.
      const int column = static_cast<int>(std::nearbyint(std::clamp<long double>(exact, area.Left, area.Right)));
      // Points in the trace's own column are skipped, so repeated calls move on. From column 300
      // with points at 280, 300, 320 and 340, next goes to 320 and the other way to 280.
      if (next ? column <= *traceColumn_ : column >= *traceColumn_) continue;
      if (!best || (next ? column < *best : column > *best)) best = column;
    }
  }
  if (best) traceColumn_ = best;
}

std::optional<std::pair<int, std::optional<int>>> TMainUnit::TracePixel() {
  if (!traceColumn_ || !FormulaValid) return std::nullopt;
  const TViewMapping mapping(ShownView(), PlotArea());
  std::optional<int> row;
  try {
    const Real48 y = Engine.EvaluateAtX(Real48(mapping.WorldX(*traceColumn_)));
    const int pixel = DiagramImage1.YToPixel(y);
    // A curve above or below the plot area gives no row, just as an undefined value does; the
    // column is returned in both cases.
    if (mapping.InPlotArea(*traceColumn_, pixel)) row = pixel;
  } catch (const EFloatError&) {
  }
  return std::make_pair(*traceColumn_, row);
}

std::string TMainUnit::TraceText() {
  if (!traceColumn_ || !FormulaValid) return {};
  const TViewMapping mapping(ShownView(), PlotArea());
  const long double x = mapping.WorldX(*traceColumn_);
  std::string value = "undefined", slope;
  if (TPointEvaluator* evaluator = PointEvaluator()) {
    const TPointEnclosure at = evaluator->EncloseAt(static_cast<double>(x));
    // A missing value keeps "undefined", while a value with no proven digit reads "uncertain". A
    // slope is named only where f itself has a value.
    if (at.Value) value = ProvenDigits(*at.Value).value_or("uncertain");
    if (at.Value) slope = at.Slope ? ProvenDigits(*at.Slope).value_or("uncertain") : "undefined";
  } else {
    try {
      // Without an evaluator the engine's value is shown and the slope stays empty, which leaves
      // its part out of the text.
      value = FiveDigits(Engine.EvaluateAtX(Real48(x)));
    } catch (const EFloatError&) {
    }
  }
  std::string text = "x = " + FiveDigits(x) + "   f(x) = " + value;
  if (!slope.empty()) text += "   f\u2032(x) = " + slope;
  return text;
}

namespace {

// Counts significant digits, not decimals, and turns to an exponent when needed: 1234.5 with 2
// digits gives "1.2e+03".
std::string IntegralNumber(double value, int digits) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*g", digits, value);
  return text;
}

}  // namespace

void TMainUnit::ShowArea(double from, double to) {
  // The negated test refuses equal or reversed ends and also NaN.
  if (!FormulaValid || !(from < to)) return;
  // An area already shown is removed by a redraw first, so two tints never lie over each other.
  ClearArea();
  const TShowDiagramOnExit show(*view_);
  std::string refusal;
  // A separate analysis of the interval alone, run within this call; the one kept in
  // shownAnalysis_ covers the whole view and stays as it is.
  const std::optional<TAnalysis> analysis = AnalyseFormula(formulaText_, from, to, refusal);
  std::string text = "\u222B from " + FiveDigits(from) + " to " + FiveDigits(to);
  if (!analysis)
    text += ": " + refusal;
  else if (analysis->Integral.Value)
    text += " = " + IntegralNumber(analysis->Integral.Value->Value, MaxProvenDigits) + " \u00B1 " +
            IntegralNumber(analysis->Integral.Value->Error, 2);
  else
    text += " does not exist: " + analysis->Integral.Reason;
  DiagramImage1.ShadeArea(from, to, Engine.EvaluateAtXFunction());
  // The curves and the marks stay on top of the tint.
  const TColor pen = DiagramImage1.PenColor;
  DiagramImage1.PenColor = RGBColor(0, 0, 255);
  DiagramImage1.GraphFunction(Engine.EvaluateAtXFunction());
  DiagramImage1.PenColor = pen;
  // One branch is enough, as tSpline draws the marks itself after the derivative.
  if (DerivativeShown)
    tSpline();
  else if (shownAnalysis_)
    DiagramImage1.DrawPointMarks(PointMarksOf(*shownAnalysis_));
  // Set last, because the text is what AreaShown goes by: an error while shading or drawing leaves
  // no area reported.
  areaText_ = text;
}

void TMainUnit::ClearArea() {
  if (areaText_.empty()) return;
  areaText_.clear();
  // Drawn again as the grid switch draws it, without the tint.
  CheckBox1Click();
}

void TMainUnit::ShowTangent(int column) {
  if (!FormulaValid) return;
  const TRect area = PlotArea();
  column = std::clamp(column, area.Left, area.Right);
  const TViewMapping mapping(ShownView(), area);
  const double x0 = static_cast<double>(mapping.WorldX(column));
  const TShowDiagramOnExit show(*view_);
  std::string text = "tangent at x = " + FiveDigits(x0) + ": ";
  TPointEvaluator* evaluator = PointEvaluator();
  // Without an evaluator an empty enclosure takes the same exit as an unproven value; the text
  // then tells the two apart.
  const TPointEnclosure at = evaluator ? evaluator->EncloseAt(x0) : TPointEnclosure{};
  if (!at.Value || !at.Slope) {
    tangentText_ = text + (evaluator ? "f or f\u2032 is not proven defined there"
                                     : "the analysis library is not available");
    return;
  }
  // y = m·x + c with c = f(x0) - m·x0; c's error bound adds f's and x0 times m's.
  const double m = at.Slope->Value;
  // For x*x at x0 = 3, f is 9 and m is 6, so c = 9 - 18 = -9 and the text reads "y = 6·x - 9".
  const double c = at.Value->Value - m * x0;
  // The last term allows for the rounding of the subtraction and product in double, which the two
  // enclosures do not cover.
  const double cError = at.Value->Error + std::abs(x0) * at.Slope->Error +
                        std::abs(c) * std::numeric_limits<double>::epsilon() * 4;
  const std::string slope = ProvenDigits(*at.Slope).value_or("uncertain");
  // The digits are taken of the absolute value because the sign is written as the operator before
  // it.
  std::string offset = ProvenDigits({std::abs(c), cError}).value_or("uncertain");
  text += "y = " + slope + "\u00B7x " + (c < 0 ? "- " : "+ ") + offset;

  // The line across the plot area, clipped to it: from its left to its right edge in x, cut
  // where it leaves the range in y.
  const TDiagramImage& d = DiagramImage1;
  long double xa = d.XMin, xb = d.XMax;
  const auto lineY = [&](long double x) { return m * (x - x0) + at.Value->Value; };
  // A level line has no crossing with the Y limits and would divide by zero. Otherwise, with x0 =
  // 3, f = 9, m = 6 and Y from -10 to 10, the crossings are about -0.17 and 3.17. A falling line
  // gives them in reverse, hence the swap.
  if (m != 0) {
    long double xLow = x0 + (d.YMin - at.Value->Value) / m, xHigh = x0 + (d.YMax - at.Value->Value) / m;
    if (xLow > xHigh) std::swap(xLow, xHigh);
    xa = std::max(xa, xLow);
    xb = std::min(xb, xHigh);
  }
  const auto columnOf = [&](long double x) {
    return static_cast<int>(std::lround(area.Left + (x - d.XMin) / mapping.XPerPixel()));
  };
  const auto rowOf = [&](long double y) {
    return static_cast<int>(std::lround(area.Bottom - (y - d.YMin) / mapping.YPerPixel()));
  };
  // xa past xb means the line misses the plot area. The test of y catches a level line outside the
  // range, with a billionth of the span allowed since a computed crossing may round to just
  // outside.
  if (xa <= xb && lineY(xa) >= d.YMin - 1e-9L * (d.YMax - d.YMin) &&
      lineY(xa) <= d.YMax + 1e-9L * (d.YMax - d.YMin)) {
    TCanvas& canvas = DiagramImage1.Canvas();
    canvas.SetPenWidth(1);
    canvas.SetPenStyle(psSolid);
    canvas.SetPenColor(TangentColor);
    canvas.MoveTo(std::clamp(columnOf(xa), area.Left, area.Right), std::clamp(rowOf(lineY(xa)), area.Top, area.Bottom));
    canvas.LineTo(std::clamp(columnOf(xb), area.Left, area.Right), std::clamp(rowOf(lineY(xb)), area.Top, area.Bottom));
    // The canvas keeps its pen between calls, so the diagram's colour and width are put back for
    // later drawing.
    canvas.SetPenColor(DiagramImage1.PenColor);
    canvas.SetPenWidth(DiagramImage1.PenWidth);
  }
  tangentText_ = text;
}

void TMainUnit::CentreOn(double x) {
  if (!CanChangeView()) return;
  CancelGesture();
  const TViewRange view = ShownView();
  const long double centre = (static_cast<long double>(view.X.Min) + view.X.Max) / 2;
  // The shift is the distance from the present centre: for -10..10 and x = 3 it is 3, which gives
  // -7..13. Y is not given and keeps its texts.
  ShowChange(shownTexts_, ShiftAxis(view.X, x - centre), std::nullopt);
}
