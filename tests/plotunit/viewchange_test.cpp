// The view changes of the window's logic without a window: gestures that end when they should,
// limits that never trap a view, a history that keeps what was shown, Forward, the fit, round
// texts, and small gestures that are clicks. Every view a change reaches must be the picture of
// its texts typed with Enter.
#include <QtTest>
#include <memory>

#include "exploreunit.h"
#include "testsupport.h"

namespace {

using TTexts = std::array<std::string, 4>;

// A unit over a view without widgets, plotted once from the texts.
struct TExplore {
  TStandInView View;
  std::unique_ptr<TExploreUnit> Unit;

  TExplore(const std::string& formula, const TTexts& range) {
    View.Texts = {formula, range[0], range[1], range[2], range[3]};
    Unit = std::make_unique<TExploreUnit>(View);
    Unit->UpDateImage1();
  }
  TTexts Range() const { return {View.Texts[1], View.Texts[2], View.Texts[3], View.Texts[4]}; }
  TRect Plot() const { return Unit->PlotArea(); }
  int CentreColumn() const { return (Plot().Left + Plot().Right) / 2; }
  int CentreRow() const { return (Plot().Top + Plot().Bottom) / 2; }
  long double Value(int field) const {
    long double value = 0;
    ParseDecimal(View.Texts[static_cast<std::size_t>(field)], value);
    return value;
  }
  long double SpanX() const { return Value(2) - Value(1); }
  long double SpanY() const { return Value(4) - Value(3); }
  // The picture shown is the one a fresh unit draws for the same texts typed and Enter (and
  // Derivative when it is shown).
  bool ShowsAsTyped() const {
    TStandInView typedView;
    typedView.Texts = View.Texts;
    TExploreUnit typed(typedView);
    typed.UpDateImage1();
    if (Unit->DerivativeShown()) typed.Button3Click();
    return typedView.Messages.empty() && typed.FormulaValid() == Unit->FormulaValid() &&
           SamePicture(typed.DiagramImage1().Picture(), Unit->DiagramImage1().Picture());
  }
};

QString Texts(const TTexts& texts) {
  return QString::fromStdString(texts[0] + " | " + texts[1] + " | " + texts[2] + " | " + texts[3]);
}

#define COMPARE_TEXTS(actual, expected) QCOMPARE(Texts(actual), Texts(expected))

constexpr int DragDistance = 10;

}  // namespace

class TViewChangeTest : public QObject {
  Q_OBJECT

 public:
  static void initMain() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  }

 private slots:
  void refusedUpdateEndsTheDrag();
  void cancelledGesturesChangeNothing();
  void narrowViewsWidenAndMove_data();
  void narrowViewsWidenAndMove();
  void refusedUpdateKeepsTheHistory_data();
  void refusedUpdateKeepsTheHistory();
  void fitYAlwaysFits_data();
  void fitYAlwaysFits();
  void coordinatesFollowTheView();
  void whatCanAct();
  void smallGesturesAreClicks();
  void sidewaysWheelPans();
  void roundTextsAndTypedTexts();
  void forwardAfterBack();
};

// A pan that reaches a range the update refuses shows its message once and ends; the pointer's
// further moves change nothing.
void TViewChangeTest::refusedUpdateEndsTheDrag() {
  TExplore e("Sqrt(x*x-4)", {"2", "12", "-10", "10"});
  QVERIFY(e.Unit->FormulaValid());
  e.Unit->BeginPan(e.CentreColumn(), e.CentreRow());
  QCOMPARE(e.Unit->Gesture(), TExploreUnit::TGesture::Pan);
  e.Unit->DragTo(e.CentreColumn() + 40, e.CentreRow(), DragDistance);
  QCOMPARE(e.View.Messages, std::vector<std::string>{"Cannot calculate the function!"});
  QCOMPARE(e.Unit->Gesture(), TExploreUnit::TGesture::None);
  const TTexts refused = e.Range();
  e.Unit->DragTo(e.CentreColumn() + 80, e.CentreRow() + 30, DragDistance);
  e.Unit->EndDrag(e.CentreColumn() + 80, e.CentreRow() + 30, DragDistance);
  COMPARE_TEXTS(e.Range(), refused);
  QCOMPARE(e.View.Messages.size(), std::size_t(1));
}

