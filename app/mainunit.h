// The main window's logic, apart from its widgets: the plot update, the key handlers, the
// commands and the state they share. The window and the batch tool drive this same code
// through TFormView.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis.h"
#include "canvas.h"
#include "diagram.h"
#include "filewrite.h"
#include "formula.h"
#include "real.h"
#include "spline.h"
#include "view.h"

class TAnalysisWorker;

// The five input fields of the window.
enum class TField {
  Edit1,   // Function
  EditN1,  // Minimal X
  EditN2,  // Maximal X
  EditN3,  // Minimal Y
  EditN4,  // Maximal Y
};

// The codes the window gives the key handlers for Backspace and for Enter (keypad Enter too).
constexpr char KeyBackspace = 8;
constexpr char KeyEnter = 13;

// A file name chosen in the save dialog, with the filter chosen with it.
struct TSaveChoice {
  std::string FileName;
  std::size_t Filter = 0;  // its index among the filters offered
};

// What the logic needs of a window.
class TFormView {
 public:
  virtual ~TFormView() = default;
  // The field's current text, as typed.
  virtual std::string FieldText(TField field) const = 0;
  // The field's text without its selected part: what a typed key joins, as the key replaces
  // the selection. A view without selections gives the whole text.
  virtual std::string UnselectedText(TField field) const { return FieldText(field); }
  // The state of the "Setka" check box.
  virtual bool SetkaChecked() const = 0;
  // Gives the field the keyboard focus.
  virtual void FocusField(TField field) = 0;
  // Shows the text in a modal message box with one OK button; returns when it is closed.
  virtual void ShowMessage(const std::string& text) = 0;
  // The diagram's bitmap changed: show it again.
  virtual void DiagramChanged() = 0;
  // Runs the save dialog with the filters, filters[offered] selected; the chosen file name and
  // filter, or nothing when cancelled.
  virtual std::optional<TSaveChoice> ChooseSaveFileName(const std::vector<std::string>& filters,
                                                        std::size_t offered) = 0;
  // Asks whether the existing file may be replaced.
  virtual bool ConfirmReplace(const std::string& fileName) = 0;
  // Sets the field's text, as if typed, for the view changes of TMainUnit. A view that offers
  // none of them (the batch tool's) may ignore it.
  virtual void SetFieldText(TField, const std::string&) {}
};

// The window's diagram size.
constexpr int DiagramWidth = 529;
constexpr int DiagramHeight = 353;
// The height in pixels of the tick labels and axis names in the plot update's diagram; the
// tick labels' height also sets the plot area's margins.
constexpr std::uint8_t PlotFontSize = 20;

// The Save dialog's filters in their order, the first chosen at first, each with the format it
// saves; a name that ends in no filter's PictureExtension gets the chosen one's.
struct TSaveFilter {
  const char* Text;
  TPictureFormat Format;
};
constexpr std::array<TSaveFilter, 3> SaveFilters = {{
    {"Bitmap files (*.bmp)", TPictureFormat::Bmp},
    {"PNG images (*.png)", TPictureFormat::Png},
    {"SVG drawings (*.svg)", TPictureFormat::Svg},
}};

// The range fields' key filter: the key as it takes effect, 0 when dropped. unselected is the
// field's text outside its selection, which the key joins.
char FilterNumberKey(const std::string& unselected, char key);
// The range fields' text check.
bool IsNumberText(const std::string& text);
// Removes every blank (code 32) in place.
void RemoveSpaces(std::string& text);
// The plot update's checks, each giving the first refusal's message or nothing. The range texts
// (Minimal X, Maximal X, Minimal Y, Maximal Y) must be numbers, converted into values.
std::optional<std::string> CheckRangeTexts(const std::array<std::string, 4>& texts,
                                           std::array<long double, 4>& values);
// The range, once stored, must be in order.
std::optional<std::string> CheckRangeOrder(Real48 xMin, Real48 xMax, Real48 yMin, Real48 yMax);
// The formula (blanks removed) must have matching bracket counts and the formula characters;
// it then becomes engine's formula, whose variables must all be x. Raises what
// TFormulaEngine::SetFormula raises.
std::optional<std::string> CheckFormulaText(TFormulaEngine& engine, const std::string& formula);
// The print side of TMainUnit: the print folder, its files and the print commands reading them.
// The window gives TMainUnit one that runs on Qt Core (printspool.h), so that the plot logic,
// which the batch tool links, needs no Qt at all.
class TPrintSpool {
 public:
  virtual ~TPrintSpool() = default;
  // Writes the diagram's bitmap to a new file of the print folder and starts the print
  // command on it; raises when the folder or the file cannot be made.
  virtual void Print(TDiagramImage& diagram) = 0;
  // The file the last Print wrote, "" when none since the last Delete.
  virtual std::string FileName() const = 0;
  // The print commands started and not yet ended.
  virtual int Running() const = 0;
  // TMainUnit::DeletePrintFile's work, giving running print commands up to grace to finish;
  // never raises.
  virtual void Delete(std::chrono::milliseconds grace) = 0;
};

