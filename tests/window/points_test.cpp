// Points of interest: the analysis of each view on a worker thread, never waited for and never
// drawn for a view no longer shown; the marks on the diagram, the same as curvana-plot
// --points draws; the context menu's switch and its stored setting.
#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QLabel>
#include <QApplication>
#include <QMenu>
#include <QProcess>
#include <QtTest>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "explorer.h"
#include "form1.h"
#include "analysisworker.h"
#include "pointmarks.h"
#include "pointswindow.h"
#include "tablewindow.h"
#include "valuetable.h"
#include "testsupport.h"
#include "windowtestsupport.h"

namespace {

// Hands results to the test's event loop, as the window does, and counts them.
struct TDeliveries {
  int Count = 0;
  TAnalysisWorker::TPost Post() {
    return [this](std::function<void()> deliver) {
      QMetaObject::invokeMethod(
          qApp, [this, deliver = std::move(deliver)] {
            ++Count;
            deliver();
          },
          Qt::QueuedConnection);
    };
  }
};

// A window-less unit that plots the formula over the stand-in view's range with its points of
// interest shown; their analysis comes back through the deliveries.
struct TAnalysedUnit {
  TAnalysedUnit(const std::string& formula, TDeliveries& deliveries)
      : View([&] {
          TStandInView view;
          view.Text(TField::Edit1) = formula;
          return view;
        }()),
        Unit(View),
        Worker(deliveries.Post()) {
    Unit.UseAnalysisWorker(&Worker);
    Unit.SetPointsOfInterest(true);
    Unit.UpDateImage1();
  }
  TStandInView View;
  TExploreUnit Unit;
  TAnalysisWorker Worker;
};

// An analysis that holds every call until opened, records the ranges it was asked for, and
// finds one root at xmin + 1, so that a result tells which view it belongs to.
class TGatedAnalysis {
 public:
  TAnalysisWorker::TAnalyse Function() {
    return [this](const std::string&, double xmin, double xmax, std::string&, const std::atomic<bool>*) {
      std::unique_lock lock(mutex_);
      calls_.emplace_back(xmin, xmax);
      opened_.wait(lock, [this] { return open_; });
      return std::optional<TAnalysis>(RootAt(xmin + 1));
    };
  }
  void Open() {
    {
      const std::lock_guard lock(mutex_);
      open_ = true;
    }
    opened_.notify_all();
  }
  std::vector<std::pair<double, double>> Calls() {
    const std::lock_guard lock(mutex_);
    return calls_;
  }
  static TAnalysis RootAt(double x) {
    TAnalysis analysis;
    analysis.Roots.push_back({x, x, x, {0, 0}, TFindingKind::SimpleRoot});
    return analysis;
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
  std::vector<std::pair<double, double>> calls_;
};

int CountColour(const TBitmap& bitmap, TColor colour, int left, int top, int right, int bottom) {
  int count = 0;
  for (int y = std::max(top, 0); y <= std::min(bottom, bitmap.Height() - 1); ++y)
    for (int x = std::max(left, 0); x <= std::min(right, bitmap.Width() - 1); ++x)
      if (bitmap.Pixel(x, y) == colour) ++count;
  return count;
}

// The objects whose accessible name changed, as assistive tools are told.
std::vector<QObject*> NameChanges;
void RecordNameChange(QAccessibleEvent* event) {
  if (event->type() == QAccessible::NameChanged) NameChanges.push_back(event->object());
}

QAction* MenuEntry(TForm1& form, const QString& text) {
  for (QAction* action : form.Explorer->ContextMenu()->actions())
    if (action->text() == text) return action;
  return nullptr;
}

// The window of its own that the menu entry opens over the form, found by its object name;
// null when none opened.
template <class TOpened>
TOpened* OpenFromMenu(TForm1& form, const char* entry, const char* name) {
  MenuEntry(form, QString::fromUtf8(entry))->trigger();
  return static_cast<TOpened*>(form.findChild<QWidget*>(name));
}

}  // namespace

class TPointsTest : public QObject {
  Q_OBJECT

 public:
  static void initMain() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  }

 private slots:
  void updatesNeverWaitAndStaleResultsAreDropped();
  void newerRequestsAndCancelStopTheAnalysisUnderWay();
  void hidingRestoresThePlainPicture();
  void marksOfEachKind();
  void windowMatchesBatchTool();
  void menuEntry();
  void storedSetting();
  void fileWithoutTheKeyIsNotDamaged();
  void provenDigits_data();
  void provenDigits();
  void snapTexts();
  void longLabelTextsAreElided();
  void keyboardTrace();
  void areaUnderTheCurve();
  void tangent();
  void levelSolutions();
  void solveFromTheMenu();
  void tableRows_data();
  void tableRows();
  void tableWindow();
  void pointsListWindow();
  void accessibleNames();
};

void TPointsTest::updatesNeverWaitAndStaleResultsAreDropped() {
  TStandInView view;
  TExploreUnit unit(view);
  TDeliveries deliveries;
  TGatedAnalysis gate;
  TAnalysisWorker worker(deliveries.Post(), gate.Function());
  unit.UseAnalysisWorker(&worker);
  unit.SetPointsOfInterest(true);
  unit.UpDateImage1();
  QVERIFY(unit.FormulaValid());  // drawn while its analysis is held
  QTRY_COMPARE(gate.Calls().size(), std::size_t{1});

  // A drag of two steps while the first analysis is held: each step is drawn at once; the
  // first step's request is replaced by the second before it starts.
  const TRect area = unit.PlotArea();
  const int row = (area.Top + area.Bottom) / 2, column = (area.Left + area.Right) / 2;
  unit.BeginPan(column, row);
  unit.DragTo(column - 100, row, 4);
  unit.DragTo(column - 200, row, 4);
  unit.EndDrag(column - 200, row, 4);
  const double xmin = unit.DiagramImage1().XMin, xmax = unit.DiagramImage1().XMax;
  QVERIFY(xmin > -10);
  QVERIFY(!unit.ShownAnalysis());

  gate.Open();
  QTRY_VERIFY(unit.ShownAnalysis().has_value());
  QCOMPARE(unit.ShownAnalysis()->Roots.at(0).X, xmin + 1);
  const std::vector<std::pair<double, double>> calls = gate.Calls();
  QCOMPARE(calls.size(), std::size_t{2});
  QCOMPARE(calls[0], std::make_pair(-10.0, 10.0));
  QCOMPARE(calls[1], std::make_pair(xmin, xmax));
  QCoreApplication::processEvents();
  QCOMPARE(deliveries.Count, 1);  // the first view's result was dropped unseen

  // What is shown is the plain view with the marks of its own analysis over it.
  TStandInView sameView = view;
  TExploreUnit same(sameView);
  same.UpDateImage1();
  same.ShowAnalysis(TGatedAnalysis::RootAt(xmin + 1));
  QVERIFY(SamePicture(unit.DiagramImage1().Picture(), same.DiagramImage1().Picture()));
}