// Whatever takes the mouse ends a pan or a box without a change: later moves and the release
// do nothing, and a later click zooms nowhere.
void TViewChangeTest::cancelledGesturesChangeNothing() {
  TExplore e("Sin(x)", {"-10", "10", "-10", "10"});
  const int column = e.CentreColumn(), row = e.CentreRow();
  e.Unit->BeginPan(column, row);
  e.Unit->DragTo(column + 20, row, DragDistance);
  const TTexts panned = e.Range();
  QVERIFY(panned != (TTexts{"-10", "10", "-10", "10"}));
  e.Unit->CancelGesture();
  e.Unit->DragTo(column + 60, row + 60, DragDistance);
  e.Unit->EndDrag(column + 60, row + 60, DragDistance);
  COMPARE_TEXTS(e.Range(), panned);

  e.Unit->BeginBox(column, row);
  e.Unit->DragTo(column + 50, row + 40, DragDistance);
  const std::optional<TRect> band = e.Unit->BoxBand();
  QVERIFY(band && band->Right == column + 50 && band->Bottom == row + 40);
  e.Unit->CancelGesture();
  QVERIFY(!e.Unit->BoxBand());
  e.Unit->EndDrag(column + 50, row + 40, DragDistance);
  e.Unit->BeginPan(column + 50, row + 40);
  e.Unit->EndDrag(column + 50, row + 40, DragDistance);
  COMPARE_TEXTS(e.Range(), panned);

  // A change from the keys during a drag ends the drag: the view stays the key's.
  e.Unit->BeginPan(column, row);
  e.Unit->DragTo(column + 20, row, DragDistance);
  e.Unit->ZoomAboutCentre(true);
  QCOMPARE(e.Unit->Gesture(), TExploreUnit::TGesture::None);
  const TTexts zoomed = e.Range();
  e.Unit->DragTo(column + 40, row, DragDistance);
  COMPARE_TEXTS(e.Range(), zoomed);
  QVERIFY(e.View.Messages.empty());
}

void TViewChangeTest::narrowViewsWidenAndMove_data() {
  QTest::addColumn<QString>("formula");
  QTest::addColumn<QStringList>("range");
  QTest::addColumn<bool>("narrowX");
  QTest::newRow("Y 2.2 at 10^9")
      << "Sin(x)+1000000000" << QStringList{"-10", "10", "999999998.9", "1000000001.1"} << false;
  QTest::newRow("X 0.001 at 10^6") << "Sin(x)"
                                   << QStringList{"1000000", "1000000.001", "-2", "2"} << true;
}

// A view typed narrower than a zoom may reach widens with the wheel and Ctrl+-, and moves with a
// drag, its span kept to within a pixel; only a further narrowing is stopped.
void TViewChangeTest::narrowViewsWidenAndMove() {
  QFETCH(QString, formula);
  QFETCH(QStringList, range);
  QFETCH(bool, narrowX);
  TExplore e(formula.toStdString(), {range[0].toStdString(), range[1].toStdString(),
                                     range[2].toStdString(), range[3].toStdString()});
  QVERIFY(e.Unit->FormulaValid());
  auto span = [&] { return narrowX ? e.SpanX() : e.SpanY(); };
  const int pixels = narrowX ? e.Plot().Right - e.Plot().Left : e.Plot().Bottom - e.Plot().Top;
  const int column = e.CentreColumn(), row = e.CentreRow();

  // Zooming in stops at the narrow axis.
  const long double typed = span();
  e.Unit->ZoomAboutCentre(true);
  QCOMPARE(span(), typed);
  QVERIFY(e.ShowsAsTyped());

  e.Unit->Wheel(column, row, {-120, 0, false, false});
  QVERIFY(span() > typed * 1.2L);
  QVERIFY(e.ShowsAsTyped());
  const long double wheeled = span();
  e.Unit->ZoomAboutCentre(false);
  QVERIFY(span() > wheeled * 1.2L);
  QVERIFY(e.ShowsAsTyped());

  const long double before = span();
  const TTexts unpanned = e.Range();
  e.Unit->BeginPan(column, row);
  e.Unit->DragTo(column + 30, row + 30, DragDistance);
  e.Unit->EndDrag(column + 30, row + 30, DragDistance);
  QVERIFY(e.Range() != unpanned);
  QVERIFY(std::fabs(span() - before) <= before / pixels);
  QVERIFY(e.ShowsAsTyped());
  QVERIFY(e.View.Messages.empty());
}

