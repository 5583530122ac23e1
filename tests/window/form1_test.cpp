// The real window on the offscreen platform: layout, typing, start-up, settings, shutdown,
// the general error report and the commands through their buttons and dialogs.
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <string>
#include <vector>
#include <functional>
#include <memory>
#include <random>
#include <utility>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QtTest>

#include "form1.h"
#include "testsupport.h"
#include "windowtestsupport.h"

namespace {

// Opens a QSettings object of its own, so the answer comes from what was stored and not from a
// window's fields. A missing key and a stored empty text both come back as an empty string, so a
// comparison with "" does not prove that the key exists.
QString StoredValue(const QString& name) {
  QSettings settings(QSettings::NativeFormat, QSettings::UserScope, SettingsOrganization,
                     SettingsApplication);
  return settings.value(name).toString();
}

// Types text key by key; characters beyond ASCII arrive as a key event with that text, as an
// keyboard layout delivers them.
void TypeText(QWidget* widget, const QString& text) {
  // The loop steps through UTF-16 units. The texts used in these tests stay within one unit per
  // character; a character that needs a surrogate pair would arrive as two separate key events.
  for (const QChar c : text) {
    if (c.unicode() < 128)
      QTest::keyClicks(widget, QString(c));
    else
      QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
  }
}

// A file that is missing or cannot be opened reads as empty, the same as an empty file. A caller
// that expects some content therefore proves with one comparison that the file exists too.
QByteArray ReadBack(const QString& name) {
  QFile file(name);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Whether DiagramImage1 shows the diagram's bitmap one to one.
bool ShowsPicture(TForm1& form) {
  // What grab() returns depends on the platform's pixmap format, so it is converted to a 32-bit
  // format whose pixels compare directly with the bitmap's.
  const QImage shown = form.DiagramImage1->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const TBitmap& picture = form.Unit().DiagramImage1().Picture();
  // The sizes must agree before the loops run, as the picture's width and height alone bound the
  // coordinates used in both images.
  if (shown.size() != QSize(picture.Width(), picture.Height())) return false;
  // Bits() is read as rows of Width() pixels from the top: in a picture 529 wide, pixel (3, 2) is
  // element 2 * 529 + 3 = 1061. The mask leaves out the top byte, which carries no colour and is
  // 0xFF throughout in Format_RGB32.
  for (int y = 0; y < picture.Height(); ++y)
    for (int x = 0; x < picture.Width(); ++x)
      if ((shown.pixel(x, y) & 0xFFFFFF) != (picture.Bits()[y * picture.Width() + x] & 0xFFFFFF))
        return false;
  return true;
}

// Set in the child that runs the unprivileged settings cases.
const char* const UnprivilegedCase = "CURVANA_TEST_UNPRIVILEGED_CASE";

}  // namespace

// Qt Test runs the private slots in the order of their declaration. A slot whose name ends in
// _data fills the table for the slot of the same name, which then runs once for each row. Most
// tests make their TPrivateSettings before the window, because a window reads the settings in
// FormCreate() and writes them when it closes.
class TForm1Test : public QObject {
  Q_OBJECT

 public:
  // Must run before the application object is made, since Qt chooses its platform plugin in that
  // constructor. A platform that the caller has already set in the environment is kept.
  static void initMain() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  }

 private slots:
  void layout();
  void tabOrder();
  void typingFiltersRangeFields_data();
  void typingFiltersRangeFields();
  void formulaFieldTakesEveryKey();
  void severalCharactersAtOnce_data();
  void severalCharactersAtOnce();
  void editingKeysKeepWorking();
  void enterInEachField_data();
  void enterInEachField();
  void typingOverSelection_data();
  void typingOverSelection();
  void textsOfAnyLength();
  void enterPressesFocusedButton_data();
  void enterPressesFocusedButton();

  void firstRun();
  void storedRefusalComesBeforeTheWindow();
  void setkaSetTexts_data();
  void setkaSetTexts();
  void settingsAfterClose();
  void textsRoundTrip_data();
  void textsRoundTrip();
  void handEditedFile();
  void settingsUnreadableOrUnwritable();
  void unprivilegedCase_data();
  // Does real work only in the child process that settingsUnreadableOrUnwritable() starts; in an
  // ordinary run it skips itself.
  void unprivilegedCase();
  void damagedSettings_data();
  void damagedSettings();
  void damagedSettingsCannotBeKept();

  void generalErrorReport();
  void generalErrorReportAtCreate();
  void applicationReportsEscapingErrors();

  void derivativeButton();
  void setkaSwitch();
  void saveDialog();
  void replaceQuestion();
  void printAndClose();
  void printWithoutLp();
  void printFailureShown();
  void closeHidesBeforePrintGrace();
  void signalWaitsForSaveAndSettings();

  void firstPlotDrawnEarly_data();
  void firstPlotDrawnEarly();
  void analysisAfterTheFirstFrame();
  void firstPlotNotAwaited();
};

// The window here is made without FormCreate(), so the fields still show the texts of the layout:
// "Sin[x]" and -2 to 2 for Y. After FormCreate() they hold the stored or default texts instead,
// which firstRun() checks.
void TForm1Test::layout() {
  TPrivateSettings settings;
  TWindow w;
  TForm1& form = *w.Form;
  QCOMPARE(form.windowTitle(), QString("Curvana 2D ver 4.54"));
  QCOMPARE(form.size(), QSize(751, 431));
  // Minimum and maximum equal to the size make the window one that cannot be resized, which is why
  // it has no maximize button either.
  QCOMPARE(form.minimumSize(), QSize(751, 431));
  QCOMPARE(form.maximumSize(), QSize(751, 431));
  QCOMPARE(form.pos(), QPoint(25, 98));
  QVERIFY(form.windowFlags() & Qt::WindowMinimizeButtonHint);
  QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));
  QCOMPARE(form.font().family(), QString("MS Sans Serif"));
  QCOMPARE(form.font().pixelSize(), 11);
  // The icon comes from the event loop once the window has painted its first frame.
  w.Show();
  // QTRY_VERIFY runs the event loop while it waits; a plain QVERIFY would look before the first
  // paint and the icon that follows it.
  QTRY_VERIFY(!form.windowIcon().isNull());
  QList<QSize> sizes;
  for (const int size : IconSizes) sizes.append(QSize(size, size));
  QCOMPARE(form.windowIcon().availableSizes(), sizes);
  // Equal cache keys mean that the window and the application share one icon, not two that look
  // alike.
  QCOMPARE(QApplication::windowIcon().cacheKey(), form.windowIcon().cacheKey());

  // A null Text marks a control that has no text to compare, as the diagram does.
  struct TControl {
    const char* Name;
    QRect Geometry;
    const char* Text;
  };
  const TControl controls[] = {
      {"DiagramImage1", {16, 16, 529, 353}, nullptr},
      {"Label1", {568, 24, 45, 13}, "Minimal X"},
      {"EditN1", {568, 40, 161, 21}, "-10"},
      {"Label2", {568, 72, 48, 13}, "Maximal X"},
      {"EditN2", {568, 88, 161, 21}, "10"},
      {"Label3", {568, 120, 45, 13}, "Minimal Y"},
      {"EditN3", {568, 136, 161, 21}, "-2"},
      {"Label4", {568, 168, 48, 13}, "Maximal Y"},
      {"EditN4", {568, 184, 161, 21}, "2"},
      {"Button1", {600, 224, 97, 33}, "Print Diagram"},
      {"Button2", {600, 264, 97, 33}, "Save Diagram"},
      {"Button3", {600, 304, 97, 33}, "Derivative"},
      {"CheckBox1", {624, 352, 57, 17}, "Setka"},
      {"Label8", {8, 384, 41, 13}, "Function"},
      {"Edit1", {8, 400, 729, 21}, "Sin[x]"},
  };
  for (const TControl& control : controls) {
    // The lookup goes by objectName, so a renamed object fails here, and with it the other tests
    // that pick their fields by name.
    auto* widget = form.findChild<QWidget*>(control.Name);
    QVERIFY2(widget, control.Name);
    if (qobject_cast<QLabel*>(widget)) {
      // A label grows to its text where the substitute font is wider than the layout's.
      QCOMPARE(widget->pos(), control.Geometry.topLeft());
      QVERIFY(widget->width() >= control.Geometry.width());
      QVERIFY(widget->height() >= control.Geometry.height());
      // The label must be as wide as its text asks for, otherwise the end of the text would be cut
      // off.
      QVERIFY(widget->sizeHint().width() <= widget->width());
    } else {
      QCOMPARE(widget->geometry(), control.Geometry);
    }
    if (!control.Text) continue;
    QString text;
    // At most one of the three casts succeeds, because line edits, labels and buttons are separate
    // branches of QWidget; the check box is read as a button. If none fits, the text stays empty
    // and the comparison below fails.
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) text = edit->text();
    if (auto* label = qobject_cast<QLabel*>(widget)) text = label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) text = button->text();
    QCOMPARE(text, QString(control.Text));
  }
  QVERIFY(form.CheckBox1->isChecked());
}

