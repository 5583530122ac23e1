// Exploring the curve in the real window on the offscreen platform: wheel zoom, pan, box zoom,
// back, the limits, the coordinates, the context menu, the clipboard and the keys. Every view
// change must leave in the fields the texts it wrote and in the diagram the picture that typing
// those texts and pressing Enter gives.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRubberBand>
#include <QTimer>
#include <QWheelEvent>
#include <QtTest>
#include <memory>

#include "explorer.h"
#include "form1.h"
#include "testsupport.h"

namespace {

// Closes every modal box or dialog that opens while it lives and records its kind and text.
class TModalCloser : public QObject {
 public:
  // One entry per message box or file dialog, in the order met. Other dialogs are closed without
  // an entry, so a test compares this list as a whole to show that nothing unexpected popped up.
  QStringList Seen;
  TModalCloser() {
    // A modal dialog's exec() runs its own event loop, in which this timer still fires. That is
    // how a dialog that blocks the test's own call can be closed from the same thread.
    timer_.setInterval(10);
    connect(&timer_, &QTimer::timeout, this, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal || !modal->isVisible()) return;
      if (auto* box = qobject_cast<QMessageBox*>(modal))
        Seen << box->text();
      else if (qobject_cast<QFileDialog*>(modal))
        Seen << "file dialog";
      // A message box is a QDialog too, so this closes both recorded kinds. Rejecting makes exec()
      // return as if the user had cancelled, and the blocked test goes on.
      if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
    });
    timer_.start();
  }

 private:
  QTimer timer_;
};

using TTexts = std::array<QString, 4>;

}  // namespace

namespace QTest {
// QCOMPARE finds this by the type of its operands, so that a failure prints the four texts joined
// by bars. The result is allocated with qstrdup because Qt Test frees the string with delete[].
template <>
char* toString(const TTexts& texts) {
  return qstrdup(qPrintable(QStringList(texts.begin(), texts.end()).join(" | ")));
}
}  // namespace QTest

namespace {

// The window under test, shown with its formula plotted over [-10, 10] on both axes. The formula
// goes in before SetRange presses Enter, so one plot update takes both.
struct TWindow {
  std::unique_ptr<TForm1> Form = std::make_unique<TForm1>();

