/*
 * Turns pointer, wheel and key input on the diagram into new axis ranges and has the plot redrawn
 * for them. The event filter passes each diagram event to a handler, which converts pixels to
 * world coordinates through a TViewMapping and hands the resulting range to ShowView. A drag is a
 * small state machine shared by the handlers: Press records its kind, start pixel and starting
 * view, Move follows it, and Release ends it. The two kinds hold different resources until they
 * end: a pan keeps a history gesture open, a box keeps the keyboard grabbed.
 */
#include "explorer.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRubberBand>
#include <QWheelEvent>
#include <algorithm>
#include <initializer_list>

#include "form1.h"

namespace {

// A touchpad's smooth scroll of this many pixels zooms as one wheel notch does.
constexpr int PixelsPerNotch = 60;
// Qt gives wheel angles in eighths of a degree, so a usual notch of 15 degrees is 120.
constexpr int AngleDeltaPerNotch = 120;
// A Ctrl+drag smaller than this in either direction is taken for a click and zooms nothing.
constexpr int MinBoxPixels = 3;

// The form owns the action. Adding it to the form as well is what lets its keys work while the
// context menu is closed; an empty key list leaves it without a shortcut.
QAction* AddAction(QWidget& form, const char* text, std::initializer_list<QKeySequence> keys) {
  auto* action = new QAction(QString::fromUtf8(text), &form);
  action->setShortcuts(QList<QKeySequence>(keys));
  action->setShortcutContext(Qt::WindowShortcut);
  form.addAction(action);
  return action;
}

}  // namespace

TDiagramExplorer::TDiagramExplorer(TForm1& form, QLabel& coordinates)
    : QObject(&form), form_(form), coordinates_(coordinates) {
  QWidget& diagram = *form.DiagramImage1;
  // Without tracking, Qt sends moves only while a button is held, and the coordinates would not
  // follow a free pointer.
  diagram.setMouseTracking(true);
  diagram.installEventFilter(this);
  // As a child of the diagram, the band takes its geometry in the same pixels as the mouse events.
  band_ = new QRubberBand(QRubberBand::Rectangle, &diagram);

  // Ctrl++ is Ctrl+Shift+= on most layouts; Ctrl+= is the same key without Shift.
  ZoomInAction = AddAction(form, "Zoom in", {QKeySequence::ZoomIn, QKeySequence("Ctrl+=")});
  ZoomOutAction = AddAction(form, "Zoom out", {QKeySequence::ZoomOut});
  FitYAction = AddAction(form, "Fit Y to the curve", {});
  BackAction = AddAction(form, "Back", {QKeySequence(Qt::ALT | Qt::Key_Left)});
  CopyAction = AddAction(form, "Copy picture", {QKeySequence("Ctrl+Shift+C")});
  SaveAction = AddAction(form, "Save Diagram\u2026", {});
  connect(ZoomInAction, &QAction::triggered, this, [this] { ZoomAboutCentre(true); });
  connect(ZoomOutAction, &QAction::triggered, this, [this] { ZoomAboutCentre(false); });
  connect(FitYAction, &QAction::triggered, this, [this] {
    // Filled inside RunHandler but shown after it, because ShowView starts a RunHandler of its
    // own. It stays empty when there is no fit, and the view is then left alone.
    std::optional<TViewRange> fitted;
    form_.RunHandler([&] { fitted = form_.Unit().ViewFittedToCurve(); });
    if (fitted) ShowView(*fitted);
  });
  connect(BackAction, &QAction::triggered, this, [this] { Back(); });
  connect(CopyAction, &QAction::triggered, this, [this] {
    const TBitmap& picture = form_.Unit().DiagramImage1.Picture();
    // This image only borrows the bitmap's memory, at 4 bytes a pixel: a picture 640 wide has rows
    // of 2560 bytes.
    const QImage view(reinterpret_cast<const uchar*>(picture.Bits()), picture.Width(),
                      picture.Height(), picture.Width() * 4, QImage::Format_RGB32);
    // A deep copy: the clipboard keeps it while the bitmap changes.
    QApplication::clipboard()->setImage(view.copy());
  });
  connect(SaveAction, &QAction::triggered, form.Button2, &QPushButton::click);

  menu_ = new QMenu(&diagram);
  menu_->setObjectName("DiagramMenu");
  menu_->addActions({ZoomInAction, ZoomOutAction, FitYAction, BackAction});
  menu_->addSeparator();
  menu_->addActions({CopyAction, SaveAction});
}

// Nothing to delete by hand: the menu and the band are children of the diagram, the actions
// children of the form.
TDiagramExplorer::~TDiagramExplorer() = default;

TViewMapping TDiagramExplorer::Mapping() const {
  TMainUnit& unit = form_.Unit();
  return TViewMapping(unit.ShownView(), unit.DiagramImage1.Layout().PlotRect);
}

// The view changes from the curve drawn: the last update drew it, so its range and layout hold.
bool TDiagramExplorer::CanChangeView() const { return form_.Unit().FormulaValid; }