void TForm1Test::tabOrder() {
  TPrivateSettings settings;
  TWindow w(TWindow::Shown);
  // Focus arrives through the event loop after the window is shown, hence the waiting form. The
  // cast gives both sides the same type, which the comparison macro needs.
  QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.Form->Edit1));
  QStringList visited;
  // Nine steps for nine controls: the last one must lead back to Edit1, which proves that the
  // chain is closed and has no further stop. Each key goes to whichever widget has the focus at
  // that moment.
  for (int i = 0; i < 9; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    visited << QApplication::focusWidget()->objectName();
  }
  QCOMPARE(visited, (QStringList{"EditN1", "EditN2", "EditN3", "EditN4", "Button1", "Button2",
                                 "Button3", "CheckBox1", "Edit1"}));
}

void TForm1Test::typingFiltersRangeFields_data() {
  QTest::addColumn<QString>("field");
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("shown");
  for (const char* field : {"EditN1", "EditN2", "EditN3", "EditN4"}) {
    // Traced through the first row: 1 stays, "a", "+" and the blank go, 2.5 stays, the second
    // point and the comma go, "e-3" stays and "x" goes, which leaves 12.5e-3.
    QTest::newRow(qPrintable(QString(field) + " filter"))
        << field << "1a+ 2.5.,e-3x" << "12.5e-3";
    QTest::newRow(qPrintable(QString(field) + " exponent")) << field << "-1E5" << "-1E5";
    // The superscript two is a number character in Unicode but not one of the digits 0 to 9, so a
    // filter built on QChar::isNumber() would wrongly let it through.
    QTest::newRow(qPrintable(QString(field) + " non-ASCII")) << field << "4\u00e9\u00b2" << "4";
  }
}

void TForm1Test::typingFiltersRangeFields() {
  QFETCH(QString, field);
  QFETCH(QString, typed);
  QFETCH(QString, shown);
  TPrivateSettings settings;
  TWindow w;
  auto* edit = w.Form->findChild<QLineEdit*>(field);
  edit->clear();
  TypeText(edit, typed);
  QCOMPARE(edit->text(), shown);
  // Backspace is a key press like the others and has to get past the character filter: 12.5e-3
  // becomes 12.5e-, and the lone 4 of the last row becomes an empty field.
  QTest::keyClick(edit, Qt::Key_Backspace);
  QCOMPARE(edit->text(), shown.left(shown.size() - 1));
}

void TForm1Test::formulaFieldTakesEveryKey() {
  TPrivateSettings settings;
  TWindow w;
  // Without this the typed text would be added to the "Sin[x]" that the layout puts into the
  // field.
  w.Form->Edit1->clear();
  TypeText(w.Form->Edit1, "Sin[x] + 2^x, \u00e9");
  QCOMPARE(w.Form->Edit1->text(), QString("Sin[x] + 2^x, \u00e9"));
}

void TForm1Test::severalCharactersAtOnce_data() {
  QTest::addColumn<QString>("field");
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("selected");
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("shown");
  // In "1a.5.e" the second point is dropped because the first one, from the same event, already
  // stands in the text. Filtering the whole string against the old, empty field would miss that.
  QTest::newRow("each filtered in turn") << "EditN1" << "" << false << "1a.5.e" << "1.5e";
  QTest::newRow("all kept") << "EditN2" << "" << false << "-12" << "-12";
  // When nothing of the text is accepted, the selection must not be deleted, so 25 stays and stays
  // selected. In the next row the 7 is accepted and replaces it.
  QTest::newRow("all dropped, the selection stays") << "EditN3" << "25" << true << "ab" << "25";
  QTest::newRow("one kept replaces the selection") << "EditN4" << "25" << true << "a7" << "7";
  QTest::newRow("formula field") << "Edit1" << "" << false << "x\u00e9+1" << "x\u00e9+1";
}

// An input method may deliver several characters in one key event: each is filtered as if typed
// on its own.
void TForm1Test::severalCharactersAtOnce() {
  QFETCH(QString, field);
  QFETCH(QString, text);
  QFETCH(bool, selected);
  QFETCH(QString, typed);
  QFETCH(QString, shown);
  TPrivateSettings settings;
  TWindow w;
  auto* edit = w.Form->findChild<QLineEdit*>(field);
  edit->setText(text);
  if (selected) edit->selectAll();
  // One press event carries the whole text. TypeText() would split it into single keys and so test
  // something else.
  QTest::sendKeyEvent(QTest::Press, edit, Qt::Key_unknown, typed, Qt::NoModifier);
  QCOMPARE(edit->text(), shown);
  // The selection survives just where it was made and the text came through unchanged, which is
  // the row that types "ab" over 25.
  QCOMPARE(edit->hasSelectedText(), selected && text == shown);
}

void TForm1Test::editingKeysKeepWorking() {
  TPrivateSettings settings;
  TWindow w;
  QLineEdit* edit = w.Form->EditN2;
  edit->setText("12345");
  edit->setCursorPosition(5);
  // Home and Delete take the 1 from 12345. End and Left then put the cursor between 4 and 5, so
  // Backspace takes the 4 and leaves 235; Right returns to the end, where the 9 is added.
  QTest::keyClick(edit, Qt::Key_Home);
  QTest::keyClick(edit, Qt::Key_Delete);
  QCOMPARE(edit->text(), QString("2345"));
  QTest::keyClick(edit, Qt::Key_End);
  QTest::keyClick(edit, Qt::Key_Left);
  QTest::keyClick(edit, Qt::Key_Backspace);
  QCOMPARE(edit->text(), QString("235"));
  QTest::keyClick(edit, Qt::Key_Right);
  QTest::keyClicks(edit, "9");
  QCOMPARE(edit->text(), QString("2359"));

  // The shortcuts are key presses with a modifier and must reach the edit field's own handling,
  // although none of them is a character that the filter accepts.
  QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
  QCOMPARE(edit->selectedText(), QString("2359"));
  QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
  QCOMPARE(QApplication::clipboard()->text(), QString("2359"));
  QTest::keyClick(edit, Qt::Key_X, Qt::ControlModifier);
  QCOMPARE(edit->text(), QString());
  // Undo brings the whole text back in one step, since the cut was a single edit.
  QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
  QCOMPARE(edit->text(), QString("2359"));
  // Paste is not filtered; the text check answers it at Enter.
  QApplication::clipboard()->setText(" 1 0");
  // The pasted text has blanks in front of and between its digits, neither of which could be typed
  // here.
  edit->clear();
  QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
  QCOMPARE(edit->text(), QString(" 1 0"));
  TModalAnswerer answerer;
  // The blank between the digits is what gets refused. Blanks around a number are accepted, as
  // textsOfAnyLength() shows.
  w.Enter(edit);
  QCOMPARE(answerer.Texts, QStringList{"Error in maximal X"});
}

void TForm1Test::enterInEachField_data() {
  QTest::addColumn<QString>("field");
  for (const char* field : {"Edit1", "EditN1", "EditN2", "EditN3", "EditN4"})
    QTest::newRow(field) << field;
}

void TForm1Test::enterInEachField() {
  QFETCH(QString, field);
  TPrivateSettings settings;
  TWindow w;
  w.Show();
  auto* edit = w.Form->findChild<QLineEdit*>(field);
  // Enter in any field plots from all five: the formula included.
  w.SetTexts("x*x", "", "3", "", "9");
  // The empty minimum fields count as 0, so the plot runs from 0 to 3 and from 0 to 9; the check
  // of XMin below confirms this for X. Focus has to stay in the field where Enter was pressed.
  w.Enter(edit);
  QVERIFY(w.Unit().FormulaValid());
  QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(edit));
  QCOMPARE(w.Unit().DiagramImage1().XMin, 0.0);

  // Every refusal in order; the first failing check alone speaks.
  struct TCase {
    QString Formula, XMin, XMax, YMin, YMax, Message;
  };
  // Later rows hold several errors at once to pin the order of the checks. Number texts come
  // before ranges, ranges before the formula, and X before Y within the ranges: "(x" with 5 to 5
  // and 3 to 1 reports XMin >= XMax alone. Where both Y texts are bad, the maximal one is
  // reported. The 1e-5 of the first row passes the typing filter and is still refused at Enter.
  const TCase cases[] = {
      {"Sin(x)", "1e-5", "10", "-10", "10", "Error in minimal X"},
      {"Sin(x)", "-10", "1.2.3", "-10", "10", "Error in maximal X"},
      {"Sin(x)", "-10", "10", "5+", "10", "Error in minimal Y"},
      {"Sin(x)", "-10", "10", "5+", "x", "Error in maximal Y"},
      {"Sin(x)", "-10", "10", "-10", "1 0", "Error in maximal Y"},
      {"(x", "5", "5", "3", "1", "XMin >= XMax"},
      {"(x", "-10", "10", "2", "2", "YMin >= YMax"},
      {"(x", "-10", "10", "-10", "10", "Revise the number of brackets!"},
      {"Sin[x]", "-10", "10", "-10", "10", "Impermissible symbol in function"},
      {"a+b", "-10", "10", "-10", "10", "Warning! Unknown identifier : a"},
      {"Ln(x)", "-10", "10", "-10", "10", "Cannot calculate the function!"},
      {" ", "-10", "10", "-10", "10", "The null string entered."},
  };
  // Each case gets a new answerer, so its list holds the messages of that case alone, and
  // comparing the whole list proves that exactly one box appeared. The first case starts from a
  // valid plot, so it also shows that a refusal wipes the old curve.
  for (const TCase& c : cases) {
    TModalAnswerer answerer;
    w.SetTexts(c.Formula, c.XMin, c.XMax, c.YMin, c.YMax);
    w.Enter(edit);
    QCOMPARE(answerer.Texts, QStringList{c.Message});
    QVERIFY(!w.Unit().FormulaValid());
    QVERIFY(IsEmptyDiagram(w.Picture()));
  }
}

