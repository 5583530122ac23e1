// The window's logic through a view without widgets: key filter, text check, the plot update's
// messages and state, and the four commands.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QtTest>

#include "exploreunit.h"
#include "printspool.h"
#include "testsupport.h"

namespace {

// Sets an environment variable for the life of the guard; the old value, or its absence, comes
// back afterwards.
class TEnvironmentGuard {
 public:
  // The initialiser list reads the old state before the body overwrites it. Whether the variable
  // was set is kept apart from its value, because qgetenv gives an empty array both for an unset
  // variable and for an empty one.
  TEnvironmentGuard(const char* name, const QByteArray& value)
      : name_(name), wasSet_(qEnvironmentVariableIsSet(name)), previous_(qgetenv(name)) {
    qputenv(name, value);
  }
  // An absent variable is removed again rather than set to empty, since a program can tell the two
  // apart.
  ~TEnvironmentGuard() {
    if (wasSet_)
      qputenv(name_, previous_);
    else
      qunsetenv(name_);
  }
  // A copy would restore the variable a second time, and could then undo a value set in between.
  TEnvironmentGuard(const TEnvironmentGuard&) = delete;
  TEnvironmentGuard& operator=(const TEnvironmentGuard&) = delete;

 private:
  // Only the pointer is kept, and the destructor uses it again, so the name must outlive the
  // guard; a string literal does.
  const char* name_;
  bool wasSet_;
  QByteArray previous_;
};

// How long a test waits for a print command to end: long enough for any busy machine.
constexpr int PrintEndTimeout = 60000;

// A view and the unit that works on it. View is declared first because Unit is built from it, and
// members are destroyed in reverse order, so the unit is gone before its view. Unit is held by
// pointer so that a test can end it early and still read the messages left in View.
struct TUnitFixture {
  // Both members are initialised before this body runs, so the unit already exists when it is
  // given its print spool.
  TUnitFixture() { Unit->SetPrintSpool(MakePrintSpool(View)); }
  TStandInView View;
  std::unique_ptr<TExploreUnit> Unit = std::make_unique<TExploreUnit>(View);

  // Replaces all five field texts at once and plots nothing: a test calls UpDateImage1 or another
  // handler afterwards. Tests that never call Set use the texts the view starts with, which they
  // expect to plot Sin(x) for x from -10 to 10.
  void Set(const std::string& formula, const std::string& xMin, const std::string& xMax,
           const std::string& yMin, const std::string& yMax) {
    View.Texts = {formula, xMin, xMax, yMin, yMax};
  }
  const TBitmap& Picture() const { return Unit->DiagramImage1().Picture(); }
};

// A file that cannot be opened reads as empty, the same as an empty file, so callers also check
// for content that must be there.
QByteArray ReadAll(const QString& name) {
  QFile file(name);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

// Qt Test runs each private slot as a test, and one with a partner ending in _data once for each
// row the partner adds. Tests of the unit build a TUnitFixture of their own, so no plot, message
// or print command passes from one to the next.
class TExploreUnitTest : public QObject {
  Q_OBJECT

 public:
  // QTEST_MAIN calls this before it creates the application object, which is when Qt chooses its
  // platform plugin; set later, the variable would have no effect. A platform already named in the
  // environment is kept, so the tests can still be run on a real display.
  static void initMain() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  }

 private slots:
  void filterNumberKey_data();
  void filterNumberKey();
  void isNumberText_data();
  void isNumberText();
  void removeSpaces();
  void storedDiagramValues();

  void messages_data();
  void messages();
  void refusalLeavesEmptyDiagramAndState();
  void sineIsPlotted();
  void rangeTooLargeRaisesOverflow();
  void keyHandlers_data();
  void keyHandlers();
  void rangeKeyJudgesTextOutsideSelection();

  void derivativeOfSineFollowsCosine();
  void derivativeWithoutValidPlotDoesNothing();
  void derivativeErrorKeepsPointsAndDrawsNothing();
  void setkaRedrawsStoredDerivative();
  void setkaAfterEditedRefusedFormula();
  void setkaWithoutValidPlotChangesNothing();

  void saveNames_data();
  void saveNames();
  void saveOffersTheLastFormat();
  void saveSvgIsThePictureShown();
  void saveAsksBeforeReplacing();
  void saveCancelledOrUnwritable();
  void saveNameIsBytes();
  void printUsesPrivateFile();
  void printWithoutLp();
  void printFailureText_data();
  void printFailureText();
  void printFailureIsReported_data();
  void printFailureIsReported();
  void printEndingAfterCloseIsNotReported();
  void printStillRunningAtDestruction();
  void printFolder_data();
  void printFolder();
};

// The columns are the text outside the selection, the typed key, and the key that comes back: the
// same one when accepted, 0 when dropped.
void TExploreUnitTest::filterNumberKey_data() {
  QTest::addColumn<QString>("unselected");
  QTest::addColumn<int>("key");
  QTest::addColumn<int>("result");
  QTest::newRow("backspace") << "1.5" << 8 << 8;
  QTest::newRow("digit") << "" << int('7') << int('7');
  // The filter does not look at where a minus goes, so that an exponent can be typed. The check of
  // the whole text is stricter: it refuses 1e-5.
  QTest::newRow("minus anywhere") << "12" << int('-') << int('-');
  QTest::newRow("E") << "1" << int('E') << int('E');
  QTest::newRow("e") << "1" << int('e') << int('e');
  QTest::newRow("first point") << "12" << int('.') << int('.');
  QTest::newRow("second point") << "1.2" << int('.') << 0;
  // With the old point selected nothing is left outside the selection, so the new point counts as
  // the first one.
  QTest::newRow("point over a selected point") << "" << int('.') << int('.');
  QTest::newRow("plus") << "" << int('+') << 0;
  QTest::newRow("blank") << "1" << int(' ') << 0;
  QTest::newRow("letter") << "" << int('x') << 0;
  QTest::newRow("comma") << "1" << int(',') << 0;
  QTest::newRow("tab") << "" << 9 << 0;
  QTest::newRow("other control") << "" << 1 << 0;
}

// The key goes in as a char and the result is compared as an int, so that a dropped key shows as 0
// in a failure report and not as an unprintable character.
void TExploreUnitTest::filterNumberKey() {
  QFETCH(QString, unselected);
  QFETCH(int, key);
  QFETCH(int, result);
  QCOMPARE(int(FilterNumberKey(unselected.toStdString(), char(key))), result);
}

// IsNumberText looks only at which characters occur and where a minus stands, not at whether the
// text forms a number. It therefore accepts 1.2.3 and 5+, which the plot update refuses when it
// converts them.
void TExploreUnitTest::isNumberText_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("accepted");
  QTest::newRow("empty") << "" << true;
  QTest::newRow("integer") << "10" << true;
  QTest::newRow("negative") << "-10" << true;
  QTest::newRow("exponent") << "1e5" << true;
  QTest::newRow("leading blanks") << "   -5" << true;
  // Blanks before a minus do not count as a first place taken, and a blank may follow it. The
  // update still refuses "- 5" in its number check.
  QTest::newRow("blank after minus") << " - 5" << true;
  QTest::newRow("several points pass") << "1.2.3" << true;
  QTest::newRow("plus anywhere passes") << "5+" << true;
  QTest::newRow("minus after the first place") << "1e-5" << false;
  QTest::newRow("second minus") << "--5" << false;
  QTest::newRow("letter") << "1x" << false;
  QTest::newRow("comma") << "1,5" << false;
  QTest::newRow("tab") << "\t1" << false;
}