void TViewChangeTest::refusedUpdateKeepsTheHistory_data() {
  QTest::addColumn<QString>("minimalX");
  QTest::newRow("XMin >= XMax") << "20";
  QTest::newRow("no number") << "1e";
  QTest::newRow("formula refused") << "";
}

// A refused update neither adds nor removes a view; Back from it returns to the view shown last,
// or, when the fields still hold that view's texts, to the one before.
void TViewChangeTest::refusedUpdateKeepsTheHistory() {
  QFETCH(QString, minimalX);
  TExplore e("Sin(x)", {"-10", "10", "-10", "10"});
  e.Unit->ZoomAboutCentre(true);
  const TTexts zoomed{"-8", "8", "-8", "8"};
  COMPARE_TEXTS(e.Range(), zoomed);
  QCOMPARE(e.Unit->History().Size(), std::size_t(1));
  if (minimalX.isEmpty())
    e.View.Text(TField::Edit1) = "Ln(x)";
  else
    e.View.Text(TField::EditN1) = minimalX.toStdString();
  char enter = KeyEnter;
  e.Unit->KeyMinX(enter);
  QCOMPARE(e.View.Messages.size(), std::size_t(1));
  QVERIFY(!e.Unit->FormulaValid());
  QCOMPARE(e.Unit->History().Size(), std::size_t(1));
  QVERIFY(e.Unit->CanGoBack());
  if (minimalX.isEmpty()) {
    // The fields still show the view shown last: Back goes on to the one before.
    e.View.Text(TField::Edit1) = "Sin(x)";
  } else {
    e.Unit->Back();
    COMPARE_TEXTS(e.Range(), zoomed);
    QVERIFY(e.Unit->FormulaValid());
  }
  e.Unit->Back();
  COMPARE_TEXTS(e.Range(), (TTexts{"-10", "10", "-10", "10"}));
  QVERIFY(!e.Unit->CanGoBack());
}

void TViewChangeTest::fitYAlwaysFits_data() {
  QTest::addColumn<QString>("formula");
  QTest::addColumn<QString>("xMin");
  QTest::addColumn<QString>("xMax");
  QTest::newRow("sine") << "Sin(x)" << "-10" << "10";
  QTest::newRow("sine at 10^9") << "Sin(x)+1000000000" << "-10" << "10";
  QTest::newRow("line at 10^9") << "x+1000000000" << "-1" << "1";
  QTest::newRow("constant 10^9") << "1000000000" << "-10" << "10";
  QTest::newRow("constant 10^30") << "1000000000000000000000000000000" << "-10" << "10";
  QTest::newRow("rounding noise") << "Sin(x)*Sin(x)+Cos(x)*Cos(x)" << "-10" << "10";
  QTest::newRow("Exp over 0..88") << "Exp(x)" << "0" << "88";
  QTest::newRow("constant 5") << "5" << "-10" << "10";
}

// Fit Y acts wherever a curve is drawn: every sample lies inside the fitted range, which a
// change may reach, and the view is the picture of its texts. Once fitted, a second fit keeps it.
void TViewChangeTest::fitYAlwaysFits() {
  QFETCH(QString, formula);
  QFETCH(QString, xMin);
  QFETCH(QString, xMax);
  TExplore e(formula.toStdString(), {xMin.toStdString(), xMax.toStdString(), "-10", "10"});
  QVERIFY(e.Unit->FormulaValid());
  e.Unit->FitY();
  QVERIFY(e.View.Messages.empty());
  QVERIFY(e.Unit->FormulaValid());
  COMPARE_TEXTS((TTexts{e.Range()[0], e.Range()[1], "", ""}),
                (TTexts{xMin.toStdString(), xMax.toStdString(), "", ""}));
  QVERIFY(e.Range()[2] != "-10" || e.Range()[3] != "10");
  const TViewRange shown = e.Unit->ShownView();
  QVERIFY(SpanAllowed(shown.Y.Min, shown.Y.Max) ||
          static_cast<long double>(shown.Y.Max) == std::ldexp(1.0L, MaxMagnitudeExponent));
  auto engine = std::make_unique<TFormulaEngine>();
  engine->SetFormula(e.Unit->PlottedFormula());
  const std::vector<Real48> samples =
      CurveSamples(e.Unit->DiagramImage1(), engine->EvaluateAtXFunction());
  const long double bound = std::ldexp(1.0L, MaxMagnitudeExponent);
  for (const Real48 value : samples) {
    if (std::fabs(static_cast<long double>(value)) > bound) continue;
    QVERIFY(shown.Y.Min <= value && value <= shown.Y.Max);
  }
  QVERIFY(e.ShowsAsTyped());
  const TTexts fitted = e.Range();
  e.Unit->FitY();
  COMPARE_TEXTS(e.Range(), fitted);

  // Nothing to fit to on a refused diagram.
  e.View.Text(TField::Edit1) = "(x";
  e.Unit->UpDateImage1();
  e.Unit->FitY();
  COMPARE_TEXTS(e.Range(), fitted);
  QVERIFY(!e.Unit->CanChangeView());
}