// An analysis over [0, ...] runs until its cancel flag is set; any other ends at once with a
// root at xmin + 1. A newer request, Cancel and the worker's end each stop the one under way.
void TPointsTest::newerRequestsAndCancelStopTheAnalysisUnderWay() {
  std::atomic<int> started = 0, stopped = 0;
  std::atomic<bool> cancelledAtStart = false;
  const TAnalysisWorker::TAnalyse analyse = [&](const std::string&, double xmin, double,
                                                std::string&, const std::atomic<bool>* cancel) {
    if (*cancel) cancelledAtStart = true;
    if (xmin != 0) return std::optional<TAnalysis>(TGatedAnalysis::RootAt(xmin + 1));
    ++started;
    while (!*cancel) std::this_thread::yield();
    ++stopped;
    return std::optional<TAnalysis>(TGatedAnalysis::RootAt(-1));
  };
  TDeliveries deliveries;
  std::vector<double> roots;
  const auto done = [&](std::uint64_t, const std::optional<TAnalysis>& a) { roots.push_back(a->Roots.at(0).X); };
  {
    TAnalysisWorker worker(deliveries.Post(), analyse);
    worker.Request(1, "x", 0, 1, done);
    QTRY_COMPARE(started.load(), 1);
    worker.Request(2, "x", 5, 6, done);
    QTRY_COMPARE(roots, std::vector<double>{6});
    QCOMPARE(stopped.load(), 1);
    worker.Request(3, "x", 0, 1, done);
    QTRY_COMPARE(started.load(), 2);
    worker.Cancel();
    QTRY_COMPARE(stopped.load(), 2);
    worker.Request(4, "x", 0, 1, done);
    QTRY_COMPARE(started.load(), 3);
  }  // the worker's end stops the third
  QCOMPARE(stopped.load(), 3);
  QCoreApplication::processEvents();
  QCOMPARE(roots, std::vector<double>{6});
  QVERIFY(!cancelledAtStart);
}

void TPointsTest::hidingRestoresThePlainPicture() {
  TStandInView view;
  view.Text(TField::Edit1) = "Sin(x)*x/2";
  TExploreUnit plain(view);
  plain.UpDateImage1();

  TDeliveries deliveries;
  TExploreUnit unit(view);
  TAnalysisWorker worker(deliveries.Post());
  unit.UseAnalysisWorker(&worker);
  unit.UpDateImage1();
  QVERIFY(SamePicture(unit.DiagramImage1().Picture(), plain.DiagramImage1().Picture()));
  unit.SetPointsOfInterest(true);
  QTRY_VERIFY_WITH_TIMEOUT(unit.ShownAnalysis().has_value(), 30000);
  QCOMPARE(unit.ShownAnalysis()->Roots.size(), std::size_t{7});
  QVERIFY(!SamePicture(unit.DiagramImage1().Picture(), plain.DiagramImage1().Picture()));
  // The derivative goes under the marks, which stay on top.
  unit.Button3Click();
  const int zero = unit.DiagramImage1().XToPixel(Real48(0.0));
  const int axis = unit.DiagramImage1().YToPixel(Real48(0.0));
  QVERIFY(CountColour(unit.DiagramImage1().Picture(), MarkColor, zero - MarkRadius, axis - MarkRadius,
                      zero + MarkRadius, axis + MarkRadius) > 0);
  unit.SetPointsOfInterest(false);
  QVERIFY(!unit.ShownAnalysis());
  plain.Button3Click();
  QVERIFY(SamePicture(unit.DiagramImage1().Picture(), plain.DiagramImage1().Picture()));
}