void TExploreUnitTest::isNumberText() {
  QFETCH(QString, text);
  QFETCH(bool, accepted);
  QCOMPARE(IsNumberText(text.toStdString()), accepted);
}

// RemoveSpaces works in place and drops blanks only. The tab in the middle has to survive, which
// is why the expected text still holds one.
void TExploreUnitTest::removeSpaces() {
  std::string text = "  Sin ( x )\t+ 1 ";
  RemoveSpaces(text);
  QCOMPARE(text, std::string("Sin(x)\t+1"));
}

// The values a diagram has before any update. Several of them are replaced by the first
// UpDateImage1, even by one that is refused: the pen turns blue, both font sizes become 20 and
// GraphAxes goes on.
void TExploreUnitTest::storedDiagramValues() {
  TUnitFixture f;
  const TDiagramImage& d = f.Unit->DiagramImage1();
  QCOMPARE(d.Width(), 529);
  QCOMPARE(d.Height(), 353);
  QCOMPARE(d.XYPenColor, clBlack);
  QCOMPARE(int(d.XYPenWidth), 1);
  QCOMPARE(d.BrushColor, clBlack);
  QCOMPARE(d.PenColor, clBlack);
  QCOMPARE(d.SetkaColor, RGBColor(128, 128, 128));
  QCOMPARE(d.SetkaStyle, psDot);
  QCOMPARE(d.FontColor, clBlack);
  QCOMPARE(d.NameFontColor, clBlack);
  QCOMPARE(d.XYFontColor, clBlack);
  QCOMPARE(int(d.PenWidth), 0);
  QCOMPARE(int(d.XYFontSize), 13);
  QCOMPARE(int(d.NameFontSize), 0);
  QCOMPARE(d.XName, std::string("x"));
  QCOMPARE(d.YName, std::string("f"));
  QVERIFY(d.Setka);
  QVERIFY(!d.GraphAxes);
  QCOMPARE(int(d.XPoints), 4);
  QCOMPARE(int(d.YPoints), 4);
  QVERIFY(!f.Unit->FormulaValid());
  QVERIFY(!f.Unit->DerivativeShown());
}

// Each row gives the five texts and the one message expected. Together the rows fix the order of
// the checks: the characters of the fields, then their conversion to numbers, then the X range,
// the Y range, and last the formula with its brackets. Moving a check changes which message a user
// with two mistakes sees.
void TExploreUnitTest::messages_data() {
  QTest::addColumn<QString>("formula");
  QTest::addColumn<QString>("xMin");
  QTest::addColumn<QString>("xMax");
  QTest::addColumn<QString>("yMin");
  QTest::addColumn<QString>("yMax");
  QTest::addColumn<QString>("message");  // "" for a plot

  QTest::newRow("defaults plot") << "Sin(x)" << "-10" << "10" << "-10" << "10" << "";
  QTest::newRow("minimal X") << "Sin(x)" << "1e-5" << "10" << "-10" << "10"
                             << "Error in minimal X";
  QTest::newRow("maximal X") << "Sin(x)" << "-10" << "1x" << "-10" << "10"
                             << "Error in maximal X";
  QTest::newRow("minimal Y") << "Sin(x)" << "-10" << "10" << "2-" << "10"
                             << "Error in minimal Y";
  QTest::newRow("maximal Y") << "Sin(x)" << "-10" << "10" << "-10" << "a"
                             << "Error in maximal Y";
  QTest::newRow("two bad fields: the first only") << "Sin(x)" << "-10" << "1x" << "-10" << "a"
                                                  << "Error in maximal X";
  QTest::newRow("1.2.3 is no number") << "Sin(x)" << "1.2.3" << "10" << "-10" << "10"
                                      << "Error in minimal X";
  QTest::newRow("lone E") << "Sin(x)" << "-10" << "E" << "-10" << "10" << "Error in maximal X";
  QTest::newRow("5+") << "Sin(x)" << "-10" << "10" << "5+" << "10" << "Error in minimal Y";
  // Blanks around a number are allowed, so this is the range -11 to -5.
  QTest::newRow("blanks at both ends") << "Sin(x)" << "  -11  " << "-5  " << "-10" << "10"
                                       << "";
  // A blank inside a number is refused; it is not dropped to make 10.
  QTest::newRow("1 0") << "Sin(x)" << "1 0" << "10" << "-10" << "10" << "Error in minimal X";
  QTest::newRow("blank after the sign") << "Sin(x)" << "-10" << "10" << "- 5" << "10"
                                        << "Error in minimal Y";
  // 1.2.3 passes the character check and would fail only on conversion. The bad character in the
  // second field is found before any field is converted, so maximal X is reported although minimal
  // X is wrong too.
  QTest::newRow("every text check before the number check")
      << "Sin(x)" << "1.2.3" << "1x" << "-10" << "10" << "Error in maximal X";
  QTest::newRow("leading blanks") << "Sin(x)" << "   -5" << "10" << "-10" << "10" << "";
  QTest::newRow("1e5 accepted") << "Sin(x)" << "-10" << "1e5" << "-10" << "10" << "";
  // An empty field counts as 0, which makes this the range 0 to 10.
  QTest::newRow("empty is 0") << "Sin(x)" << "" << "10" << "-10" << "10" << "";
  QTest::newRow("equal X") << "Sin(x)" << "5" << "5" << "-10" << "10" << "XMin >= XMax";
  QTest::newRow("both ranges wrong") << "Sin(x)" << "5" << "1" << "3" << "1" << "XMin >= XMax";
  QTest::newRow("equal Y") << "Sin(x)" << "-10" << "10" << "2" << "2" << "YMin >= YMax";
  QTest::newRow("open bracket") << "(x" << "-10" << "10" << "-10" << "10"
                                << "Revise the number of brackets!";
  // Both the range and the brackets are wrong here, and the range is judged first.
  QTest::newRow("range before brackets") << "(x" << "5" << "5" << "-10" << "10"
                                         << "XMin >= XMax";
  QTest::newRow("square brackets") << "Sin[x]" << "-10" << "10" << "-10" << "10"
                                   << "Impermissible symbol in function";
  QTest::newRow("power sign") << "2^x" << "-10" << "10" << "-10" << "10"
                              << "Impermissible symbol in function";
  QTest::newRow("upper-case X") << "X*x" << "-10" << "10" << "-10" << "10"
                                << "Warning! Unknown identifier : X";
  // The order of the two spellings matters: X*x is refused and names X, while x*X plots.
  QTest::newRow("x first then X") << "x*X" << "-10" << "10" << "-10" << "10" << "";
  QTest::newRow("a+b names a") << "a+b" << "-10" << "10" << "-10" << "10"
                               << "Warning! Unknown identifier : a";
  // The message shows the first 10 of the 13 letters.
  QTest::newRow("long name cut to 10") << "abcdefghijklm" << "-10" << "10" << "-10" << "10"
                                       << "Warning! Unknown identifier : abcdefghij";
  // Ln has no value at -10, the minimal X, and that refuses the whole plot. A formula that leaves
  // its domain further right is still accepted, as Sqrt(5-x) is in the derivative test.
  QTest::newRow("Ln at minimal X") << "Ln(x)" << "-10" << "10" << "-10" << "10"
                                   << "Cannot calculate the function!";
  QTest::newRow("empty formula") << "" << "-10" << "10" << "-10" << "10"
                                 << "The null string entered.";
  QTest::newRow("blanks only") << "   " << "-10" << "10" << "-10" << "10"
                               << "The null string entered.";
  QTest::newRow("constant") << "5" << "-10" << "10" << "-10" << "10" << "";
  // One bracket of each kind satisfies the count, so the formula gets past that check and fails
  // only when it is calculated.
  QTest::newRow("brackets reversed pass the count") << ")x(" << "-10" << "10" << "-10" << "10"
                                                    << "Cannot calculate the function!";
}

