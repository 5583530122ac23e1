// The main window TForm1 on Qt Widgets, the application object, and the stored settings.
// The window holds no logic of its own: it routes keys, clicks and its close to TExploreUnit,
// and gives TExploreUnit its fields, its message boxes and its save dialog through TFormView.
#pragma once

#include <array>
#include <condition_variable>
#include <csignal>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <QApplication>
#include <QIcon>
#include <QLineEdit>
#include <QWidget>

#include "fieldtable.h"
#include "storedsettings.h"
#include "exploreunit.h"
#include "analysisworker.h"
#include "pointmarks.h"

class QCheckBox;
class QCloseEvent;
class QKeyEvent;
class QLabel;
class QPaintEvent;
class QPushButton;
class QSocketNotifier;
class TDiagramExplorer;

// The application: named "Curvana"; its icon comes with the first window's first frame
// (SetIconAfterFirstFrame). Errors that escape an event
// without going through TForm1::RunHandler are reported here, so none crosses the event loop.
class TApplication : public QApplication {
 public:
  TApplication(int& argc, char** argv);
  ~TApplication() override;
  bool notify(QObject* receiver, QEvent* event) override;
  // From now on SIGTERM, SIGINT and SIGHUP close the window, as its close button does, and end
  // every event loop; a signal ignored when the program started stays ignored. The signals are
  // carried into the event loop through a pipe, so nothing but a write runs in the handler.
  void CloseOnSignals(QWidget& window);

 private:
  // The signals that end the program as a close of its window does.
  static constexpr std::array<int, 3> CloseSignals = {SIGTERM, SIGINT, SIGHUP};

  int signalRead_ = -1;
  std::unique_ptr<QSocketNotifier> signalNotifier_;
  std::array<struct sigaction, CloseSignals.size()> previousActions_{};
};

// The sizes of the program's drawn icon, in pixels.
constexpr std::array<int, 4> IconSizes = {16, 32, 48, 256};
// The program's icon (a blue curve over axes in a red frame), in the sizes of IconSizes.
QIcon CurvanaIcon();
// Makes CurvanaIcon the application's icon, and so the icon of every window without one of its
// own, unless it has one already.
void SetApplicationIcon();
// Runs action from the event loop once the window has painted its first frame.
void AfterFirstFrame(QWidget& window, std::function<void()> action);
// SetApplicationIcon from the event loop once the window has painted its first frame.
void SetIconAfterFirstFrame(QWidget& window);

// A gate that threads wait at until it is opened, once and for good.
class TStartGate {
 public:
  void Open();
  // Returns once the gate is open.
  void Wait();

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

// Shows text in a modal message box titled "Curvana": plain text, one OK button. The
// application's icon is set first, when it is not yet.
void ShowMessageBox(QWidget* parent, const std::string& text);

// An edit field whose typed characters, Backspace and Enter pass through KeyPress first, which
// may drop a character by setting it to 0. Editing, navigation and shortcut keys (arrows, Home,
// End, Delete, Ctrl+A/C/V/X/Z) keep their usual effect.
class TEdit : public QLineEdit {
 public:
  using QLineEdit::QLineEdit;
  std::function<void(char&)> KeyPress;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

// Shows the diagram's bitmap one to one; under a device pixel ratio other than 1 each pixel
// becomes a block of whole screen pixels, unsmoothed, so the diagram stays sharp.
class TDiagramView : public QWidget {
 public:
  TDiagramView(const TBitmap& bitmap, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const TBitmap& bitmap_;
};

// The first plot, drawn from the stored settings on a thread of its own while Qt starts, so that
// the window shows it without drawing it. It stands for the window's own first plot only when
// the settings were read without a fault and the plot update took them without a message or an
// error; otherwise the window draws its first plot itself, as without it, messages and all.
// The diagram's font configuration, and then the one Qt's font database reads, are loaded on
// that thread too. The thread runs below the window's priority: on a busy machine it takes
// what the window's thread leaves, and the window never waits for it (TakeIfDrawn).
class TFirstPlot {
 public:
  explicit TFirstPlot(TStoredSettings settings);
  TFirstPlot(const TFirstPlot&) = delete;
  TFirstPlot& operator=(const TFirstPlot&) = delete;

  const TStoredSettings& Settings() const { return settings_; }
  // Waits for the thread. The plot unit with the plot drawn, once; nothing when it cannot stand
  // for the window's own first plot.
  std::unique_ptr<TPlotUnit> Take();
  // Waits for nothing. The plot unit as Take gives it when its plot is finished; otherwise
  // nothing, and the plot still under way is dropped when it is done.
  std::unique_ptr<TPlotUnit> TakeIfDrawn();
  // Whether the thread is past the plot, so that TakeIfDrawn gives what Take would.
  bool Drawn();

