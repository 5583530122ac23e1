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
#include <QtTest>
#include <tuple>

#include "explorer.h"
#include "form1.h"
#include "testsupport.h"
#include "windowtestsupport.h"

namespace {

// The range ExploredWindow types, where a view goes back to.
const TTexts StartRange = {"-10", "10", "-10", "10"};

// A window created from the test's settings, with the formula typed and the range -10..10 both
// ways typed and Enter, then shown and active.
TWindow ExploredWindow(const QString& formula = "Sin(x)") {
  TWindow w(TWindow::Created);
  w.Form->Edit1->setText(formula);
  w.SetRange(StartRange);
  w.Show();
  return w;
}

// The picture a fresh window shows for the formula and the range typed by hand and Enter, then
// Derivative when asked.
TBitmap TypedPicture(const QString& formula, const TTexts& texts, bool derivative) {
  TWindow typed = ExploredWindow(formula);
  typed.SetRange(texts);
  if (derivative) QTest::mouseClick(typed.Form->Button3, Qt::LeftButton);
  return typed.Unit().DiagramImage1().Picture();
}

// The texts a view change writes for the exact limits of an axis of the plot area: each within
// half a pixel of the new view.
std::array<QString, 2> RoundedX(long double min, long double max) {
  const long double halfPixel = (max - min) / (PlotRight - PlotLeft) / 2;
  return {QString::fromStdString(RoundedLimitText(min, halfPixel)),
          QString::fromStdString(RoundedLimitText(max, halfPixel))};
}
std::array<QString, 2> RoundedY(long double min, long double max) {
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
    QVERIFY(SamePicture((w).Unit().DiagramImage1().Picture(), expected));                      \
    QCOMPARE((w).Unit().DerivativeShown(), derivative);                                        \
    (w).Activate();                                                                          \
  } while (false)

const QPoint BottomLeft(PlotLeft, PlotBottom);

}  // namespace

class TExploreTest : public QObject {
  Q_OBJECT

 public:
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
  void dragEndsWhenAnythingTakesTheMouse_data();
  void dragEndsWhenAnythingTakesTheMouse();
  void coordinatesFollowEveryUpdate();
  void menuKeys_data();
  void menuKeys();
  void menuEntriesThatCannotAct();
  void smallGestures();
  void narrowViewsAndFitsAsTyped_data();
  void narrowViewsAndFitsAsTyped();
};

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
  QTest::newRow("Shift turned sideways") << QPoint(120, 0) << QPoint() << int(Qt::ShiftModifier)
                                         << false << TTexts{"-10", "10", "-10", "6"};
  QTest::newRow("two notches") << QPoint(0, 240) << QPoint() << 0 << false
                               << TTexts{"-10", "2.8", "-10", "2.8"};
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
  TModalAnswerer closer;
  TWindow w = ExploredWindow();
  if (derivative) QTest::mouseClick(w.Form->Button3, Qt::LeftButton);
  w.Wheel(BottomLeft, angle, Qt::KeyboardModifiers(modifiers), pixels);
  QCOMPARE(w.Range(), texts);
  VERIFY_AS_TYPED(w, derivative);
  // Outside the plot area the wheel does nothing.
  w.Wheel(QPoint(PlotLeft - 5, PlotTop), angle);
  QCOMPARE(w.Range(), texts);
  QCOMPARE(closer.Seen, QStringList());
}

void TExploreTest::panRedrawsWhileDragging() {
  TPrivateSettings settings;
  TModalAnswerer closer;
  TWindow w = ExploredWindow();
  QTest::mouseClick(w.Form->Button3, Qt::LeftButton);
  const QPoint start(200, 150);
  QTest::mousePress(w.Diagram(), Qt::LeftButton, {}, start);
  // Each step is drawn at once; the shift follows the pointer, 20/373 world units a pixel.
  QTest::mouseMove(w.Diagram(), start + QPoint(10, 0));
  const auto stepped = RoundedX(-10 - 10 * 20 / 373.0L, 10 - 10 * 20 / 373.0L);
  QCOMPARE(w.Range(), (TTexts{stepped[0], stepped[1], "-10", "10"}));
  const long double perRow = 20 / static_cast<long double>(PlotBottom - PlotTop);
  QTest::mouseMove(w.Diagram(), start + QPoint(-40, 30));
  QTest::mouseRelease(w.Diagram(), Qt::LeftButton, {}, start + QPoint(-40, 30));
  const TTexts panned = Rounded(-10 + 40 * 20 / 373.0L, 10 + 40 * 20 / 373.0L,
                                -10 + 30 * perRow, 10 + 30 * perRow);
  QCOMPARE(w.Range(), panned);
  VERIFY_AS_TYPED(w, true);
  // The drag is one step of the history.
  w.Unit().Back();
  QCOMPARE(w.Range(), StartRange);
  // A click without a move changes nothing.
  QTest::mouseClick(w.Diagram(), Qt::LeftButton, {}, start);
  QCOMPARE(w.Range(), StartRange);
  QCOMPARE(closer.Seen, QStringList());
}