// The window's state and the rules of its handlers, without widgets: the plot update, the
// derivative, the view changes, Save and Print. Errors that the handlers do not answer with a
// message (EFloatError, ECanvasError, ...) escape to the caller, which reports them.
class TMainUnit {
 public:
  // The window's diagram, or one of width x height pixels whose plot update draws tick labels
  // and names fontSize pixels high.
  explicit TMainUnit(TFormView& view, int width = DiagramWidth, int height = DiagramHeight,
                     std::uint8_t fontSize = PlotFontSize);
  ~TMainUnit();
  TMainUnit(const TMainUnit&) = delete;
  TMainUnit& operator=(const TMainUnit&) = delete;

  TFormulaEngine Engine;
  TSplineUnit Splines;
  TSplineDiff SplineDiff;
  TDiagramImage DiagramImage1;

  Real48 RangeXMin, RangeXMax, RangeYMin, RangeYMax;
  // The formula, without blanks, of the last update that read one; the engine's formula once
  // its checks pass.
  const std::string& FormulaText() const { return formulaText_; }
  bool FormulaValid = false;
  bool DerivativeShown = false;
  std::array<TRealPoint, DerivativePointCount> DerivativePoints{};  // point i of the text is element i-1
  // The views shown before: every update that draws its curve visits its range and texts; a
  // refused one leaves the history as it was.
  TViewHistory History;
  // How long DeletePrintFile gives print commands still reading their files.
  std::chrono::milliseconds PrintGrace = std::chrono::seconds(5);

  // The range of the last update that took its input, as a view.
  TViewRange ShownView() const;
  // The plot area of the diagram in its pixels, as every plot update lays it out.
  TRect PlotArea() const;

  // ---- Exploring: the view changes of the mouse and the keys, in pixels of the diagram.
  // A change acts only on a drawn curve (CanChangeView) and within the limits of view.h. It
  // writes each new limit into its range field, as the shortest decimal within half a pixel
  // of the exact limit, keeps the texts of the limits it leaves, and runs the plot update from
  // the fields as Enter does, then the derivative when it was shown. A change that the update
  // refuses (it shows its message) ends the gesture in progress, and so does a change of the
  // keys or the menu (zoom about the centre, Fit Y, Back, Forward). Errors escape as from
  // UpDateImage1.

  bool CanChangeView() const { return FormulaValid; }
  // Zooms the spans by factorX and factorY (1 leaves an axis) about the pixel, which stays in
  // place; an axis a limit stops stays as it is.
  void ZoomAt(int column, int row, long double factorX, long double factorY);
  // Zooms both axes by ZoomStep about the plot area's centre, in or out.
  void ZoomAboutCentre(bool in);
  // A wheel turn over the pixel, in eighths of a degree (120 a notch), and the keys held.
  struct TWheelTurn {
    int Vertical = 0;  // forward positive: zooms in (Control: X only, Shift: Y only)
    int Sideways = 0;  // left positive: moves the view left by SidewaysPanStep of the span a
                       // notch; with Shift, which some platforms turn the wheel into, zooms Y
    bool Control = false, Shift = false;
  };
  // Acts only over the plot area and outside a gesture.
  void Wheel(int column, int row, const TWheelTurn& turn);

  // The gestures of the left button: a drag pans, a Ctrl+drag draws a box to zoom into.
  enum class TGesture { None, Pan, Box, Area };  // Area: a Shift+drag
  TGesture Gesture() const { return gesture_; }
  // A press on the pixel starts the gesture; only on a drawn curve, over the plot area, and
  // when no gesture runs.
  void BeginPan(int column, int row);
  void BeginBox(int column, int row);
  void BeginArea(int column, int row);
  // The pointer moved to the pixel with the button held. A pan moves the view by the pointer's
  // path since the press, from the view at the press, once the pointer has moved dragDistance
  // pixels (the two directions added); before that the press is a click. A box's band follows.
  void DragTo(int column, int row, int dragDistance);
  // The band of a box drag: the press and the pointer, clamped to the plot area; nothing
  // outside a box drag.
  std::optional<TRect> BoxBand() const;
  // The button went up on the pixel: a box of dragDistance pixels or more in both directions
  // zooms into it, an area drag that wide shows the area between its columns; a smaller one,
  // and a pan that never moved, is a click, which clears a shown area; the gesture ends.
  void EndDrag(int column, int row, int dragDistance);
  // Ends the gesture without a change of view: something else took the mouse (a modal box, a
  // menu, another window), or the button went up unseen.
  void CancelGesture();