void TPointsTest::marksOfEachKind() {
  TStandInView view;
  view.Text(TField::Edit1) = "5";  // a curve far above every mark
  view.Text(TField::EditN3) = "-1";
  view.Text(TField::EditN4) = "10";
  TExploreUnit unit(view);
  unit.UpDateImage1();
  const TDiagramImage& diagram = unit.DiagramImage1();
  const TBitmap before = diagram.Picture();
  const TRect area = unit.PlotArea();
  // Outside the range in x or y, nothing is drawn.
  unit.ShowAnalysis([] {
    TAnalysis outside;
    outside.Roots.push_back({11, 11, 11, {0, 0}, TFindingKind::SimpleRoot});
    outside.Extrema.push_back({0, 0, 0, {-3, 0}, TFindingKind::Maximum});
    outside.Gaps.push_back({-12, -11, TGapKind::Pole});
    outside.Uncertain.push_back({20, 30, TSearch::Roots, "why"});
    return outside;
  }());
  QVERIFY(SamePicture(diagram.Picture(), before));

  TAnalysis analysis;
  analysis.Roots.push_back({-8, -8, -8, {0, 0}, TFindingKind::SimpleRoot});
  analysis.Extrema.push_back({-4, -4, -4, {0, 0}, TFindingKind::Maximum});
  analysis.Extrema.push_back({0, 0, 0, {0, 0}, TFindingKind::Minimum});
  analysis.Inflections.push_back({4, 4, 4, {0, 0}, TFindingKind::Inflection});
  analysis.Gaps.push_back({7.9, 8.1, TGapKind::Pole});
  analysis.Gaps.push_back({-6.1, -5.9, TGapKind::Jump});  // only a pole gets its line
  analysis.Gaps.push_back({6.0, 6.0, TGapKind::Removable, TPoleSides::Both, true, TEnclosure{0, 0}});
  analysis.Uncertain.push_back({-2, -1, TSearch::Roots, "the piece budget is spent"});
  unit.ShowAnalysis(analysis);
  const TBitmap& picture = diagram.Picture();
  const int row = diagram.YToPixel(Real48(0.0));
  const auto markPixels = [&](double x, int fromRow, int toRow) {
    const int column = diagram.XToPixel(Real48(x));
    return CountColour(picture, MarkColor, column - MarkRadius, row + fromRow, column + MarkRadius,
                       row + toRow);
  };
  // The ring is hollow; a maximum's triangle has its point up, a minimum's down; a diamond is
  // as high as wide.
  for (const double x : {-8.0, -4.0, 0.0, 4.0}) QVERIFY(markPixels(x, -MarkRadius, MarkRadius) > 0);
  QCOMPARE(picture.Pixel(diagram.XToPixel(Real48(-8.0)), row), before.Pixel(diagram.XToPixel(Real48(-8.0)), row));
  QVERIFY(markPixels(-4, -MarkRadius, -MarkRadius) <= 2 && markPixels(-4, 4, 4) > 4);
  QVERIFY(markPixels(0, MarkRadius, MarkRadius) <= 2 && markPixels(0, -4, -4) > 4);
  QCOMPARE(markPixels(4, -MarkRadius, -MarkRadius), 1);
  QCOMPARE(markPixels(4, 0, 0), 2);
  // A removable point's square is hollow, its sides 7 pixels long.
  QCOMPARE(markPixels(6, -3, -3), 7);
  QCOMPARE(markPixels(6, 0, 0), 2);
  QCOMPARE(markPixels(6, 3, 3), 7);
  // The points list names it and gives its limit, not a value of f.
  const std::vector<TPointRow> rows = PointRows(analysis, {});
  const auto removable = std::find_if(rows.begin(), rows.end(), [](const TPointRow& r) { return r.X == 6; });
  QVERIFY(removable != rows.end());
  QCOMPARE(removable->Kind, std::string("removable point"));
  QCOMPARE(removable->ValueText, std::string("limit 0"));
  // The pole's line is dashed from top to bottom; the jump has none.
  const int pole = diagram.XToPixel(Real48(8.0));
  const int dashes = CountColour(picture, PoleColor, pole, area.Top, pole, area.Bottom);
  QVERIFY(dashes > (area.Bottom - area.Top) / 2 && dashes < area.Bottom - area.Top);
  const int jump = diagram.XToPixel(Real48(-6.0));
  QCOMPARE(CountColour(picture, PoleColor, jump - 2, area.Top, jump + 2, area.Bottom), 0);
  // The hatch lies along the X axis, over the uncertain stretch only.
  const int left = diagram.XToPixel(Real48(-2.0)), right = diagram.XToPixel(Real48(-1.0));
  QVERIFY(CountColour(picture, HatchColor, left, area.Bottom - HatchHeight, right, area.Bottom) > 10);
  QCOMPARE(CountColour(picture, HatchColor, area.Left, area.Top, area.Right, area.Bottom - HatchHeight - 1), 0);
  QCOMPARE(CountColour(picture, HatchColor, right + 1, area.Top, area.Right, area.Bottom), 0);
  QCOMPARE(CountColour(picture, HatchColor, area.Left, area.Top, left - 1, area.Bottom), 0);
}

void TPointsTest::windowMatchesBatchTool() {
  TPrivateSettings settings;
  settings.Store({{"Function", "Tg(x)"}, {"YMin", "-5"}, {"YMax", "5"}, {"PointsOfInterest", "1"}});
  TWindow w(TWindow::Created);
  TForm1& form = *w.Form;
  QTRY_VERIFY_WITH_TIMEOUT(form.Unit().ShownAnalysis().has_value(), 30000);
  QProcess plot;
  plot.start(CURVANA_PLOT, {"--points", "--function", "Tg(x)", "--ymin", "-5", "--ymax", "5",
                            "--output", "-", "--format", "bmp"});
  QVERIFY(plot.waitForFinished(60000));
  QCOMPARE(plot.exitCode(), 0);
  const std::string window = form.Unit().DiagramImage1().Canvas().Encode(TPictureFormat::Bmp);
  QVERIFY(plot.readAllStandardOutput() == QByteArray::fromStdString(window));
  // The same picture is what Save writes: the marks are part of the diagram.
  QVERIFY(!form.Unit().ShownAnalysis()->Gaps.empty());
}

void TPointsTest::menuEntry() {
  TPrivateSettings settings;
  TWindow w(TWindow::Created);
  TForm1& form = *w.Form;
  QAction* entry = MenuEntry(form, "Points of interest");
  QVERIFY(entry);
  QVERIFY(entry->isCheckable());
  QVERIFY(!entry->isChecked());
  const TBitmap plain = form.Unit().DiagramImage1().Picture();
  entry->trigger();
  QVERIFY(form.Unit().PointsOfInterest());
  QTRY_VERIFY_WITH_TIMEOUT(form.Unit().ShownAnalysis().has_value(), 30000);
  QVERIFY(!SamePicture(form.Unit().DiagramImage1().Picture(), plain));
  entry->trigger();
  QVERIFY(!form.Unit().PointsOfInterest());
  QVERIFY(SamePicture(form.Unit().DiagramImage1().Picture(), plain));

  // On a refused diagram the switch stays enabled, and shows the points of the next plot.
  {
    TModalAnswerer answerer;
    form.Edit1->setText("Ln(x)");
    form.Unit().UpDateImage1();
    QCOMPARE(answerer.Seen, QStringList{"Cannot calculate the function!"});
  }
  QVERIFY(!form.Unit().FormulaValid());
  emit form.Explorer->ContextMenu()->aboutToShow();
  QVERIFY(entry->isEnabled());
  entry->trigger();
  QVERIFY(entry->isChecked());
  QVERIFY(!form.Unit().ShownAnalysis());
  form.Edit1->setText("Sin(x)");
  form.Unit().UpDateImage1();
  QTRY_VERIFY_WITH_TIMEOUT(form.Unit().ShownAnalysis().has_value(), 30000);
}

