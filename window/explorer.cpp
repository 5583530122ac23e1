#include "explorer.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QEnterEvent>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QRubberBand>
#include <QWheelEvent>
#include <QWindow>
#include <exception>
#include <stdexcept>
#include <initializer_list>

#include "analysisdoor.h"
#include "bitmapimage.h"
#include "exploreunit.h"
#include "pointmarks.h"
#include "pointswindow.h"
#include "tablewindow.h"

namespace {

// A touchpad's smooth scroll of this many pixels turns as one wheel notch does.
constexpr int PixelsPerNotch = 60;

QAction* NewAction(QObject& owner, const char* text, const QList<QKeySequence>& keys) {
  auto* action = new QAction(QString::fromUtf8(text), &owner);
  action->setShortcuts(keys);
  return action;
}

// The trace's cross: drawn over the diagram on screen only, never into its bitmap, so that no
// saved picture holds it.
class TTraceCross : public QWidget {
 public:
  static constexpr int Arm = 5;  // pixels from the centre to each end
  explicit TTraceCross(QWidget* diagram) : QWidget(diagram) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    resize(2 * Arm + 1, 2 * Arm + 1);
    hide();
  }
  void ShowAt(const QPoint& centre) {
    move(centre - QPoint(Arm, Arm));
    show();
    raise();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(QColor(0, 0, 0));
    painter.drawLine(0, Arm, 2 * Arm, Arm);
    painter.drawLine(Arm, 0, Arm, 2 * Arm);
  }
};

bool IsMenuKey(const QKeyEvent& key) {
  return key.key() == Qt::Key_Menu ||
         (key.key() == Qt::Key_F10 && (key.modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier);
}

}  // namespace

// The keys of the commands that work wherever the keyboard is in the window; the menu's entries
// show the same keys.
struct TDiagramExplorer::TCommandKeys {
  QList<QKeySequence> ZoomIn, ZoomOut, Back, Forward, Copy;
};

TDiagramExplorer::TCommandKeys TDiagramExplorer::CommandKeys() {
  // Ctrl++ is Ctrl+Shift+= on most layouts; Ctrl+= is the same key without Shift.
  return {{QKeySequence(QKeySequence::ZoomIn), QKeySequence("Ctrl+=")},
          {QKeySequence(QKeySequence::ZoomOut)},
          {QKeySequence(Qt::ALT | Qt::Key_Left)},
          {QKeySequence(Qt::ALT | Qt::Key_Right)},
          {QKeySequence("Ctrl+Shift+C")}};
}

TDiagramExplorer::TDiagramExplorer(QWidget& window, QWidget& diagram, QLabel& coordinates,
                                   TExploreUnit& unit, TRunHandler runHandler,
                                   std::function<void()> save)
    : QObject(&window),
      window_(window),
      diagram_(diagram),
      coordinates_(coordinates),
      unit_(unit),
      runHandler_(std::move(runHandler)) {
  WatchDiagram();
  const TCommandKeys keys = CommandKeys();
  AddWindowKeys(keys);
  CreateMenuActions(keys);
  ConnectMenuActions(std::move(save));
  FillMenu();
}

TDiagramExplorer::~TDiagramExplorer() = default;

void TDiagramExplorer::WatchDiagram() {
  diagram_.setMouseTracking(true);
  // A click gives the diagram the keyboard for the trace; Tab never stops on it.
  diagram_.setFocusPolicy(Qt::ClickFocus);
  diagram_.setAccessibleName("Diagram");
  diagram_.setAccessibleDescription(
      "The plot of the function. Click it to trace the curve: Left and Right move the trace "
      "point, Shift ten columns at a time, Ctrl to the previous or next point of interest, Home "
      "and End to the ends; Esc or Tab goes back to the fields.");
  cross_ = new TTraceCross(&diagram_);
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
    if (now == &diagram_) {
      focusBefore_ = old;
      traceStart_ = pointer_ ? pointer_->x() : (unit_.PlotArea().Left + unit_.PlotArea().Right) / 2;
    } else if (old == &diagram_) {
      unit_.EndTrace();
      ShowCoordinatesAtPointer();
    }
  });
  // The menu keys, clicks elsewhere and the window's losing the mouse reach any of its widgets.
  qApp->installEventFilter(this);
  band_ = new QRubberBand(QRubberBand::Rectangle, &diagram_);
}