// Runs one update and checks that message, state and picture agree. A plot gives no message, a
// valid formula and some blue pixels; a refusal gives exactly one message, an invalid formula and
// an empty diagram.
void TExploreUnitTest::messages() {
  QFETCH(QString, formula);
  QFETCH(QString, xMin);
  QFETCH(QString, xMax);
  QFETCH(QString, yMin);
  QFETCH(QString, yMax);
  QFETCH(QString, message);
  TUnitFixture f;
  f.Set(formula.toStdString(), xMin.toStdString(), xMax.toStdString(), yMin.toStdString(),
        yMax.toStdString());
  f.Unit->UpDateImage1();
  if (message.isEmpty()) {
    QVERIFY(f.View.Messages.empty());
    QVERIFY(f.Unit->FormulaValid());
    QVERIFY(CountColour(f.Picture(), clBlue) > 0);
  } else {
    QCOMPARE(f.View.Messages, std::vector<std::string>{message.toStdString()});
    QVERIFY(!f.Unit->FormulaValid());
    QVERIFY(IsEmptyDiagram(f.Picture()));
  }
  // The view is told to repaint in both cases, since a refusal also changes the picture.
  QVERIFY(f.View.Repaints > 0);
}

// A refused update is not rolled back: it has already taken over the formula, the range and the
// settings by the time the range order is judged. Only the curve is missing and the formula is
// marked invalid.
void TExploreUnitTest::refusalLeavesEmptyDiagramAndState() {
  TUnitFixture f;
  // The blanks in the formula show that it is stored with them removed, and the equal X limits are
  // what gets the update refused.
  f.Set("  Sin ( x ) ", "5", "5", "-10", "10");
  f.View.Setka = false;
  f.Unit->UpDateImage1();
  QCOMPARE(f.View.Messages, std::vector<std::string>{"XMin >= XMax"});
  // Range, formula and diagram settings of the refused input are kept.
  QCOMPARE(f.Unit->PlottedFormula(), std::string("Sin(x)"));
  QCOMPARE(f.Unit->DiagramImage1().XMin, 5.0);
  QCOMPARE(f.Unit->DiagramImage1().XMax, 5.0);
  QCOMPARE(f.Unit->ShownView().Y.Max.ToDouble(), 10.0);
  QVERIFY(!f.Unit->DiagramImage1().Setka);
  QVERIFY(f.Unit->DiagramImage1().GraphAxes);
  QCOMPARE(f.Unit->DiagramImage1().PenColor, clBlue);
  QCOMPARE(int(f.Unit->DiagramImage1().XYFontSize), 20);
  QCOMPARE(int(f.Unit->DiagramImage1().NameFontSize), 20);
  QVERIFY(IsEmptyDiagram(f.Picture()));
}

// Plots the view's starting texts and compares the curve with the C++ library's sine, so that the
// expected rows do not come from the formula engine under test.
void TExploreUnitTest::sineIsPlotted() {
  TUnitFixture f;
  f.Unit->UpDateImage1();
  QVERIFY(f.Unit->FormulaValid());
  QVERIFY(!f.Unit->DerivativeShown());
  QCOMPARE(f.Unit->Plot().Engine().VariableCount(), 1);
  // A step of 37 samples the whole width at little cost, and the margin of 5 columns keeps the
  // samples away from the edges of the plot area.
  for (int column = PlotLeft + 5; column < PlotRight - 5; column += 37) {
    const long double x = XOfColumn(column);
    QVERIFY2(ColourNear(f.Picture(), column, RowOf(std::sin(x)), clBlue, 2),
             qPrintable(QString("column %1").arg(column)));
  }
  // The grid is on: grey dots lie inside the plot area.
  QVERIFY(CountColour(f.Picture(), clGray) > 0);
}

// A limit beyond the 48-bit range is not reported through ShowMessage; the conversion error leaves
// UpDateImage1 and reaches the caller. A valid plot is made first, so the checks after the error
// show that the old curve and its valid state are gone.
void TExploreUnitTest::rangeTooLargeRaisesOverflow() {
  TUnitFixture f;
  f.Unit->UpDateImage1();
  // 1e39 lies above 2^127, about 1.7014e38, where the conversion overflows.
  f.View.Text(TField::EditN1) = "1e39";
  try {
    f.Unit->UpDateImage1();
    QFAIL("no error");
  } catch (const EFloatError& error) {
    QCOMPARE(error.Kind(), TFloatErrorKind::Overflow);
    QCOMPARE(std::string(error.what()), std::string("Floating point overflow"));
  }
  // The update was cut off by the exception, yet the unit must already be in the refused state,
  // with no formula to derive and nothing drawn but the empty diagram.
  QVERIFY(f.View.Messages.empty());
  QVERIFY(!f.Unit->FormulaValid());
  QVERIFY(IsEmptyDiagram(f.Picture()));
  // Just below 2^127 converts; the range order then refuses it.
  f.View.Text(TField::EditN1) = "1.7e38";
  // The same unit is used again after the error, which shows that the exception left it in working
  // order.
  f.Unit->UpDateImage1();
  QCOMPARE(f.View.Messages, std::vector<std::string>{"XMin >= XMax"});
}

// One row for each of the five fields, numbered by their TField value.
void TExploreUnitTest::keyHandlers_data() {
  QTest::addColumn<int>("field");
  for (int field = 0; field < 5; ++field)
    QTest::newRow(qPrintable(QString("field %1").arg(field))) << field;
}