void TExploreTest::boxZoomAndEscape() {
  TPrivateSettings settings;
  TModalAnswerer closer;
  TWindow w = ExploredWindow();
  const TViewMapping mapping(w.Unit().ShownView(), WindowPlotRect());
  const QPoint from(150, 200), to(300, 60);
  QTest::mousePress(w.Diagram(), Qt::LeftButton, Qt::ControlModifier, from);
  QTest::mouseMove(w.Diagram(), to);
  auto* band = w.Diagram()->findChild<QRubberBand*>();
  QVERIFY(band && band->isVisible());
  QCOMPARE(band->geometry(), QRect(QPoint(150, 60), QPoint(300, 200)));
  QTest::keyClick(w.Diagram(), Qt::Key_Escape);
  QVERIFY(!band->isVisible());
  QTest::mouseRelease(w.Diagram(), Qt::LeftButton, Qt::ControlModifier, to);
  QCOMPARE(w.Range(), StartRange);

  QTest::mousePress(w.Diagram(), Qt::LeftButton, Qt::ControlModifier, from);
  QTest::mouseMove(w.Diagram(), to);
  QTest::mouseRelease(w.Diagram(), Qt::LeftButton, Qt::ControlModifier, to);
  QVERIFY(!band->isVisible());
  QCOMPARE(w.Range(), Rounded(mapping.WorldX(150), mapping.WorldX(300), mapping.WorldY(200),
                              mapping.WorldY(60)));
  VERIFY_AS_TYPED(w, false);
  QCOMPARE(closer.Seen, QStringList());
}

void TExploreTest::backByDoubleClickAltLeftAndEnter() {
  TPrivateSettings settings;
  TModalAnswerer closer;
  TWindow w = ExploredWindow();
  QTest::mouseClick(w.Form->Button3, Qt::LeftButton);
  w.Wheel(BottomLeft, {0, 120});
  w.Wheel(BottomLeft, {0, 120});
  QCOMPARE(w.Range(), (TTexts{"-10", "2.8", "-10", "2.8"}));
  QTest::mouseDClick(w.Diagram(), Qt::LeftButton, {}, QPoint(200, 150));
  QCOMPARE(w.Range(), (TTexts{"-10", "6", "-10", "6"}));
  VERIFY_AS_TYPED(w, true);
  QTest::keyClick(w.Form->Edit1, Qt::Key_Left, Qt::AltModifier);
  QCOMPARE(w.Range(), StartRange);
  // Nothing further back: the view stays.
  QTest::keyClick(w.Form->Edit1, Qt::Key_Left, Qt::AltModifier);
  QCOMPARE(w.Range(), StartRange);

  // A range typed by hand and Enter is a step of the history too.
  w.SetRange({"0", "5", "-1", "1"});
  QTest::keyClick(w.Form->EditN2, Qt::Key_Left, Qt::AltModifier);
  QCOMPARE(w.Range(), StartRange);

  // At least 50 views are kept.
  for (int i = 0; i < 60; ++i) w.Wheel(BottomLeft, {0, -120}, Qt::ControlModifier);
  for (int i = 0; i < 60; ++i) w.Unit().Back();
  QCOMPARE(w.Range(), StartRange);
  QCOMPARE(closer.Seen, QStringList());
}