void TDiagramExplorer::AddWindowKeys(const TCommandKeys& keys) {
  // The window-wide keys stay enabled whatever the menu shows; a command that cannot act does
  // nothing.
  struct TKey {
    const QList<QKeySequence>& Keys;
    void (TDiagramExplorer::*Command)();
  };
  for (const TKey& key : {TKey{keys.ZoomIn, &TDiagramExplorer::ZoomIn},
                          TKey{keys.ZoomOut, &TDiagramExplorer::ZoomOut},
                          TKey{keys.Back, &TDiagramExplorer::Back},
                          TKey{keys.Forward, &TDiagramExplorer::Forward},
                          TKey{keys.Copy, &TDiagramExplorer::CopyPicture}}) {
    QAction* action = NewAction(window_, "", key.Keys);
    action->setShortcutContext(Qt::WindowShortcut);
    window_.addAction(action);
    connect(action, &QAction::triggered, this, key.Command);
  }
}

void TDiagramExplorer::CreateMenuActions(const TCommandKeys& keys) {
  menu_ = new QMenu(&diagram_);
  menu_->setObjectName("DiagramMenu");
  // The entries show their keys; they are the menu's own only while it is open.
  ZoomInAction = NewAction(*menu_, "Zoom in", keys.ZoomIn);
  ZoomOutAction = NewAction(*menu_, "Zoom out", keys.ZoomOut);
  FitYAction = NewAction(*menu_, "Fit Y to the curve", {});
  BackAction = NewAction(*menu_, "Back", keys.Back);
  ForwardAction = NewAction(*menu_, "Forward", keys.Forward);
  TangentAction = NewAction(*menu_, "Tangent here", {});
  TableAction = NewAction(*menu_, "Table of values\u2026", {});
  ListAction = NewAction(*menu_, "Points of interest\u2026", {});
  AreaAction = NewAction(*menu_, "Area over the view", {});
  SolveAction = NewAction(*menu_, "Solve f(x) = c\u2026", {});
  PointsAction = NewAction(*menu_, "Points of interest", {});
  PointsAction->setCheckable(true);
  CopyAction = NewAction(*menu_, "Copy picture", keys.Copy);
  SaveAction = NewAction(*menu_, "Save Diagram\u2026", {});
  for (QAction* entry : {ZoomInAction, ZoomOutAction, FitYAction, BackAction, ForwardAction,
                         TangentAction, AreaAction, SolveAction, TableAction, ListAction, PointsAction,
                         CopyAction, SaveAction})
    entry->setShortcutContext(Qt::WidgetShortcut);
}

void TDiagramExplorer::ConnectMenuActions(std::function<void()> save) {
  connect(ZoomInAction, &QAction::triggered, this, &TDiagramExplorer::ZoomIn);
  connect(ZoomOutAction, &QAction::triggered, this, &TDiagramExplorer::ZoomOut);
  connect(FitYAction, &QAction::triggered, this, &TDiagramExplorer::FitY);
  connect(BackAction, &QAction::triggered, this, &TDiagramExplorer::Back);
  connect(ForwardAction, &QAction::triggered, this, &TDiagramExplorer::Forward);
  connect(TableAction, &QAction::triggered, this, &TDiagramExplorer::OpenTable);
  connect(ListAction, &QAction::triggered, this, &TDiagramExplorer::OpenPointsList);
  connect(TangentAction, &QAction::triggered, this,
          [this] { Run([this] { unit_.ShowTangent(menuColumn_); }); });
  connect(AreaAction, &QAction::triggered, this, [this] {
    Run([this] { unit_.ShowArea(unit_.DiagramImage1().XMin, unit_.DiagramImage1().XMax); });
  });
  connect(SolveAction, &QAction::triggered, this, &TDiagramExplorer::SolveLevel);
  connect(PointsAction, &QAction::triggered, this,
          [this](bool shown) { Run([this, shown] { unit_.SetPointsOfInterest(shown); }); });
  connect(CopyAction, &QAction::triggered, this, &TDiagramExplorer::CopyPicture);
  connect(SaveAction, &QAction::triggered, this, std::move(save));
}