// The coordinates are those of the view shown now: a zoom changes what a resting pointer reads.
void TViewChangeTest::coordinatesFollowTheView() {
  TExplore e("Sin(x)", {"-10", "10", "-10", "10"});
  const int column = e.Plot().Left + 20, row = e.Plot().Top + 20;
  const std::string before = e.Unit->CoordinatesAt(column, row);
  QVERIFY(before.starts_with("x = "));
  e.Unit->ZoomAboutCentre(true);
  const std::string after = e.Unit->CoordinatesAt(column, row);
  QVERIFY(after.starts_with("x = ") && after != before);
  QCOMPARE(e.Unit->CoordinatesAt(e.Plot().Left - 1, row), std::string());
  e.View.Text(TField::Edit1) = "Ln(x)";
  e.Unit->UpDateImage1();
  QCOMPARE(e.Unit->CoordinatesAt(column, row), std::string());
}

// What the menu's entries ask: a view change needs a drawn curve, Back a view to go to.
void TViewChangeTest::whatCanAct() {
  TExplore e("Sin(x)", {"-10", "10", "-10", "10"});
  QVERIFY(e.Unit->CanChangeView());
  QVERIFY(!e.Unit->CanGoBack());
  QVERIFY(!e.Unit->CanGoForward());
  e.Unit->ZoomAboutCentre(false);
  QVERIFY(e.Unit->CanGoBack());
  e.Unit->Back();
  QVERIFY(e.Unit->CanGoForward());
  e.View.Text(TField::EditN3) = "20";
  e.Unit->UpDateImage1();
  QVERIFY(!e.Unit->CanChangeView());
  // Changes on a refused diagram do nothing.
  const TTexts refused = e.Range();
  e.Unit->ZoomAboutCentre(true);
  e.Unit->Wheel(e.CentreColumn(), e.CentreRow(), {120, 0, false, false});
  e.Unit->BeginPan(e.CentreColumn(), e.CentreRow());
  QCOMPARE(e.Unit->Gesture(), TExploreUnit::TGesture::None);
  COMPARE_TEXTS(e.Range(), refused);
}

// A box or a drag under the drag distance is a click: it changes nothing, so a double click
// whose first press moved still goes back. Past it, the pan follows the whole path.
void TViewChangeTest::smallGesturesAreClicks() {
  TExplore e("Sin(x)", {"-10", "10", "-10", "10"});
  const TTexts start{"-10", "10", "-10", "10"};
  const int column = e.CentreColumn(), row = e.CentreRow();
  for (const QPoint moved : {QPoint(2, 2), QPoint(DragDistance - 1, 60), QPoint(60, 3)}) {
    e.Unit->BeginBox(column, row);
    e.Unit->DragTo(column + moved.x(), row + moved.y(), DragDistance);
    e.Unit->EndDrag(column + moved.x(), row + moved.y(), DragDistance);
    COMPARE_TEXTS(e.Range(), start);
  }
  e.Unit->BeginBox(column, row);
  e.Unit->EndDrag(column + DragDistance, row + DragDistance, DragDistance);
  QVERIFY(e.Range() != start);
  QVERIFY(e.ShowsAsTyped());
  e.Unit->Back();
  COMPARE_TEXTS(e.Range(), start);

  e.Unit->ZoomAboutCentre(true);
  const TTexts zoomed = e.Range();
  e.Unit->BeginPan(column, row);
  e.Unit->DragTo(column + 1, row, DragDistance);
  e.Unit->EndDrag(column + 1, row, DragDistance);
  COMPARE_TEXTS(e.Range(), zoomed);
  e.Unit->Back();
  COMPARE_TEXTS(e.Range(), start);

  // Once past the distance the view follows from the press: 20 columns, not 20 - 10.
  e.Unit->BeginPan(column, row);
  e.Unit->DragTo(column + DragDistance - 1, row, DragDistance);
  COMPARE_TEXTS(e.Range(), start);
  e.Unit->DragTo(column + 20, row, DragDistance);
  e.Unit->EndDrag(column + 20, row, DragDistance);
  const long double shift = 20 * 20.0L / (e.Plot().Right - e.Plot().Left);
  const long double halfPixel = 20.0L / (e.Plot().Right - e.Plot().Left) / 2;
  QVERIFY(std::fabs(e.Value(1) - (-10 - shift)) <= halfPixel);
  QCOMPARE(e.Range()[2], std::string("-10"));
}

