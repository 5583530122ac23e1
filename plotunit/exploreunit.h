// The window's logic without widgets, built on the plot update (plotunit.h): the five fields'
// key handlers and the commands, and the exploring of the view by the mouse and the keys (zoom,
// pan, box, history, coordinates, area, tangent, trace) with the points of interest. The window
// drives it through TFormView; the tests drive it through a view of their own.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "analysis.h"
#include "canvas.h"
#include "diagram.h"
#include "plotunit.h"
#include "viewrange.h"

class TAnalysisWorker;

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
  // Sets the field's text, as if typed, for the view changes of TExploreUnit. A view that offers
  // none of them may ignore it.
  virtual void SetFieldText(TField, const std::string&) {}
};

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

// The print side of TExploreUnit: the print folder, its files and the print commands reading
// them. The window gives TExploreUnit one that runs on Qt Core (printspool.h), so that the
// window's logic, which the batch tool links, needs no Qt at all.
class TPrintSpool {
 public:
  virtual ~TPrintSpool() = default;
  // Writes the diagram's bitmap to a new file of the print folder and starts the print
  // command on it; raises when the folder or the file cannot be made.
  virtual void Print(const TDiagramImage& diagram) = 0;
  // The file the last Print wrote, "" when none since the last Delete.
  virtual std::string FileName() const = 0;
  // The print commands started and not yet ended.
  virtual int Running() const = 0;
  // TExploreUnit::DeletePrintFile's work, giving running print commands up to grace to finish;
  // never raises.
  virtual void Delete(std::chrono::milliseconds grace) = 0;
};

// The window's state and the rules of its handlers, on the plot update: the field's key
// handlers, the commands, the view changes, the points of interest, the area, the tangent and
// the trace. Errors that the handlers do not answer with a message (EFloatError, ECanvasError,
// ...) escape to the caller, which reports them; the diagram is shown again all the same.
class TExploreUnit {
 public:
  // Around the plot unit given, or a new one of the window's size: a unit whose curve was drawn
  // before its window existed (the first plot, drawn while Qt starts) is shown as the first
  // view of the history.
  explicit TExploreUnit(TFormView& view, std::unique_ptr<TPlotUnit> plot = nullptr);
  ~TExploreUnit();
  TExploreUnit(const TExploreUnit&) = delete;
  TExploreUnit& operator=(const TExploreUnit&) = delete;

  // The plot update from the five fields and the grid switch: the plot unit's, with the
  // refusal's message shown over the diagram as it now stands. It clears the area and the
  // tangent, and asks for the points of interest of the view it draws.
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
  void CheckBox1Click();  // the Setka switch: the update again, the derivative kept

  // The plot unit and what it shows.
  const TPlotUnit& Plot() const { return *plot_; }
  const TDiagramImage& DiagramImage1() const { return plot_->DiagramImage1(); }
  bool FormulaValid() const { return plot_->FormulaValid(); }
  bool DerivativeShown() const { return plot_->DerivativeShown(); }
  TViewRange ShownView() const { return plot_->ShownView(); }
  TRect PlotArea() const { return plot_->PlotArea(); }
  // The formula of the last update that took its input, blanks removed.
  const std::string& PlottedFormula() const { return plot_->PlottedFormula(); }
  // The views shown before: every update that draws its curve visits its range and texts; a
  // refused one leaves the history as it was.
  const TViewHistory& History() const { return history_; }

  // ---- Exploring: the view changes of the mouse and the keys, in pixels of the diagram.
  // A change acts only on a drawn curve (CanChangeView) and within the limits of viewrange.h.
  // It writes each new limit into its range field, as the shortest decimal within half a pixel
  // of the exact limit, keeps the texts of the limits it leaves, and runs the plot update from
  // the fields as Enter does, then the derivative when it was shown. A change that the update
  // refuses (it shows its message) ends the gesture in progress, and so does a change of the
  // keys or the menu (zoom about the centre, Fit Y, Back, Forward). Errors escape as from
  // UpDateImage1.

  bool CanChangeView() const { return FormulaValid(); }
  // Zooms the spans by factorX and factorY (1 leaves an axis) about the pixel, which stays in
  // place; an axis a limit stops stays as it is.
  void ZoomAt(int column, int row, long double factorX, long double factorY);
  // Zooms both axes by ZoomStep about the plot area's centre, in or out.
  void ZoomAboutCentre(bool in);
  // A wheel turn over the pixel, in eighths of a degree (WheelNotch a notch), and the keys held.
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
  bool CanGoForward() const { return history_.AheadSize() > 0; }
  // The coordinate text for a pixel of the diagram, empty off the plot area or without a
  // drawn curve. f'(x) is the certified derivative, with the digits it proves; a pixel within
  // SnapPixels of a solution of the level shown, or of a point of interest shown, names that
  // point instead.
  std::string CoordinatesAt(int column, int row);