void TDiagramExplorer::FillMenu() {
  menu_->addActions({ZoomInAction, ZoomOutAction, FitYAction, BackAction, ForwardAction});
  menu_->addSeparator();
  menu_->addActions({TangentAction, AreaAction, SolveAction, TableAction, ListAction, PointsAction});
  menu_->addSeparator();
  menu_->addActions({CopyAction, SaveAction});
  // Copy picture and Save Diagram... act on any picture, as their keys and button do.
  connect(menu_, &QMenu::aboutToShow, this, [this] {
    EndGesture();
    for (QAction* entry : {ZoomInAction, ZoomOutAction, FitYAction, TangentAction, AreaAction,
                           SolveAction, TableAction, ListAction})
      entry->setEnabled(unit_.CanChangeView());
    BackAction->setEnabled(unit_.CanGoBack());
    ForwardAction->setEnabled(unit_.CanGoForward());
    // A switch, like Setka: enabled on a refused diagram too.
    PointsAction->setChecked(unit_.PointsOfInterest());
  });
}

void TDiagramExplorer::ZoomIn() { Run([this] { unit_.ZoomAboutCentre(true); }); }
void TDiagramExplorer::ZoomOut() { Run([this] { unit_.ZoomAboutCentre(false); }); }
void TDiagramExplorer::FitY() { Run([this] { unit_.FitY(); }); }
void TDiagramExplorer::Back() { Run([this] { unit_.Back(); }); }
void TDiagramExplorer::Forward() { Run([this] { unit_.Forward(); }); }

void TDiagramExplorer::CopyPicture() {
  // A deep copy: the clipboard keeps it while the bitmap changes.
  QApplication::clipboard()->setImage(BitmapImage(unit_.DiagramImage1().Picture()).copy());
}

void TDiagramExplorer::OpenTable() {
  Run([this] {
    if (!unit_.CanChangeView()) return;
    auto* table = new TTableWindow(&window_, unit_.PlottedFormula(), unit_.DiagramImage1().XMin,
                                   unit_.DiagramImage1().XMax);
    table->show();
  });
}

void TDiagramExplorer::OpenPointsList() {
  Run([this] {
    if (!unit_.CanChangeView()) return;
    std::string refusal;
    const std::optional<TAnalysis> analysis = AnalyseFormula(
        unit_.PlottedFormula(), unit_.DiagramImage1().XMin, unit_.DiagramImage1().XMax, refusal);
    if (!analysis) throw std::runtime_error(refusal);
    const TLevelRows level{unit_.Level(), unit_.LevelSolutions()};
    auto* list = new TPointsWindow(&window_, *analysis, level,
                                   [this](double x) { Run([this, x] { unit_.CentreOn(x); }); });
    list->show();
  });
}

void TDiagramExplorer::SolveLevel() {
  if (!unit_.CanChangeView()) return;
  bool accepted = false;
  const QString typed =
      QInputDialog::getText(&window_, QStringLiteral("Solve f(x) = c"), QStringLiteral("c:"),
                            QLineEdit::Normal, levelText_, &accepted);
  if (!accepted) return;
  levelText_ = typed;
  std::string level = typed.toStdString();
  RemoveSpaces(level);
  Run([this, level, typed] {
    if (!IsLevelText(level))
      throw std::runtime_error("c must be a decimal number, such as 0.5 or -2e3, not " +
                               typed.toStdString());
    unit_.SolveLevel(level);
  });
  ShowCoordinatesAtPointer();
}

void TDiagramExplorer::Run(const std::function<void()>& change) {
  runHandler_(change);
  ShowBand();
}