  explicit TWindow(const QString& formula = "Sin(x)") {
    Form->FormCreate();
    Form->Edit1->setText(formula);
    SetRange({"-10", "10", "-10", "10"});
    Form->show();
    Activate();
  }
  // QVERIFY returns from this method alone when it fails; the calling test is marked as failed but
  // runs on. Key shortcuts need the active window, so this is repeated after another window has
  // been opened.
  void Activate() {
    QApplication::setActiveWindow(Form.get());
    QVERIFY(QTest::qWaitForWindowActive(Form.get()));
  }
  TMainUnit& Unit() { return Form->Unit(); }
  QWidget* Diagram() { return Form->DiagramImage1; }
  TDiagramExplorer& Explorer() { return *Form->Explorer; }
  // Reads the texts in the fields, not the numbers of the view, so the comparisons also pin down
  // how the limits are written.
  TTexts Range() const {
    return {Form->EditN1->text(), Form->EditN2->text(), Form->EditN3->text(), Form->EditN4->text()};
  }
  // All four texts are in place before the single Enter, so the new range is applied at once and
  // counts as one step of the history.
  void SetRange(const TTexts& texts) {
    Form->EditN1->setText(texts[0]);
    Form->EditN2->setText(texts[1]);
    Form->EditN3->setText(texts[2]);
    Form->EditN4->setText(texts[3]);
    QTest::keyClick(Form->EditN1, Qt::Key_Return);
  }
  // The point is in the diagram's own coordinates. The angle is in Qt's unit of an eighth of a
  // degree, 120 for one notch of a usual wheel; positive y is forward.
  void Wheel(QPoint at, QPoint angle, Qt::KeyboardModifiers modifiers = {},
             QPoint pixels = QPoint()) {
    // The constructor takes the pixel delta before the angle delta, the reverse of this method's
    // parameters. Both are QPoint, so swapping them would compile.
    QWheelEvent event(at, Diagram()->mapToGlobal(at), pixels, angle, Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(Diagram(), &event);
  }
};

// The picture a fresh window shows for the formula and the range typed by hand and Enter, then
// Derivative when asked.
TBitmap TypedPicture(const QString& formula, const TTexts& texts, bool derivative) {
  // A second window is opened here and becomes the active one, which is why the check macro
  // activates the tested window again. The bitmap is returned by value, since its window is gone
  // when the function ends.
  TWindow typed(formula);
  typed.SetRange(texts);
  if (derivative) QTest::mouseClick(typed.Form->Button3, Qt::LeftButton);
  return typed.Unit().DiagramImage1.Picture();
}

// The texts a view change writes for the exact limits of an axis of the plot area: each within
// half a pixel of the new view.
std::array<QString, 2> RoundedX(long double min, long double max) {
  // For -10 to 10 over 373 pixels this is 20 / 373 / 2, about 0.027 world units.
  const long double halfPixel = (max - min) / (PlotRight - PlotLeft) / 2;
  return {QString::fromStdString(RoundedLimitText(min, halfPixel)),
          QString::fromStdString(RoundedLimitText(max, halfPixel))};
}
std::array<QString, 2> RoundedY(long double min, long double max) {
  // The plot area's height in pixels need not equal its width, so Y has a tolerance of its own,
  // even where both axes span the same range.
  const long double halfPixel = (max - min) / (PlotBottom - PlotTop) / 2;
  return {QString::fromStdString(RoundedLimitText(min, halfPixel)),
          QString::fromStdString(RoundedLimitText(max, halfPixel))};
}
TTexts Rounded(long double xMin, long double xMax, long double yMin, long double yMax) {
  const auto x = RoundedX(xMin, xMax), y = RoundedY(yMin, yMax);
  return {x[0], x[1], y[0], y[1]};
}

// Checks that the window shows exactly what typing its range texts shows.
#define VERIFY_AS_TYPED(w, derivative)                                                       \
  do {                                                                                       \
    const TBitmap expected = TypedPicture((w).Form->Edit1->text(), (w).Range(), derivative); \
    QVERIFY(SamePicture((w).Unit().DiagramImage1.Picture(), expected));                      \
    QCOMPARE((w).Unit().DerivativeShown, derivative);                                        \
    (w).Activate();                                                                          \
  } while (false)

// Pixel rows grow downwards, so the lowest world Y is at PlotBottom. Zooming about this corner
// moves the two upper limits only, which keeps the expected texts short.
const QPoint BottomLeft(PlotLeft, PlotBottom);

}  // namespace

// Each test builds its own window, with the settings object declared before it and so destroyed
// after it. No test relies on the view, history or texts left by another.
class TExploreTest : public QObject {
  Q_OBJECT

 public:
  // QTEST_MAIN calls this before it creates the QApplication, which reads the platform at that
  // moment; setting it in a test would be too late. A platform already set in the environment is
  // kept.
  static void initMain() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  }

 private slots:
  void wheelZoom_data();
  void wheelZoom();
  void panRedrawsWhileDragging();
  void boxZoomAndEscape();
  void backByDoubleClickAltLeftAndEnter();
  void limitsStopSilently();
  void coordinates();
  void contextMenu();
  void keysLeaveTheFieldsAlone();
  void sharpUnderDevicePixelRatio();
};