// Every field reacts to Enter in the same way, but only the four range fields filter what is
// typed. The formula field hands each key on unchanged.
void TExploreUnitTest::keyHandlers() {
  QFETCH(int, field);
  const auto which = static_cast<TField>(field);
  TUnitFixture f;
  // Calls the handler that belongs to the field of this row. The key goes by reference because a
  // handler drops a key by setting it to 0.
  auto press = [&](char& key) {
    switch (which) {
      case TField::Edit1: f.Unit->Edit1KeyPress(key); break;
      case TField::EditN1: f.Unit->KeyMinX(key); break;
      case TField::EditN2: f.Unit->EditN2KeyPress(key); break;
      case TField::EditN3: f.Unit->EditN3KeyPress(key); break;
      case TField::EditN4: f.Unit->EditN4KeyPress(key); break;
    }
  };
  // Enter focuses the field and plots from all five texts; the key stays.
  f.View.Text(TField::Edit1) = "Sin[x]";
  // 13 is the Enter key. The formula is made invalid beforehand, so the one message proves that
  // the handler ran the update.
  char key = 13;
  press(key);
  QCOMPARE(int(key), 13);
  QCOMPARE(f.View.Focused, std::vector<TField>{which});
  QCOMPARE(f.View.Messages, std::vector<std::string>{"Impermissible symbol in function"});

  f.View.Text(which) = "1.5";
  // The expected key comes from FilterNumberKey with the same text, so this checks that the
  // handler uses the filter; the filter's own rules have their own test. With 1.5 in the field the
  // second point is dropped and the 7 stays.
  for (const char typed : {'+', 'x', '.', '7', '-', 'e', char(8)}) {
    key = typed;
    press(key);
    const bool filtered = which != TField::Edit1;
    const char expected = filtered ? FilterNumberKey("1.5", typed) : typed;
    QCOMPARE(int(key), int(expected));
  }
  // The only message is still the one from Enter: ordinary keys must not start an update.
  QCOMPARE(f.View.Messages.size(), std::size_t(1));
}

// Typing replaces the selection, so the filter has to judge the text that will remain and not the
// whole field. The field holds 1.5 throughout, and the answer for a point changes with the
// selection alone.
void TExploreUnitTest::rangeKeyJudgesTextOutsideSelection() {
  TUnitFixture f;
  f.View.Text(TField::EditN2) = "1.5";
  // All of "1.5" selected: the point replaces it.
  f.View.Unselected[std::size_t(TField::EditN2)] = "";
  char key = '.';
  f.Unit->EditN2KeyPress(key);
  QCOMPARE(key, '.');
  // Only "5" selected: "1." stays, so a second point is refused.
  f.View.Unselected[std::size_t(TField::EditN2)] = "1.";
  // The key is set again because a handler may overwrite it; this keeps the second check
  // independent of the first.
  key = '.';
  f.Unit->EditN2KeyPress(key);
  QCOMPARE(int(key), 0);
}

// Checks the derivative twice, as stored points against the cosine and as red pixels in the
// picture, then presses the button again.
void TExploreUnitTest::derivativeOfSineFollowsCosine() {
  TUnitFixture f;
  f.Unit->UpDateImage1();
  f.Unit->Button3Click();
  QVERIFY(f.Unit->DerivativeShown());
  QVERIFY(f.Unit->FormulaValid());
  QCOMPARE(f.Unit->DiagramImage1().PenColor, clRed);

  const auto& points = f.Unit->Plot().DerivativePoints();
  QCOMPARE(points[0].X.ToDouble(), -10.0);
  // The 800 points divide the range of 20 into steps of 1/40 and start at its left end, so the
  // last one, number 799, stands one step short of 10, at 9.975.
  QVERIFY(std::fabs(points[799].X.ToDouble() - (10 - 1.0 / 40)) < 1e-9);
  // Strictly rising X values show that no point was left out or stored twice.
  for (std::size_t i = 1; i < points.size(); ++i) QVERIFY(points[i].X > points[i - 1].X);
  for (std::size_t i = 0; i < points.size(); i += 97)
    QVERIFY(std::fabs(points[i].Y.ToDouble() - std::cos(points[i].X.ToDouble())) < 1e-3);

  // The red curve over the blue one follows the cosine.
  for (int column = PlotLeft + 4; column < PlotRight - 4; column += 23) {
    const long double x = XOfColumn(column);
    QVERIFY2(ColourNear(f.Picture(), column, RowOf(std::cos(x)), clRed, 2),
             qPrintable(QString("column %1").arg(column)));
  }
  // The derivative is drawn over the plot without clearing it, so some blue must remain.
  QVERIFY(CountColour(f.Picture(), clBlue) > 0);

  // This is a copy and has to be one: a reference would follow the second click and compare the
  // picture with itself.
  const TBitmap once = f.Picture();
  f.Unit->Button3Click();
  QVERIFY(SamePicture(once, f.Picture()));
}

// Derivative is pressed in both states without a valid formula, before any update and after a
// refused one. Neither may draw, report or store anything.
void TExploreUnitTest::derivativeWithoutValidPlotDoesNothing() {
  TUnitFixture f;
  f.Unit->Button3Click();
  f.Set("Sin[x]", "-10", "10", "-10", "10");
  f.Unit->UpDateImage1();
  const TBitmap before = f.Picture();
  // The refused update left its own message. It is cleared so that the check below sees only what
  // the button adds.
  f.View.Messages.clear();
  f.Unit->Button3Click();
  QVERIFY(SamePicture(before, f.Picture()));
  QVERIFY(f.View.Messages.empty());
  QVERIFY(!f.Unit->DerivativeShown());
  // The first and the last stored point are still zero, so the calculation did not even begin.
  QCOMPARE(f.Unit->Plot().DerivativePoints()[0].X.ToDouble(), 0.0);
  QCOMPARE(f.Unit->Plot().DerivativePoints()[799].Y.ToDouble(), 0.0);
}

// An error halfway through the samples leaves the points calculated so far in place, but no part
// of the curve is drawn and the derivative does not count as shown.
void TExploreUnitTest::derivativeErrorKeepsPointsAndDrawsNothing() {
  TUnitFixture f;
  // Defined at -10 and up to 5; the samples near 5 leave the domain.
  f.Set("Sqrt(5-x)", "-10", "10", "-10", "10");
  f.Unit->UpDateImage1();
  QVERIFY(f.Unit->FormulaValid());
  const TBitmap before = f.Picture();
  // The error goes on to the caller; the unit does not turn it into a message.
  QVERIFY_THROWS_EXCEPTION(EFloatError, f.Unit->Button3Click());
  QVERIFY(!f.Unit->DerivativeShown());
  QVERIFY(SamePicture(before, f.Picture()));
  const auto& points = f.Unit->Plot().DerivativePoints();
  QCOMPARE(points[0].X.ToDouble(), -10.0);
  // The derivative of Sqrt(5-x) is -1/(2*Sqrt(5-x)), which at -10 is -0.5/Sqrt(15), about -0.129.
  QVERIFY(std::fabs(points[0].Y.ToDouble() + 0.5 / std::sqrt(15.0)) < 1e-4);
  // Point 590 lies at -10 + 590/40 = 4.75, just inside the domain, so it was still calculated. The
  // domain ends at point 600, where x is 5.
  QVERIFY(points[590].Y.ToDouble() < 0);
  // The last point was never reached and keeps its initial 0; a calculated one would have X =
  // 9.975.
  QCOMPARE(points[799].X.ToDouble(), 0.0);
}