void TDiagramExplorer::EndGesture() {
  unit_.CancelGesture();
  ShowBand();
}

void TDiagramExplorer::ShowBand() {
  const std::optional<TRect> box = unit_.BoxBand();
  if (!box) {
    band_->hide();
    if (QWidget::keyboardGrabber() == &diagram_) diagram_.releaseKeyboard();
    return;
  }
  band_->setGeometry(QRect(QPoint(box->Left, box->Top), QPoint(box->Right, box->Bottom)));
  if (!band_->isVisible()) {
    band_->show();
    // Esc must reach the diagram, which never has the focus.
    diagram_.grabKeyboard();
  }
}

void TDiagramExplorer::ShowCoordinatesAtPointer() {
  // A shaded area keeps its integral in the label until it is cleared.
  if (unit_.AreaShown()) {
    ShowCross();
    ShowLabelText(coordinates_, QString::fromStdString(unit_.AreaText()));
    return;
  }
  if (unit_.TangentShown()) {
    ShowCross();
    ShowLabelText(coordinates_, QString::fromStdString(unit_.TangentText()));
    return;
  }
  // The pointer over the diagram names its place; off it, the trace names its point.
  if (unit_.Tracing() && !pointer_) {
    ShowTrace();
    return;
  }
  ShowCross();
  std::string text;
  if (pointer_) {
    try {
      text = unit_.CoordinatesAt(pointer_->x(), pointer_->y());
    } catch (const std::exception&) {
      // A label that cannot be computed stays empty; the diagram's own report comes elsewhere.
    }
  }
  ShowLabelText(coordinates_, QString::fromStdString(text));
}

void ShowLabelText(QLabel& label, const QString& text) {
  // The whole text stays readable: as the tooltip, and as the name a screen reader reads.
  label.setText(label.fontMetrics().elidedText(text, Qt::ElideRight, label.width()));
  label.setToolTip(text);
  const QString name = text.isEmpty() ? QStringLiteral("Coordinates") : text;
  if (label.accessibleName() == name) return;
  label.setAccessibleName(name);
  // A screen reader reads the point as the trace or the pointer reaches it.
  QAccessibleEvent changed(&label, QAccessible::NameChanged);
  QAccessible::updateAccessibility(&changed);
}

bool TDiagramExplorer::InWindow(QObject* object) const {
  if (object == window_.windowHandle()) return true;
  auto* widget = qobject_cast<QWidget*>(object);
  return widget && widget->window() == &window_;
}

bool TDiagramExplorer::MenuKeysOpenDiagramMenu() const {
  return pointer_.has_value() || diagramClickedLast_;
}

void TDiagramExplorer::OpenMenu(const QPoint& globalPosition) {
  EndGesture();
  menuColumn_ = diagram_.mapFromGlobal(globalPosition).x();
  menu_->popup(globalPosition);
}

void TDiagramExplorer::OpenMenuFromKeyboard() {
  const QPoint at = pointer_ ? *pointer_ : diagram_.rect().center();
  OpenMenu(diagram_.mapToGlobal(at));
}

bool TDiagramExplorer::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &diagram_) return DiagramEvent(*event);
  if (!InWindow(watched)) return false;
  switch (event->type()) {
    // Anything else takes the mouse: a modal box or dialog, another window.
    case QEvent::WindowBlocked:
    case QEvent::WindowDeactivate:
    case QEvent::UngrabMouse:
      if (unit_.Gesture() != TExploreUnit::TGesture::None) EndGesture();
      return false;
    case QEvent::MouseButtonPress:
      diagramClickedLast_ = false;
      return false;
    case QEvent::KeyPress: {
      const auto& key = static_cast<QKeyEvent&>(*event);
      if (!IsMenuKey(key)) return false;
      if (MenuKeysOpenDiagramMenu()) {
        OpenMenuFromKeyboard();
        return true;
      }
      // Shift+F10 opens the focused widget's menu, as the Menu key does.
      if (key.key() == Qt::Key_F10) {
        if (auto* widget = qobject_cast<QWidget*>(watched)) {
          const QPoint at = widget->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
          QContextMenuEvent menuEvent(QContextMenuEvent::Keyboard, at, widget->mapToGlobal(at),
                                      key.modifiers());
          QApplication::sendEvent(widget, &menuEvent);
          return true;
        }
      }
      return false;
    }
    case QEvent::ContextMenu:
      // The platform's menu key event, after its key press opened the diagram's menu or when
      // it is to open it.
      if (static_cast<QContextMenuEvent&>(*event).reason() != QContextMenuEvent::Keyboard ||
          !MenuKeysOpenDiagramMenu())
        return false;
      if (!menu_->isVisible()) OpenMenuFromKeyboard();
      return true;
    default:
      return false;
  }
}