// One notch forward multiplies the span by 0.8 and one back by 1.25. With -10 fixed, 20 becomes 16
// and the upper limit 6, or 20 becomes 25 and the limit 15.
void TExploreTest::wheelZoom_data() {
  QTest::addColumn<QPoint>("angle");
  QTest::addColumn<QPoint>("pixels");
  QTest::addColumn<int>("modifiers");
  QTest::addColumn<bool>("derivative");
  QTest::addColumn<TTexts>("texts");
  // The pointer is on the plot area's bottom left corner, (-10, -10), which stays in place.
  QTest::newRow("forward zooms in")
      << QPoint(0, 120) << QPoint() << 0 << false << TTexts{"-10", "6", "-10", "6"};
  QTest::newRow("back zooms out") << QPoint(0, -120) << QPoint() << 0 << false
                                  << TTexts{"-10", "15", "-10", "15"};
  QTest::newRow("Ctrl: X only") << QPoint(0, 120) << QPoint() << int(Qt::ControlModifier) << false
                                << TTexts{"-10", "6", "-10", "10"};
  QTest::newRow("Shift: Y only") << QPoint(0, 120) << QPoint() << int(Qt::ShiftModifier) << false
                                 << TTexts{"-10", "10", "-10", "6"};
  // The whole turn arrives in the angle's x and y is 0. The result must be the same Y zoom as in
  // the row above.
  QTest::newRow("Shift turned sideways") << QPoint(120, 0) << QPoint() << int(Qt::ShiftModifier)
                                         << false << TTexts{"-10", "10", "-10", "6"};
  // Both notches come in one event and compound: 20 * 0.8 * 0.8 = 12.8, so the upper limit is 2.8.
  QTest::newRow("two notches") << QPoint(0, 240) << QPoint() << 0 << false
                               << TTexts{"-10", "2.8", "-10", "2.8"};
  // 60 is half of 120, so the span is divided by the square root of 1.25: 20 becomes about 17.89
  // and the limit about 7.89. That is no short decimal, so the expected texts need the rounding
  // helper.
  const long double half = -10 + 20 / std::sqrt(1.25L);
  QTest::newRow("touchpad half notch") << QPoint(0, 60) << QPoint(0, 30) << 0 << false
                                       << Rounded(-10, half, -10, half);
  QTest::newRow("with the derivative")
      << QPoint(0, 120) << QPoint() << 0 << true << TTexts{"-10", "6", "-10", "6"};
}

void TExploreTest::wheelZoom() {
  QFETCH(QPoint, angle);
  QFETCH(QPoint, pixels);
  QFETCH(int, modifiers);
  QFETCH(bool, derivative);
  QFETCH(TTexts, texts);
  TPrivateSettings settings;
  TModalCloser closer;
  TWindow w;
  // The derivative is shown before the zoom, so the zoom itself has to draw it again for the new
  // view.
  if (derivative) QTest::mouseClick(w.Form->Button3, Qt::LeftButton);
  w.Wheel(BottomLeft, angle, Qt::KeyboardModifiers(modifiers), pixels);
  QCOMPARE(w.Range(), texts);
  VERIFY_AS_TYPED(w, derivative);
  // Outside the plot area the wheel does nothing.
  w.Wheel(QPoint(PlotLeft - 5, PlotTop), angle);
  QCOMPARE(w.Range(), texts);
  // The closer dismisses a box without failing the test, so only this comparison turns an unwanted
  // message into a failure.
  QCOMPARE(closer.Seen, QStringList());
}

void TExploreTest::panRedrawsWhileDragging() {
  TPrivateSettings settings;
  TModalCloser closer;
  TWindow w;
  QTest::mouseClick(w.Form->Button3, Qt::LeftButton);
  const QPoint start(200, 150);
  QTest::mousePress(w.Diagram(), Qt::LeftButton, {}, start);
  // Each step is drawn at once; the shift follows the pointer, 20/373 world units a pixel.
  QTest::mouseMove(w.Diagram(), start + QPoint(10, 0));
  // Dragging 10 pixels to the right moves the view left by 10 * 20 / 373, about 0.54, to roughly
  // -10.54 and 9.46. The pointer's row has not changed, so the Y texts must stay as they were
  // typed.
  const auto stepped = RoundedX(-10 - 10 * 20 / 373.0L, 10 - 10 * 20 / 373.0L);
  QCOMPARE(w.Range(), (TTexts{stepped[0], stepped[1], "-10", "10"}));
  // World units per pixel row. Dragging down by 30 rows raises both Y limits by 30 times this.
  const long double perRow = 20 / static_cast<long double>(PlotBottom - PlotTop);
  QTest::mouseMove(w.Diagram(), start + QPoint(-40, 30));
  QTest::mouseRelease(w.Diagram(), Qt::LeftButton, {}, start + QPoint(-40, 30));
  // The shift is counted from where the button was pressed, not from the previous step: 40 pixels
  // to the left give +2.14 in X whatever the first move did. Adding up rounded steps would drift
  // away from these texts.
  const TTexts panned = Rounded(-10 + 40 * 20 / 373.0L, 10 + 40 * 20 / 373.0L,
                                -10 + 30 * perRow, 10 + 30 * perRow);
  QCOMPARE(w.Range(), panned);
  VERIFY_AS_TYPED(w, true);
  // The drag is one step of the history.
  w.Unit().Back();
  QCOMPARE(w.Range(), (TTexts{"-10", "10", "-10", "10"}));
  // A click without a move changes nothing.
  QTest::mouseClick(w.Diagram(), Qt::LeftButton, {}, start);
  QCOMPARE(w.Range(), (TTexts{"-10", "10", "-10", "10"}));
  QCOMPARE(closer.Seen, QStringList());
}