void TExploreTest::limitsStopSilently() {
  TPrivateSettings settings;
  TModalAnswerer closer;
  TWindow w = ExploredWindow();
  QTest::mouseClick(w.Form->Button3, Qt::LeftButton);
  const QPoint at(250, 100);
  TTexts last = w.Range();
  int changes = 0;
  for (int i = 0; i < 400 && (i == 0 || w.Range() != last || changes < 5); ++i) {
    last = w.Range();
    w.Wheel(at, {0, 120});
    changes += w.Range() != last;
  }
  // Stopped: one more notch changes nothing, and no message came.
  const TTexts inner = w.Range();
  w.Wheel(at, {0, 120});
  QCOMPARE(w.Range(), inner);
  QVERIFY(changes > 50);
  VERIFY_AS_TYPED(w, true);
  for (const QString& text : inner)
    QVERIFY2(!text.contains('e') && !text.contains('E'), qPrintable(text));

  for (int i = 0; i < 800; ++i) w.Wheel(at, {0, -120});
  const TTexts outer = w.Range();
  w.Wheel(at, {0, -120});
  QCOMPARE(w.Range(), outer);
  QVERIFY(outer[1].size() > 30);
  VERIFY_AS_TYPED(w, true);
  QCOMPARE(closer.Seen, QStringList());
}

void TExploreTest::coordinates() {
  TPrivateSettings settings;
  TModalAnswerer closer;
  TWindow w = ExploredWindow();
  QLabel* label = w.Form->CoordinatesLabel;
  QCOMPARE(label->text(), QString());
  QCOMPARE(label->focusPolicy(), Qt::NoFocus);
  QCOMPARE(label->geometry().top(), w.Form->Label8->geometry().top());
  QVERIFY(label->geometry().left() > w.Form->Label8->geometry().right());
  QCOMPARE(label->geometry().right(), w.Form->DiagramImage1->geometry().right());
  // Tab never stops on the label.
  w.Form->CheckBox1->setFocus();
  for (int i = 0; i < 10; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QVERIFY(QApplication::focusWidget() != label);
  }

  QTest::mouseMove(w.Diagram(), BottomLeft);
  QCOMPARE(label->text(), QString("x = -10   y = -10   f(x) = 0.54402"));
  QTest::mouseMove(w.Diagram(), QPoint(PlotRight, PlotTop));
  QCOMPARE(label->text(), QString("x = 10   y = 10   f(x) = -0.54402"));
  QTest::mouseMove(w.Diagram(), QPoint(PlotLeft - 1, PlotTop));
  QCOMPARE(label->text(), QString());

  QTest::mouseClick(w.Form->Button3, Qt::LeftButton);
  QTest::mouseMove(w.Diagram(), BottomLeft);
  // f′ is the certified derivative, cos(-10) = -0.839071529076452..., in its proven digits; the
  // red curve's numerical derivative reads -0.83908 there.
  QCOMPARE(FiveDigits(w.Unit().Plot().DerivativePoints()[0].Y), std::string("-0.83908"));
  QCOMPARE(label->text(), QString::fromStdString(
                              "x = -10   y = -10   f(x) = 0.54402   f\u2032(x) = -0.839071529076"));
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(w.Diagram(), &leave);
  QCOMPARE(label->text(), QString());

  // A column where the curve has no value shows none.
  w.Form->Edit1->setText("Ln(x*x-4)");
  w.SetRange(StartRange);
  const int middle = (PlotLeft + PlotRight) / 2;
  QTest::mouseMove(w.Diagram(), QPoint(middle, PlotBottom));
  const long double x = TViewMapping(w.Unit().ShownView(), WindowPlotRect()).WorldX(middle);
  QCOMPARE(label->text(), QString::fromStdString("x = " + FiveDigits(x) + "   y = -10"));

  // A view change the plot update refuses gives its message, and then no coordinates.
  w.Form->Edit1->setText("Ln(x)");
  w.SetRange({"1", "3", "-1", "1"});
  w.Wheel(QPoint(PlotRight, PlotBottom), {0, -1200}, Qt::ControlModifier);
  QCOMPARE(closer.Seen, QStringList{"Cannot calculate the function!"});
  QTest::mouseMove(w.Diagram(), BottomLeft);
  QCOMPARE(label->text(), QString());
}