void TPointsTest::storedSetting() {
  TPrivateSettings settings;
  {
    TWindow w(TWindow::Created);
    TForm1& form = *w.Form;
    MenuEntry(form, "Points of interest")->trigger();
    form.close();
  }
  QVERIFY2(settings.Raw().contains("\nPointsOfInterest=1\n"), settings.Raw().constData());
  TWindow againWindow(TWindow::Created);
  TForm1& again = *againWindow.Form;
  QVERIFY(again.Unit().PointsOfInterest());
  QTRY_VERIFY_WITH_TIMEOUT(again.Unit().ShownAnalysis().has_value(), 30000);
  emit again.Explorer->ContextMenu()->aboutToShow();
  QVERIFY(MenuEntry(again, "Points of interest")->isChecked());
  MenuEntry(again, "Points of interest")->trigger();
  again.close();
  QVERIFY2(settings.Raw().contains("\nPointsOfInterest=0\n"), settings.Raw().constData());
}

void TPointsTest::fileWithoutTheKeyIsNotDamaged() {
  TPrivateSettings settings;
  settings.Store({{"Function", "Cos(x)"}, {"XMin", "-10"}, {"XMax", "10"}, {"YMin", "-10"},
                  {"YMax", "10"}, {"SetkaSet", "1"}});
  const QByteArray old = settings.Raw();
  TWindow w(TWindow::Created);
  TForm1& form = *w.Form;
  QCOMPARE(form.Edit1->text(), QString("Cos(x)"));  // read, not replaced by the defaults
  QVERIFY(!form.Unit().PointsOfInterest());
  form.close();
  QVERIFY(!QFile::exists(settings.FileName() + ".damaged"));
  QVERIFY(settings.Raw().startsWith(old.left(old.size() - 1)) || settings.Raw().contains("Cos(x)"));
}

void TPointsTest::provenDigits_data() {
  QTest::addColumn<double>("value");
  QTest::addColumn<double>("error");
  QTest::addColumn<QString>("text");  // "" when not one digit is proven
  QTest::newRow("exact") << 1.5 << 0.0 << "1.5";
  QTest::newRow("exact zero") << 0.0 << 0.0 << "0";
  QTest::newRow("at most 12") << 7.978665712413241 << 1e-14 << "7.97866571241";
  QTest::newRow("five proven") << 0.123456789 << 1e-6 << "0.12346";
  QTest::newRow("straddles zero") << 0.0 << 1e-20 << "";
  QTest::newRow("straddles a first digit") << 1.0 << 0.2 << "";
  QTest::newRow("carry over the first digit") << 9.9999 << 0.001 << "10";
  QTest::newRow("not finite") << std::numeric_limits<double>::infinity() << 0.0 << "";
  QTest::newRow("no number") << std::nan("") << 0.0 << "";
}

void TPointsTest::provenDigits() {
  QFETCH(double, value);
  QFETCH(double, error);
  QFETCH(QString, text);
  const std::optional<std::string> digits = ProvenDigits({value, error});
  QCOMPARE(QString::fromStdString(digits.value_or("")), text);
  if (text.isEmpty()) QVERIFY(!digits);
}

void TPointsTest::snapTexts() {
  TDeliveries deliveries;
  TAnalysedUnit analysed("Sin(x)*x/2", deliveries);
  TExploreUnit& unit = analysed.Unit;
  QTRY_VERIFY_WITH_TIMEOUT(unit.ShownAnalysis().has_value(), 30000);
  const TDiagramImage& d = unit.DiagramImage1();
  const TFinding& maximum = unit.ShownAnalysis()->Extrema.back();
  const int column = d.XToPixel(Real48(maximum.X)), row = d.YToPixel(Real48(maximum.Y.Value));
  const std::string text = "maximum   x = 7.97866571241   f(x) = 3.95836368579";
  QCOMPARE(unit.CoordinatesAt(column, row), text);
  QCOMPARE(unit.CoordinatesAt(column + 4, row - 4), text);  // within 6 pixels
  QVERIFY(unit.CoordinatesAt(column + 5, row - 5).starts_with("x = "));  // beyond them
  const int zero = d.XToPixel(Real48(0.0)), axis = d.YToPixel(Real48(0.0));
  QCOMPARE(QString::fromStdString(unit.CoordinatesAt(zero, axis)),
           QString("touching root   x = 0   f(x) = 0"));
  // Hidden, the points no longer snap.
  unit.SetPointsOfInterest(false);
  QVERIFY(unit.CoordinatesAt(column, row).starts_with("x = "));

  // A removable point names its gap and f's limit there, where its square is.
  TAnalysedUnit quotient("Sin(x)/x", deliveries);
  QTRY_VERIFY_WITH_TIMEOUT(quotient.Unit.ShownAnalysis().has_value(), 30000);
  const TDiagramImage& q = quotient.Unit.DiagramImage1();
  QCOMPARE(QString::fromStdString(quotient.Unit.CoordinatesAt(q.XToPixel(Real48(0.0)), q.YToPixel(Real48(1.0)))),
           QString("removable point   x from -1.86265e-08 to 1.86265e-08   limit of f = 1"));

  // An uncertain region names itself over its hatch.
  TAnalysedUnit flat("x-x", deliveries);
  TExploreUnit& zeroUnit = flat.Unit;
  QTRY_VERIFY_WITH_TIMEOUT(zeroUnit.ShownAnalysis().has_value(), 30000);
  const TRect area = zeroUnit.PlotArea();
  QVERIFY(zeroUnit.CoordinatesAt((area.Left + area.Right) / 2, area.Bottom - 2)
              .starts_with("uncertain   x from -10 to 10"));
}