 private:
  void Draw();
  // The plot unit with the settings plotted; nothing when the update refused them or raised.
  std::unique_ptr<TPlotUnit> PlotSettings();

  const TStoredSettings settings_;
  std::mutex mutex_;  // guards the three below between the thread and the window
  std::unique_ptr<TPlotUnit> unit_;
  bool drawn_ = false;    // the thread is past the plot, and unit_ holds what it gives
  bool dropped_ = false;  // the window went on without the plot
  std::jthread thread_;   // last: it starts once the rest is made
};

// The main window: caption "Curvana 2D ver 4.54", client area 751 x 431, fixed size.
class TForm1 : public QWidget, public TFormView {
 public:
  explicit TForm1(QWidget* parent = nullptr);
  // The window around first's plot when that is drawn by now and stands for its own
  // (TFirstPlot::TakeIfDrawn); FormCreate then shows first's settings and draws nothing.
  explicit TForm1(TFirstPlot& first, QWidget* parent = nullptr);
  ~TForm1() override;

  // The controls, by their layout names.
  TEdit* Edit1;
  QLabel* Label1;
  QLabel* Label2;
  QLabel* Label3;
  QLabel* Label4;
  QLabel* Label8;
  TEdit* EditN1;
  TEdit* EditN2;
  TEdit* EditN3;
  TEdit* EditN4;
  TDiagramView* DiagramImage1;
  QPushButton* Button1;
  QPushButton* Button2;
  QPushButton* Button3;
  QCheckBox* CheckBox1;
  // The coordinates under the pointer, right of Label8 up to the diagram's right edge; empty
  // while the pointer is off the plot area. Read-only, never focused.
  QLabel* CoordinatesLabel;
  // Zoom, pan, back, the context menu and the window-wide keys of the diagram.
  TDiagramExplorer* Explorer = nullptr;

  // The window's logic and state.
  TExploreUnit& Unit() { return unit_; }

  // Reads the settings into the fields and draws the first plot; run before the window is shown.
  // A window around a first plot shows that plot's settings instead, as they were read.
  void FormCreate();
  // Fills the fields, the switch and the points' switch from the stored settings (defaults
  // where missing; a file without the points' key is not damaged). A file
  // that cannot be read, or is damaged (a format error, a key of no field, a value that no
  // field can hold), is reported, naming it, and the defaults are used.
  void ReadConfigFile();
  // Stores the five texts as typed, the switch and whether the points of interest are shown,
  // the file written whole as WriteFileBytes writes. A file found damaged at the read is first kept beside it as "NAME.damaged"; when
  // that fails nothing is stored. Failures are reported.
  void WriteConfigFile();
  // Stores the settings and removes the print file; run once when the window closes.
  void FormClose();
  // The general error report: runs handler; an error that escapes it is shown in a message box
  // with its text, and the window goes on.
  void RunHandler(const std::function<void()>& handler);

  std::string FieldText(TField field) const override;
  std::string UnselectedText(TField field) const override;
  bool SetkaChecked() const override;
  void FocusField(TField field) override;
  void ShowMessage(const std::string& text) override;
  void DiagramChanged() override;
  std::optional<TSaveChoice> ChooseSaveFileName(const std::vector<std::string>& filters,
                                                std::size_t offered) override;
  bool ConfirmReplace(const std::string& fileName) override;
  void SetFieldText(TField field, const std::string& text) override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  TForm1(std::unique_ptr<TPlotUnit> firstPlot, const TStoredSettings* firstPlotSettings,
         QWidget* parent);
  // The constructor's steps, in order.
  void SetUpWindow();             // caption, icon, font, fixed size and place
  void CreateControls();          // the form's controls in tab order, placed, with their texts
  void DescribeControls();        // what a screen reader says of each control
  void CreateCoordinatesLabel();  // the label of the pointer's coordinates
  void CreateExplorer();          // the diagram's explorer and the analysis worker
  void ConnectHandlers();         // Enter on buttons, the tab order, the controls' handlers

  TEdit* Field(TField field) const;
  // ReadConfigFile's work on the settings read: the fields, the switches and the messages.
  void ShowSettings(const TStoredSettings& settings);

  std::unique_ptr<TExploreUnit> ownedUnit_;
  TExploreUnit& unit_;
  // The settings the adopted first plot was drawn from, until FormCreate shows them.
  std::optional<TStoredSettings> firstPlotSettings_;
  // Opens once the first frame is on the screen; the analysis waits for it.
  std::shared_ptr<TStartGate> analysisGate_ = std::make_shared<TStartGate>();
  // Runs the analysis of every view for the points of interest, off this thread.
  std::unique_ptr<TAnalysisWorker> analysisWorker_;
  // The name chosen at the save dialog's previous use.
  QString saveFileName_;
  // The settings file read at start was damaged and is still to be kept before it is replaced.
  bool settingsDamaged_ = false;
  bool closed_ = false;
};