// The grid switch plots again from the fields as they are now, then draws the stored derivative on
// top without calculating it anew.
void TExploreUnitTest::setkaRedrawsStoredDerivative() {
  TUnitFixture f;
  f.Unit->UpDateImage1();
  f.Unit->Button3Click();
  // A new formula, whose own derivative is 0, shows that the switch draws the stored points of
  // Sin(x)'s derivative, not new ones.
  f.View.Text(TField::Edit1) = "x-x";
  f.View.Setka = false;
  f.Unit->CheckBox1Click();
  QVERIFY(f.Unit->FormulaValid());
  QVERIFY(f.Unit->DerivativeShown());
  // Grey occurs only in the grid, so a count of 0 shows that the redraw took the new switch
  // position.
  QCOMPARE(CountColour(f.Picture(), clGray), 0);
  QVERIFY(CountColour(f.Picture(), clBlue) > 0);
  for (int column = PlotLeft + 2; column < PlotRight; column += 31)
    QVERIFY(DerivativeOfSineAt(f.Picture(), column));

  f.View.Setka = true;
  // Switching back brings the grid again, and the stored derivative survives a second redraw.
  f.Unit->CheckBox1Click();
  QVERIFY(CountColour(f.Picture(), clGray) > 0);
  QVERIFY(DerivativeOfSineAt(f.Picture(), 250));
  QVERIFY(f.View.Messages.empty());
}

// The switch runs a full update, so a formula edited since the last plot can be refused by it. The
// derivative stays shown while the formula becomes invalid, so the two states must not be taken
// for one.
void TExploreUnitTest::setkaAfterEditedRefusedFormula() {
  TUnitFixture f;
  f.Unit->UpDateImage1();
  f.Unit->Button3Click();
  f.View.Text(TField::Edit1) = "Sin[x]";
  f.View.Setka = false;
  f.Unit->CheckBox1Click();
  QCOMPARE(f.View.Messages, std::vector<std::string>{"Impermissible symbol in function"});
  QVERIFY(!f.Unit->FormulaValid());
  QVERIFY(f.Unit->DerivativeShown());
  // The refused update left the axes requested: they come with the stored derivative, and
  // no blue curve.
  QCOMPARE(CountColour(f.Picture(), clBlue), 0);
  // The Y range is even around 0, so the X axis crosses the left edge of the plot area at half its
  // height.
  QCOMPARE(f.Picture().Pixel(PlotLeft, (PlotTop + PlotBottom) / 2), clBlack);
  QVERIFY(ColourNear(f.Picture(), 250, RowOf(std::cos(XOfColumn(250))), clRed, 2));
  // Derivative now does nothing.
  const TBitmap before = f.Picture();
  // The derivative on the picture does not count: the button needs a valid formula, and the
  // refused update has taken that away.
  f.Unit->Button3Click();
  QVERIFY(SamePicture(before, f.Picture()));
}

// Without a valid plot the switch does not run the update at all. Had it done so, Sin[x] would
// have been refused again and a message would have appeared.
void TExploreUnitTest::setkaWithoutValidPlotChangesNothing() {
  TUnitFixture f;
  f.Set("Sin[x]", "-10", "10", "-10", "10");
  f.Unit->UpDateImage1();
  f.View.Messages.clear();
  const TBitmap before = f.Picture();
  f.View.Setka = false;
  f.Unit->CheckBox1Click();
  QVERIFY(SamePicture(before, f.Picture()));
  QVERIFY(f.View.Messages.empty());
}

void TExploreUnitTest::saveNames_data() {
  QTest::addColumn<QString>("chosen");
  QTest::addColumn<int>("filter");
  QTest::addColumn<QString>("written");
  QTest::addColumn<QByteArray>("start");  // the format's first bytes
  const QByteArray bmp = "BM", png = "\x89PNG", svg = "<?xml";
  QTest::newRow("bmp: no extension") << "plot" << 0 << "plot.bmp" << bmp;
  QTest::newRow("bmp: kept") << "plot.bmp" << 0 << "plot.bmp" << bmp;
  QTest::newRow("bmp: any case") << "PLOT.BMP" << 0 << "PLOT.BMP" << bmp;
  QTest::newRow("bmp: dot inside") << "my.plot" << 0 << "my.plot.bmp" << bmp;
  QTest::newRow("bmp: png name") << "plot.png" << 0 << "plot.png" << png;
  QTest::newRow("bmp: svg name") << "plot.SVG" << 0 << "plot.SVG" << svg;
  QTest::newRow("png: no extension") << "plot" << 1 << "plot.png" << png;
  QTest::newRow("png: kept") << "plot.Png" << 1 << "plot.Png" << png;
  QTest::newRow("png: other extension") << "plot.jpg" << 1 << "plot.jpg.png" << png;
  QTest::newRow("png: svg name") << "plot.svg" << 1 << "plot.svg" << svg;
  QTest::newRow("png: bmp name") << "plot.bmp" << 1 << "plot.bmp" << bmp;
  QTest::newRow("svg: no extension") << "plot" << 2 << "plot.svg" << svg;
  QTest::newRow("svg: dot inside") << "my.plot" << 2 << "my.plot.svg" << svg;
  QTest::newRow("svg: png name") << "plot.PNG" << 2 << "plot.PNG" << png;
}

// Saves one plot and checks the name and the content separately, since a file with the right
// extension could still hold another format.
void TExploreUnitTest::saveNames() {
  QFETCH(QString, chosen);
  QFETCH(int, filter);
  QFETCH(QString, written);
  QFETCH(QByteArray, start);
  QTemporaryDir dir;
  TUnitFixture f;
  f.Unit->UpDateImage1();
  f.View.SaveName = dir.filePath(chosen).toStdString();
  f.View.SaveFilter = static_cast<std::size_t>(filter);
  f.Unit->Button2Click();
  const std::vector<std::string> filters = {"Bitmap files (*.bmp)", "PNG images (*.png)",
                                            "SVG drawings (*.svg)"};
  QCOMPARE(f.View.Filters, std::vector<std::vector<std::string>>{filters});
  // A unit that has saved nothing yet offers the first filter.
  QCOMPARE(f.View.Offered, std::vector<std::size_t>{0});
  // The complete list of files is compared, so a second file under the name as typed would be
  // noticed.
  QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{written});
  const QByteArray saved = ReadAll(dir.filePath(written));
  QCOMPARE(saved.left(start.size()), start);
  if (start == "<?xml") {
    QVERIFY(saved.contains("viewBox=\"0 0 529 353\""));
  } else {
    // Qt decodes the bitmap formats from the bytes alone, and the size shows that the whole
    // diagram was written.
    const QImage image = QImage::fromData(saved);
    QCOMPARE(image.size(), QSize(529, 353));
    // QImage::pixel returns the alpha value in the top byte; the mask leaves only the colour,
    // which is pure red in this corner.
    QCOMPARE(image.pixel(0, 0) & 0xFFFFFF, 0xFF0000u);
  }
  QVERIFY(f.View.ReplaceAsked.empty());
}