void TForm1Test::typingOverSelection_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("start");
  QTest::addColumn<int>("length");
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("shown");
  // The filter has to judge the text as it will be once the selection is replaced: the only point
  // of 1.5 is about to go, so typing a new one first is allowed and the result is .25.
  QTest::newRow("all selected") << "1.5" << 0 << 3 << ".25" << ".25";
  // Here the selected character is the point itself, and the typed one takes its place. In the
  // next row the selection is the 5, the point before it remains, and the second point is refused.
  QTest::newRow("the point selected") << "1.5" << 1 << 1 << "." << "1.5";
  QTest::newRow("a point outside the selection") << "1.5" << 2 << 1 << "." << "1.5";
  // The point between 1 and 50 lies outside the selection, so the typed point is refused and the
  // selection stays. The 7 then replaces the 50, which gives 1.7.
  QTest::newRow("the point refused, the digit kept") << "1.50" << 2 << 2 << ".7" << "1.7";
}

void TForm1Test::typingOverSelection() {
  QFETCH(QString, text);
  QFETCH(int, start);
  QFETCH(int, length);
  QFETCH(QString, typed);
  QFETCH(QString, shown);
  TPrivateSettings settings;
  TModalAnswerer answerer;
  TWindow w(TWindow::Shown);
  TEdit* edit = w.Form->EditN1;
  edit->setText(text);
  edit->setSelection(start, length);
  TypeText(edit, typed);
  QCOMPARE(edit->text(), shown);
  w.Enter(edit);
  QVERIFY(answerer.Texts.isEmpty());
  // Checks the number that was plotted, not just the text: .25 without a leading digit must count
  // as 0.25. The texts of all the rows stay below the default maximum of 10, so the range is
  // valid.
  QCOMPARE(w.Unit().DiagramImage1().XMin, shown.toDouble());
}

void TForm1Test::textsOfAnyLength() {
  TPrivateSettings settings;
  // QLineEdit cuts a text at 32767 characters by default, so 40,000 blanks in front would push the
  // whole formula out of an unchanged field.
  const QString pasted = QString(40000, ' ') + "x+5";
  {
    TModalAnswerer answerer;
    TWindow w(TWindow::Shown);
    // Goes through the clipboard and the paste key, since that is the way a user would bring in
    // such a long text.
    QApplication::clipboard()->setText(pasted);
    w.Form->Edit1->clear();
    w.Form->Edit1->setFocus();
    QTest::keyClick(w.Form->Edit1, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(w.Form->Edit1->text(), pasted);
    // A range text padded with blanks at both ends, past the usual limit of an edit field.
    w.Form->EditN2->setText(QString(40000, ' ') + "5" + QString(40000, ' '));
    w.Enter(w.Form->Edit1);
    QVERIFY(answerer.Texts.isEmpty());
    QVERIFY(w.Unit().FormulaValid());
    QCOMPARE(w.Unit().DiagramImage1().XMax, 5.0);
    // The plot runs from -10 to 5, so 15 units are spread over its width. A column a third of the
    // way across stands for x = -5, where x + 5 is 0. The curve then covers -5 to 10 in Y, which
    // stays inside the default range, and the last argument allows a small deviation in rows.
    for (int column = PlotLeft + 10; column < PlotRight; column += 37) {
      const long double x = (column - PlotLeft) * 15.0L / (PlotRight - PlotLeft) - 10;
      QVERIFY2(ColourNear(w.Picture(), column, RowOf(x + 5), clBlue, 2),
               qPrintable(QString("column %1").arg(column)));
    }
    // Closing is what writes the settings, so it has to come before the stored value is read.
    w.Form->close();
  }
  QCOMPARE(StoredValue("Function"), pasted);

  // A stored formula of 40,001 characters comes back whole, is refused for its length, and is
  // stored again whole.
  const QString tooLong = "x" + QString("+x").repeated(20000);
  settings.Store({{"Function", tooLong}});
  {
    TModalAnswerer answerer;
    TWindow w(TWindow::Created);
    QCOMPARE(w.Form->Edit1->text(), tooLong);
    // The refusal already comes while the window starts, because FormCreate() plots the stored
    // texts.
    QCOMPARE(answerer.Texts, QStringList{"Function too long"});
    w.Form->close();
  }
  QCOMPARE(StoredValue("Function"), tooLong);
  // These windows are made without FormCreate(), so the limit must already be lifted by the
  // constructor.
  for (const char* field : {"Edit1", "EditN1", "EditN2", "EditN3", "EditN4"}) {
    TWindow w;
    QCOMPARE(w.Form->findChild<QLineEdit*>(field)->maxLength(), INT_MAX);
  }
}

void TForm1Test::enterPressesFocusedButton_data() {
  QTest::addColumn<int>("key");
  QTest::addColumn<int>("modifiers");
  QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier);
  // The Enter key of the keypad has a key code of its own and comes with the keypad modifier, so
  // code that checks for Key_Return alone would miss it.
  QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
}

void TForm1Test::enterPressesFocusedButton() {
  QFETCH(int, key);
  QFETCH(int, modifiers);
  // The focus is set first, since it is the focused control that Enter is meant to press.
  const auto enter = [&](QWidget* widget) {
    widget->setFocus();
    QTest::keyClick(widget, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
  };
  TPrivateSettings settings;
  TModalAnswerer answerer;
  TWindow w(TWindow::Shown);
  enter(w.Form->Button3);
  QVERIFY(w.Unit().DerivativeShown());
  // A QCheckBox answers to Space but not to Enter by itself, so this depends on the form's own
  // handling of the key.
  enter(w.Form->CheckBox1);
  QVERIFY(!w.Form->CheckBox1->isChecked());
  QCOMPARE(CountColour(w.Picture(), clGray), 0);
  // Switching the grid draws the diagram again, and the derivative that was shown before has to be
  // part of the new picture.
  QVERIFY(DerivativeOfSineAt(w.Picture(), 250));
  // A held key switches once.
  QKeyEvent repeated(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), QString(), true);
  QApplication::sendEvent(w.Form->CheckBox1, &repeated);
  QVERIFY(!w.Form->CheckBox1->isChecked());
  enter(w.Form->CheckBox1);
  QVERIFY(w.Form->CheckBox1->isChecked());
  QVERIFY(CountColour(w.Picture(), clGray) > 0);
  enter(w.Form->Button2);
  // No save name was given to the answerer, so the dialog is cancelled: one dialog has been
  // opened, and no message follows.
  QCOMPARE(answerer.Dialogs.size(), 1);
  QVERIFY(answerer.Texts.isEmpty());
}

void TForm1Test::firstRun() {
  TPrivateSettings settings;
  TModalAnswerer answerer;
  // With no settings file the defaults apply. They differ from the layout's texts: Sin(x) in place
  // of Sin[x], and -10 to 10 for Y in place of -2 to 2.
  TWindow w(TWindow::Created);
  QCOMPARE(w.Form->Edit1->text(), QString("Sin(x)"));
  QCOMPARE(w.Form->EditN1->text(), QString("-10"));
  QCOMPARE(w.Form->EditN2->text(), QString("10"));
  QCOMPARE(w.Form->EditN3->text(), QString("-10"));
  QCOMPARE(w.Form->EditN4->text(), QString("10"));
  QVERIFY(w.Form->CheckBox1->isChecked());
  QVERIFY(answerer.Texts.isEmpty());
  QVERIFY(w.Unit().FormulaValid());
  QVERIFY(ColourNear(w.Picture(), 286, RowOf(0), clBlue, 2));

  w.Show();
  QVERIFY(ShowsPicture(*w.Form));
  // Starting the program must not create the file; it is written when the window closes.
  QVERIFY(!QFile::exists(settings.FileName()));
}

void TForm1Test::storedRefusalComesBeforeTheWindow() {
  TPrivateSettings settings;
  settings.Store({{"XMin", "5"}, {"XMax", "5"}});
  // As at a start: no frame painted, so no icon yet.
  QApplication::setWindowIcon(QIcon());
  TModalAnswerer answerer;
  TWindow w;
  // Both starting values are the failing ones. If the callback never ran, the checks below would
  // fail and not pass by accident.
  bool windowShownDuringBox = true;
  qint64 boxIcon = 0;
  // Runs while the box is open, the one moment at which the window's visibility and the box's icon
  // can be seen together.
  answerer.OnBox = [&] {
    windowShownDuringBox = w.Form->isVisible();
    const QIcon icon = QApplication::activeModalWidget()->windowIcon();
    boxIcon = icon.isNull() ? 0 : icon.cacheKey();
  };
  // Called by hand so that the callback is already in place when the box opens.
  w.Form->FormCreate();
  QCOMPARE(answerer.Texts, QStringList{"XMin >= XMax"});
  QVERIFY(!windowShownDuringBox);
  // The box, the first window shown, has the program's icon.
  QVERIFY(boxIcon != 0);
  QCOMPARE(boxIcon, QApplication::windowIcon().cacheKey());
  QVERIFY(IsEmptyDiagram(w.Picture()));
  // The refused text stays in its field for the user to correct, while a key that is not stored
  // gets its default.
  QCOMPARE(w.Form->EditN1->text(), QString("5"));
  QCOMPARE(w.Form->EditN3->text(), QString("-10"));
}