void TExploreTest::boxZoomAndEscape() {
  TPrivateSettings settings;
  TModalCloser closer;
  TWindow w;
  // Taken before the drag, while -10 to 10 is still shown. After the zoom ShownView would describe
  // the new view, and the box's pixels would map to other world points.
  const TViewMapping mapping(w.Unit().ShownView(), WindowPlotRect());
  const QPoint from(150, 200), to(300, 60);
  QTest::mousePress(w.Diagram(), Qt::LeftButton, Qt::ControlModifier, from);
  QTest::mouseMove(w.Diagram(), to);
  auto* band = w.Diagram()->findChild<QRubberBand*>();
  QVERIFY(band && band->isVisible());
  // The drag runs upwards, from row 200 to row 60, yet the band needs its top left corner first.
  // The expected rectangle therefore combines the smaller column with the smaller row.
  QCOMPARE(band->geometry(), QRect(QPoint(150, 60), QPoint(300, 200)));
  QTest::keyClick(w.Diagram(), Qt::Key_Escape);
  QVERIFY(!band->isVisible());
  // The button is still down when Escape is pressed. This release must not complete the cancelled
  // zoom.
  QTest::mouseRelease(w.Diagram(), Qt::LeftButton, Qt::ControlModifier, to);
  QCOMPARE(w.Range(), (TTexts{"-10", "10", "-10", "10"}));

  QTest::mousePress(w.Diagram(), Qt::LeftButton, Qt::ControlModifier, from);
  QTest::mouseMove(w.Diagram(), to);
  QTest::mouseRelease(w.Diagram(), Qt::LeftButton, Qt::ControlModifier, to);
  QVERIFY(!band->isVisible());
  // Row 200 is the lower edge of the box, so it gives the Y minimum and row 60 the maximum.
  QCOMPARE(w.Range(), Rounded(mapping.WorldX(150), mapping.WorldX(300), mapping.WorldY(200),
                              mapping.WorldY(60)));
  VERIFY_AS_TYPED(w, false);
  QCOMPARE(closer.Seen, QStringList());
}

void TExploreTest::backByDoubleClickAltLeftAndEnter() {
  TPrivateSettings settings;
  TModalCloser closer;
  TWindow w;
  QTest::mouseClick(w.Form->Button3, Qt::LeftButton);
  // Two separate notches are two steps of the history, with upper limits 6 and then 2.8; the
  // double click below undoes just the second.
  w.Wheel(BottomLeft, {0, 120});
  w.Wheel(BottomLeft, {0, 120});
  QCOMPARE(w.Range(), (TTexts{"-10", "2.8", "-10", "2.8"}));
  QTest::mouseDClick(w.Diagram(), Qt::LeftButton, {}, QPoint(200, 150));
  QCOMPARE(w.Range(), (TTexts{"-10", "6", "-10", "6"}));
  VERIFY_AS_TYPED(w, true);
  QTest::keyClick(w.Form->Edit1, Qt::Key_Left, Qt::AltModifier);
  QCOMPARE(w.Range(), (TTexts{"-10", "10", "-10", "10"}));
  // Nothing further back: the view stays.
  QTest::keyClick(w.Form->Edit1, Qt::Key_Left, Qt::AltModifier);
  QCOMPARE(w.Range(), (TTexts{"-10", "10", "-10", "10"}));

  // A range typed by hand and Enter is a step of the history too.
  w.SetRange({"0", "5", "-1", "1"});
  QTest::keyClick(w.Form->EditN2, Qt::Key_Left, Qt::AltModifier);
  QCOMPARE(w.Range(), (TTexts{"-10", "10", "-10", "10"}));

  // At least 50 views are kept.
  for (int i = 0; i < 60; ++i) w.Wheel(BottomLeft, {0, -120}, Qt::ControlModifier);
  // Only undoing all 60 notches leads back to the start. With room for 50 views it would stop ten
  // notches out, at an X span of 20 * 1.25^10, about 186.
  for (int i = 0; i < 60; ++i) w.Unit().Back();
  QCOMPARE(w.Range(), (TTexts{"-10", "10", "-10", "10"}));
  QCOMPARE(closer.Seen, QStringList());
}