// The next dialog offers the filter of the format the last name was saved in.
void TExploreUnitTest::saveOffersTheLastFormat() {
  QTemporaryDir dir;
  TUnitFixture f;
  f.Unit->UpDateImage1();
  f.View.SaveName = dir.filePath("a").toStdString();
  f.View.SaveFilter = 2;
  f.Unit->Button2Click();
  f.View.SaveName = dir.filePath("b.png").toStdString();
  // The name ends in .png although filter 0 is selected. The file is a PNG, so the next dialog
  // must offer 1, the format written, and not 0, the filter picked.
  f.View.SaveFilter = 0;
  f.Unit->Button2Click();
  // Without a name the dialog is cancelled, but it still records which filter it was offered, and
  // that is the third value checked.
  f.View.SaveName.reset();
  f.Unit->Button2Click();
  QCOMPARE(f.View.Offered, (std::vector<std::size_t>{0, 2, 1}));
  QCOMPARE(QDir(dir.path()).entryList(QDir::Files), (QStringList{"a.svg", "b.png"}));
}

// The SVG is the picture shown: fields edited since the last plot change nothing in it, and
// the derivative drawn over the plot is in it.
void TExploreUnitTest::saveSvgIsThePictureShown() {
  QTemporaryDir dir;
  TUnitFixture f;
  f.Unit->UpDateImage1();
  f.View.SaveName = dir.filePath("first.svg").toStdString();
  f.Unit->Button2Click();
  // The fields and the switch are changed and no update follows, so the picture on screen is still
  // the sine. Saving must write that picture and not plot the new texts.
  f.Set("Cos(x)", "-1", "1", "-1", "1");
  f.View.Setka = false;
  f.View.SaveName = dir.filePath("edited.svg").toStdString();
  f.Unit->Button2Click();
  const QByteArray first = ReadAll(dir.filePath("first.svg"));
  QCOMPARE(ReadAll(dir.filePath("edited.svg")), first);
  QVERIFY(first.contains("stroke=\"#0000ff\""));
  QVERIFY(!first.contains("stroke=\"#ff0000\""));

  f.Set("Sin(x)", "-10", "10", "-10", "10");
  f.Unit->Button3Click();
  f.View.SaveName = dir.filePath("derivative.svg").toStdString();
  f.Unit->Button2Click();
  const QByteArray derivative = ReadAll(dir.filePath("derivative.svg"));
  // Cut before its closing tag, the first drawing is the exact beginning of the second: the
  // derivative only adds to what was drawn before.
  QVERIFY(derivative.startsWith(first.left(first.indexOf("</svg>"))));
  QVERIFY(derivative.contains("stroke=\"#ff0000\""));
}

// For each format an existing file is kept when the user declines and replaced when the user
// agrees.
void TExploreUnitTest::saveAsksBeforeReplacing() {
  for (const char* extension : {".bmp", ".png", ".svg"}) {
    QTemporaryDir dir;
    const QString name = dir.filePath(QString("plot") + extension);
    {
      // The inner block closes the file, and so writes its content out, before the unit looks at
      // it.
      QFile file(name);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write("mine");
    }
    TUnitFixture f;
    f.Unit->UpDateImage1();
    // The name is given without an extension, so the question has to be about the completed name.
    // Asking before the extension is added would find no file and overwrite this one in silence.
    f.View.SaveName = dir.filePath("plot").toStdString();
    // Each extension takes 4 characters, so its place in the joined text divided by 4 is the
    // filter's number: .png is found at 4 and gives 1, .svg at 8 gives 2.
    f.View.SaveFilter = static_cast<std::size_t>(QByteArray(".bmp.png.svg").indexOf(extension) / 4);
    f.View.Replace = false;
    f.Unit->Button2Click();
    QCOMPARE(f.View.ReplaceAsked, std::vector<std::string>{name.toStdString()});
    QCOMPARE(ReadAll(name), QByteArray("mine"));

    f.View.Replace = true;
    f.Unit->Button2Click();
    QCOMPARE(f.View.ReplaceAsked.size(), std::size_t(2));
    QVERIFY(ReadAll(name) != QByteArray("mine"));
    // Hidden files are listed too, so a temporary file left over from the replacement would show
    // up here.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QString("plot") + extension});
  }
}

void TExploreUnitTest::saveCancelledOrUnwritable() {
  QTemporaryDir dir;
  TUnitFixture f;
  // The view has no save name yet, which stands for a cancelled dialog.
  f.Unit->Button2Click();  // cancelled
  QCOMPARE(f.View.Filters.size(), std::size_t(1));
  QVERIFY(QDir(dir.path()).entryList(QDir::Files).isEmpty());

  // The folder does not exist, so the file cannot be created. The error must name the file with
  // its extension added; only the start of the text is compared, because what follows may vary.
  f.View.SaveName = dir.filePath("missing/plot").toStdString();
  try {
    f.Unit->Button2Click();
    QFAIL("no error");
  } catch (const ECanvasError& error) {
    const std::string prefix = "Cannot write file " + dir.filePath("missing/plot.bmp").toStdString();
    QVERIFY2(std::string(error.what()).starts_with(prefix), error.what());
  }
  QVERIFY(f.View.ReplaceAsked.empty());
}

// A name that is no UTF-8 names exactly that file: it gets its extension, and an existing one
// is asked about before it is replaced.
void TExploreUnitTest::saveNameIsBytes() {
  QTemporaryDir dir;
  TUnitFixture f;
  f.Unit->UpDateImage1();
  // The name is put together as bytes. The byte 0xFF never occurs in UTF-8, so a trip through
  // QString would change it and name another file.
  const std::string chosen = QFile::encodeName(dir.path()).toStdString() + "/plot\xff";
  f.View.SaveName = chosen;
  f.Unit->Button2Click();
  // The system call takes the bytes as they are, so this finds the file only if the unit wrote
  // exactly that name.
  QVERIFY(::access((chosen + ".bmp").c_str(), F_OK) == 0);
  QVERIFY(f.View.ReplaceAsked.empty());

  f.Unit->Button2Click();
  QCOMPARE(f.View.ReplaceAsked, std::vector<std::string>{chosen + ".bmp"});
  // QTemporaryDir cannot remove a name that is no UTF-8.
  QCOMPARE(::unlink((chosen + ".bmp").c_str()), 0);
}