void TExploreTest::contextMenu() {
  TPrivateSettings settings;
  TModalAnswerer closer;
  TWindow w = ExploredWindow();
  TDiagramExplorer& explorer = w.Explorer();

  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(200, 150),
                          w.Diagram()->mapToGlobal(QPoint(200, 150)));
  QApplication::sendEvent(w.Diagram(), &event);
  QMenu* menu = explorer.ContextMenu();
  QTRY_VERIFY(menu->isVisible());
  QStringList entries;
  for (QAction* action : menu->actions())
    if (!action->isSeparator()) entries << action->text();
  QCOMPARE(entries, (QStringList{"Zoom in", "Zoom out", "Fit Y to the curve", "Back", "Forward",
                                 "Tangent here", "Area over the view", QString::fromUtf8("Solve f(x) = c\u2026"), QString::fromUtf8("Table of values\u2026"), QString::fromUtf8("Points of interest\u2026"), "Points of interest", "Copy picture",
                                 QString::fromUtf8("Save Diagram\u2026")}));
  menu->hide();

  explorer.ZoomInAction->trigger();
  QCOMPARE(w.Range(), (TTexts{"-8", "8", "-8", "8"}));
  explorer.ZoomOutAction->trigger();
  QCOMPARE(w.Range(), StartRange);
  explorer.FitYAction->trigger();
  const TTexts fitted = w.Range();
  QCOMPARE(fitted[0], QString("-10"));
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
  QCOMPARE(w.Range(), StartRange);

  // A constant curve gets +-1 around its value.
  w.Form->Edit1->setText("5");
  QTest::keyClick(w.Form->Edit1, Qt::Key_Return);
  explorer.FitYAction->trigger();
  QCOMPARE(w.Range(), (TTexts{"-10", "10", "4", "6"}));

  QApplication::clipboard()->clear();
  explorer.CopyAction->trigger();
  const QImage copied = QApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32);
  const TBitmap& picture = w.Unit().DiagramImage1().Picture();
  QCOMPARE(copied.size(), QSize(picture.Width(), picture.Height()));
  for (int y = 0; y < picture.Height(); ++y)
    for (int x = 0; x < picture.Width(); ++x)
      QCOMPARE(copied.pixel(x, y) & 0xFFFFFF, picture.Bits()[y * picture.Width() + x] & 0xFFFFFF);
  // Ctrl+Shift+C does the same from anywhere in the window.
  QApplication::clipboard()->clear();
  QTest::keyClick(w.Form->EditN3, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
  QCOMPARE(QApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32), copied);

  explorer.SaveAction->trigger();
  QCOMPARE(closer.Seen, QStringList{"file dialog"});
}

void TExploreTest::keysLeaveTheFieldsAlone() {
  TPrivateSettings settings;
  TModalAnswerer closer;
  TWindow w = ExploredWindow();
  QTest::keyClick(w.Form->EditN1, Qt::Key_Plus, Qt::ControlModifier);
  QCOMPARE(w.Range(), (TTexts{"-8", "8", "-8", "8"}));
  QTest::keyClick(w.Form->Edit1, Qt::Key_Minus, Qt::ControlModifier);
  QCOMPARE(w.Range(), StartRange);
  QTest::keyClick(w.Form->EditN2, Qt::Key_Equal, Qt::ControlModifier);
  QCOMPARE(w.Range(), (TTexts{"-8", "8", "-8", "8"}));
  VERIFY_AS_TYPED(w, false);

  // Ctrl+C, Ctrl+Z and the arrows keep their meaning in a field.
  w.Form->EditN4->setFocus();
  w.Form->EditN4->selectAll();
  QTest::keyClick(w.Form->EditN4, Qt::Key_C, Qt::ControlModifier);
  QCOMPARE(QApplication::clipboard()->text(), QString("8"));
  QTest::keyClicks(w.Form->EditN4, "9");
  QCOMPARE(w.Form->EditN4->text(), QString("9"));
  QTest::keyClick(w.Form->EditN4, Qt::Key_Z, Qt::ControlModifier);
  QCOMPARE(w.Form->EditN4->text(), QString("8"));
  QTest::keyClick(w.Form->EditN4, Qt::Key_Left);
  QCOMPARE(w.Form->EditN4->cursorPosition(), 0);
  QCOMPARE(closer.Seen, QStringList());
}