void TForm1Test::setkaSetTexts_data() {
  QTest::addColumn<QString>("stored");
  QTest::addColumn<bool>("checked");
  // The text is read as a number and compared with one, so 1.0, 01 and a leading blank switch the
  // grid on as well. Any other number, a text that is no number and one too large for a double
  // leave it off, and none of them brings a message.
  QTest::newRow("1") << "1" << true;
  QTest::newRow("1.0") << "1.0" << true;
  QTest::newRow("01") << "01" << true;
  QTest::newRow("leading blank") << " 1" << true;
  QTest::newRow("0") << "0" << false;
  QTest::newRow("empty") << "" << false;
  QTest::newRow("2") << "2" << false;
  QTest::newRow("no number") << "yes" << false;
  QTest::newRow("1.2.3") << "1.2.3" << false;
  QTest::newRow("huge") << "1e999" << false;
}

void TForm1Test::setkaSetTexts() {
  QFETCH(QString, stored);
  QFETCH(bool, checked);
  // The rule is checked on its own first. The window must then apply it to both the check box and
  // the diagram's grid flag, which could drift apart.
  QCOMPARE(SetkaSetChecked(stored.toStdString()), checked);
  TPrivateSettings settings;
  settings.Store({{"SetkaSet", stored}});
  TModalAnswerer answerer;
  TWindow w(TWindow::Created);
  QCOMPARE(w.Form->CheckBox1->isChecked(), checked);
  QCOMPARE(w.Unit().DiagramImage1().Setka, checked);
  QVERIFY(answerer.Texts.isEmpty());
  QVERIFY(w.Unit().FormulaValid());
}

void TForm1Test::settingsAfterClose() {
  TPrivateSettings settings;
  {
    TModalAnswerer answerer;
    TWindow w(TWindow::Shown);
    w.Form->CheckBox1->setChecked(false);
    // Enter is not pressed after these edits, so the new texts are never plotted. Closing stores
    // what the fields show, blanks and the invalid 1.2.3 included, and does not check it, so no
    // message appears.
    w.Form->Edit1->setText("  Cos( x ) ");
    w.Form->EditN1->setText(" -5");
    w.Form->EditN4->setText("1.2.3");
    QVERIFY(w.Form->close());
    QVERIFY(answerer.Texts.isEmpty());
  }
  QCOMPARE(StoredValue("Function"), QString("  Cos( x ) "));
  QCOMPARE(StoredValue("XMin"), QString(" -5"));
  QCOMPARE(StoredValue("XMax"), QString("10"));
  QCOMPARE(StoredValue("YMin"), QString("-10"));
  QCOMPARE(StoredValue("YMax"), QString("1.2.3"));
  QCOMPARE(StoredValue("SetkaSet"), QString("0"));
  // In the file the values are the texts themselves.
  const QByteArray raw = settings.Raw();
  // Looks at the bytes of the file, because reading back through QSettings would also accept a
  // value written in one of its typed or escaped forms.
  QVERIFY2(raw.contains("\nXMax=10\n"), raw.constData());
  QVERIFY2(raw.contains("\nSetkaSet=0\n"), raw.constData());
  QVERIFY(!raw.contains('\0'));

  // The next start shows the same texts, and the refused range is refused again.
  TModalAnswerer answerer;
  TWindow again(TWindow::Created);
  QCOMPARE(again.Form->Edit1->text(), QString("  Cos( x ) "));
  QCOMPARE(again.Form->EditN1->text(), QString(" -5"));
  QVERIFY(!again.Form->CheckBox1->isChecked());
  // The blanks in the formula and in " -5" cause no complaint; the one message is about the 1.2.3
  // stored for YMax.
  QCOMPARE(answerer.Texts, QStringList{"Error in maximal Y"});
}

void TForm1Test::textsRoundTrip_data() {
  QTest::addColumn<QString>("text");
  // The rows use characters with a meaning in the settings format: commas separate list items, a
  // semicolon starts a comment, a backslash starts an escape, quotes enclose a value, and @
  // introduces a typed value. @Invalid() is the very text that QSettings writes for a value that
  // is not set.
  QTest::newRow("comma") << "a, b";
  QTest::newRow("commas without blanks") << "1,2,3";
  QTest::newRow("quotes") << "\"Sin(x)\" 'x'";
  QTest::newRow("backslashes") << "a\\b\\\\c\\";
  QTest::newRow("equals") << "x=1";
  QTest::newRow("semicolon") << "x;y";
  QTest::newRow("hash") << "#x";
  QTest::newRow("brackets of a section") << "[General]";
  QTest::newRow("at sign") << "@Invalid()";
  QTest::newRow("blanks around") << "  Sin(x)  ";
  QTest::newRow("non-ASCII") << "\u00c5ngstr\u00f6m \u03c0 \u4e2d";
  QTest::newRow("tab") << "a\tb";
  QTest::newRow("empty") << "";
}

void TForm1Test::textsRoundTrip() {
  QFETCH(QString, text);
  TPrivateSettings settings;
  {
    TModalAnswerer answerer;
    TWindow w(TWindow::Created);
    w.Form->Edit1->setText(text);
    // setText() does not pass through the typing filter, so the range field can hold any of these
    // texts too.
    w.Form->EditN3->setText(text);
    w.Form->close();
  }
  QCOMPARE(StoredValue("Function"), text);
  QSettings check(QSettings::NativeFormat, QSettings::UserScope, SettingsOrganization,
                  SettingsApplication);
  // The value must come back as one string. An unquoted "a, b" would be read as a list of two
  // items, which toString() turns into an empty text.
  QCOMPARE(check.value("YMin").typeId(), int(QMetaType::QString));
  // Several of the texts are refused when the next window plots them. The answerer closes those
  // boxes, and their wording does not matter here.
  TModalAnswerer answerer;
  TWindow again(TWindow::Created);
  QCOMPARE(again.Form->Edit1->text(), text);
  QCOMPARE(again.Form->EditN3->text(), text);
}

void TForm1Test::handEditedFile() {
  // Unquoted commas make QSettings read a list; the field still gets the one text.
  TPrivateSettings settings;
  // Opening a file for writing does not create its folder, so that has to exist first.
  QDir().mkpath(settings.Path() + "/" + SettingsOrganization);
  QFile file(settings.FileName());
  QVERIFY(file.open(QIODevice::WriteOnly));
  // QSettings reads this as the list "a" and "b", which must be joined again to "a, b". The keys
  // that are absent get their defaults silently, and the file does not count as damaged.
  file.write("[General]\nFunction=a, b\nXMin=-5\n");
  file.close();
  TModalAnswerer answerer;
  TWindow w(TWindow::Created);
  QCOMPARE(w.Form->Edit1->text(), QString("a, b"));
  QCOMPARE(w.Form->EditN1->text(), QString("-5"));
  QCOMPARE(w.Form->EditN2->text(), QString("10"));
  QCOMPARE(answerer.Texts, QStringList{"Impermissible symbol in function"});
}

// The cases run in a child, in a user namespace of its own that maps no user: there even root has
// no right to pass file modes by, so files and folders without the owner's read or write bits
// are closed to the child, whoever runs the test.
void TForm1Test::settingsUnreadableOrUnwritable() {
  const QString unshare = QStandardPaths::findExecutable("unshare");
  if (unshare.isEmpty()) QSKIP("unshare is not available");
  // A trial run of the same command: having unshare installed does not mean that the system lets
  // this user create a namespace. Any result but 0, a failed start included, skips the test.
  if (QProcess::execute(unshare, {"--user", "true"}) != 0)
    QSKIP("this system allows no user namespace");
  // The execute bits let the child pass through the folder and reach the file. Without them the
  // folder itself would be closed and both cases would fail in the same way.
  constexpr QFile::Permissions readOnlyFolder =
      QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther;
  constexpr QFile::Permissions openFolder = readOnlyFolder | QFile::WriteOwner;
  for (const char* which : {"unreadable", "unwritable"}) {
    QTemporaryDir home("/tmp/curvana-test-XXXXXX");
    const QString folder = home.path() + "/config/" + SettingsOrganization;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Serves two purposes: it tells the child that it is the child, and where its home is.
    env.insert(UnprivilegedCase, home.path());
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.path() + "/config");
    env.insert("XDG_RUNTIME_DIR", home.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    child.setProcessEnvironment(env);
    child.setWorkingDirectory(home.path());
    // The child can read none of the settings, or write none of them.
    QVERIFY(QDir(home.path()).mkpath(QString("config/") + SettingsOrganization));
    QFile conf(home.path() + "/config/" + SettingsRelativePath());
    QVERIFY(conf.open(QIODevice::WriteOnly));
    conf.write("[General]\nFunction=Cos(x)\n");
    conf.close();
    // No bits at all for the unreadable case; for the other, reading is allowed and writing is
    // not.
    QVERIFY(conf.setPermissions(QString(which) == "unreadable"
                                    ? QFile::Permissions()
                                    : QFile::ReadOwner | QFile::ReadOther));
    // The folders are closed last, after the file has been put in. Closing the file alone would
    // not be enough, since whoever may write to the folder can put a new file in the old one's
    // place.
    QVERIFY(QFile::setPermissions(folder, readOnlyFolder));
    QVERIFY(QFile::setPermissions(home.path(), readOnlyFolder));
    // Starts this same program again with the argument "function:row", which limits the child to
    // one row of unprivilegedCase().
    child.start(unshare, {"--user", QCoreApplication::applicationFilePath(),
                          "unprivilegedCase:" + QString(which)});
    const bool finished = child.waitForFinished(60000);
    // Done before the first check, because a failing QVERIFY leaves the function at once, and a
    // folder without the owner's write bit could not be emptied afterwards.
    QFile::setPermissions(home.path(), openFolder);  // so that the folder can be removed
    QFile::setPermissions(folder, openFolder);
    QVERIFY(finished);
    const QByteArray output = child.readAllStandardOutput() + child.readAllStandardError();
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             output.constData());
    // The exit code alone proves little, since a skipped test also ends with 0. The line with the
    // row's name shows that the case really ran and passed.
    QVERIFY2(output.contains("PASS   : TForm1Test::unprivilegedCase(" + QByteArray(which)),
             output.constData());
  }
}