// The sideways wheel moves X by a tenth of the span a notch, right for a turn to the right;
// with Shift held it zooms Y, as a Shift+wheel that the platform turned sideways.
void TViewChangeTest::sidewaysWheelPans() {
  TExplore e("Sin(x)", {"-10", "10", "-10", "10"});
  const int column = e.CentreColumn(), row = e.CentreRow();
  e.Unit->Wheel(column, row, {0, -120, false, false});
  COMPARE_TEXTS(e.Range(), (TTexts{"-8", "12", "-10", "10"}));
  e.Unit->Wheel(column, row, {0, 240, true, false});
  COMPARE_TEXTS(e.Range(), (TTexts{"-12", "8", "-10", "10"}));
  QVERIFY(e.ShowsAsTyped());
  e.Unit->Wheel(e.Plot().Left, e.Plot().Bottom, {0, 120, false, true});
  COMPARE_TEXTS(e.Range(), (TTexts{"-12", "8", "-10", "6"}));
  // Off the plot area the wheel does nothing.
  e.Unit->Wheel(e.Plot().Left - 1, row, {0, 120, false, false});
  COMPARE_TEXTS(e.Range(), (TTexts{"-12", "8", "-10", "6"}));
}

// A notch writes round texts, and the point under the pointer moves by less than half a pixel;
// Back restores the texts shown, typed ones as typed; an axis a change leaves keeps its texts.
void TViewChangeTest::roundTextsAndTypedTexts() {
  TExplore e("Sin(x)", {"-10.000", "10", "-9.87654321", "9.87654321"});
  const TRect plot = e.Plot();
  const int column = plot.Left + 77, row = plot.Top + 111;
  const TViewMapping before(e.Unit->ShownView(), plot);
  e.Unit->Wheel(column, row, {120, 0, true, false});
  COMPARE_TEXTS((TTexts{"", "", e.Range()[2], e.Range()[3]}),
                (TTexts{"", "", "-9.87654321", "9.87654321"}));
  for (const std::string& text : {e.Range()[0], e.Range()[1]})
    QVERIFY2(text.size() <= 5, text.c_str());
  const TViewMapping after(e.Unit->ShownView(), plot);
  const long double pointer = before.WorldX(column);
  // The column where the pointer's x now lies.
  const long double now = plot.Left + (pointer - after.WorldX(plot.Left)) / after.XPerPixel();
  QVERIFY(std::fabs(now - column) < 0.5L);
  e.Unit->Back();
  COMPARE_TEXTS(e.Range(), (TTexts{"-10.000", "10", "-9.87654321", "9.87654321"}));
}

// Forward goes again through the views Back left; a new change clears them.
void TViewChangeTest::forwardAfterBack() {
  TExplore e("Sin(x)", {"-10", "10", "-10", "10"});
  e.Unit->ZoomAboutCentre(true);
  e.Unit->ZoomAboutCentre(true);
  const TTexts second = e.Range();
  e.Unit->Back();
  e.Unit->Back();
  COMPARE_TEXTS(e.Range(), (TTexts{"-10", "10", "-10", "10"}));
  e.Unit->Forward();
  COMPARE_TEXTS(e.Range(), (TTexts{"-8", "8", "-8", "8"}));
  e.Unit->Forward();
  COMPARE_TEXTS(e.Range(), second);
  e.Unit->Forward();
  COMPARE_TEXTS(e.Range(), second);
  e.Unit->Back();
  e.Unit->ZoomAboutCentre(false);
  QVERIFY(!e.Unit->CanGoForward());
  e.Unit->Forward();
  COMPARE_TEXTS(e.Range(), (TTexts{"-10", "10", "-10", "10"}));
}

QTEST_MAIN(TViewChangeTest)
#include "viewchange_test.moc"