  // Moves the view so that world x is at the plot area's centre, the spans kept.
  void CentreOn(double x);
  // Minimal Y and Maximal Y fitted to the curve's values across the X range (FitAxis), rounded
  // outward; only on a drawn curve.
  void FitY();
  // The view shown before; after a refused update, first the view shown last.
  void Back();
  bool CanGoBack() const;
  // The view Back left.
  void Forward();
  bool CanGoForward() const { return History.AheadSize() > 0; }
  // The coordinate text for a pixel of the diagram, empty off the plot area or without a
  // drawn curve. f'(x) is the certified derivative, with the digits it proves; with the points
  // of interest shown, a pixel within SnapPixels of one names that point instead.
  std::string CoordinatesAt(int column, int row);

  // ---- Points of interest: the certified analysis of the view, marked on the diagram.
  // After every plot update that draws its curve, the analysis of the view is asked of the
  // worker and never waited for; its marks are drawn over the view once they come, unless
  // another update came first. Without a worker (the batch tool) nothing is asked.
  void UseAnalysisWorker(TAnalysisWorker* worker) { worker_ = worker; }
  bool PointsOfInterest() const { return pointsOfInterest_; }
  // Shows or hides the points of interest; hiding draws the view again without them.
  void SetPointsOfInterest(bool shown);
  // The analysis whose marks the diagram shows, for the view drawn; nothing before it came.
  const std::optional<TAnalysis>& ShownAnalysis() const { return shownAnalysis_; }
  // Draws the marks of the analysis of the view shown and keeps it (for the batch tool, which
  // waits for its analysis, and for the worker's results).
  void ShowAnalysis(const TAnalysis& analysis);
  // The formula of the last update that took its input, blanks removed.
  const std::string& PlottedFormula() const { return formulaText_; }
  // Counts the plot updates: an analysis asked for an older one is stale.
  std::uint64_t ViewNumber() const { return viewNumber_; }

  // ---- The area under the curve between two world x, shaded on the diagram (a light tint
  // where f > 0, another where f < 0, under the curves and marks) with its certified integral.
  // It clears at the next plot update. Only on a drawn curve.
  void ShowArea(double from, double to);
  // Draws the view again without the area; nothing when none is shown.
  void ClearArea();
  bool AreaShown() const { return !areaText_.empty(); }
  // "∫ from A to B = V ± E", or why the integral does not exist there; empty without an area.
  const std::string& AreaText() const { return areaText_; }

  // ---- The tangent at a pixel column, from the certified f and f′ there: a thin grey line
  // across the plot area, and its equation "tangent at x = X: y = M·x + C". It clears at the
  // next plot update. Only on a drawn curve.
  void ShowTangent(int column);
  bool TangentShown() const { return !tangentText_.empty(); }
  const std::string& TangentText() const { return tangentText_; }

  // ---- The keyboard trace: a point that moves along the curve a pixel column at a time. Its
  // column stays over view changes, within the plot area.
  // Starts the trace at the column, clamped to the plot area; only on a drawn curve.
  void BeginTrace(int column);
  void EndTrace() { traceColumn_.reset(); }
  bool Tracing() const { return traceColumn_.has_value(); }
  // Moves the trace by columns (negative: left), or to the plot area's first or last column.
  void MoveTrace(int columns);
  void TraceToEnd(bool last);
  // Moves the trace to the column of the nearest point of interest shown to its left or right;
  // stays where there is none.
  void TraceToPoint(bool next);
  // The trace point's pixel: its column, and the curve's row there; the row is nothing where
  // the curve has no value in the plot area.
  std::optional<std::pair<int, std::optional<int>>> TracePixel();
  // The label's text for the trace point: "x = X   f(x) = F   f′(x) = D", f and f′ certified
  // in their proven digits ("undefined" where f has no value).
  std::string TraceText();

  // The plot update: prepares the diagram, checks the range and then the formula, and plots
  // the formula, or shows the first check's message over the prepared diagram.
  void UpDateImage1();
  // Key handlers of the five fields; Key is changed in place, 0 drops it.
  void KeyMinX(char& Key);         // Minimal X
  void EditN2KeyPress(char& Key);  // Maximal X
  void EditN3KeyPress(char& Key);  // Minimal Y
  void EditN4KeyPress(char& Key);  // Maximal Y
  void Edit1KeyPress(char& Key);   // Function
  // The commands.
  // Print Diagram, through the print spool; raises EDiagramError when the unit was given none.
  void Button1Click();
  // Save Diagram: a name ending in .bmp, .png or .svg (any case) saves in that format, any
  // other gets the chosen filter's extension; an existing file is replaced only when the view
  // agrees. The next dialog offers the filter of the format last chosen.
  void Button2Click();
  void Button3Click();    // Derivative
  void CheckBox1Click();  // the Setka switch
  void tSpline();         // the derivative's redraw over the plot