void TForm1Test::unprivilegedCase_data() {
  QTest::addColumn<bool>("unreadable");
  // The row names must match the words that the parent puts on the child's command line.
  QTest::newRow("unreadable") << true;
  QTest::newRow("unwritable") << false;
}

void TForm1Test::unprivilegedCase() {
  QFETCH(bool, unreadable);
  const QString home = qEnvironmentVariable(UnprivilegedCase);
  if (home.isEmpty()) QSKIP("runs in the child of settingsUnreadableOrUnwritable");
  const QString file = home + "/config/" + SettingsRelativePath();
  TModalAnswerer answerer;
  auto w = std::make_unique<TWindow>(TWindow::Created);
  if (unreadable) {
    // An unreadable file leads to one message and the default settings, which then plot without a
    // further complaint.
    QCOMPARE(answerer.Texts, QStringList{"Cannot read the settings file " + file +
                                         "; the default settings are used."});
    QCOMPARE(w->Form->Edit1->text(), QString("Sin(x)"));
    QVERIFY(w->Unit().FormulaValid());
  } else {
    QVERIFY(answerer.Texts.isEmpty());
    QCOMPARE(w->Form->Edit1->text(), QString("Cos(x)"));
  }
  // Clears the message of the start, so that the list compared after closing holds the writing
  // error alone.
  answerer.Texts.clear();
  // Changes the formula so that this session has something new to store. The failure to write it
  // is reported in both cases, and the window still closes.
  w->Form->Edit1->setText("Sin(x)+1");
  w->Form->close();
  QCOMPARE(answerer.Texts, QStringList{"Cannot write the settings file " + file +
                                       "; the settings of this session are not saved."});
}

void TForm1Test::damagedSettings_data() {
  QTest::addColumn<QByteArray>("damaged");
  // These values all differ from the defaults, so one taken over from a damaged file would show up
  // in the fields.
  const QByteArray others = "XMin=-5\nXMax=5\nYMin=-1\nYMax=1\nSetkaSet=0\n";
  // The quote is never closed, so the lines after it cannot be trusted to be keys of their own.
  QTest::newRow("unterminated quote") << "[General]\nFunction=\"sin(x)*2\n" + others;
  QTest::newRow("format error") << "[General\nFunction=Cos(x)\n" + others;
  // The fixed seed gives the same 4096 bytes in every run, so a failure can be repeated.
  std::mt19937 random(8);
  QByteArray garbage;
  for (int i = 0; i < 4096; ++i) garbage.append(char(random()));
  QTest::newRow("binary garbage") << garbage;
  QTest::newRow("zero bytes") << QByteArray(4096, '\0');
  // The byte FF does not occur in valid UTF-8 at all. In the next row C3 opens a two-byte
  // character, and the file ends before its second byte.
  QTest::newRow("invalid UTF-8") << "[General]\nFunction=Cos(x)\xff\n" + others;
  QTest::newRow("UTF-8 cut off at the end") << "[General]\n" + others + "Function=Cos(x)\xc3";
  // The last three rows can be read as a settings file but are not one the program writes: a key
  // it does not know, its own keys under another group, and a byte array where a text belongs. One
  // such entry makes the whole file count as damaged.
  QTest::newRow("unknown key") << "[General]\nFunction=Cos(x)\nColour=red\n" + others;
  QTest::newRow("key in another group") << "[General]\nFunction=Cos(x)\n[Window]\n" + others;
  QTest::newRow("value of another type") << "[General]\nFunction=@ByteArray(Cos(x))\n" + others;
}

void TForm1Test::damagedSettings() {
  QFETCH(QByteArray, damaged);
  TPrivateSettings settings;
  const QString name = settings.FileName();
  const QString kept = name + ".damaged";
  QDir().mkpath(settings.Path() + "/" + SettingsOrganization);
  // An older copy already lies under the name for the damaged file, so the test also covers
  // replacing it. Each QFile is closed at the end of its round, before a window reads the file.
  for (const auto& [file, content] : {std::pair{name, damaged}, {kept, QByteArray("older")}}) {
    QFile write(file);
    QVERIFY(write.open(QIODevice::WriteOnly));
    write.write(content);
  }
  {
    TModalAnswerer answerer;
    TWindow w(TWindow::Created);
    QCOMPARE(answerer.Texts, QStringList{"The settings file " + name +
                                         " is damaged; the default settings are used, and the "
                                         "damaged file is kept as " +
                                         kept + " when the window closes."});
    QCOMPARE(w.Form->Edit1->text(), QString("Sin(x)"));
    QCOMPARE(w.Form->EditN1->text(), QString("-10"));
    QCOMPARE(w.Form->EditN4->text(), QString("10"));
    QVERIFY(w.Form->CheckBox1->isChecked());
    QVERIFY(w.Unit().FormulaValid());
    // While the window is open the damaged file stays where it was, byte for byte; it is moved
    // aside when the window closes.
    QCOMPARE(settings.Raw(), damaged);
    w.Form->Edit1->setText("Cos(x)");
    w.Form->close();
    // Still the one message from the start, so closing has added none.
    QCOMPARE(answerer.Texts.size(), 1);
  }
  QCOMPARE(ReadBack(kept), damaged);
  // The new file holds this session's texts alone, and the next start reads them silently.
  QSettings check(QSettings::NativeFormat, QSettings::UserScope, SettingsOrganization,
                  SettingsApplication);
  // A leftover such as Colour, carried over from the damaged file, would raise the count.
  QCOMPARE(check.allKeys().size(), 7);
  TModalAnswerer answerer;
  TWindow again(TWindow::Created);
  QVERIFY(answerer.Texts.isEmpty());
  QCOMPARE(again.Form->Edit1->text(), QString("Cos(x)"));
  QCOMPARE(again.Form->EditN1->text(), QString("-10"));
}

void TForm1Test::damagedSettingsCannotBeKept() {
  // A folder where the copy belongs: nothing is stored, and the damaged file stays as it was.
  TPrivateSettings settings;
  const QString name = settings.FileName();
  const QString kept = name + ".damaged";
  // The folder with something inside can be neither replaced by a file nor removed as empty.
  // Making this path also creates the settings folder above it.
  QVERIFY(QDir().mkpath(kept + "/inside"));
  const QByteArray damaged = "[General]\nFunction=Cos(x)\nColour=red\n";
  {
    QFile write(name);
    QVERIFY(write.open(QIODevice::WriteOnly));
    write.write(damaged);
  }
  TModalAnswerer answerer;
  TWindow w(TWindow::Created);
  QCOMPARE(answerer.Texts.size(), 1);
  // Leaves room for the message of the close, which is the one under test from here on.
  answerer.Texts.clear();
  w.Form->close();
  QCOMPARE(answerer.Texts, QStringList{"Cannot keep the damaged settings file " + name + " as " +
                                       kept + "; the settings of this session are not saved."});
  QCOMPARE(settings.Raw(), damaged);
  QVERIFY(QFileInfo(kept).isDir());
}

void TForm1Test::generalErrorReport() {
  TPrivateSettings settings;
  TWindow w(TWindow::Shown);
  {
    TModalAnswerer answerer;
    // 1e39 is an ordinary number for the text check and fits a double, but it is beyond the
    // largest float of about 3.4e38. It therefore passes the refusals and ends in the general
    // error report.
    w.Form->EditN1->setText("1e39");
    w.Enter(w.Form->EditN1);
    QCOMPARE(answerer.Texts, QStringList{"Floating point overflow"});
    QVERIFY(!w.Unit().FormulaValid());
    QVERIFY(IsEmptyDiagram(w.Picture()));
  }
  // The window goes on with the next event.
  TModalAnswerer answerer;
  w.Form->EditN1->setText("-10");
  // The same window plots again after the error, so no state of the failed attempt may stay
  // behind.
  w.Enter(w.Form->Edit1);
  QVERIFY(answerer.Texts.isEmpty());
  QVERIFY(w.Unit().FormulaValid());
}

void TForm1Test::generalErrorReportAtCreate() {
  TPrivateSettings settings;
  // The same kind of error, this time out of FormCreate(): it is reported there, and the window
  // can still be shown afterwards.
  settings.Store({{"YMax", "-1e40"}});
  TModalAnswerer answerer;
  TWindow w(TWindow::Created);
  QCOMPARE(answerer.Texts, QStringList{"Floating point overflow"});
  w.Show();
  QVERIFY(w.Form->isVisible());
}