void TPointsTest::longLabelTextsAreElided() {
  TPrivateSettings settings;
  TWindow w(TWindow::Created);
  TForm1& form = *w.Form;
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  QLabel* label = form.CoordinatesLabel;
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(label);
  QVERIFY(accessible);
  QCOMPARE(accessible->text(QAccessible::Name), QString("Coordinates"));
  QVERIFY(!accessible->text(QAccessible::Description).isEmpty());
  label->resize(120, label->height());
  NameChanges.clear();
  // As while a screen reader runs.
  QAccessible::setActive(true);
  QAccessible::installUpdateHandler(RecordNameChange);
  QTest::mouseMove(form.DiagramImage1, QPoint(PlotLeft, PlotBottom));
  QAccessible::installUpdateHandler(nullptr);
  // The offscreen platform has no accessibility bridge to activate; there the event goes
  // nowhere and cannot be seen.
  if (QAccessible::isActive()) QCOMPARE(std::count(NameChanges.begin(), NameChanges.end(), label), 1);
  const QString whole = QString::fromStdString(form.Unit().CoordinatesAt(PlotLeft, PlotBottom));
  QCOMPARE(whole, QString("x = -10   y = -10   f(x) = 0.54402"));
  QVERIFY(label->text().endsWith(QChar(0x2026)));
  QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= label->width());
  QCOMPARE(label->toolTip(), whole);
  QCOMPARE(accessible->text(QAccessible::Name), whole);
}

void TPointsTest::keyboardTrace() {
  TPrivateSettings settings;
  settings.Store({{"Function", "Sin(x)*x/2"}, {"PointsOfInterest", "1"}});
  TWindow w(TWindow::Created);
  TForm1& form = *w.Form;
  form.show();
  QApplication::setActiveWindow(&form);
  QVERIFY(QTest::qWaitForWindowActive(&form));
  QTRY_VERIFY_WITH_TIMEOUT(form.Unit().ShownAnalysis().has_value(), 30000);
  QWidget* diagram = form.DiagramImage1;
  // Tab never stops on the diagram.
  form.Edit1->setFocus();
  for (int i = 0; i < 12; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QVERIFY(QApplication::focusWidget() != diagram);
  }
  form.EditN2->setFocus();
  const TBitmap before = form.Unit().DiagramImage1().Picture();
  const int start = 200;
  QTest::mouseClick(diagram, Qt::LeftButton, Qt::NoModifier, QPoint(start, 150));
  QTRY_COMPARE(QApplication::focusWidget(), diagram);
  // The trace starts with its first key, so a click alone changes nothing on screen.
  QVERIFY(!form.Unit().Tracing());

  struct TStep {
    Qt::Key Key;
    Qt::KeyboardModifiers Modifiers;
    int Column;
  };
  const TDiagramImage& d = form.Unit().DiagramImage1();
  // The first point of interest right of the left end, of any kind.
  const TAnalysis& shown = *form.Unit().ShownAnalysis();
  const double first = std::min({shown.Roots.front().X, shown.Extrema.front().X, shown.Inflections.front().X});
  const std::vector<TStep> steps = {
      {Qt::Key_Right, Qt::NoModifier, start + 1},
      {Qt::Key_Left, Qt::ShiftModifier, start - 9},
      {Qt::Key_End, Qt::NoModifier, PlotRight},
      {Qt::Key_Home, Qt::NoModifier, PlotLeft},
      {Qt::Key_Left, Qt::NoModifier, PlotLeft},  // stays in the plot area
      {Qt::Key_Right, Qt::ControlModifier, d.XToPixel(Real48(first))},
  };
  for (const TStep& step : steps) {
    QTest::keyClick(diagram, step.Key, step.Modifiers);
    QCOMPARE(form.Unit().TracePixel()->first, step.Column);
  }
  // The label names the trace point, certified; the cross is on screen only.
  QTest::keyClick(diagram, Qt::Key_Home);
  QCOMPARE(form.CoordinatesLabel->toolTip(),
           QString::fromUtf8("x = -10   f(x) = -2.72010555445   f\u2032(x) = 4.46736820083"));
  auto* cross = diagram->findChildren<QWidget*>().isEmpty() ? nullptr : diagram->findChildren<QWidget*>().back();
  QVERIFY(cross && cross->isVisible());
  QVERIFY(SamePicture(form.Unit().DiagramImage1().Picture(), before));

  // Esc gives the keyboard back to the field that had it, and the trace ends.
  QTest::keyClick(diagram, Qt::Key_Escape);
  QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(form.EditN2));
  QVERIFY(!form.Unit().Tracing());
  QVERIFY(!cross->isVisible());
  // So does Tab.
  QTest::mouseClick(diagram, Qt::LeftButton, Qt::NoModifier, QPoint(start, 150));
  QTRY_COMPARE(QApplication::focusWidget(), diagram);
  QTest::keyClick(diagram, Qt::Key_Tab);
  QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(form.EditN2));
}