void TDiagramExplorer::ShowView(const TViewRange& view) {
  TMainUnit& unit = form_.Unit();
  if (view == unit.ShownView()) return;
  // Read before the update runs, so that the choice below rests on the diagram as the user last
  // saw it.
  const bool derivativeShown = unit.DerivativeShown;
  form_.EditN1->setText(QString::fromStdString(PlainDecimalText(view.X.Min)));
  form_.EditN2->setText(QString::fromStdString(PlainDecimalText(view.X.Max)));
  form_.EditN3->setText(QString::fromStdString(PlainDecimalText(view.Y.Min)));
  form_.EditN4->setText(QString::fromStdString(PlainDecimalText(view.Y.Max)));
  form_.RunHandler([&] {
    unit.UpDateImage1();
    // The derivative's own command: it draws only over a curve that was drawn.
    if (derivativeShown) unit.Button3Click();
  });
  // A refused update (a message was shown) leaves no curve to drag on.
  if (!unit.FormulaValid && drag_ != TDrag::None) EndDrag();
}

void TDiagramExplorer::ZoomAboutCentre(bool in) {
  if (!CanChangeView()) return;
  const TViewRange shown = form_.Unit().ShownView();
  const long double factor = in ? 1 / ZoomStep : ZoomStep;
  // The midpoint is computed in long double; a range from 2 to 6 is zoomed about 4.
  const long double centreX = (static_cast<long double>(shown.X.Min) + shown.X.Max) / 2;
  const long double centreY = (static_cast<long double>(shown.Y.Min) + shown.Y.Max) / 2;
  ShowView({ZoomAxis(shown.X, centreX, factor), ZoomAxis(shown.Y, centreY, factor)});
}

// Does not ask CanChangeView, so an invalid formula does not by itself block the way back.
void TDiagramExplorer::Back() {
  const std::optional<TViewRange> previous = form_.Unit().History.Back();
  if (previous) ShowView(*previous);
}

std::string TDiagramExplorer::CoordinatesAt(int column, int row) {
  TMainUnit& unit = form_.Unit();
  const TViewMapping mapping = Mapping();
  if (!unit.FormulaValid || !mapping.InPlotArea(column, row)) return {};
  const long double x = mapping.WorldX(column);
  // A value left empty here is still passed on: where f cannot be evaluated, the text is made from
  // the position alone.
  std::optional<long double> f, derivative;
  try {
    f = unit.Engine.EvaluateAtX(Real48(x));
  } catch (const EFloatError&) {
  }
  if (unit.DerivativeShown)
    derivative = unit.Splines.SplineValue(static_cast<std::uint16_t>(unit.DerivativePoints.size()),
                                          Real48(x).ToDouble());
  return CoordinateText(x, mapping.WorldY(row), f, derivative);
}

void TDiagramExplorer::ShowCoordinates(QPoint position) {
  coordinates_.setText(QString::fromStdString(CoordinatesAt(position.x(), position.y())));
}

bool TDiagramExplorer::eventFilter(QObject* watched, QEvent* event) {
  if (watched != form_.DiagramImage1) return false;
  switch (event->type()) {
    case QEvent::Wheel:
      Wheel(static_cast<QWheelEvent&>(*event));
      return true;
    case QEvent::MouseButtonPress:
      Press(static_cast<QMouseEvent&>(*event));
      return true;
    case QEvent::MouseMove:
      Move(static_cast<QMouseEvent&>(*event));
      return true;
    case QEvent::MouseButtonRelease:
      Release(static_cast<QMouseEvent&>(*event));
      return true;
    // Qt sends press, release, double click, release. The first pair opens and closes a pan, and
    // the last release finds no drag and is ignored.
    case QEvent::MouseButtonDblClick:
      if (static_cast<QMouseEvent&>(*event).button() == Qt::LeftButton) Back();
      return true;
    case QEvent::Leave:
      coordinates_.clear();
      return false;
    case QEvent::KeyPress:
      if (drag_ == TDrag::Box && static_cast<QKeyEvent&>(*event).key() == Qt::Key_Escape) {
        CancelBox();
        return true;
      }
      return false;
    case QEvent::ContextMenu:
      menu_->popup(static_cast<QContextMenuEvent&>(*event).globalPos());
      return true;
    default:
      return false;
  }
}