  // From now on the handlers see and answer through view: a unit that drew its first plot
  // before its window existed (TFirstPlot) is handed to the window this way.
  void UseView(TFormView& view) { view_ = &view; }
  // The print spool that Button1Click prints through; a unit without one cannot print.
  void SetPrintSpool(std::unique_ptr<TPrintSpool> spool);
  // The file the last Print wrote, "" before the first Print. It lies in a folder of its own
  // in the system's temporary directory (or /tmp when that is no folder), readable by the
  // user alone.
  std::string PrintFileName() const;
  // The print commands started and not yet ended. Each one that ends in failure is reported
  // through the view, once it has ended, with its first line of error output.
  int RunningPrintCommands() const;
  // Removes the print files and their folder, first giving print commands still reading them
  // up to PrintGrace to finish; a command still running then is ended. Nothing is reported
  // from here on, so it is safe while the view goes away. Never raises; does nothing when
  // nothing was printed.
  void DeletePrintFile();

 private:
  // The plot update's steps, in its order; a check gives its first message, or nothing.

  // Sets the switch's grid and the plot's colours and fonts, and clears and frames the diagram.
  void PrepareDiagram();
  // The range check: the four range texts must be numbers; then the input is taken and the
  // range's order checked.
  std::optional<std::string> CheckRange();
  // Stores the input once its range texts are numbers; a later refusal keeps it: the range
  // (each store may raise the overflow error), the formula without blanks, the diagram's range.
  void TakeInput(const std::array<long double, 4>& range);
  // The formula check on the stored formula: its brackets, its characters, its translation
  // (which may raise), its variables and a trial evaluation at RangeXMin.
  std::optional<std::string> CheckFormula();
  // Draws the formula over the diagram's range and marks it valid.
  void PlotFormula();
  // Shows the refusal's message over the diagram as it now stands.
  void Refuse(const std::string& message);
  // Enter re-plots from the field; any other key goes through the number filter.
  void RangeKeyPress(TField field, char& Key);
  // The four range fields' texts now.
  TRangeTexts RangeTexts() const;
  // Shows the texts from, with the limits of each axis given rounded to half a pixel of the
  // new view.
  void ShowChange(const TRangeTexts& from, const std::optional<TExactAxis>& x,
                  const std::optional<TExactAxis>& y);
  // Writes the texts into the range fields and re-plots, unless they give the view shown or
  // no view at all.
  void ShowTexts(const TRangeTexts& texts);

  // Asks the worker for the analysis of the view just drawn.
  void RequestAnalysis();
  void ReceiveAnalysis(std::uint64_t view, const std::optional<TAnalysis>& analysis);
  // The certified f'(x) with its proven digits, "uncertain" where it is not proven.
  std::string SlopeText(long double x);

  TFormView* view_;
  TRangeTexts rangeTexts_;  // the texts the current update read
  std::string formulaText_;  // and its formula without blanks, which the engine gets once checked
  TRangeTexts shownTexts_;  // the texts of the view last drawn
  TGesture gesture_ = TGesture::None;
  int pressColumn_ = 0, pressRow_ = 0;  // where the gesture started
  int dragColumn_ = 0, dragRow_ = 0;    // where the pointer is now
  bool panMoving_ = false;              // the pan has passed the drag distance
  TViewRange gestureView_;              // the view when the gesture started
  TRangeTexts gestureTexts_;            // and its texts
  const std::uint8_t fontSize_;
  std::size_t saveFilter_ = 0;  // the filter the save dialog offers
  std::unique_ptr<TPrintSpool> printSpool_;  // given by the window; the batch tool prints nothing
  bool pointsOfInterest_ = false;
  TAnalysisWorker* worker_ = nullptr;
  std::uint64_t viewNumber_ = 0;
  std::optional<TAnalysis> shownAnalysis_;
  // The label's certified values, made on first need for the formula they were made for.
  std::unique_ptr<TPointEvaluator> pointEvaluator_;
  std::string evaluatorFormula_;
  std::optional<int> traceColumn_;
  std::string areaText_;
  std::string tangentText_;
  // The point evaluator of the plotted formula, made on first need; nullptr without the library.
  TPointEvaluator* PointEvaluator();
};