void TPointsTest::areaUnderTheCurve() {
  TPrivateSettings settings;
  settings.Store({{"Function", "Sin(x)*x/2"}});
  TWindow w(TWindow::Created);
  TForm1& form = *w.Form;
  form.show();
  QApplication::setActiveWindow(&form);
  QVERIFY(QTest::qWaitForWindowActive(&form));
  TExploreUnit& unit = form.Unit();
  const TBitmap plain = unit.DiagramImage1().Picture();

  // Over the whole view, from the menu: both tints, the curve on top.
  MenuEntry(form, "Area over the view")->trigger();
  QCOMPARE(QString::fromStdString(unit.AreaText()),
           QString::fromUtf8("\u222B from -10 to 10 = 7.84669417988 \u00B1 ") +
               QString::fromStdString(unit.AreaText()).section(QString::fromUtf8("\u00B1 "), 1));
  QCOMPARE(form.CoordinatesLabel->toolTip(), QString::fromStdString(unit.AreaText()));
  const TBitmap& shaded = unit.DiagramImage1().Picture();
  QVERIFY(CountColour(shaded, PositiveAreaColor, PlotLeft, PlotTop, PlotRight, PlotBottom) > 100);
  QVERIFY(CountColour(shaded, NegativeAreaColor, PlotLeft, PlotTop, PlotRight, PlotBottom) > 100);
  QVERIFY(CountColour(shaded, clBlue, PlotLeft, PlotTop, PlotRight, PlotBottom) ==
          CountColour(plain, clBlue, PlotLeft, PlotTop, PlotRight, PlotBottom));

  // Esc clears it, one thing at a time: the keyboard stays with the diagram.
  QTest::mouseClick(form.DiagramImage1, Qt::LeftButton, Qt::NoModifier, QPoint(200, 150));
  QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(form.DiagramImage1));
  MenuEntry(form, "Area over the view")->trigger();
  QVERIFY(unit.AreaShown());
  QTest::keyClick(form.DiagramImage1, Qt::Key_Escape);
  QVERIFY(!unit.AreaShown());
  QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(form.DiagramImage1));
  QVERIFY(SamePicture(unit.DiagramImage1().Picture(), plain));

  // A Shift+drag selects the columns it crossed; a click clears it.
  QTest::mousePress(form.DiagramImage1, Qt::LeftButton, Qt::ShiftModifier, QPoint(150, 150));
  QTest::mouseMove(form.DiagramImage1, QPoint(250, 150));
  QTest::mouseRelease(form.DiagramImage1, Qt::LeftButton, Qt::ShiftModifier, QPoint(250, 150));
  QVERIFY(unit.AreaShown());
  QVERIFY(QString::fromStdString(unit.AreaText()).startsWith(QString::fromUtf8("\u222B from ")));
  QCOMPARE(unit.ShownView().X.Min, Real48(-10.0));  // no pan
  QTest::mouseClick(form.DiagramImage1, Qt::LeftButton, Qt::NoModifier, QPoint(300, 150));
  QVERIFY(!unit.AreaShown());
  QVERIFY(SamePicture(unit.DiagramImage1().Picture(), plain));

  // Across a removable point the integral exists: 2 Si(1) for Sin(x)/x over -1..1.
  TStandInView removable;
  removable.Text(TField::Edit1) = "Sin(x)/x";
  TExploreUnit quotient(removable);
  quotient.UpDateImage1();
  quotient.ShowArea(-1, 1);
  QVERIFY2(QString::fromStdString(quotient.AreaText())
               .startsWith(QString::fromUtf8("\u222B from -1 to 1 = 1.89216614073 \u00B1 ")),
           quotient.AreaText().c_str());

  // Across a pole the integral does not exist, and the label says where.
  TStandInView view;
  view.Text(TField::Edit1) = "1/x";
  view.Text(TField::EditN1) = "-10";
  TExploreUnit pole(view);
  pole.UpDateImage1();
  pole.ShowArea(-1, 2);
  QVERIFY2(QString::fromStdString(pole.AreaText())
               .startsWith(QString::fromUtf8("\u222B from -1 to 2 does not exist: ")),
           pole.AreaText().c_str());
  // Where it is only not proven, the label says no more than that.
  view.Text(TField::Edit1) = "Tg(x)*Tg(x)";
  TExploreUnit unknown(view);
  unknown.UpDateImage1();
  unknown.ShowArea(1, 2);
  QCOMPARE(QString::fromStdString(unknown.AreaText()),
           QString::fromUtf8("\u222B from 1 to 2 is not proven: f is not proven finite near x = 1.5707963"));
}

void TPointsTest::tangent() {
  TStandInView view;
  view.Text(TField::Edit1) = "2*x+1";
  TExploreUnit line(view);
  line.UpDateImage1();
  const TBitmap plain = line.DiagramImage1().Picture();
  line.ShowTangent(PlotLeft);
  QCOMPARE(QString::fromStdString(line.TangentText()),
           QString::fromUtf8("tangent at x = -10: y = 2\u00B7x + 1"));
  // A grey line drawn across the plot area; the next view change clears it.
  QVERIFY(CountColour(line.DiagramImage1().Picture(), TangentColor, PlotLeft, PlotTop, PlotRight, PlotBottom) > 50);
  line.UpDateImage1();
  QVERIFY(!line.TangentShown());
  QVERIFY(SamePicture(line.DiagramImage1().Picture(), plain));

  view.Text(TField::Edit1) = "Sin(x)";
  TExploreUnit sine(view);
  sine.UpDateImage1();
  const int column = sine.DiagramImage1().XToPixel(Real48(0.0));
  sine.ShowTangent(column);
  // At a column near 0 the tangent of Sin is near y = x: slope cos(x0), offset sin(x0) - x0 cos(x0).
  const QString text = QString::fromStdString(sine.TangentText());
  const double x0 = static_cast<double>(TViewMapping(sine.ShownView(), sine.PlotArea()).WorldX(column));
  const QString slope = text.section(QString::fromUtf8("y = "), 1).section(QString::fromUtf8("\u00B7x"), 0, 0);
  QVERIFY2(std::abs(slope.toDouble() - std::cos(x0)) < 1e-11, qPrintable(text));
  const QString offset = text.section(QString::fromUtf8("\u00B7x - "), 1);
  QVERIFY2(std::abs(-offset.toDouble() - (std::sin(x0) - x0 * std::cos(x0))) < 1e-15, qPrintable(text));

  // From the menu, in the window, the label gives the equation.
  TPrivateSettings settings;
  TWindow w(TWindow::Created);
  TForm1& form = *w.Form;
  MenuEntry(form, "Tangent here")->trigger();
  QVERIFY(form.Unit().TangentShown());
  QCOMPARE(form.CoordinatesLabel->toolTip(), QString::fromStdString(form.Unit().TangentText()));
}

void TPointsTest::tableRows_data() {
  QTest::addColumn<QString>("from");
  QTest::addColumn<QString>("to");
  QTest::addColumn<QString>("step");
  QTest::addColumn<QString>("xs");  // the rows' x, or the refusal
  QTest::newRow("divides") << "0" << "1" << "0.25" << "0 0.25 0.5 0.75 1";
  // Row k is the double nearest to From + k * Step exactly, not k steps of doubles added up.
  QTest::newRow("To itself last") << "0" << "1" << "0.3" << "0 0.3 0.6 0.9 1";
  QTest::newRow("ends on To") << "0" << "0.9" << "0.3" << "0 0.3 0.6 0.9";
  QTest::newRow("downwards") << "1" << "0" << "-0.5" << "1 0.5 0";
  QTest::newRow("downwards by tenths") << "-0.1" << "-1" << "-0.3" << "-0.1 -0.4 -0.7 -1";
  QTest::newRow("one row") << "2" << "2" << "1" << "2";
  QTest::newRow("step 0") << "0" << "1" << "0" << "Step must not be 0.";
  QTest::newRow("away from To")
      << "0" << "1" << "-0.1" << "Step must be positive to go from From up to To.";
  QTest::newRow("too many rows") << "0" << "1" << "0.000001"
                                 << "The table would have more than 100000 rows.";
  QTest::newRow("the most rows") << "1" << "100000" << "1" << "100000 rows";
  QTest::newRow("no number") << "0" << "1e" << "1" << "To is no number.";
}

