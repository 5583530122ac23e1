// What the tests of the real window share: the window, opened as far as each test needs, and
// the answerer of its modal boxes and dialogs.
#pragma once

#include <array>
#include <functional>
#include <memory>

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWheelEvent>
#include <QtTest>

#include "explorer.h"
#include "form1.h"

// The texts of the range fields: Minimal X, Maximal X, Minimal Y, Maximal Y.
using TTexts = std::array<QString, 4>;

namespace QTest {
template <>
inline char* toString(const TTexts& texts) {
  return qstrdup(qPrintable(QStringList(texts.begin(), texts.end()).join(" | ")));
}
}  // namespace QTest

// The real window of one test. How far it opens is the test's choice: Made runs nothing, so that
// the test stores settings or looks at the bare controls first; Created has FormCreate read the
// test's settings and draw; Shown shows it too and waits until it is the active window.
class TWindow {
 public:
  enum TOpening { Made, Created, Shown };

  std::unique_ptr<TForm1> Form = std::make_unique<TForm1>();

  explicit TWindow(TOpening opening = Made) {
    if (opening != Made) Form->FormCreate();
    if (opening == Shown) Show();
  }

  TExploreUnit& Unit() { return Form->Unit(); }
  const TBitmap& Picture() { return Form->Unit().DiagramImage1().Picture(); }
  QWidget* Diagram() { return Form->DiagramImage1; }
  TDiagramExplorer& Explorer() { return *Form->Explorer; }

  // Shows the window and waits until it is the active window.
  void Show() {
    Form->show();
    Activate();
  }
  // Makes the window the active one again, after another window took that, and waits for it.
  void Activate() {
    QApplication::setActiveWindow(Form.get());
    QVERIFY(QTest::qWaitForWindowActive(Form.get()));
  }

  void Enter(QWidget* field) { QTest::keyClick(field, Qt::Key_Return); }
  // The five fields' texts, as typed, without Enter.
  void SetTexts(const QString& formula, const QString& xMin, const QString& xMax,
                const QString& yMin, const QString& yMax) {
    Form->Edit1->setText(formula);
    SetRangeTexts({xMin, xMax, yMin, yMax});
  }
  TTexts Range() const {
    return {Form->EditN1->text(), Form->EditN2->text(), Form->EditN3->text(), Form->EditN4->text()};
  }
  // The range fields' texts, then Enter in Minimal X.
  void SetRange(const TTexts& texts) {
    SetRangeTexts(texts);
    Enter(Form->EditN1);
  }

  // A wheel turn over the diagram at the point, as the platform sends it.
  void Wheel(QPoint at, QPoint angle, Qt::KeyboardModifiers modifiers = {},
             QPoint pixels = QPoint()) {
    QWheelEvent event(at, Diagram()->mapToGlobal(at), pixels, angle, Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(Diagram(), &event);
  }

 private:
  void SetRangeTexts(const TTexts& texts) {
    Form->EditN1->setText(texts[0]);
    Form->EditN2->setText(texts[1]);
    Form->EditN3->setText(texts[2]);
    Form->EditN4->setText(texts[3]);
  }
};

// Answers every modal box or dialog that opens while it lives, as a user would: a timer started
// before the action finds QApplication::activeModalWidget(), records what it shows and always
// closes it, so a failing check can never leave a box open. The test body checks the record.
// A message box must be plain text titled "Curvana", as the window's boxes are: one that is not
// is recorded with what is wrong in front of its text, so that the test's comparison of the
// texts fails on it.
class TModalAnswerer : public QObject {
 public:
  // What a file dialog was set to when it showed, and whether the typed name was accepted.
  struct TFileDialog {
    QStringList Filters;
    QString SelectedFilter;
    QFileDialog::AcceptMode AcceptMode;
    QFileDialog::FileMode FileMode;
    QFileDialog::Options Options;
    QString Offered;  // the name in its file name field
    QString Folder;
    bool Accepted = false;
  };
  QStringList Texts;  // the message boxes' texts, in order
  QStringList Seen;   // the same, with "file dialog" for each file dialog, in order
  bool KeyboardGrabbed = false;  // some widget held the keyboard while a box was open
  QList<TFileDialog> Dialogs;
  bool ReplaceAnswer = false;   // the answer to a Yes/No box
  QString SaveName;             // typed into a file dialog, then Save; empty cancels it
  QString SaveFilter;           // chosen in the file dialog first, unless empty
  std::function<void()> OnBox;  // runs when a message box is found, before it is closed

  TModalAnswerer() {
    timer_.setInterval(10);
    connect(&timer_, &QTimer::timeout, this, [this] { Answer(); });
    timer_.start();
  }

 private:
  void Answer() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible()) return;
    if (QWidget::keyboardGrabber()) KeyboardGrabbed = true;
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      QString text = box->text();
      if (box->textFormat() != Qt::PlainText) text = "[not plain text] " + text;
      if (box->windowTitle() != "Curvana") text = "[titled " + box->windowTitle() + "] " + text;
      Texts << text;
      Seen << text;
      if (OnBox) OnBox();
      QAbstractButton* button = box->button(QMessageBox::Ok);
      if (!button) button = box->button(ReplaceAnswer ? QMessageBox::Yes : QMessageBox::No);
      if (button) QTest::mouseClick(button, Qt::LeftButton);
      if (box->isVisible()) box->reject();
    } else if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
      Seen << "file dialog";
      auto* nameField = dialog->findChild<QLineEdit*>("fileNameEdit");
      auto* buttons = dialog->findChild<QDialogButtonBox*>("buttonBox");
      if (!SaveFilter.isEmpty()) dialog->selectNameFilter(SaveFilter);
      TFileDialog shown{dialog->nameFilters(), dialog->selectedNameFilter(),
                        dialog->acceptMode(), dialog->fileMode(),
                        dialog->options(), nameField ? nameField->text() : QString(),
                        dialog->directory().path()};
      // The name goes into the dialog's own field, which has the focus as when typed, so the
      // dialog takes it as the user's choice; its Save button accepts it.
      if (!SaveName.isEmpty() && nameField && buttons) {
        nameField->setFocus();
        nameField->setText(SaveName);
        if (QPushButton* save = buttons->button(QDialogButtonBox::Save))
          QTest::mouseClick(save, Qt::LeftButton);
      }
      shown.Accepted = dialog->result() == QDialog::Accepted && !dialog->isVisible();
      if (dialog->isVisible()) dialog->reject();
      Dialogs << shown;
    } else if (auto* other = qobject_cast<QDialog*>(modal)) {
      other->reject();
    }
  }

  QTimer timer_;
};