void TExploreTest::limitsStopSilently() {
  TPrivateSettings settings;
  TModalCloser closer;
  TWindow w;
  QTest::mouseClick(w.Form->Button3, Qt::LeftButton);
  const QPoint at(250, 100);
  TTexts last = w.Range();
  int changes = 0;
  // Runs until a notch leaves the texts unchanged. The first pass is let through because last
  // equals the range at the start, and the count of 400 ends the loop if the limit is never
  // reached.
  for (int i = 0; i < 400 && (i == 0 || w.Range() != last || changes < 5); ++i) {
    last = w.Range();
    w.Wheel(at, {0, 120});
    changes += w.Range() != last;
  }
  // Stopped: one more notch changes nothing, and no message came.
  const TTexts inner = w.Range();
  w.Wheel(at, {0, 120});
  QCOMPARE(w.Range(), inner);
  // Fifty notches shrink the span from 20 to about 0.0003, so a limit that stops the zoom much
  // earlier fails here.
  QVERIFY(changes > 50);
  VERIFY_AS_TYPED(w, true);
  for (const QString& text : inner)
    QVERIFY2(!text.contains('e') && !text.contains('E'), qPrintable(text));

  // Starts from the innermost view, so the notches first undo the zoom and then go far beyond the
  // original range. Those after the outer limit must do nothing.
  for (int i = 0; i < 800; ++i) w.Wheel(at, {0, -120});
  const TTexts outer = w.Range();
  w.Wheel(at, {0, -120});
  QCOMPARE(w.Range(), outer);
  // The limit has to be written out in digits; a short exponent form would fail.
  QVERIFY(outer[1].size() > 30);
  VERIFY_AS_TYPED(w, true);
  QCOMPARE(closer.Seen, QStringList());
}

void TExploreTest::coordinates() {
  TPrivateSettings settings;
  TModalCloser closer;
  TWindow w;
  QLabel* label = w.Form->CoordinatesLabel;
  QCOMPARE(label->text(), QString());
  QCOMPARE(label->focusPolicy(), Qt::NoFocus);
  QCOMPARE(label->geometry().top(), w.Form->Label8->geometry().top());
  QVERIFY(label->geometry().left() > w.Form->Label8->geometry().right());
  QCOMPARE(label->geometry().right(), w.Form->DiagramImage1->geometry().right());
  // Tab never stops on the label.
  w.Form->CheckBox1->setFocus();
  // The focus widget is read anew for each key, since every Tab is sent to wherever the last one
  // moved the focus.
  for (int i = 0; i < 10; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QVERIFY(QApplication::focusWidget() != label);
  }

  QTest::mouseMove(w.Diagram(), BottomLeft);
  // The corner pixel maps exactly to the limits. sin(-10) is 0.54402 to five significant digits.
  QCOMPARE(label->text(), QString("x = -10   y = -10   f(x) = 0.54402"));
  QTest::mouseMove(w.Diagram(), QPoint(PlotRight, PlotTop));
  QCOMPARE(label->text(), QString("x = 10   y = 10   f(x) = -0.54402"));
  QTest::mouseMove(w.Diagram(), QPoint(PlotLeft - 1, PlotTop));
  QCOMPARE(label->text(), QString());

  QTest::mouseClick(w.Form->Button3, Qt::LeftButton);
  QTest::mouseMove(w.Diagram(), BottomLeft);
  // f′ is the derivative's spline, through the numerical derivative at -10 (cos is -0.83907).
  const std::string derivative = FiveDigits(w.Unit().DerivativePoints[0].Y);
  // The label below is compared with this same computed text, so the literal is needed to catch a
  // wrong derivative that both would share.
  QCOMPARE(derivative, std::string("-0.83908"));
  QCOMPARE(label->text(), QString::fromStdString(
                              "x = -10   y = -10   f(x) = 0.54402   f\u2032(x) = " + derivative));
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(w.Diagram(), &leave);
  QCOMPARE(label->text(), QString());

  // A column where the curve has no value shows none.
  w.Form->Edit1->setText("Ln(x*x-4)");
  w.SetRange({"-10", "10", "-10", "10"});
  // Near x = 0 the argument x*x-4 is about -4, outside the logarithm's domain. The plot's width is
  // odd, so the middle column is half a pixel off 0, and x is computed from the mapping instead of
  // being written as 0.
  const int middle = (PlotLeft + PlotRight) / 2;
  QTest::mouseMove(w.Diagram(), QPoint(middle, PlotBottom));
  const long double x = TViewMapping(w.Unit().ShownView(), WindowPlotRect()).WorldX(middle);
  QCOMPARE(label->text(), QString::fromStdString("x = " + FiveDigits(x) + "   y = -10"));

  // A view change the plot update refuses gives its message, and then no coordinates.
  w.Form->Edit1->setText("Ln(x)");
  w.SetRange({"1", "3", "-1", "1"});
  // Ten notches back about the right edge widen X from 2 to about 18.6. With 3 fixed the left
  // limit would be about -15.6, where Ln has no value.
  w.Wheel(QPoint(PlotRight, PlotBottom), {0, -1200}, Qt::ControlModifier);
  QCOMPARE(closer.Seen, QStringList{"Cannot calculate the function!"});
  QTest::mouseMove(w.Diagram(), BottomLeft);
  QCOMPARE(label->text(), QString());
}