void TPointsTest::tableRows() {
  QFETCH(QString, from);
  QFETCH(QString, to);
  QFETCH(QString, step);
  QFETCH(QString, xs);
  const auto table = MakeValueTable(from.toStdString(), to.toStdString(), step.toStdString());
  if (const auto* refusal = std::get_if<std::string>(&table)) {
    QCOMPARE(QString::fromStdString(*refusal), xs);
    return;
  }
  const TValueTable& rows = std::get<TValueTable>(table);
  if (xs.endsWith(" rows")) {
    QCOMPARE(rows.Rows, xs.section(' ', 0, 0).toLong());
    QCOMPARE(rows.X(rows.Rows - 1), rows.To);
    return;
  }
  QStringList got;
  for (long k = 0; k < rows.Rows; ++k) got << QString::fromStdString(ShortestText(rows.X(k)));
  QCOMPARE(got.join(' '), xs);
}

void TPointsTest::tableWindow() {
  TPrivateSettings settings;
  settings.Store({{"Function", "Ln(x)"}, {"XMin", "1"}});
  TWindow w(TWindow::Created);
  TForm1& form = *w.Form;
  auto* table = OpenFromMenu<TTableWindow>(form, "Table of values\u2026", "TableOfValues");
  QVERIFY(table);
  QVERIFY(table->isWindow() && !table->isModal());
  // From the view's range in 20 steps.
  QCOMPARE(table->From->text(), QString("1"));
  QCOMPARE(table->To->text(), QString("10"));
  QCOMPARE(table->Step->text(), QString("0.45"));
  QCOMPARE(table->Table->model()->rowCount(), 21);
  QCOMPARE(table->Table->model()->index(0, 1).data().toString(), QString("0"));
  QCOMPARE(table->Table->model()->index(0, 2).data().toString(), QString("1"));

  // Enter recomputes; a gap reads "undefined", and is an empty cell in Copy and CSV.
  table->From->setText("-1");
  table->To->setText("1");
  table->Step->setText("1");
  QTest::keyClick(table->Step, Qt::Key_Return);
  QCOMPARE(table->Table->model()->rowCount(), 3);
  QCOMPARE(table->Table->model()->index(0, 1).data().toString(), QString("undefined"));
  const std::string tabbed = "x\tf(x)\tf'(x)\n-1\t\t\n0\t\t\n1\t0\t1\n";
  table->CopyButton->click();
  QCOMPARE(QApplication::clipboard()->text(), QString::fromStdString(tabbed));
  QTemporaryDir dir;
  const std::string file = dir.filePath("table.csv").toStdString();
  table->SaveCsv(file);
  QFile csv(QString::fromStdString(file));
  QVERIFY(csv.open(QIODevice::ReadOnly));
  QCOMPARE(csv.readAll(), QByteArray("x,f(x),f'(x)\n-1,,\n0,,\n1,0,1\n"));
  // A refused step is told in the window, not in a box.
  table->Step->setText("0");
  QTest::keyClick(table->Step, Qt::Key_Return);
  QCOMPARE(table->Message->text(), QString("Step must not be 0."));
  QCOMPARE(table->Table->model()->rowCount(), 0);
  QVERIFY(!QApplication::activeModalWidget());
  // A file that cannot be written is told there too.
  table->Step->setText("1");
  QTest::keyClick(table->Step, Qt::Key_Return);
  table->SaveCsv(dir.filePath("no/such/folder/table.csv").toStdString());
  QVERIFY(!table->Message->text().isEmpty());
  QVERIFY(!QFile::exists(dir.filePath("no/such/folder/table.csv")));
}

void TPointsTest::pointsListWindow() {
  TPrivateSettings settings;
  settings.Store({{"Function", "Sin(x)*x/2"}});
  TWindow w(TWindow::Created);
  TForm1& form = *w.Form;
  auto* list =
      OpenFromMenu<TPointsWindow>(form, "Points of interest\u2026", "PointsOfInterestList");
  QVERIFY(list);
  QVERIFY(list->isWindow() && !list->isModal());
  QCOMPARE(list->List->rowCount(), 22);  // 7 roots, 7 extrema, 8 inflections
  int maximum = -1;
  for (int row = 0; row < list->List->rowCount(); ++row) {
    QCOMPARE(list->List->item(row, 3)->text(), QString("certified"));
    if (list->List->item(row, 1)->text() == "7.97866571241") maximum = row;
  }
  QVERIFY(maximum >= 0);
  QCOMPARE(list->List->item(maximum, 0)->text(), QString("maximum"));
  QCOMPARE(list->List->item(maximum, 2)->text(), QString("3.95836368579"));
  list->CopyButton->click();
  const QString copied = QApplication::clipboard()->text();
  QVERIFY(copied.startsWith("kind\tx\tf(x)\tstatus\n"));
  QVERIFY(copied.contains("maximum\t7.97866571241\t3.95836368579\tcertified\n"));
  // A gap is certified only where its kind is proven.
  TAnalysis gaps;
  gaps.Gaps.push_back({-1, 1, TGapKind::Unknown});
  gaps.Gaps.push_back({2, 3, TGapKind::Pole, TPoleSides::Both, true});
  const std::vector<TPointRow> gapRows = PointRows(gaps);
  QCOMPARE(gapRows.size(), std::size_t{2});
  QCOMPARE(gapRows[0].Kind + " " + gapRows[0].Status, std::string("gap (unknown) uncertain"));
  QCOMPARE(gapRows[1].Kind + " " + gapRows[1].Status, std::string("pole certified"));
  // Activating a row centres the view on the point, through the fields as every view change.
  emit list->List->cellActivated(maximum, 0);
  const double xmin = form.EditN1->text().toDouble(), xmax = form.EditN2->text().toDouble();
  QVERIFY2(std::abs((xmin + xmax) / 2 - 7.97866571241) < 20.0 / 373, qPrintable(form.EditN1->text()));
  QVERIFY(std::abs((xmax - xmin) - 20) < 2 * 20.0 / 373);
  QVERIFY(form.Unit().CanGoBack());
}