void TDiagramExplorer::Wheel(const QWheelEvent& event) {
  const QPoint position = event.position().toPoint();
  // Refused during a drag, whose next move would compute from dragView_ and discard the zoom.
  if (!CanChangeView() || drag_ != TDrag::None || !Mapping().InPlotArea(position.x(), position.y()))
    return;
  // Some platforms turn Shift+wheel into a sideways turn.
  const QPoint pixels = event.pixelDelta(), angle = event.angleDelta();
  int turn = 0;
  // Scrolled pixels are brought to the angle scale: 30 pixels give 30 * 120 / 60 = 60, half a
  // notch.
  if (!pixels.isNull())
    turn = (pixels.y() != 0 ? pixels.y() : pixels.x()) * AngleDeltaPerNotch / PixelsPerNotch;
  else
    turn = angle.y() != 0 ? angle.y() : angle.x();
  if (turn == 0) return;
  const long double factor = WheelSpanFactor(turn);
  const bool xOnly = event.modifiers() & Qt::ControlModifier;
  const bool yOnly = event.modifiers() & Qt::ShiftModifier;
  const TViewMapping mapping = Mapping();
  const TViewRange shown = form_.Unit().ShownView();
  TViewRange zoomed = shown;
  // Ctrl alone zooms X, Shift alone zooms Y; both together, or neither, zoom both axes. The point
  // under the pointer is the centre.
  if (!yOnly || xOnly) zoomed.X = ZoomAxis(shown.X, mapping.WorldX(position.x()), factor);
  if (!xOnly || yOnly) zoomed.Y = ZoomAxis(shown.Y, mapping.WorldY(position.y()), factor);
  ShowView(zoomed);
}

void TDiagramExplorer::Press(const QMouseEvent& event) {
  const QPoint position = event.position().toPoint();
  if (event.button() != Qt::LeftButton || drag_ != TDrag::None || !CanChangeView() ||
      !Mapping().InPlotArea(position.x(), position.y()))
    return;
  dragStart_ = position;
  dragView_ = form_.Unit().ShownView();
  if (event.modifiers() & Qt::ControlModifier) {
    drag_ = TDrag::Box;
    band_->setGeometry(QRect(position, QSize()));
    band_->show();
    // Esc must reach the diagram, which never has the focus.
    form_.DiagramImage1->grabKeyboard();
  } else {
    drag_ = TDrag::Pan;
    // Opened once for the whole pan, though every move may update the view; EndDrag closes it.
    form_.Unit().History.BeginGesture();
  }
}

void TDiagramExplorer::Move(const QMouseEvent& event) {
  const QPoint position = event.position().toPoint();
  if (drag_ == TDrag::Pan) {
    // From the view at the start, so the rounding of each step adds up nowhere.
    const TViewMapping mapping(dragView_, form_.Unit().DiagramImage1.Layout().PlotRect);
    const QPoint moved = position - dragStart_;
    // The range moves against the pointer so the curve goes with it: 10 pixels right at 0.1 a
    // pixel shifts X by -1. Y has the opposite sign because rows count downwards. If the update is
    // refused, ShowView ends the drag, and later moves only show coordinates.
    ShowView({ShiftAxis(dragView_.X, -moved.x() * mapping.XPerPixel()),
              ShiftAxis(dragView_.Y, moved.y() * mapping.YPerPixel())});
  } else if (drag_ == TDrag::Box) {
    const TRect& plot = form_.Unit().DiagramImage1.Layout().PlotRect;
    // Qt keeps sending moves to the pressed widget when the pointer leaves it, so the corner is
    // held inside the plot area.
    const QPoint corner(std::clamp(position.x(), plot.Left, plot.Right),
                        std::clamp(position.y(), plot.Top, plot.Bottom));
    // Sorting the corners allows a drag in any direction: from (50, 80) to (20, 100) the band
    // spans (20, 80) to (50, 100).
    band_->setGeometry(
        QRect(QPoint(std::min(dragStart_.x(), corner.x()), std::min(dragStart_.y(), corner.y())),
              QPoint(std::max(dragStart_.x(), corner.x()), std::max(dragStart_.y(), corner.y()))));
  }
  ShowCoordinates(position);
}

void TDiagramExplorer::Release(const QMouseEvent& event) {
  if (event.button() != Qt::LeftButton || drag_ == TDrag::None) return;
  if (drag_ == TDrag::Box) {
    const QRect box = band_->geometry();
    // Ends the drag before ShowView, so the keyboard is already released if the update shows a
    // message.
    CancelBox();
    // QRect counts both end pixels: a drag from column 20 to 22 is 3 wide and just passes.
    if (box.width() < MinBoxPixels || box.height() < MinBoxPixels) return;
    const TViewMapping mapping(dragView_, form_.Unit().DiagramImage1.Layout().PlotRect);
    // The band's corners are the pixels the drag started and ended on.
    const std::optional<TAxisRange> x =
        AxisBetween(mapping.WorldX(box.left()), mapping.WorldX(box.right()));
    // The bottom row comes first because it has the lower Y. If either axis gives no range, the
    // view stays.
    const std::optional<TAxisRange> y =
        AxisBetween(mapping.WorldY(box.bottom()), mapping.WorldY(box.top()));
    if (x && y) ShowView({*x, *y});
    return;
  }
  EndDrag();
}

// A box leaves early because it never opened a history gesture; only a pan has one to close.
void TDiagramExplorer::EndDrag() {
  if (drag_ == TDrag::Box) {
    CancelBox();
    return;
  }
  drag_ = TDrag::None;
  form_.Unit().History.EndGesture();
}

// Also the normal end of a box, not just Esc. Each way out of a box must pass here, or the diagram
// would keep the keyboard.
void TDiagramExplorer::CancelBox() {
  drag_ = TDrag::None;
  band_->hide();
  form_.DiagramImage1->releaseKeyboard();
}
