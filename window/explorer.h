// Exploring the curve on the window's diagram: the Qt events of the mouse and the keys turned
// into the view changes of TExploreUnit, which hold every rule of what a gesture does. Here: the
// rubber band of a box zoom, the coordinates label, the diagram's context menu and the
// window-wide keys.
#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

class QAction;
class QEvent;
class QKeyEvent;
class QLabel;
class QMenu;
class QMouseEvent;
class QRubberBand;
class QWheelEvent;
class QWidget;
class TExploreUnit;

// Shows text in the coordinates label, elided at the right end where it is too long; the whole
// text is the label's tooltip and its accessible name ("Coordinates" while empty), and a change
// of the name is sent to assistive tools.
void ShowLabelText(QLabel& label, const QString& text);

class TDiagramExplorer : public QObject {
 public:
  // Runs a handler under the window's general error report.
  using TRunHandler = std::function<void(const std::function<void()>&)>;

  // Watches diagram, a child of window, shows the coordinates in label, adds the keys to window,
  // and runs every view change of unit through runHandler; save is the Save Diagram command.
  TDiagramExplorer(QWidget& window, QWidget& diagram, QLabel& coordinates, TExploreUnit& unit,
                   TRunHandler runHandler, std::function<void()> save);
  ~TDiagramExplorer() override;

  // The entries of the context menu, in its order. Each is enabled only when it can act, when
  // the menu opens; the keys shown belong to the window-wide actions below, which always work.
  QAction* ZoomInAction;   // Ctrl++ (also Ctrl+=), about the centre
  QAction* ZoomOutAction;  // Ctrl+-
  QAction* FitYAction;     // Minimal Y and Maximal Y fitted to the curve
  QAction* BackAction;     // Alt+Left, also a double click
  QAction* ForwardAction;  // Alt+Right
  QAction* TangentAction;  // the tangent at the column where the menu was opened
  QAction* TableAction;    // "Table of values...": a window of its own for the view's range
  QAction* ListAction;     // "Points of interest...": the list window of the view's points
  QAction* AreaAction;     // the area between the curve and the X axis over the whole view
  QAction* SolveAction;    // "Solve f(x) = c...": asks for c, marks the solutions over the view
  QAction* PointsAction;   // "Points of interest", checkable: the certified analysis's marks
  QAction* CopyAction;     // Ctrl+Shift+C: the diagram's bitmap onto the clipboard
  QAction* SaveAction;     // Save Diagram..., as its button
  QMenu* ContextMenu() const { return menu_; }

  // The coordinates for the pointer's place after the diagram changed, empty when the pointer
  // is off the plot area. Never raises.
  void ShowCoordinatesAtPointer();
  // Ends a drag without a change of view, hides the band and gives the keyboard back.
  void EndGesture();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct TCommandKeys;
  // The keys of the commands, shared by the window-wide actions and the menu's entries.
  static TCommandKeys CommandKeys();
  // The diagram takes the mouse and, when clicked, the keyboard for the trace; it tells a screen
  // reader what it is, and this object watches the events of the whole application.
  void WatchDiagram();
  // The window-wide keys of the commands, enabled whatever the menu shows.
  void AddWindowKeys(const TCommandKeys& keys);
  // The context menu and its entries, with the keys they show.
  void CreateMenuActions(const TCommandKeys& keys);
  // Each entry to its command; save is the Save Diagram command.
  void ConnectMenuActions(std::function<void()> save);
  // The entries in their groups, and which can act, set each time the menu opens.
  void FillMenu();

  // The view changes of the keys and the menu, each run under the window's error report.
  void ZoomIn();
  void ZoomOut();
  void FitY();
  void Back();
  void Forward();
  // The diagram's bitmap onto the clipboard, as a copy that later drawing leaves alone.
  void CopyPicture();
  // The table of values for the view's X range, in a window of its own; nothing while the view
  // cannot change.
  void OpenTable();
  // The list window of the points of interest of the view's X range; a refused analysis is
  // reported with its reason.
  void OpenPointsList();
  // Asks for c in a small dialog and marks the solutions of f(x) = c; a text that is no decimal
  // number, or a search that cannot run, is reported.
  void SolveLevel();

  bool DiagramEvent(QEvent& event);
  // The trace keys while the diagram has the keyboard, and Esc; true when the key was used.
  bool Key(const QKeyEvent& key);
  // The keyboard goes back to the widget that had it before the diagram.
  void GiveFocusBack();
  // The trace's cross and label for the trace point now; the cross hidden without a trace.
  void ShowTrace();
  void ShowCross();
  bool InWindow(QObject* object) const;
  void Run(const std::function<void()>& change);
  void Wheel(const QWheelEvent& event);
  void Press(const QMouseEvent& event);
  void Move(const QMouseEvent& event);
  void Release(const QMouseEvent& event);
  void ShowBand();
  void OpenMenu(const QPoint& globalPosition);
  // The menu opened from the keyboard: at the pointer when it is over the diagram, else at the
  // diagram's centre.
  void OpenMenuFromKeyboard();
  bool MenuKeysOpenDiagramMenu() const;

  QWidget& window_;
  QWidget& diagram_;
  QLabel& coordinates_;
  TExploreUnit& unit_;
  TRunHandler runHandler_;
  QMenu* menu_;
  QRubberBand* band_;
  QWidget* cross_;
  QPointer<QWidget> focusBefore_;  // had the keyboard before the diagram took it
  int menuColumn_ = 0;  // where the menu was last opened
  QString levelText_;   // the c typed last, which the dialog offers again
  int traceStart_ = 0;             // the column the trace starts from, where the diagram was clicked
  std::optional<QPoint> pointer_;   // the pointer's place over the diagram
  bool diagramClickedLast_ = false;  // of the window's widgets, the diagram was clicked last
};