void TExploreTest::sharpUnderDevicePixelRatio() {
  TPrivateSettings settings;
  TWindow w = ExploredWindow();
  const TBitmap& picture = w.Unit().DiagramImage1().Picture();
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

enum class TEnding { ModalBox, Menu, RightPress, Deactivation, Ungrab, ReleaseOutside };
Q_DECLARE_METATYPE(TEnding)

void TExploreTest::dragEndsWhenAnythingTakesTheMouse_data() {
  QTest::addColumn<TEnding>("ending");
  QTest::addColumn<bool>("box");
  const std::pair<const char*, TEnding> endings[] = {
      {"a modal box", TEnding::ModalBox},         {"the context menu", TEnding::Menu},
      {"a right press", TEnding::RightPress},     {"another window", TEnding::Deactivation},
      {"a mouse ungrab", TEnding::Ungrab},        {"a release outside", TEnding::ReleaseOutside},
  };
  for (const auto& [name, ending] : endings) {
    QTest::newRow((std::string("pan, ") + name).c_str()) << ending << false;
    QTest::newRow((std::string("box, ") + name).c_str()) << ending << true;
  }
}

// A drag ends when its button is released anywhere or anything else takes the mouse; the end
// changes no view, later moves change none, and the wheel works again. An interrupted box
// hides its band and gives the keyboard back, and a later click zooms nowhere.
void TExploreTest::dragEndsWhenAnythingTakesTheMouse() {
  QFETCH(TEnding, ending);
  QFETCH(bool, box);
  TPrivateSettings settings;
  TModalAnswerer closer;
  TWindow w = ExploredWindow();
  auto* band = w.Diagram()->findChild<QRubberBand*>();
  const QPoint start(200, 150);
  const Qt::KeyboardModifiers modifiers = box ? Qt::ControlModifier : Qt::NoModifier;
  QTest::mousePress(w.Diagram(), Qt::LeftButton, modifiers, start);
  QTest::mouseMove(w.Diagram(), start + QPoint(40, 30));
  if (box) {
    QVERIFY(band->isVisible());
    QCOMPARE(QWidget::keyboardGrabber(), w.Diagram());
  } else {
    QVERIFY(w.Range() != StartRange);
  }
  const TTexts before = w.Range();
  switch (ending) {
    case TEnding::ModalBox:
      w.Form->ShowMessage("Printing failed: no printer");
      QCOMPARE(closer.Seen, QStringList{"Printing failed: no printer"});
      QVERIFY(!closer.KeyboardGrabbed);
      break;
    case TEnding::Menu: {
      QContextMenuEvent menu(QContextMenuEvent::Mouse, start, w.Diagram()->mapToGlobal(start));
      QApplication::sendEvent(w.Diagram(), &menu);
      QTRY_VERIFY(w.Explorer().ContextMenu()->isVisible());
      w.Explorer().ContextMenu()->hide();
      break;
    }
    case TEnding::RightPress:
      QTest::mousePress(w.Diagram(), Qt::RightButton, {}, start + QPoint(40, 30));
      QTest::mouseRelease(w.Diagram(), Qt::RightButton, {}, start + QPoint(40, 30));
      w.Explorer().ContextMenu()->hide();
      break;
    case TEnding::Deactivation: {
      QWidget other;
      other.show();
      QApplication::setActiveWindow(&other);
      QVERIFY(QTest::qWaitForWindowActive(&other));
      other.hide();
      w.Activate();
      break;
    }
    case TEnding::Ungrab: {
      QEvent ungrab(QEvent::UngrabMouse);
      QApplication::sendEvent(w.Diagram(), &ungrab);
      break;
    }
    case TEnding::ReleaseOutside:
      QTest::mouseRelease(w.Diagram(), Qt::LeftButton, modifiers, QPoint(-60, -40));
      break;
  }
  QVERIFY(!band->isVisible());
  QCOMPARE(QWidget::keyboardGrabber(), nullptr);
  // A box released anywhere zooms into the band, which stays inside the plot area.
  if (box && ending == TEnding::ReleaseOutside) {
    QCOMPARE(w.Range(), Rounded(TViewMapping({{Real48(-10.0L), Real48(10.0L)},
                                              {Real48(-10.0L), Real48(10.0L)}},
                                             WindowPlotRect())
                                    .WorldX(PlotLeft),
                                -10 + (start.x() - PlotLeft) * 20.0L / (PlotRight - PlotLeft),
                                10 - (start.y() - PlotTop) * 20.0L / (PlotBottom - PlotTop), 10));
    VERIFY_AS_TYPED(w, false);
  } else {
    QCOMPARE(w.Range(), before);
  }
  const TTexts ended = w.Range();
  // The pointer goes on moving as if the button were held, and is let go: nothing follows.
  QTest::mouseMove(w.Diagram(), start + QPoint(90, 60));
  QTest::mouseMove(w.Diagram(), start + QPoint(100, 80));
  QTest::mouseRelease(w.Diagram(), Qt::LeftButton, modifiers, start + QPoint(100, 80));
  QCOMPARE(w.Range(), ended);
  // A plain click zooms nowhere; typing reaches the fields; the wheel zooms.
  QTest::mouseClick(w.Diagram(), Qt::LeftButton, {}, start + QPoint(100, 80));
  QCOMPARE(w.Range(), ended);
  w.Form->Edit1->setFocus();
  QTest::keyClicks(w.Form->Edit1, "+1");
  QCOMPARE(w.Form->Edit1->text(), QString("Sin(x)+1"));
  w.Wheel(start, {0, 120});
  QVERIFY(w.Range() != ended);
}

// With the pointer at rest, the label follows each plot update: a zoom key, a plot typed with
// Enter; off the plot area it is empty.
void TExploreTest::coordinatesFollowEveryUpdate() {
  TPrivateSettings settings;
  TModalAnswerer closer;
  TWindow w = ExploredWindow();
  QLabel* label = w.Form->CoordinatesLabel;
  QTest::mouseMove(w.Diagram(), BottomLeft);
  QCOMPARE(label->text(), QString("x = -10   y = -10   f(x) = 0.54402"));
  QTest::keyClick(w.Form->EditN1, Qt::Key_Plus, Qt::ControlModifier);
  QCOMPARE(label->text(), QString("x = -8   y = -8   f(x) = -0.98936"));
  w.Form->Edit1->setText("Cos(x)");
  QTest::keyClick(w.Form->Edit1, Qt::Key_Return);
  QCOMPARE(label->text(), QString("x = -8   y = -8   f(x) = -0.1455"));
  w.SetRange({"0", "5", "-1", "1"});
  QCOMPARE(label->text(), QString("x = 0   y = -1   f(x) = 1"));
  // A refused plot has no coordinates.
  w.SetRange({"5", "0", "-1", "1"});
  QCOMPARE(label->text(), QString());
  QCOMPARE(closer.Seen, QStringList{"XMin >= XMax"});
  w.SetRange({"0", "5", "-1", "1"});
  w.Activate();
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(w.Diagram(), &leave);
  QTest::keyClick(w.Form->EditN1, Qt::Key_Plus, Qt::ControlModifier);
  QCOMPARE(w.Range(), (TTexts{"0.5", "4.5", "-0.8", "0.8"}));
  QCOMPARE(label->text(), QString());
}

void TExploreTest::menuKeys_data() {
  QTest::addColumn<int>("key");
  QTest::addColumn<int>("modifiers");
  QTest::addColumn<QString>("place");  // where the pointer is, or what was clicked last
  for (const auto& [name, key, modifiers] :
       {std::tuple{"Menu", int(Qt::Key_Menu), 0},
        std::tuple{"Shift+F10", int(Qt::Key_F10), int(Qt::ShiftModifier)}}) {
    for (const char* place : {"pointer over the diagram", "diagram clicked last", "elsewhere"})
      QTest::newRow((std::string(name) + ", " + place).c_str()) << key << modifiers << place;
  }
}

// The Menu key and Shift+F10 open the diagram's menu when the pointer is over the diagram (at
// the pointer) or the diagram was clicked last (at its centre); else the focused field's menu.
void TExploreTest::menuKeys() {
  QFETCH(int, key);
  QFETCH(int, modifiers);
  QFETCH(QString, place);
  TPrivateSettings settings;
  TModalAnswerer closer;
  TWindow w = ExploredWindow();
  QMenu* menu = w.Explorer().ContextMenu();
  const QPoint pointer(250, 120);
  QEvent leave(QEvent::Leave);
  if (place == "pointer over the diagram") {
    QTest::mouseMove(w.Diagram(), pointer);
  } else if (place == "diagram clicked last") {
    QTest::mouseClick(w.Diagram(), Qt::LeftButton, {}, pointer);
    QApplication::sendEvent(w.Diagram(), &leave);
  } else {
    QTest::mouseClick(w.Diagram(), Qt::LeftButton, {}, pointer);
    QTest::mouseClick(w.Form->EditN2, Qt::LeftButton);
    QApplication::sendEvent(w.Diagram(), &leave);
  }
  w.Form->Edit1->setFocus();
  QTest::keyClick(w.Form->Edit1, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
  if (place == "elsewhere") {
    QVERIFY(!menu->isVisible());
    // The Menu key's own menu event comes from the platform, which the test has none of.
    if (key == Qt::Key_Menu) return;
    QTRY_VERIFY(QApplication::activePopupWidget());
    QVERIFY(QApplication::activePopupWidget() != menu);
    QApplication::activePopupWidget()->close();
    return;
  }
  QTRY_VERIFY(menu->isVisible());
  const QPoint at = place == "pointer over the diagram" ? pointer : w.Diagram()->rect().center();
  QVERIFY((menu->pos() - w.Diagram()->mapToGlobal(at)).manhattanLength() <= 2);
  menu->hide();
  QCOMPARE(closer.Seen, QStringList());
}

// Entries that cannot act are disabled when the menu opens; Copy picture and Save Diagram...
// stay enabled; the window's keys work whatever the menu last showed.
void TExploreTest::menuEntriesThatCannotAct() {
  TPrivateSettings settings;
  TModalAnswerer closer;
  TWindow w = ExploredWindow();
  TDiagramExplorer& explorer = w.Explorer();
  QMenu* menu = explorer.ContextMenu();
  auto open = [&] {
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(200, 150),
                            w.Diagram()->mapToGlobal(QPoint(200, 150)));
    QApplication::sendEvent(w.Diagram(), &event);
    QTRY_VERIFY(menu->isVisible());
  };
  auto enabled = [&] {
    QStringList names;
    for (QAction* action : menu->actions())
      if (!action->isSeparator() && action->isEnabled()) names << action->text();
    return names;
  };
  open();
  QCOMPARE(enabled(), (QStringList{"Zoom in", "Zoom out", "Fit Y to the curve",
                                   "Tangent here", "Area over the view", QString::fromUtf8("Solve f(x) = c\u2026"), QString::fromUtf8("Table of values\u2026"), QString::fromUtf8("Points of interest\u2026"), "Points of interest", "Copy picture",
                                   QString::fromUtf8("Save Diagram\u2026")}));
  menu->hide();
  w.SetRange({"5", "0", "-1", "1"});
  open();
  // Back returns from the refused range to the view shown last.
  QCOMPARE(enabled(),
           (QStringList{"Back", "Points of interest", "Copy picture",
                        QString::fromUtf8("Save Diagram\u2026")}));
  menu->hide();
  w.SetRange(StartRange);
  // The message box took the activation; the window's keys need it back.
  w.Activate();
  QTest::keyClick(w.Form->EditN1, Qt::Key_Plus, Qt::ControlModifier);
  QCOMPARE(w.Range(), (TTexts{"-8", "8", "-8", "8"}));
  QTest::keyClick(w.Form->EditN1, Qt::Key_Left, Qt::AltModifier);
  QCOMPARE(w.Range(), StartRange);
  QTest::keyClick(w.Form->EditN1, Qt::Key_Right, Qt::AltModifier);
  QCOMPARE(w.Range(), (TTexts{"-8", "8", "-8", "8"}));
  open();
  QCOMPARE(enabled(), (QStringList{"Zoom in", "Zoom out", "Fit Y to the curve", "Back",
                                   "Tangent here", "Area over the view", QString::fromUtf8("Solve f(x) = c\u2026"), QString::fromUtf8("Table of values\u2026"), QString::fromUtf8("Points of interest\u2026"), "Points of interest", "Copy picture",
                                   QString::fromUtf8("Save Diagram\u2026")}));
  menu->hide();
  QCOMPARE(closer.Seen, QStringList{"XMin >= XMax"});
}

// Under the platform's drag distance a Ctrl+drag or a drag is a click; a double click whose
// first press moved goes back; the sideways wheel pans X, and with Shift zooms Y.
void TExploreTest::smallGestures() {
  TPrivateSettings settings;
  TModalAnswerer closer;
  TWindow w = ExploredWindow();
  const int distance = QApplication::startDragDistance();
  QVERIFY(distance > 2);
  const QPoint at(200, 150);
  QTest::mousePress(w.Diagram(), Qt::LeftButton, Qt::ControlModifier, at);
  QTest::mouseMove(w.Diagram(), at + QPoint(2, 2));
  QTest::mouseRelease(w.Diagram(), Qt::LeftButton, Qt::ControlModifier, at + QPoint(2, 2));
  QCOMPARE(w.Range(), StartRange);

  w.Wheel(BottomLeft, {0, 120});
  w.Wheel(BottomLeft, {0, 120});
  QCOMPARE(w.Range(), (TTexts{"-10", "2.8", "-10", "2.8"}));
  QTest::mousePress(w.Diagram(), Qt::LeftButton, {}, at);
  QTest::mouseMove(w.Diagram(), at + QPoint(1, 0));
  QTest::mouseRelease(w.Diagram(), Qt::LeftButton, {}, at + QPoint(1, 0));
  QCOMPARE(w.Range(), (TTexts{"-10", "2.8", "-10", "2.8"}));
  QTest::mouseDClick(w.Diagram(), Qt::LeftButton, {}, at + QPoint(1, 0));
  QCOMPARE(w.Range(), (TTexts{"-10", "6", "-10", "6"}));

  // A notch to the right moves the view right by a tenth of its span.
  w.Wheel(at, {-120, 0});
  QCOMPARE(w.Range(), (TTexts{"-8.4", "7.6", "-10", "6"}));
  w.Wheel(at, {120, 0}, Qt::ControlModifier);
  QCOMPARE(w.Range(), (TTexts{"-10", "6", "-10", "6"}));
  VERIFY_AS_TYPED(w, false);
  QCOMPARE(closer.Seen, QStringList());
}

void TExploreTest::narrowViewsAndFitsAsTyped_data() {
  QTest::addColumn<QString>("formula");
  QTest::addColumn<TTexts>("texts");
  QTest::newRow("Y 2.2 at 10^9") << "Sin(x)+1000000000"
                                 << TTexts{"-10", "10", "999999998.9", "1000000001.1"};
  QTest::newRow("X 0.001 at 10^6") << "Sin(x)" << TTexts{"1000000", "1000000.001", "-2", "2"};
  QTest::newRow("X 10 at 10^6") << "Sin(x)" << TTexts{"1000000", "1000010", "-2", "2"};
  QTest::newRow("constant 10^30") << "1000000000000000000000000000000" << StartRange;
  QTest::newRow("rounding noise") << "Sin(x)*Sin(x)+Cos(x)*Cos(x)" << StartRange;
  QTest::newRow("Exp over 0..88") << "Exp(x)" << TTexts{"0", "88", "-10", "10"};
}

// The views that widen, move and fit narrow or far-out curves, and the offset labels they
// bring, are the pictures of their texts typed with Enter.
void TExploreTest::narrowViewsAndFitsAsTyped() {
  QFETCH(QString, formula);
  QFETCH(TTexts, texts);
  TPrivateSettings settings;
  TModalAnswerer closer;
  TWindow w = ExploredWindow(formula);
  w.SetRange(texts);
  QVERIFY(w.Unit().FormulaValid());
  w.Explorer().FitYAction->trigger();
  VERIFY_AS_TYPED(w, false);
  w.Wheel(QPoint(250, 150), {0, -120});
  VERIFY_AS_TYPED(w, false);
  const TTexts widened = w.Range();
  QTest::mousePress(w.Diagram(), Qt::LeftButton, {}, QPoint(250, 150));
  QTest::mouseMove(w.Diagram(), QPoint(280, 190));
  QTest::mouseRelease(w.Diagram(), Qt::LeftButton, {}, QPoint(280, 190));
  QVERIFY(w.Range() != widened);
  VERIFY_AS_TYPED(w, false);
  QCOMPARE(closer.Seen, QStringList());
}

QTEST_MAIN(TExploreTest)
#include "explore_test.moc"