void TPointsTest::accessibleNames() {
  TPrivateSettings settings;
  TWindow w(TWindow::Created);
  TForm1& form = *w.Form;
  QList<QWidget*> controls = {form.Edit1,   form.EditN1,  form.EditN2,  form.EditN3,
                              form.EditN4,  form.Button1, form.Button2, form.Button3};
  controls << form.CheckBox1 << form.DiagramImage1 << form.CoordinatesLabel;
  MenuEntry(form, QString::fromUtf8("Table of values\u2026"))->trigger();
  MenuEntry(form, QString::fromUtf8("Points of interest\u2026"))->trigger();
  for (const char* window : {"TableOfValues", "PointsOfInterestList"}) {
    QWidget* opened = form.findChild<QWidget*>(window);
    QVERIFY2(opened, window);
    controls << opened;
    for (QWidget* child : opened->findChildren<QWidget*>())
      if (qobject_cast<QLineEdit*>(child) || qobject_cast<QPushButton*>(child) ||
          qobject_cast<QTableView*>(child))
        controls << child;
  }
  for (QWidget* control : controls) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
    QVERIFY2(accessible, qPrintable(control->objectName()));
    QVERIFY2(!accessible->text(QAccessible::Name).isEmpty(), qPrintable(control->objectName()));
    QVERIFY2(!accessible->text(QAccessible::Description).isEmpty(), qPrintable(control->objectName()));
  }
}

// The solutions of f(x) = 0.5 for Sin(x) over -10..10: seven, each marked by an hourglass at
// its pixel, named under the pointer, a stop of the trace with no points of interest shown,
// cleared by the next plot update and by ClearLevel, which gives the plain picture back.
void TPointsTest::levelSolutions() {
  TStandInView view;
  TExploreUnit unit(view);
  unit.UpDateImage1();
  const TBitmap plain = unit.DiagramImage1().Picture();
  unit.SolveLevel("0.5");
  QVERIFY(unit.LevelShown());
  const std::vector<TFinding>& solutions = unit.LevelSolutions();
  QCOMPARE(solutions.size(), std::size_t(7));
  const TDiagramImage& d = unit.DiagramImage1();
  for (const TFinding& solution : solutions) {
    QCOMPARE(std::sin(solution.X) > 0.4999999 && std::sin(solution.X) < 0.5000001, true);
    QVERIFY(solution.Low <= solution.X && solution.X <= solution.High);
    const int column = d.XToPixel(Real48(solution.X)), row = d.YToPixel(Real48(0.5));
    // The hourglass's top and bottom bars, MarkRadius above and below the point.
    QCOMPARE(unit.DiagramImage1().Picture().Pixel(column, row - MarkRadius), MarkColor);
    QCOMPARE(unit.DiagramImage1().Picture().Pixel(column, row + MarkRadius), MarkColor);
  }
  const TFinding& first = solutions.front();
  const int column = d.XToPixel(Real48(first.X)), row = d.YToPixel(Real48(0.5));
  QVERIFY2(unit.CoordinatesAt(column, row).starts_with("solution of f(x) = 0.5   x = -9.94837"),
           unit.CoordinatesAt(column, row).c_str());

  unit.BeginTrace(PlotLeft);
  unit.TraceToPoint(true);
  QCOMPARE(unit.TracePixel()->first, column);

  unit.ClearLevel();
  QVERIFY(!unit.LevelShown());
  QVERIFY(unit.LevelSolutions().empty());
  QVERIFY(SamePicture(unit.DiagramImage1().Picture(), plain));

  unit.SolveLevel("2");  // Sin never reaches 2
  QVERIFY(unit.LevelShown());
  QVERIFY(unit.LevelSolutions().empty());
  unit.SolveLevel("0");  // with c = 0, the roots
  QCOMPARE(unit.LevelSolutions().size(), std::size_t(7));
  unit.UpDateImage1();
  QVERIFY(!unit.LevelShown());
  QVERIFY(SamePicture(unit.DiagramImage1().Picture(), plain));
}

// "Solve f(x) = c..." asks for c, marks the solutions, lists them in the points list, and Esc on
// the diagram clears them; a text that is no number is reported and marks nothing.
void TPointsTest::solveFromTheMenu() {
  TPrivateSettings settings;
  TModalAnswerer closer;
  TWindow w(TWindow::Shown);
  TForm1& form = *w.Form;
  QString answer;
  const auto answerWith = [&](const QString& text) {
    answer = text;
    QTimer::singleShot(0, [&] {
      QTRY_VERIFY(qobject_cast<QInputDialog*>(QApplication::activeModalWidget()) != nullptr);
      auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
      dialog->setTextValue(answer);
      dialog->accept();
    });
  };
  answerWith("-0.5");
  MenuEntry(form, QString::fromUtf8("Solve f(x) = c\u2026"))->trigger();
  QVERIFY(closer.Texts.isEmpty());
  QVERIFY(form.Unit().LevelShown());
  QCOMPARE(form.Unit().LevelSolutions().size(), std::size_t(7));

  auto* list = OpenFromMenu<TPointsWindow>(form, "Points of interest\u2026", "PointsOfInterestList");
  QVERIFY(list);
  QVERIFY(QString::fromStdString(list->Text()).contains("solution of f(x) = -0.5"));
  list->close();

  w.Activate();
  QTest::mouseClick(w.Diagram(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 150));
  QTRY_COMPARE(QApplication::focusWidget(), w.Diagram());
  QTest::keyClick(w.Diagram(), Qt::Key_Escape);
  QVERIFY(!form.Unit().LevelShown());

  answerWith("1/2");
  MenuEntry(form, QString::fromUtf8("Solve f(x) = c\u2026"))->trigger();
  QTRY_COMPARE(closer.Texts, QStringList{"c must be a decimal number, such as 0.5 or -2e3, not 1/2"});
  QVERIFY(!form.Unit().LevelShown());
}

QTEST_MAIN(TPointsTest)
#include "points_test.moc"