void TExploreTest::contextMenu() {
  TPrivateSettings settings;
  TModalCloser closer;
  TWindow w;
  TDiagramExplorer& explorer = w.Explorer();

  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(200, 150),
                          w.Diagram()->mapToGlobal(QPoint(200, 150)));
  QApplication::sendEvent(w.Diagram(), &event);
  QMenu* menu = explorer.ContextMenu();
  // Waits with the event loop running, since the menu may become visible only after sendEvent has
  // returned.
  QTRY_VERIFY(menu->isVisible());
  QStringList entries;
  for (QAction* action : menu->actions())
    if (!action->isSeparator()) entries << action->text();
  QCOMPARE(entries, (QStringList{"Zoom in", "Zoom out", "Fit Y to the curve", "Back", "Forward",
                                 "Copy picture", QString::fromUtf8("Save Diagram\u2026")}));
  menu->hide();

  // Without a pointer position the zoom is about the centre: the span goes from 20 to 16, and
  // zooming out brings back exactly 20.
  explorer.ZoomInAction->trigger();
  QCOMPARE(w.Range(), (TTexts{"-8", "8", "-8", "8"}));
  explorer.ZoomOutAction->trigger();
  QCOMPARE(w.Range(), (TTexts{"-10", "10", "-10", "10"}));
  explorer.FitYAction->trigger();
  const TTexts fitted = w.Range();
  QCOMPARE(fitted[0], QString("-10"));
  // Sin(x) spans -1 to 1 here, and the fit leaves 0.1 above and below, a twentieth of that height.
  // The limits are compared as numbers, as their exact texts are not the point.
  QVERIFY(std::fabs(fitted[2].toDouble() + 1.1) < 1e-3 &&
          std::fabs(fitted[3].toDouble() - 1.1) < 1e-3);
  VERIFY_AS_TYPED(w, false);
  // Each opening shows what can act now: Back has a view to go to, Forward none yet.
  QApplication::sendEvent(w.Diagram(), &event);
  QTRY_VERIFY(menu->isVisible());
  QVERIFY(explorer.BackAction->isEnabled());
  QVERIFY(!explorer.ForwardAction->isEnabled());
  menu->hide();
  explorer.BackAction->trigger();
  QCOMPARE(w.Range(), (TTexts{"-10", "10", "-10", "10"}));

  // A constant curve gets +-1 around its value.
  w.Form->Edit1->setText("5");
  QTest::keyClick(w.Form->Edit1, Qt::Key_Return);
  explorer.FitYAction->trigger();
  // The curve's height is 0, so a margin in proportion to it would give equal limits and no usable
  // view.
  QCOMPARE(w.Range(), (TTexts{"-10", "10", "4", "6"}));

  // Emptied first, so that a picture left from earlier cannot satisfy the comparison.
  QApplication::clipboard()->clear();
  explorer.CopyAction->trigger();
  const QImage copied = QApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32);
  const TBitmap& picture = w.Unit().DiagramImage1.Picture();
  QCOMPARE(copied.size(), QSize(picture.Width(), picture.Height()));
  // The bitmap's pixels lie row after row, Width() to a row. The mask drops the top byte, which
  // holds no colour.
  for (int y = 0; y < picture.Height(); ++y)
    for (int x = 0; x < picture.Width(); ++x)
      QCOMPARE(copied.pixel(x, y) & 0xFFFFFF, picture.Bits()[y * picture.Width() + x] & 0xFFFFFF);
  // Ctrl+Shift+C does the same from anywhere in the window.
  QApplication::clipboard()->clear();
  QTest::keyClick(w.Form->EditN3, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
  QCOMPARE(QApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32), copied);

  // The save opens a modal dialog, so this call returns only because the closer rejects it.
  explorer.SaveAction->trigger();
  QCOMPARE(closer.Seen, QStringList{"file dialog"});
}