void TForm1Test::applicationReportsEscapingErrors() {
  QCOMPARE(QApplication::applicationName(), QString("Curvana"));
  // An event handler outside the window's own, whose error would otherwise cross the loop.
  class TThrowing : public QObject {
   protected:
    bool event(QEvent* event) override {
      // Qt does not support exceptions that pass through its event loop, so this one has to be
      // caught in the application's notify() and shown as a message.
      if (event->type() == QEvent::User) throw std::runtime_error("Cannot do that");
      return QObject::event(event);
    }
  } throwing;
  TModalAnswerer answerer;
  // Posted and not sent, so that the event is delivered by the loop. The queue owns the event and
  // deletes it.
  QCoreApplication::postEvent(&throwing, new QEvent(QEvent::User));
  QTRY_COMPARE(answerer.Texts, QStringList{"Cannot do that"});
}

void TForm1Test::derivativeButton() {
  TPrivateSettings settings;
  TModalAnswerer answerer;
  TWindow w(TWindow::Shown);
  QTest::mouseClick(w.Form->Button3, Qt::LeftButton);
  QVERIFY(w.Unit().DerivativeShown());
  for (int column = PlotLeft + 10; column < PlotRight; column += 41)
    QVERIFY(DerivativeOfSineAt(w.Picture(), column));
  // Kept as a separate bitmap to compare with the picture after the second click: pressing
  // Derivative again must not add or change anything.
  const TBitmap once = w.Picture();
  QTest::mouseClick(w.Form->Button3, Qt::LeftButton);
  QVERIFY(SamePicture(once, w.Picture()));
  // The unit's picture changes at once, but the widget follows with its next paint, so the
  // comparison waits for it.
  QTRY_VERIFY(ShowsPicture(*w.Form));

  // After a refused input Derivative does nothing.
  w.Form->Edit1->setText("Sin[x]");
  w.Enter(w.Form->Edit1);
  const TBitmap refused = w.Picture();
  QTest::mouseClick(w.Form->Button3, Qt::LeftButton);
  QVERIFY(SamePicture(refused, w.Picture()));
  QCOMPARE(answerer.Texts, QStringList{"Impermissible symbol in function"});
}

void TForm1Test::setkaSwitch() {
  TPrivateSettings settings;
  TModalAnswerer answerer;
  TWindow w(TWindow::Shown);
  QTest::mouseClick(w.Form->Button3, Qt::LeftButton);
  QTest::mouseClick(w.Form->CheckBox1, Qt::LeftButton);
  QVERIFY(!w.Form->CheckBox1->isChecked());
  QCOMPARE(CountColour(w.Picture(), clGray), 0);
  QVERIFY(w.Unit().DerivativeShown());
  QVERIFY(DerivativeOfSineAt(w.Picture(), 250));
  // The keyboard works the switch as well.
  w.Form->CheckBox1->setFocus();
  QTest::keyClick(w.Form->CheckBox1, Qt::Key_Space);
  QVERIFY(w.Form->CheckBox1->isChecked());
  QVERIFY(CountColour(w.Picture(), clGray) > 0);

  // After the formula was edited to a refused one: its message, and the stored derivative.
  w.Form->Edit1->setText("Sin[x]");
  // The formula was changed without Enter, yet the switch plots from the fields and so meets the
  // refused text. The blue curve goes, while the derivative stored from the last good formula is
  // drawn again.
  QTest::mouseClick(w.Form->CheckBox1, Qt::LeftButton);
  QCOMPARE(answerer.Texts, QStringList{"Impermissible symbol in function"});
  QCOMPARE(CountColour(w.Picture(), clBlue), 0);
  QVERIFY(DerivativeOfSineAt(w.Picture(), 250));
}

void TForm1Test::saveDialog() {
  // The real dialog: its set-up, a name typed into it, and the name it offers next time. What
  // the command does with a chosen name (the extension, replacing, errors) is tested through
  // the view stand-in. The folder is empty when the name is typed, so the dialog has no file
  // to select in its place.
  TPrivateSettings settings;
  QTemporaryDir dir;
  TWindow w(TWindow::Shown);
  TModalAnswerer answerer;
  // The name is given without an extension; the chosen filter supplies .bmp, as the folder listing
  // below shows.
  answerer.SaveName = dir.filePath("plot");
  // The dialog is modal, so the click returns when the answerer has dealt with it and the saving
  // is over.
  QTest::mouseClick(w.Form->Button2, Qt::LeftButton);
  QCOMPARE(answerer.Dialogs.size(), 1);
  const TModalAnswerer::TFileDialog& first = answerer.Dialogs[0];
  QCOMPARE(first.Filters, (QStringList{"Bitmap files (*.bmp)", "PNG images (*.png)",
                                        "SVG drawings (*.svg)"}));
  QCOMPARE(first.SelectedFilter, QString("Bitmap files (*.bmp)"));
  QCOMPARE(first.AcceptMode, QFileDialog::AcceptSave);
  QCOMPARE(first.FileMode, QFileDialog::AnyFile);
  // The command asks before replacing, once it knows the name with its extension.
  QVERIFY(first.Options & QFileDialog::DontConfirmOverwrite);
  // Nothing has been saved yet in this window, so there is no name to offer.
  QCOMPARE(first.Offered, QString());
  QVERIFY(first.Accepted);
  QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"plot.bmp"});
  const QByteArray saved = ReadBack(dir.filePath("plot.bmp"));
  // A bitmap file starts with the letters BM.
  QCOMPARE(saved.left(2), QByteArray("BM"));

  // The next use offers the name chosen last, in its folder; cancelling it does nothing.
  QTest::mouseClick(w.Form->Button3, Qt::LeftButton);
  // An empty name makes the answerer cancel the dialog.
  answerer.SaveName.clear();
  QTest::mouseClick(w.Form->Button2, Qt::LeftButton);
  QCOMPARE(answerer.Dialogs.size(), 2);
  // The name is offered without its extension, so that choosing another filter does not lead to
  // something like plot.bmp.svg.
  QCOMPARE(answerer.Dialogs[1].Offered, QString("plot"));
  QCOMPARE(QDir(answerer.Dialogs[1].Folder), QDir(dir.path()));
  QVERIFY(!answerer.Dialogs[1].Accepted);
  QCOMPARE(ReadBack(dir.filePath("plot.bmp")), saved);

  // The filter chosen in the dialog decides the format, and the next use offers it again.
  answerer.SaveName = dir.filePath("vector");
  answerer.SaveFilter = "SVG drawings (*.svg)";
  QTest::mouseClick(w.Form->Button2, Qt::LeftButton);
  // Dialogs 0 and 2 save and dialogs 1 and 3 are cancelled. The last one is opened just to see
  // what it offers after the SVG was saved.
  answerer.SaveName.clear();
  answerer.SaveFilter.clear();
  QTest::mouseClick(w.Form->Button2, Qt::LeftButton);
  QCOMPARE(answerer.Dialogs.size(), 4);
  QVERIFY(answerer.Dialogs[2].Accepted);
  QCOMPARE(ReadBack(dir.filePath("vector.svg")).left(5), QByteArray("<?xml"));
  QCOMPARE(answerer.Dialogs[3].Offered, QString("vector"));
  QCOMPARE(answerer.Dialogs[3].SelectedFilter, QString("SVG drawings (*.svg)"));
  QVERIFY(answerer.Texts.isEmpty());
}

void TForm1Test::replaceQuestion() {
  TPrivateSettings settings;
  TWindow w;
  for (const bool replace : {false, true}) {
    TModalAnswerer answerer;
    answerer.ReplaceAnswer = replace;
    // The question depends on the name alone, so no file is needed and none is touched; the answer
    // is returned to the caller as it was given.
    QCOMPARE(w.Form->ConfirmReplace("/home/me/plot.bmp"), replace);
    QCOMPARE(answerer.Texts,
             QStringList{"/home/me/plot.bmp already exists.\nDo you want to replace it?"});
  }
}

void TForm1Test::printAndClose() {
  TPrivateSettings settings;
  // The stand-in records its arguments, and, once the test lets it go as it closes the window,
  // whether the file is still there.
  TStandInLp lp(
      "dir=\"$(dirname \"$0\")\"; rec=\"$dir/record\"\n"
      "for a in \"$@\"; do echo \"arg:$a\" >> \"$rec\"; done\n"
      "i=0; while [ ! -e \"$dir/release\" ] && [ $i -lt 3000 ]; do sleep 0.01; i=$((i+1)); done\n"
      "for a in \"$@\"; do last=\"$a\"; done\n"
      "if [ -f \"$last\" ]; then echo still-there >> \"$rec\"; else echo gone >> \"$rec\"; fi");
  TModalAnswerer answerer;
  TWindow w(TWindow::Shown);
  QTest::mouseClick(w.Form->Button1, Qt::LeftButton);
  const QString printed = QString::fromStdString(w.Unit().PrintFileName());
  QVERIFY(QFile::exists(printed));
  // The "--" ends lp's options, so a file name that begins with a dash cannot be taken for one.
  QCOMPARE(lp.WaitForRecord(2), (QStringList{"arg:--", "arg:" + printed}));
  // Closing right after Print lets the job finish reading, then removes the file.
  QVERIFY(QFile(lp.FilePath("release")).open(QIODevice::WriteOnly));
  w.Form->close();
  QVERIFY(!QFile::exists(printed));
  // The script writes its third line after its wait, so "still-there" proves that the file
  // outlived the reading, while the check above proves that it is gone once close() has returned.
  QCOMPARE(lp.WaitForRecord(3).value(2), QString("still-there"));
  QVERIFY(answerer.Texts.isEmpty());
}