// Follows one print from the click to the removal of its file: where the file lies, who can reach
// it, what lp is given, and that the file outlives the command that reads it.
void TExploreUnitTest::printUsesPrivateFile() {
  // The stand-in records its arguments and what its input holds at once (an input it could
  // wait on would hold it up), and, once the test lets it go as it deletes the print file,
  // whether the file is still there: closing right after Print must not pull the file away
  // from a running job.
  TStandInLp lp(
      "dir=\"$(dirname \"$0\")\"; rec=\"$dir/record\"\n"
      "for a in \"$@\"; do echo \"arg:$a\" >> \"$rec\"; done\n"
      "if IFS= read -r line; then echo \"input:$line\"; else echo input-empty; fi >> \"$rec\"\n"
      "i=0; while [ ! -e \"$dir/release\" ] && [ $i -lt 3000 ]; do sleep 0.01; i=$((i+1)); done\n"
      "for a in \"$@\"; do last=\"$a\"; done\n"
      "if [ -f \"$last\" ]; then echo still-there >> \"$rec\"; else echo gone >> \"$rec\"; fi");
  QTemporaryDir workDir;
  const QString previousDir = QDir::currentPath();
  // The working folder is a new, empty one, so a print file written under a relative name would be
  // seen in it.
  QDir::setCurrent(workDir.path());

  TUnitFixture f;
  f.Set("Sin[x]", "-10", "10", "-10", "10");  // Print works after a refused input too
  f.Unit->UpDateImage1();
  f.Unit->Button1Click();
  const QString printed = QString::fromStdString(f.Unit->PrintFileName());
  QVERIFY(!printed.isEmpty());
  QVERIFY(printed.startsWith(QDir::tempPath() + "/"));
  QVERIFY(!QFile::exists(workDir.filePath("TempFile.bmp")));
  QVERIFY(QDir(workDir.path()).entryList(QDir::Files).isEmpty());
  const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                   QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
  // The folder gives no rights to group or others. The print file inside is thereby out of other
  // users' reach, whatever its own permissions are.
  QCOMPARE(QFileInfo(QFileInfo(printed).path()).permissions() & others, QFile::Permissions());
  const QImage image(printed, "BMP");
  QCOMPARE(image.size(), QSize(529, 353));
  QCOMPARE(image.pixel(10, 10) & 0xFFFFFF, 0xFFFFFFu);

  const QStringList started = lp.WaitForRecord(3);
  // The "--" ends the options, so a file name cannot be taken for one. The last line shows that
  // the command's input ends at once, and that lp cannot sit waiting for it.
  QCOMPARE(started, (QStringList{"arg:--", "arg:" + printed, "input-empty"}));

  QVERIFY(QFile(lp.FilePath("release")).open(QIODevice::WriteOnly));
  f.Unit->DeletePrintFile();
  QCOMPARE(f.Unit->RunningPrintCommands(), 0);
  QVERIFY(!QFile::exists(printed));
  QVERIFY(!QDir(QFileInfo(printed).path()).exists());
  // The fourth line is written after the release, while DeletePrintFile is at work, so it tells
  // whether the file was removed too early. If the line is missing, value gives an empty text and
  // the comparison fails.
  QCOMPARE(lp.WaitForRecord(4).value(3), QString("still-there"));
  // Goes back before workDir deletes its folder, so that later tests do not run in a folder that
  // is gone.
  QDir::setCurrent(previousDir);
}

// With no lp to be found, the click itself must raise the error; there is no command whose end
// could report it later.
void TExploreUnitTest::printWithoutLp() {
  TStandInLp noLp(QString(), false);
  TUnitFixture f;
  f.Unit->UpDateImage1();
  try {
    f.Unit->Button1Click();
    QFAIL("no error");
  } catch (const std::exception& error) {
    QCOMPARE(std::string(error.what()),
             std::string("Printing is not available: the lp command was not found"));
  }
  const QString printed = QString::fromStdString(f.Unit->PrintFileName());
  f.Unit->DeletePrintFile();
  // Whether a file name is kept after the failed start is left open. If one is, its file must be
  // gone after DeletePrintFile.
  QVERIFY(printed.isEmpty() || !QFile::exists(printed));
}

// The message is the first line of the error output that is not blank, trimmed. Only without such
// a line does it tell how lp ended.
void TExploreUnitTest::printFailureText_data() {
  QTest::addColumn<QByteArray>("errorOutput");
  QTest::addColumn<bool>("crashed");
  QTest::addColumn<int>("exitStatus");
  QTest::addColumn<QString>("message");
  QTest::newRow("first line") << QByteArray("lp: Error - No default destination.\nmore\n") << false
                              << 1 << "Printing failed: lp: Error - No default destination.";
  QTest::newRow("blank lines skipped, ends trimmed")
      << QByteArray("\n \r\n\t lp: Error - bad \r\nmore") << false << 1 << "Printing failed: lp: Error - bad";
  // The text wins over the signal: what lp wrote says more than how it ended.
  QTest::newRow("unterminated") << QByteArray("lp: broken") << true << 9 << "Printing failed: lp: broken";
  QTest::newRow("no output") << QByteArray() << false << 3 << "Printing failed: lp exited with status 3";
  QTest::newRow("blanks only") << QByteArray(" \n\n") << false << 255
                               << "Printing failed: lp exited with status 255";
  QTest::newRow("signal") << QByteArray() << true << 9 << "Printing failed: lp was ended by a signal";
  // Each byte that is no UTF-8 becomes one replacement character, so the message is always valid
  // text.
  QTest::newRow("non-UTF-8") << QByteArray("lp: \xff\xfe x") << false << 1
                             << "Printing failed: lp: \ufffd\ufffd x";
  // The text is cut at 300 UTF-16 units. In the row after this one, 299 letters and the first half
  // of a pair would make 300; the whole pair is left out instead, and 299 letters remain.
  QTest::newRow("long line") << QByteArray(400, 'e') << false << 1
                             << "Printing failed: " + QString(300, 'e') + "...";
  // A character outside the basic plane is never split at the cut.
  QTest::newRow("cut before a pair")
      << QByteArray(299, 'e') + QByteArray("\xf0\x9f\x98\x80\xf0\x9f\x98\x80") << false << 1
      << "Printing failed: " + QString(299, 'e') + "...";
}

void TExploreUnitTest::printFailureText() {
  QFETCH(QByteArray, errorOutput);
  QFETCH(bool, crashed);
  QFETCH(int, exitStatus);
  QFETCH(QString, message);
  QCOMPARE(QString::fromStdString(PrintFailureText(errorOutput.toStdString(), crashed, exitStatus)),
           message);
}

// Each script plays an lp that ends in its own way, and the list holds the messages the user must
// then see.
void TExploreUnitTest::printFailureIsReported_data() {
  QTest::addColumn<QString>("script");
  QTest::addColumn<QStringList>("messages");
  QTest::newRow("no default printer")
      << "echo 'lp: Error - No default destination.' >&2\necho second >&2\nexit 1"
      << QStringList{"Printing failed: lp: Error - No default destination."};
  QTest::newRow("status only") << "exit 2" << QStringList{"Printing failed: lp exited with status 2"};
  // The shell kills itself, so the command ends by a signal and has no exit status of its own.
  QTest::newRow("killed") << "kill -KILL $$" << QStringList{"Printing failed: lp was ended by a signal"};
  // A megabyte on one line: only the start is kept and shown.
  QTest::newRow("endless error output")
      << "head -c 1000000 /dev/zero | tr '\\0' e >&2\nexit 1"
      << QStringList{"Printing failed: " + QString(300, 'e') + "..."};
  // The exit status alone decides: with status 0 nothing is shown, even when lp wrote to its error
  // output.
  QTest::newRow("success with output")
      << "echo 'request id is P-7 (1 file(s))'\necho 'lp: note' >&2\nexit 0" << QStringList{};
}