  // ---- Points of interest: the certified analysis of the view, marked on the diagram.
  // After every plot update that draws its curve, the analysis of the view is asked of the
  // worker and never waited for; its marks are drawn over the view once they come, unless
  // another update came first. Without a worker nothing is asked.
  void UseAnalysisWorker(TAnalysisWorker* worker) { worker_ = worker; }
  bool PointsOfInterest() const { return pointsOfInterest_; }
  // Shows or hides the points of interest; hiding draws the view again without them.
  void SetPointsOfInterest(bool shown);
  // The analysis whose marks the diagram shows, for the view drawn; nothing before it came.
  const std::optional<TAnalysis>& ShownAnalysis() const { return plot_->ShownAnalysis(); }
  // Draws the marks of the analysis of the view shown and keeps it.
  void ShowAnalysis(const TAnalysis& analysis);
  // Counts the plot updates: an analysis asked for an older one is stale.
  std::uint64_t ViewNumber() const { return viewNumber_; }

  // ---- The area under the curve between two world x, shaded on the diagram (a light tint
  // where f > 0, another where f < 0, under the curves and marks) with its certified integral.
  // It clears at the next plot update. Only on a drawn curve.
  void ShowArea(double from, double to);
  // Draws the view again without the area; nothing when none is shown.
  void ClearArea();
  bool AreaShown() const { return !areaText_.empty(); }
  // "∫ from A to B = V ± E", "∫ from A to B does not exist: REASON" where that is proven, else
  // "∫ from A to B is not proven: REASON"; empty without an area.
  const std::string& AreaText() const { return areaText_; }

  // ---- The tangent at a pixel column, from the certified f and f′ there: a thin grey line
  // across the plot area, and its equation "tangent at x = X: y = M·x + C". It clears at the
  // next plot update. Only on a drawn curve.
  void ShowTangent(int column);
  bool TangentShown() const { return !tangentText_.empty(); }
  const std::string& TangentText() const { return tangentText_; }

  // ---- The solutions of f(x) = c over the view, each certified as a root of f - c: hourglass
  // marks, rows of the points list and stops of the trace. They clear at the next plot update.
  // Only on a drawn curve.
  // Marks the solutions of f(x) = level, an IsLevelText text; raises std::runtime_error with
  // the reason when they cannot be searched.
  void SolveLevel(const std::string& level);
  // Draws the view again without them; nothing when none are shown.
  void ClearLevel();
  bool LevelShown() const { return !level_.empty(); }
  // The level whose solutions are shown, as given; empty without.
  const std::string& Level() const { return level_; }
  // The solutions shown, by x.
  const std::vector<TFinding>& LevelSolutions() const { return plot_->LevelSolutions(); }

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

  // The print spool that Button1Click prints through; a unit without one cannot print.
  void SetPrintSpool(std::unique_ptr<TPrintSpool> spool);
  // How long DeletePrintFile gives print commands still reading their files (5 s at first).
  void SetPrintGrace(std::chrono::milliseconds grace) { printGrace_ = grace; }
  // The file the last Print wrote, "" before the first Print. It lies in a folder of its own
  // in the system's temporary directory (or /tmp when that is no folder), readable by the
  // user alone.
  std::string PrintFileName() const;
  // The print commands started and not yet ended. Each one that ends in failure is reported
  // through the view, once it has ended, with its first line of error output.
  int RunningPrintCommands() const;
  // Removes the print files and their folder, first giving print commands still reading them
  // up to the print grace to finish; a command still running then is ended. Nothing is
  // reported from here on, so it is safe while the view goes away. Never raises; does nothing
  // when nothing was printed.
  void DeletePrintFile();

 private:
  // The five fields' texts now, and the four range fields'.
  TPlotTexts FieldTexts() const;
  TRangeTexts RangeTexts() const;
  // The plot update's ending once the curve is drawn: the view visited, its analysis asked.
  void CurveDrawn();
  // Enter re-plots from the field; any other key goes through the number filter.
  void RangeKeyPress(TField field, char& Key);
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
  // The point evaluator of the plotted formula, made on first need; nullptr without the library.
  TPointEvaluator* PointEvaluator();
  // The tangent's line across the plot area at x0, y0 with slope m, clipped to it.
  void DrawTangent(double x0, double y0, double m);

  TFormView* const view_;
  std::unique_ptr<TPlotUnit> plot_;
  TViewHistory history_;
  TRangeTexts shownTexts_;  // the texts of the view last drawn
  TGesture gesture_ = TGesture::None;
  int pressColumn_ = 0, pressRow_ = 0;  // where the gesture started
  int dragColumn_ = 0, dragRow_ = 0;    // where the pointer is now
  bool panMoving_ = false;              // the pan has passed the drag distance
  TViewRange gestureView_;              // the view when the gesture started
  TRangeTexts gestureTexts_;            // and its texts
  std::size_t saveFilter_ = 0;  // the filter the save dialog offers
  std::unique_ptr<TPrintSpool> printSpool_;  // given by the window
  std::chrono::milliseconds printGrace_ = std::chrono::seconds(5);
  bool pointsOfInterest_ = false;
  TAnalysisWorker* worker_ = nullptr;
  std::uint64_t viewNumber_ = 0;
  // The label's certified values, made on first need for the formula they were made for.
  std::unique_ptr<TPointEvaluator> pointEvaluator_;
  std::string evaluatorFormula_;
  std::optional<int> traceColumn_;
  std::string areaText_;
  std::string tangentText_;
  std::string level_;
};