bool TDiagramExplorer::DiagramEvent(QEvent& event) {
  switch (event.type()) {
    case QEvent::Wheel:
      Wheel(static_cast<QWheelEvent&>(event));
      return true;
    case QEvent::MouseButtonPress:
      Press(static_cast<QMouseEvent&>(event));
      return true;
    case QEvent::MouseMove:
      Move(static_cast<QMouseEvent&>(event));
      return true;
    case QEvent::MouseButtonRelease:
      Release(static_cast<QMouseEvent&>(event));
      return true;
    case QEvent::MouseButtonDblClick:
      if (static_cast<QMouseEvent&>(event).button() == Qt::LeftButton &&
          unit_.Gesture() == TExploreUnit::TGesture::None)
        Back();
      return true;
    case QEvent::Enter:
      pointer_ = static_cast<QEnterEvent&>(event).position().toPoint();
      return false;
    case QEvent::Leave:
      pointer_.reset();
      coordinates_.clear();
      return false;
    case QEvent::KeyPress:
      return Key(static_cast<QKeyEvent&>(event));
    case QEvent::ContextMenu: {
      const auto& menuEvent = static_cast<QContextMenuEvent&>(event);
      if (menuEvent.reason() == QContextMenuEvent::Keyboard)
        OpenMenuFromKeyboard();
      else
        OpenMenu(menuEvent.globalPos());
      return true;
    }
    case QEvent::UngrabMouse:
    case QEvent::Hide:
      if (unit_.Gesture() != TExploreUnit::TGesture::None) EndGesture();
      return false;
    default:
      return false;
  }
}

bool TDiagramExplorer::Key(const QKeyEvent& key) {
  // Esc does one thing at a time: it cancels a box zoom, or else clears a shaded area, or else
  // the solutions of a level, or else ends the trace.
  if (unit_.Gesture() == TExploreUnit::TGesture::Box && key.key() == Qt::Key_Escape) {
    EndGesture();
    return true;
  }
  if (!diagram_.hasFocus()) return false;
  if (key.key() == Qt::Key_Escape && unit_.AreaShown()) {
    Run([this] { unit_.ClearArea(); });
    return true;
  }
  if (key.key() == Qt::Key_Escape && unit_.LevelShown()) {
    Run([this] { unit_.ClearLevel(); });
    return true;
  }
  const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
  // The trace starts with its first key, where the diagram was clicked, so that a click alone
  // changes no picture on screen.
  const auto begin = [this] {
    if (!unit_.Tracing()) unit_.BeginTrace(traceStart_);
  };
  switch (key.key()) {
    case Qt::Key_Escape:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      GiveFocusBack();
      return true;
    case Qt::Key_Left:
    case Qt::Key_Right: {
      if (modifiers & Qt::AltModifier) return false;  // Back and Forward
      const bool right = key.key() == Qt::Key_Right;
      begin();
      if (modifiers & Qt::ControlModifier)
        unit_.TraceToPoint(right);
      else
        unit_.MoveTrace((right ? 1 : -1) * (modifiers & Qt::ShiftModifier ? 10 : 1));
      ShowTrace();
      return true;
    }
    case Qt::Key_Home:
    case Qt::Key_End:
      begin();
      unit_.TraceToEnd(key.key() == Qt::Key_End);
      ShowTrace();
      return true;
    default:
      return false;
  }
}