void TForm1Test::printWithoutLp() {
  TPrivateSettings settings;
  TStandInLp noLp(QString(), false);
  TModalAnswerer answerer;
  TWindow w(TWindow::Shown);
  QTest::mouseClick(w.Form->Button1, Qt::LeftButton);
  QCOMPARE(answerer.Texts,
           QStringList{"Printing is not available: the lp command was not found"});
  // A failed print must not get in the way of closing, which still stores the settings.
  w.Form->close();
  QVERIFY(QFile::exists(settings.FileName()));
}

void TForm1Test::printFailureShown() {
  TPrivateSettings settings;
  // The script succeeds until a file named fail lies beside it, so one window sees both a good and
  // a bad print.
  TStandInLp lp(
      "if [ -e \"$(dirname \"$0\")/fail\" ]; then\n"
      "  echo 'lp: Error - No default destination.' >&2\n  exit 1\nfi");
  TModalAnswerer answerer;
  TWindow w(TWindow::Shown);
  QTest::mouseClick(w.Form->Button1, Qt::LeftButton);
  // The first command has to be over before the file is created, or it might still find the file
  // and fail as well.
  QTRY_COMPARE_WITH_TIMEOUT(w.Unit().RunningPrintCommands(), 0, 60000);
  QVERIFY(answerer.Texts.isEmpty());
  QVERIFY(QFile(lp.FilePath("fail")).open(QIODevice::WriteOnly));
  QTest::mouseClick(w.Form->Button1, Qt::LeftButton);
  // The command ends some time after the click, so its message comes through the event loop. It is
  // made of "Printing failed: " and what the command wrote to its error output.
  QTRY_COMPARE_WITH_TIMEOUT(answerer.Texts,
                            QStringList{"Printing failed: lp: Error - No default destination."},
                            60000);
  QVERIFY(w.Form->isVisible());
  w.Form->close();
}

namespace {

// Runs a callback when the watched widget is hidden.
class TOnHide : public QObject {
 public:
  explicit TOnHide(std::function<void()> callback) : callback_(std::move(callback)) {}
  // The callback is taken out of the member before it is called, so it runs once even if a second
  // hide event arrives, also from within the callback. Returning false lets the widget handle the
  // event as usual.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Hide && callback_) std::exchange(callback_, nullptr)();
    return false;
  }

 private:
  std::function<void()> callback_;
};

}  // namespace

void TForm1Test::closeHidesBeforePrintGrace() {
  // The stand-in reads its file until the test lets it go, which it does when the window is
  // hidden: only a window hidden before the grace is waited out lets it finish with its file.
  TPrivateSettings settings;
  TStandInLp lp(
      "dir=\"$(dirname \"$0\")\"\necho started >> \"$dir/record\"\n"
      "i=0; while [ ! -e \"$dir/release\" ] && [ $i -lt 3000 ]; do sleep 0.01; i=$((i+1)); done\n"
      "for a in \"$@\"; do last=\"$a\"; done\n"
      "if [ -f \"$last\" ]; then echo still-there >> \"$dir/record\"; else echo gone >> \"$dir/record\"; fi");
  TModalAnswerer answerer;
  TWindow w(TWindow::Shown);
  QTest::mouseClick(w.Form->Button1, Qt::LeftButton);
  const QString printed = QString::fromStdString(w.Unit().PrintFileName());
  // Waits until the script is running. Closing earlier could find no command that still has its
  // file open.
  QCOMPARE(lp.WaitForRecord(1), QStringList{"started"});

  // All three start as false, so the checks fail if the window is never hidden.
  bool hidden = false;
  bool fileThereWhenHidden = false;
  bool settingsStoredWhenHidden = false;
  TOnHide onHide([&] {
    hidden = true;
    // At this moment the script still waits for its release, so the file must be there, and the
    // settings must already be written. Creating "release" then lets the script go on while
    // close() waits for it.
    fileThereWhenHidden = QFile::exists(printed);
    settingsStoredWhenHidden = QFile::exists(settings.FileName());
    QFile(lp.FilePath("release")).open(QIODevice::WriteOnly);
  });
  w.Form->installEventFilter(&onHide);
  w.Form->close();
  QVERIFY(hidden);
  QVERIFY(fileThereWhenHidden);
  QVERIFY(settingsStoredWhenHidden);
  QVERIFY(!w.Form->isVisible());
  // Had the window been hidden after the wait, the script would not have been released during it,
  // and the record would not end in "still-there".
  QCOMPARE(lp.WaitForRecord(2), (QStringList{"started", "still-there"}));
  QVERIFY(!QFile::exists(printed));
  QCOMPARE(w.Unit().RunningPrintCommands(), 0);
  QVERIFY(answerer.Texts.isEmpty());
}

namespace {

// The files whose writing is to meet a signal: the first flush to disk of a temporary file
// ".NAME.XXXXXXXX" raises SIGTERM before it goes on, as a signal that comes in the middle of a
// save would, and the name moves to SignalledAt. The program's own fdatasync stands in for the C
// library's, which it calls through.
std::vector<std::string> SignalAtSync;
std::vector<std::string> SignalledAt;

}  // namespace

extern "C" int fdatasync(int descriptor) {
  // Looked up once. RTLD_NEXT skips this definition and finds the next one, the C library's;
  // calling fdatasync by name here would call this function again.
  static auto* const real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fdatasync"));
  char path[PATH_MAX] = {};
  const std::string link = "/proc/self/fd/" + std::to_string(descriptor);
  // readlink() does not terminate what it writes. The buffer starts as zeros and its last byte is
  // kept free, so the path ends properly. If the link cannot be read, the flush goes through as
  // usual.
  if (readlink(link.c_str(), path, sizeof path - 1) > 0) {
    const std::string name = path;
    // Where there is no slash, rfind() gives npos, and npos + 1 wraps to 0, which keeps the whole
    // name.
    const std::string base = name.substr(name.rfind('/') + 1);
    for (auto it = SignalAtSync.begin(); it != SignalAtSync.end(); ++it) {
      // For plot.bmp the temporary file's name begins with ".plot.bmp.", while the finished file
      // has no leading dot and does not match. With an empty list, as in the other tests, nothing
      // matches.
      if (base.starts_with("." + *it + ".")) {
        // The name is copied before erase() makes the iterator invalid, and it leaves the list
        // before the signal is raised, so a later flush of the same file raises none. The break is
        // needed for the same reason: the loop cannot go on with that iterator.
        SignalledAt.push_back(*it);
        SignalAtSync.erase(it);
        std::raise(SIGTERM);
        break;
      }
    }
  }
  return real(descriptor);
}

// A signal that comes while Save, or the settings writing at close, is writing its file: the
// write goes on to its end, whole, and leaves no temporary file; the window closes afterwards.
void TForm1Test::signalWaitsForSaveAndSettings() {
  TPrivateSettings settings;
  QTemporaryDir pictures;
  const QString picture = pictures.filePath("plot.bmp");
  const std::string settingsName = QFileInfo(settings.FileName()).fileName().toStdString();
  TModalAnswerer answerer;
  answerer.SaveName = picture;
  TWindow w(TWindow::Shown);
  // The handlers must be in place before the first save, as an unhandled SIGTERM would end the
  // test program. The cast holds because main() makes a TApplication.
  static_cast<TApplication*>(QCoreApplication::instance())->CloseOnSignals(*w.Form);
  // Hidden entries are listed too, because the temporary files begin with a dot and would
  // otherwise be missed.
  const auto names = [](const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
  };
  QStringList picturesWhenHidden;
  // Looks into the folder at the moment the window goes: the picture must already be there under
  // its final name, with no temporary file beside it.
  TOnHide onHide([&] { picturesWhenHidden = names(pictures.path()); });
  w.Form->installEventFilter(&onHide);
  SignalAtSync = {"plot.bmp", settingsName};
  SignalledAt.clear();
  // The first signal comes inside this click, during the save. The window closes from the event
  // loop afterwards, and writing the settings then meets the second signal.
  QTest::mouseClick(w.Form->Button2, Qt::LeftButton);
  QTRY_VERIFY(!w.Form->isVisible());
  // Both names, in this order, show that each of the two writes was really interrupted; otherwise
  // the checks below would prove nothing.
  QCOMPARE(SignalledAt, (std::vector<std::string>{"plot.bmp", settingsName}));
  QCOMPARE(picturesWhenHidden, QStringList{"plot.bmp"});
  // The image loads and has its full size, so the interrupted write was finished.
  QCOMPARE(QImage(picture).size(), QSize(DiagramWidth, DiagramHeight));
  QCOMPARE(names(QFileInfo(settings.FileName()).path()),
           QStringList{QString::fromStdString(settingsName)});
  QCOMPARE(StoredValue("Function"), QString("Sin(x)"));
  QCOMPARE(StoredValue("SetkaSet"), QString("1"));
  QVERIFY(answerer.Texts.isEmpty());
}