// The end of a print command is reported through the event loop, some time after the click has
// returned.
void TExploreUnitTest::printFailureIsReported() {
  QFETCH(QString, script);
  QFETCH(QStringList, messages);
  TStandInLp lp(script);
  TUnitFixture f;
  f.Unit->UpDateImage1();
  f.View.Messages.clear();
  f.Unit->Button1Click();
  // The macro keeps handling events while it waits; without them the unit would not learn that the
  // command has ended.
  QTRY_COMPARE_WITH_TIMEOUT(f.Unit->RunningPrintCommands(), 0, PrintEndTimeout);
  QStringList shown;
  for (const std::string& message : f.View.Messages) shown << QString::fromStdString(message);
  QCOMPARE(shown, messages);
  // Each print is watched on its own, also after earlier ones ended.
  f.Unit->Button1Click();
  QTRY_COMPARE_WITH_TIMEOUT(f.Unit->RunningPrintCommands(), 0, PrintEndTimeout);
  // The second print must report just as the first did, which doubles the count. For the
  // successful script it stays at 0.
  QCOMPARE(static_cast<qsizetype>(f.View.Messages.size()), 2 * messages.size());
}

// A failure that comes while the unit is closing has no window left to be shown in, so it is
// dropped.
void TExploreUnitTest::printEndingAfterCloseIsNotReported() {
  // The stand-in fails once the test lets it go on, which it does only when no event can run
  // before DeletePrintFile.
  TStandInLp lp(
      "dir=\"$(dirname \"$0\")\"\necho started >> \"$dir/record\"\n"
      "i=0; while [ ! -e \"$dir/release\" ] && [ $i -lt 3000 ]; do sleep 0.01; i=$((i+1)); done\n"
      "echo 'lp: Error - too late' >&2\nexit 1");
  TUnitFixture f;
  f.Unit->Button1Click();
  // Waiting for this line makes sure that the command is really running before it is released.
  QCOMPARE(lp.WaitForRecord(1), QStringList{"started"});
  QVERIFY(QFile(lp.FilePath("release")).open(QIODevice::WriteOnly));
  f.Unit->DeletePrintFile();
  QCOMPARE(f.Unit->RunningPrintCommands(), 0);
  // Anything still queued for the unit gets its chance to run here, so the empty list below means
  // that no late message is on its way.
  QCoreApplication::processEvents();
  QVERIFY(f.View.Messages.empty());
}

void TExploreUnitTest::printStillRunningAtDestruction() {
  // A command that outlasts the grace (none here, so that the test need not wait it out) is
  // ended and reaped with the unit: no crash, no zombie, no message.
  TStandInLp lp(
      "echo $$ >> \"$(dirname \"$0\")/record\"\n"
      "i=0; while [ $i -lt 3000 ]; do sleep 0.01; i=$((i+1)); done");
  TUnitFixture f;
  // With no grace the unit may not wait for the command, so its destructor has to end it by force.
  f.Unit->SetPrintGrace(std::chrono::milliseconds(0));
  f.Unit->Button1Click();
  // The name is read now because the unit that knows it is destroyed below.
  const QString printed = QString::fromStdString(f.Unit->PrintFileName());
  const QStringList record = lp.WaitForRecord(1);
  QCOMPARE(record.size(), 1);
  const pid_t pid = record.first().toInt();
  // A line that is no number would give 0, and kill with pid 0 addresses the test's own process
  // group.
  QVERIFY(pid > 0);
  f.Unit.reset();
  errno = 0;
  // Signal 0 sends nothing and only asks whether the process exists. A zombie would still be
  // found, so ESRCH proves that the command was ended and also reaped.
  QCOMPARE(::kill(pid, 0), -1);
  QCOMPARE(errno, ESRCH);
  QVERIFY(!QDir(QFileInfo(printed).path()).exists());
  QVERIFY(f.View.Messages.empty());
}

// A TMPDIR that is missing, is no folder or is empty falls back to /tmp. One that is a folder but
// refuses a new entry, as /proc does, raises an error instead.
void TExploreUnitTest::printFolder_data() {
  QTest::addColumn<QString>("tmpdir");  // "<missing>", "<file>" or a path
  QTest::addColumn<QString>("folder");  // where the print folder lands; empty: it cannot be made
  QTest::addColumn<QString>("error");
  QTest::newRow("missing folder") << "<missing>" << "/tmp" << QString();
  QTest::newRow("a file") << "<file>" << "/tmp" << QString();
  QTest::newRow("empty") << "" << "/tmp" << QString();
  QTest::newRow("no folder can be made there")
      << "/proc" << QString() << "Cannot create a folder for the print file in /proc: ";
}

// Prints once under the TMPDIR of the row, then checks where the print folder was made and that it
// is removed again.
void TExploreUnitTest::printFolder() {
  QFETCH(QString, tmpdir);
  QFETCH(QString, folder);
  QFETCH(QString, error);
  TStandInLp lp("exit 0");
  QTemporaryDir work;
  QVERIFY(work.isValid());
  QString value = tmpdir;
  // The marked rows get their real path here, since the work folder exists only while the test
  // runs.
  if (tmpdir == "<missing>") value = work.filePath("missing");
  if (tmpdir == "<file>") {
    value = work.filePath("file");
    QVERIFY(QFile(value).open(QIODevice::WriteOnly));
  }
  TUnitFixture f;
  {
    // The guard covers the click alone. DeletePrintFile runs after TMPDIR is back to its old
    // value, so it has to remember the folder it made and cannot look it up again.
    const TEnvironmentGuard guard("TMPDIR", QFile::encodeName(value));
    try {
      f.Unit->Button1Click();
      // Reached only when the click raised nothing, which is wrong for a row that expects an
      // error.
      QVERIFY2(error.isEmpty(), "no error");
    } catch (const std::exception& raised) {
      QVERIFY2(!error.isEmpty() && QString(raised.what()).startsWith(error), raised.what());
    }
  }
  const QString printed = QString::fromStdString(f.Unit->PrintFileName());
  if (folder.isEmpty()) {
    QVERIFY(printed.isEmpty());
  } else {
    QVERIFY2(printed.startsWith(folder + "/curvana-print-"), qPrintable(printed));
    QVERIFY(QFile::exists(printed));
  }
  // Also called when no print file was made, so it has to accept having nothing to delete.
  f.Unit->DeletePrintFile();
  QVERIFY(printed.isEmpty() || !QDir(QFileInfo(printed).path()).exists());
  QVERIFY(QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size() <= 1);
}

// Expands to the main function, which calls initMain, creates the application and runs the slots.
// The class is defined in a .cpp file, so the code moc generates for it has to be included below.
QTEST_MAIN(TExploreUnitTest)
#include "plotunit_test.moc"