void TDiagramExplorer::GiveFocusBack() {
  if (focusBefore_ && focusBefore_->window() == &window_ && focusBefore_->isEnabled())
    focusBefore_->setFocus(Qt::OtherFocusReason);
  else
    diagram_.clearFocus();
}

void TDiagramExplorer::ShowTrace() {
  ShowCross();
  if (!unit_.Tracing()) return;
  try {
    ShowLabelText(coordinates_, QString::fromStdString(unit_.TraceText()));
  } catch (const std::exception&) {
    ShowLabelText(coordinates_, QString());  // a point that cannot be computed shows nothing
  }
}

void TDiagramExplorer::ShowCross() {
  std::optional<std::pair<int, std::optional<int>>> pixel;
  try {
    pixel = unit_.TracePixel();
  } catch (const std::exception&) {
    pixel.reset();  // a point that cannot be computed shows no cross
  }
  if (pixel && pixel->second)
    static_cast<TTraceCross*>(cross_)->ShowAt(QPoint(pixel->first, *pixel->second));
  else
    cross_->hide();
}

void TDiagramExplorer::Wheel(const QWheelEvent& event) {
  const QPoint position = event.position().toPoint();
  const QPoint pixels = event.pixelDelta(), angle = event.angleDelta();
  TExploreUnit::TWheelTurn turn;
  if (!pixels.isNull()) {
    turn.Vertical = pixels.y() * WheelNotch / PixelsPerNotch;
    turn.Sideways = pixels.x() * WheelNotch / PixelsPerNotch;
  } else {
    turn.Vertical = angle.y();
    turn.Sideways = angle.x();
  }
  turn.Control = event.modifiers() & Qt::ControlModifier;
  turn.Shift = event.modifiers() & Qt::ShiftModifier;
  // A drag whose button went up unseen ends here rather than blocking the wheel.
  if (unit_.Gesture() != TExploreUnit::TGesture::None && !(event.buttons() & Qt::LeftButton))
    EndGesture();
  Run([&] { unit_.Wheel(position.x(), position.y(), turn); });
}

void TDiagramExplorer::Press(const QMouseEvent& event) {
  diagramClickedLast_ = true;
  const QPoint position = event.position().toPoint();
  if (event.button() != Qt::LeftButton) {
    // Another button takes the mouse from a drag.
    if (unit_.Gesture() != TExploreUnit::TGesture::None) EndGesture();
    return;
  }
  // A click on the diagram with the keyboard puts the trace where it was.
  if (diagram_.hasFocus()) {
    traceStart_ = position.x();
    if (unit_.Tracing()) {
      unit_.BeginTrace(position.x());
      ShowTrace();
    }
  }
  if (event.modifiers() & Qt::ControlModifier)
    unit_.BeginBox(position.x(), position.y());
  else if (event.modifiers() & Qt::ShiftModifier)
    unit_.BeginArea(position.x(), position.y());
  else
    unit_.BeginPan(position.x(), position.y());
  ShowBand();
}

void TDiagramExplorer::Move(const QMouseEvent& event) {
  const QPoint position = event.position().toPoint();
  // A drag holds the mouse also beyond the diagram.
  if (diagram_.rect().contains(position))
    pointer_ = position;
  else
    pointer_.reset();
  if (unit_.Gesture() != TExploreUnit::TGesture::None) {
    // The button went up where no release reached the diagram.
    if (!(event.buttons() & Qt::LeftButton))
      EndGesture();
    else
      Run([&] { unit_.DragTo(position.x(), position.y(), QApplication::startDragDistance()); });
  }
  ShowCoordinatesAtPointer();
}

void TDiagramExplorer::Release(const QMouseEvent& event) {
  if (event.button() != Qt::LeftButton || unit_.Gesture() == TExploreUnit::TGesture::None) return;
  const QPoint position = event.position().toPoint();
  Run([&] { unit_.EndDrag(position.x(), position.y(), QApplication::startDragDistance()); });
}