void TForm1Test::firstPlotDrawnEarly_data() {
  QTest::addColumn<QByteArray>("file");  // the settings file; empty: none
  QTest::addColumn<bool>("adopted");
  QTest::addColumn<QString>("message");  // the one message expected; empty: none, or any
  QTest::newRow("first run") << QByteArray() << true << QString();
  QTest::newRow("stored texts, grid off")
      << QByteArray("[General]\nFunction=Sin(x) * x/2\nXMin=-5\nXMax=  5\nYMin=-3\nYMax=3.5\n"
                    "SetkaSet=0\n")
      << true << QString();
  QTest::newRow("points of interest")
      << QByteArray("[General]\nFunction=Tg(x)\nYMin=-5\nYMax=5\nPointsOfInterest=1\n") << true
      << QString();
  QTest::newRow("refused formula") << QByteArray("[General]\nFunction=Sin[x]\n") << false
                                   << QString("Impermissible symbol in function");
  QTest::newRow("refused range") << QByteArray("[General]\nXMin=5\nXMax=5\n") << false
                                 << QString("XMin >= XMax");
  QTest::newRow("error escaping the update") << QByteArray("[General]\nYMax=-1e40\n") << false
                                            << QString("Floating point overflow");
  // The length is given because the text holds a zero byte, at which the constructor would
  // otherwise stop: 10 bytes for the group line, 15 for the formula line and the zero make 26. The
  // message column stays empty, as the message names a path that differs from run to run.
  QTest::newRow("damaged file") << QByteArray("[General]\nFunction=Sin(x)\0\n", 26) << false
                                << QString();
}

// The first plot drawn off the window's thread while Qt starts stands for FormCreate's own only
// where it gives the same: the same picture and drawing calls, fields, state and messages, the
// messages still in FormCreate, before the window is shown.
void TForm1Test::firstPlotDrawnEarly() {
  QFETCH(QByteArray, file);
  QFETCH(bool, adopted);
  QFETCH(QString, message);
  TPrivateSettings settings;
  // With no bytes nothing is written, so the row starts with no settings file at all.
  if (!file.isEmpty()) {
    QVERIFY(QDir().mkpath(QFileInfo(settings.FileName()).path()));
    QFile stored(settings.FileName());
    QVERIFY(stored.open(QIODevice::WriteOnly));
    QCOMPARE(stored.write(file), file.size());
  }
  // Take() gives a plot for the rows that draw without a message and null for the others, where
  // FormCreate() has to do the work itself and report.
  QCOMPARE(TFirstPlot(ReadStoredSettings()).Take() != nullptr, adopted);

  TModalAnswerer answerer;
  // The window without a first plot is the reference for all that follows.
  TForm1 own;
  own.FormCreate();
  const QStringList messages = answerer.Texts;
  answerer.Texts.clear();
  TFirstPlot first(ReadStoredSettings());
  TForm1 early(first);
  // Making a window from the first plot must not bring up a box; whatever there is to say waits
  // for FormCreate().
  QVERIFY(answerer.Texts.isEmpty());
  early.FormCreate();
  QCOMPARE(answerer.Texts, messages);
  // A plot is adopted in just those rows where the reference window had nothing to report.
  QCOMPARE(messages.isEmpty(), adopted);
  if (!message.isEmpty()) QCOMPARE(messages, QStringList{message});

  // A failing check inside the lambda leaves the lambda alone; the test goes on, but is still
  // counted as failed.
  const auto same = [&] {
    TExploreUnit& a = own.Unit();
    TExploreUnit& b = early.Unit();
    QVERIFY(SamePicture(a.DiagramImage1().Picture(), b.DiagramImage1().Picture()));
    // The SVG is made from the drawing calls, so it tells apart two pictures that have equal
    // pixels but were drawn differently.
    QVERIFY(a.DiagramImage1().Canvas().Encode(TPictureFormat::Svg) ==
            b.DiagramImage1().Canvas().Encode(TPictureFormat::Svg));
    for (const TField field : {TField::Edit1, TField::EditN1, TField::EditN2, TField::EditN3,
                               TField::EditN4})
      QVERIFY(own.FieldText(field) == early.FieldText(field));
    QCOMPARE(early.CheckBox1->isChecked(), own.CheckBox1->isChecked());
    QCOMPARE(b.FormulaValid(), a.FormulaValid());
    QCOMPARE(b.DerivativeShown(), a.DerivativeShown());
    QVERIFY(b.ShownView() == a.ShownView());
    QVERIFY(b.PlottedFormula() == a.PlottedFormula());
    QCOMPARE(b.ViewNumber(), a.ViewNumber());
    QCOMPARE(b.History().Size(), a.History().Size());
    QCOMPARE(b.CanGoBack(), a.CanGoBack());
    QCOMPARE(b.PointsOfInterest(), a.PointsOfInterest());
    QCOMPARE(b.ShownAnalysis().has_value(), a.ShownAnalysis().has_value());
    QCOMPARE(early.CoordinatesLabel->text(), own.CoordinatesLabel->text());
  };
  same();
  if (own.Unit().PointsOfInterest()) {
    // The analysis arrives later through the event loop and at its own pace in each window, so
    // both must have it before they are compared again.
    QTRY_VERIFY_WITH_TIMEOUT(own.Unit().ShownAnalysis() && early.Unit().ShownAnalysis(), 30000);
    same();
  }
  // What follows the start works on the same state too.
  own.Button3->click();
  early.Button3->click();
  same();
  own.CheckBox1->click();
  early.CheckBox1->click();
  same();
  // The clicks on the button and the switch have added no message, even in the rows where the plot
  // was refused at the start.
  QCOMPARE(answerer.Texts, messages);
}

// The points of interest are analysed once the window's first frame is painted; a window that
// goes before it, with the analysis waiting, does not wait for that frame.
void TForm1Test::analysisAfterTheFirstFrame() {
  TPrivateSettings settings;
  settings.Store({{"PointsOfInterest", "1"}});
  {
    // This window is never shown, so its first frame never comes. Its destructor has to return
    // with the analysis still waiting.
    TForm1 gone;
    gone.FormCreate();
  }
  TForm1 shown;
  class TPaintSeen : public QObject {
   public:
    bool Seen = false;
    bool eventFilter(QObject*, QEvent* event) override {
      // Once set, the flag stays set whatever events follow.
      Seen = Seen || event->type() == QEvent::Paint;
      return false;
    }
  } paint;
  // Installed before FormCreate(), so that no paint event can slip by unseen.
  shown.installEventFilter(&paint);
  shown.FormCreate();
  shown.show();
  QTRY_VERIFY_WITH_TIMEOUT(shown.Unit().ShownAnalysis().has_value(), 30000);
  // The analysis is there, so the frame that it waits for must have been painted before it.
  QVERIFY(paint.Seen);
}

// The window never waits for the first plot's thread: made while the plot is under way it draws
// its own and the thread's is dropped, made after it takes the thread's; both give what a window
// without a first plot gives, and the plot's error still comes in FormCreate.
void TForm1Test::firstPlotNotAwaited() {
  // One formula that plots and one that is refused, so both a picture and a message go through
  // both timings.
  for (const QString function : {"Sin(x) * x/2", "Sin[x]"}) {
    TPrivateSettings settings;
    settings.Store({{"Function", function}, {"XMin", "-4"}, {"SetkaSet", "0"}});
    TModalAnswerer answerer;
    TForm1 own;
    own.FormCreate();
    const QStringList messages = answerer.Texts;
    for (const bool drawn : {false, true}) {
      answerer.Texts.clear();
      TFirstPlot first(ReadStoredSettings());
      // With drawn set, the thread's plot is finished before the window is made. Otherwise the
      // window follows at once, normally while the plot is still under way.
      if (drawn) QTRY_VERIFY(first.Drawn());
      TForm1 early(first);
      QVERIFY(answerer.Texts.isEmpty());
      early.FormCreate();
      // The reference window's messages, in the same number and order, whichever way the plot was
      // obtained.
      QCOMPARE(answerer.Texts, messages);
      QVERIFY(SamePicture(own.Unit().DiagramImage1().Picture(),
                          early.Unit().DiagramImage1().Picture()));
      for (const TField field : {TField::Edit1, TField::EditN1, TField::EditN2, TField::EditN3,
                                 TField::EditN4})
        QVERIFY(own.FieldText(field) == early.FieldText(field));
      QCOMPARE(early.CheckBox1->isChecked(), own.CheckBox1->isChecked());
      QCOMPARE(early.Unit().FormulaValid(), own.Unit().FormulaValid());
      QCOMPARE(early.Unit().ViewNumber(), own.Unit().ViewNumber());
      QCOMPARE(early.Unit().History().Size(), own.Unit().History().Size());
    }
  }
}

// The tests run under the program's own application object, whose notify() is under test too.
int main(int argc, char** argv) {
  TForm1Test::initMain();
  // The arguments go to the test runner as well, which is how the child started by
  // settingsUnreadableOrUnwritable() is told its one case.
  TApplication application(argc, argv);
  // Fixes the resolution that font sizes are worked out with, so that text measures do not depend
  // on the screen.
  application.setAttribute(Qt::AA_Use96Dpi, true);
  TForm1Test test;
  QTEST_SET_MAIN_SOURCE_PATH
  return QTest::qExec(&test, argc, argv);
}

#include "form1_test.moc"