void TExploreTest::keysLeaveTheFieldsAlone() {
  TPrivateSettings settings;
  TModalCloser closer;
  TWindow w;
  QTest::keyClick(w.Form->EditN1, Qt::Key_Plus, Qt::ControlModifier);
  QCOMPARE(w.Range(), (TTexts{"-8", "8", "-8", "8"}));
  QTest::keyClick(w.Form->Edit1, Qt::Key_Minus, Qt::ControlModifier);
  QCOMPARE(w.Range(), (TTexts{"-10", "10", "-10", "10"}));
  // On many keyboards plus is Shift and the equals key, so Ctrl with the bare equals key must zoom
  // in as well.
  QTest::keyClick(w.Form->EditN2, Qt::Key_Equal, Qt::ControlModifier);
  QCOMPARE(w.Range(), (TTexts{"-8", "8", "-8", "8"}));
  VERIFY_AS_TYPED(w, false);

  // Ctrl+C, Ctrl+Z and the arrows keep their meaning in a field.
  w.Form->EditN4->setFocus();
  // With everything selected, Ctrl+C copies the whole text and the typed 9 replaces it instead of
  // being added to it.
  w.Form->EditN4->selectAll();
  QTest::keyClick(w.Form->EditN4, Qt::Key_C, Qt::ControlModifier);
  QCOMPARE(QApplication::clipboard()->text(), QString("8"));
  QTest::keyClicks(w.Form->EditN4, "9");
  QCOMPARE(w.Form->EditN4->text(), QString("9"));
  // Undoes the typing in the field and must not step the view back.
  QTest::keyClick(w.Form->EditN4, Qt::Key_Z, Qt::ControlModifier);
  QCOMPARE(w.Form->EditN4->text(), QString("8"));
  QTest::keyClick(w.Form->EditN4, Qt::Key_Left);
  QCOMPARE(w.Form->EditN4->cursorPosition(), 0);
  QCOMPARE(closer.Seen, QStringList());
}

void TExploreTest::sharpUnderDevicePixelRatio() {
  TPrivateSettings settings;
  TWindow w;
  const TBitmap& picture = w.Unit().DiagramImage1.Picture();
  // Two device pixels for each bitmap pixel in both directions. The ratio has to be set before
  // rendering; without it the diagram would fill only a quarter of the image.
  QImage screen(picture.Width() * 2, picture.Height() * 2, QImage::Format_RGB32);
  screen.setDevicePixelRatio(2);
  w.Diagram()->render(&screen);
  // Each pixel of the bitmap is a 2 x 2 block of its own colour, nothing blended.
  for (int y = 0; y < picture.Height(); ++y)
    for (int x = 0; x < picture.Width(); ++x)
      for (const QPoint block : {QPoint(0, 0), QPoint(1, 0), QPoint(0, 1), QPoint(1, 1)})
        QCOMPARE(screen.pixel(2 * x + block.x(), 2 * y + block.y()) & 0xFFFFFF,
                 picture.Bits()[y * picture.Width() + x] & 0xFFFFFF);
}

QTEST_MAIN(TExploreTest)
#include "explore_test.moc"
