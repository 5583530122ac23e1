#include "form1.h"

#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <exception>
#include <initializer_list>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSettings>
#include <QSignalBlocker>
#include <QSocketNotifier>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include "accessibletexts.h"
#include "bitmapimage.h"
#include "explorer.h"
#include "fieldtable.h"
#include "filewrite.h"
#include "printspool.h"
#include "real.h"
#include "settingsplace.h"

namespace {

// What a key handler sees for a typed character outside ASCII: no handler keeps or changes it
// except by passing it on untouched, which is all the formula field does with it.
constexpr char KeyNonAscii = 127;

// Beside the settings file, the damaged file that a close would otherwise replace.
const char* const DamagedSuffix = ".damaged";

QString ToQString(const std::string& text) { return QString::fromStdString(text); }

// The write end of TApplication's signal pipe: a signal handler can reach no object.
int signalWriteEnd = -1;

// Only async-signal-safe calls: one byte into the pipe, which the event loop reads.
void ForwardSignal(int) {
  const int savedErrno = errno;
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(signalWriteEnd, &byte, 1);
  errno = savedErrno;
}

// Writes bytes as the file, as WriteFileBytes does; false when it cannot.
bool WriteWhole(const QString& fileName, const QByteArray& bytes) {
  try {
    WriteFileBytes(QFile::encodeName(fileName).toStdString(),
                   std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  } catch (const EFileWriteError&) {
    return false;
  }
  return true;
}

// Copies the settings file to kept, replacing an older copy; true when there was nothing to keep.
bool KeepDamagedFile(const QString& fileName, const QString& kept) {
  QFile file(fileName);
  if (!file.exists()) return true;
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray bytes = file.readAll();
  return file.error() == QFile::NoError && WriteWhole(kept, bytes);
}

// The settings file's bytes for the values, in the order given, as QSettings writes them (on
// this system its native format is the INI format). QSettings writes them into a scratch
// folder of the user's own, so that the settings file itself is written once and whole by
// WriteFileBytes; nothing when the scratch file cannot be written.
std::optional<QByteArray> SettingsBytes(const std::vector<std::pair<QString, QString>>& values) {
  const QTemporaryDir scratch;
  if (!scratch.isValid()) return std::nullopt;
  const QString fileName = scratch.filePath("settings.conf");
  {
    QSettings settings(fileName, QSettings::IniFormat);
    for (const auto& [name, value] : values) settings.setValue(name, value);
    settings.sync();
    if (settings.status() != QSettings::NoError) return std::nullopt;
  }
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  QByteArray bytes = file.readAll();
  if (file.error() != QFile::NoError) return std::nullopt;
  return bytes;
}

// Enter and keypad Enter press a focused button or switch the focused check box, as Space
// does; a held key does it once.
class TEnterClicks : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
      return false;
    if (event->type() == QEvent::KeyPress && !key->isAutoRepeat())
      static_cast<QAbstractButton*>(watched)->click();
    return true;
  }
};

}  // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName("Curvana");
  setDesktopFileName("curvana");
}

TApplication::~TApplication() {
  if (signalRead_ < 0) return;
  for (std::size_t i = 0; i < CloseSignals.size(); ++i)
    ::sigaction(CloseSignals[i], &previousActions_[i], nullptr);
  ::close(signalWriteEnd);
  ::close(signalRead_);
  signalWriteEnd = -1;
}

void TApplication::CloseOnSignals(QWidget& window) {
  if (signalRead_ >= 0) return;
  int ends[2];
  // Without the pipe the signals keep their usual effect.
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
  signalRead_ = ends[0];
  signalWriteEnd = ends[1];
  signalNotifier_ = std::make_unique<QSocketNotifier>(signalRead_, QSocketNotifier::Read);
  connect(signalNotifier_.get(), &QSocketNotifier::activated, &window, [this, &window] {
    char drained[64];
    while (::read(signalRead_, drained, sizeof drained) > 0) {
    }
    window.close();
    // quit ends every event loop, so a modal box or dialog that is open ends too.
    quit();
  });
  struct sigaction action {};
  action.sa_handler = ForwardSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < CloseSignals.size(); ++i) {
    ::sigaction(CloseSignals[i], nullptr, &previousActions_[i]);
    // A signal ignored from the start (nohup, a background job) stays ignored.
    if (previousActions_[i].sa_handler != SIG_IGN) ::sigaction(CloseSignals[i], &action, nullptr);
  }
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& error) {
    ShowMessageBox(activeWindow(), error.what());
  } catch (...) {
    ShowMessageBox(activeWindow(), "An unexpected error occurred.");
  }
  return true;
}

QIcon CurvanaIcon() {
  // The resources live in a static library, whose unreferenced initialiser the linker drops.
  Q_INIT_RESOURCE(curvana);
  // Drawn sizes alone, 8 bits a channel: the SVG would have Qt probe every image plugin for
  // it where no SVG icon engine is installed, and wider channels take longer to decode.
  QIcon icon;
  for (const int size : IconSizes)
    icon.addFile(QString(":/curvana/curvana-%1.png").arg(size), QSize(size, size));
  return icon;
}

void SetApplicationIcon() {
  if (QApplication::windowIcon().isNull()) QApplication::setWindowIcon(CurvanaIcon());
}

void AfterFirstFrame(QWidget& window, std::function<void()> action) {
  // Watches the window until its first paint; the action then runs from the event loop, after
  // that frame reached the screen, so that it delays nothing the user waits for.
  class TFirstFrameWatch : public QObject {
   public:
    TFirstFrameWatch(QWidget& window, std::function<void()> action)
        : QObject(&window), action_(std::move(action)) {}

   protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (event->type() == QEvent::Paint && !posted_) {
        posted_ = true;
        watched->removeEventFilter(this);
        QMetaObject::invokeMethod(
            this,
            [this] {
              action_();
              deleteLater();
            },
            Qt::QueuedConnection);
      }
      return false;
    }

   private:
    const std::function<void()> action_;
    bool posted_ = false;
  };
  window.installEventFilter(new TFirstFrameWatch(window, std::move(action)));
}

void SetIconAfterFirstFrame(QWidget& window) { AfterFirstFrame(window, SetApplicationIcon); }

void TStartGate::Open() {
  {
    const std::lock_guard lock(mutex_);
    open_ = true;
  }
  opened_.notify_all();
}

void TStartGate::Wait() {
  std::unique_lock lock(mutex_);
  opened_.wait(lock, [this] { return open_; });
}

void ShowMessageBox(QWidget* parent, const std::string& text) {
  // A box before the first frame (a refused stored setting) is the first window the user sees.
  SetApplicationIcon();
  QMessageBox box(QMessageBox::NoIcon, "Curvana", ToQString(text), QMessageBox::Ok, parent);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

void TEdit::keyPressEvent(QKeyEvent* event) {
  if (!KeyPress) {
    QLineEdit::keyPressEvent(event);
    return;
  }
  const int key = event->key();
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    char typed = KeyEnter;
    KeyPress(typed);
    event->accept();
    return;
  }
  if (key == Qt::Key_Backspace) {
    char typed = KeyBackspace;
    KeyPress(typed);
    if (typed == 0)
      event->accept();
    else
      QLineEdit::keyPressEvent(event);
    return;
  }

  // Shortcuts (Ctrl, Meta) never type; Ctrl+Alt is AltGr on some platforms and does.
  const Qt::KeyboardModifiers modifiers = event->modifiers();
  const bool shortcut = (modifiers & (Qt::ControlModifier | Qt::MetaModifier)) &&
                        !((modifiers & Qt::ControlModifier) && (modifiers & Qt::AltModifier));
  const QList<uint> typed = event->text().toUcs4();
  const bool printable =
      !typed.isEmpty() && std::all_of(typed.begin(), typed.end(), [](uint c) {
        return QChar::isPrint(static_cast<char32_t>(c));
      });
  if (shortcut || !printable) {
    QLineEdit::keyPressEvent(event);
    return;
  }

  // Each character goes through KeyPress in turn, as if typed on its own (an input method may
  // send several at once): one left as it is is typed as Qt types a key, a changed one is
  // inserted, and 0 drops it.
  for (const char32_t c : typed) {
    const char original = c < 128 ? static_cast<char>(c) : KeyNonAscii;
    char filtered = original;
    KeyPress(filtered);
    if (filtered == original) {
      QKeyEvent single(QEvent::KeyPress, key, modifiers, QString::fromUcs4(&c, 1),
                       event->isAutoRepeat());
      QLineEdit::keyPressEvent(&single);
    } else if (filtered != 0) {
      insert(QString(QChar(filtered)));
    }
  }
  event->accept();
}

TDiagramView::TDiagramView(const TBitmap& bitmap, QWidget* parent)
    : QWidget(parent), bitmap_(bitmap) {
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TDiagramView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.drawImage(rect(), BitmapImage(bitmap_));
}

TFirstPlot::TFirstPlot(TStoredSettings settings)
    : settings_(std::move(settings)), thread_([this] { Draw(); }) {}

void TFirstPlot::Draw() {
  // Ten steps below the thread that made it (Linux gives each thread its own nice value), so
  // that beside Qt's start on a busy machine the window's thread gets the processor first. A
  // refusal leaves the thread as it is.
  const auto self = static_cast<id_t>(gettid());
  errno = 0;
  const int nice = getpriority(PRIO_PROCESS, self);
  if (errno == 0) setpriority(PRIO_PROCESS, self, std::min(nice + 10, 19));
  PrepareFont(TFont().Name);
  // A settings file that is reported on gets its message before the plot, on the window's
  // thread.
  std::unique_ptr<TPlotUnit> unit;
  if (settings_.Readable && !settings_.Damaged) unit = PlotSettings();
  bool dropped = false;
  {
    const std::lock_guard lock(mutex_);
    drawn_ = true;
    dropped = dropped_;
    if (!dropped) unit_ = std::move(unit);
  }
  // A window that went on without the plot is laying out its controls by now, and Qt's font
  // database loads fontconfig's configuration there itself; a second load beside it would only
  // compete with it. A dropped plot is freed here, off the window's thread.
  if (dropped) return;
  // Then fontconfig's default configuration, which Qt's font database reads when the first
  // control lays out its text; a failure leaves the load to Qt. One thread beside Qt's start
  // slows it less than two.
  FcInit();
}

std::unique_ptr<TPlotUnit> TFirstPlot::PlotSettings() {
  // The texts as the window's fields give them to the plot update.
  TPlotTexts texts;
  for (std::size_t row = 0; row < TextFieldCount; ++row)
    texts[row] = settings_.Texts[row].toStdString();
  try {
    auto unit = std::make_unique<TPlotUnit>();
    if (!unit->UpDateImage1(texts, settings_.Setka) && unit->FormulaValid()) return unit;
  } catch (...) {
    // The window draws the plot again and reports the error as the general error report does.
  }
  return nullptr;
}

std::unique_ptr<TPlotUnit> TFirstPlot::Take() {
  if (thread_.joinable()) thread_.join();
  return std::move(unit_);
}

bool TFirstPlot::Drawn() {
  const std::lock_guard lock(mutex_);
  return drawn_;
}

std::unique_ptr<TPlotUnit> TFirstPlot::TakeIfDrawn() {
  const std::lock_guard lock(mutex_);
  if (!drawn_) dropped_ = true;
  return std::move(unit_);
}

TForm1::TForm1(QWidget* parent) : TForm1(nullptr, nullptr, parent) {}

TForm1::TForm1(TFirstPlot& first, QWidget* parent)
    : TForm1(first.TakeIfDrawn(), &first.Settings(), parent) {}

TForm1::TForm1(std::unique_ptr<TPlotUnit> firstPlot, const TStoredSettings* firstPlotSettings,
               QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      ownedUnit_(std::make_unique<TExploreUnit>(*this, std::move(firstPlot))),
      unit_(*ownedUnit_) {
  // A plot unit given has its first plot drawn, from these settings.
  if (firstPlotSettings && unit_.FormulaValid()) firstPlotSettings_ = *firstPlotSettings;
  unit_.SetPrintSpool(MakePrintSpool(*this));
  SetUpWindow();
  CreateControls();
  DescribeControls();
  CreateCoordinatesLabel();
  CreateExplorer();
  ConnectHandlers();
}

void TForm1::SetUpWindow() {
  setObjectName("Form1");
  setWindowTitle("Curvana 2D ver 4.54");
  SetIconAfterFirstFrame(*this);
  QFont font("MS Sans Serif");
  font.setPixelSize(11);
  font.setStyleHint(QFont::SansSerif);
  setFont(font);
  setFixedSize(751, 431);
  move(25, 98);
}

void TForm1::CreateControls() {
  // Made in tab order, so the focus chain also wraps from CheckBox1 back to Edit1; the labels and
  // the diagram take no focus.
  Edit1 = new TEdit(this);
  EditN1 = new TEdit(this);
  EditN2 = new TEdit(this);
  EditN3 = new TEdit(this);
  EditN4 = new TEdit(this);
  Button1 = new QPushButton(this);
  Button2 = new QPushButton(this);
  Button3 = new QPushButton(this);
  CheckBox1 = new QCheckBox(this);
  Label1 = new QLabel(this);
  Label2 = new QLabel(this);
  Label3 = new QLabel(this);
  Label4 = new QLabel(this);
  Label8 = new QLabel(this);
  DiagramImage1 = new TDiagramView(unit_.DiagramImage1().Picture(), this);

  // The layout: each control's name, place and size in the client area, and text.
  struct TControlLayout {
    QWidget* Control;
    const char* Name;
    int Left, Top, Width, Height;
    const char* Text;  // nullptr: the control shows no text
  };
  const TControlLayout layout[] = {
      {DiagramImage1, "DiagramImage1", 16, 16, DiagramWidth, DiagramHeight, nullptr},
      {Label1, "Label1", 568, 24, 45, 13, "Minimal X"},
      {EditN1, "EditN1", 568, 40, 161, 21, "-10"},
      {Label2, "Label2", 568, 72, 48, 13, "Maximal X"},
      {EditN2, "EditN2", 568, 88, 161, 21, "10"},
      {Label3, "Label3", 568, 120, 45, 13, "Minimal Y"},
      {EditN3, "EditN3", 568, 136, 161, 21, "-2"},
      {Label4, "Label4", 568, 168, 48, 13, "Maximal Y"},
      {EditN4, "EditN4", 568, 184, 161, 21, "2"},
      {Button1, "Button1", 600, 224, 97, 33, "Print Diagram"},
      {Button2, "Button2", 600, 264, 97, 33, "Save Diagram"},
      {Button3, "Button3", 600, 304, 97, 33, "Derivative"},
      {CheckBox1, "CheckBox1", 624, 352, 57, 17, "Setka"},
      {Label8, "Label8", 8, 384, 41, 13, "Function"},
      // FormCreate replaces the starting texts of the fields with the stored settings.
      {Edit1, "Edit1", 8, 400, 729, 21, "Sin[x]"},
  };
  for (const TControlLayout& place : layout) {
    place.Control->setObjectName(place.Name);
    place.Control->setGeometry(place.Left, place.Top, place.Width, place.Height);
    if (place.Text) place.Control->setProperty("text", QString(place.Text));
  }
  // A text of any length is kept, stored and reported as it is, never cut.
  for (TEdit* edit : {Edit1, EditN1, EditN2, EditN3, EditN4})
    edit->setMaxLength(std::numeric_limits<int>::max());
  // Labels grow to fit their text, as the layout's labels did in their own font: the stored
  // widths fit "MS Sans Serif", and a wider substitute would cut the text off.
  for (QLabel* label : {Label1, Label2, Label3, Label4, Label8})
    label->resize(label->size().expandedTo(label->sizeHint()));
  CheckBox1->setChecked(true);
}

void TForm1::DescribeControls() {
  const TAccessibleText texts[] = {
      {EditN1, "Minimal X", "The left end of the X range; Enter plots"},
      {EditN2, "Maximal X", "The right end of the X range; Enter plots"},
      {EditN3, "Minimal Y", "The bottom of the Y range; Enter plots"},
      {EditN4, "Maximal Y", "The top of the Y range; Enter plots"},
      {Edit1, "Function", "The formula of x to plot; Enter plots"},
      {Button1, "Print Diagram", "Prints the diagram"},
      {Button2, "Save Diagram", "Saves the diagram as a BMP, PNG or SVG file"},
      {Button3, "Derivative", "Draws the numerical derivative in red"},
      {CheckBox1, "Setka", "Switches the dotted grid"}};
  SetAccessibleTexts(texts);
}

// The coordinates label fills the row of the function's label, from beside it to the diagram's
// right edge.
void TForm1::CreateCoordinatesLabel() {
  CoordinatesLabel = new QLabel(this);
  CoordinatesLabel->setObjectName("CoordinatesLabel");
  CoordinatesLabel->setFocusPolicy(Qt::NoFocus);
  CoordinatesLabel->setTextInteractionFlags(Qt::NoTextInteraction);
  CoordinatesLabel->setAccessibleName("Coordinates");
  CoordinatesLabel->setAccessibleDescription(
      "The coordinates under the pointer, with the certified derivative while it is shown, or "
      "the point of interest the pointer is near");
  constexpr int Gap = 8;
  const QRect function = Label8->geometry();
  const int left = function.right() + 1 + Gap;
  const int right = DiagramImage1->geometry().right();
  CoordinatesLabel->setGeometry(left, function.top(), right + 1 - left, function.height());
}

void TForm1::CreateExplorer() {
  Explorer = new TDiagramExplorer(
      *this, *DiagramImage1, *CoordinatesLabel, unit_,
      [this](const std::function<void()>& handler) { RunHandler(handler); },
      [this] { Button2->click(); });
  // The analysis's results come back on this thread through the event loop; a result still on
  // its way when the window goes is dropped with its event.
  // The analysis library is loaded, and the first analysis run, only once the window's first
  // frame is on the screen: loading it beside the start took as long again as the start.
  analysisWorker_ = std::make_unique<TAnalysisWorker>(
      [this](std::function<void()> deliver) {
        QMetaObject::invokeMethod(
            this, [this, deliver = std::move(deliver)] { RunHandler(deliver); },
            Qt::QueuedConnection);
      },
      [gate = analysisGate_](const std::string& formula, double xmin, double xmax,
                             std::string& refusal, const std::atomic<bool>* cancel) {
        gate->Wait();
        return AnalyseFormula(formula, xmin, xmax, refusal, cancel);
      });
  AfterFirstFrame(*this, [gate = analysisGate_] { gate->Open(); });
  unit_.UseAnalysisWorker(analysisWorker_.get());
}

// Enter on buttons, the tab order and the handlers of the controls.
void TForm1::ConnectHandlers() {
  auto* enterClicks = new TEnterClicks(this);
  for (QAbstractButton* button :
       std::initializer_list<QAbstractButton*>{Button1, Button2, Button3, CheckBox1})
    button->installEventFilter(enterClicks);

  const std::array<QWidget*, 9> tabOrder = {Edit1,   EditN1,  EditN2,  EditN3,   EditN4,
                                            Button1, Button2, Button3, CheckBox1};
  for (std::size_t i = 1; i < tabOrder.size(); ++i)
    QWidget::setTabOrder(tabOrder[i - 1], tabOrder[i]);
  Edit1->setFocus();

  Edit1->KeyPress = [this](char& key) { RunHandler([&] { unit_.Edit1KeyPress(key); }); };
  EditN1->KeyPress = [this](char& key) { RunHandler([&] { unit_.KeyMinX(key); }); };
  EditN2->KeyPress = [this](char& key) { RunHandler([&] { unit_.EditN2KeyPress(key); }); };
  EditN3->KeyPress = [this](char& key) { RunHandler([&] { unit_.EditN3KeyPress(key); }); };
  EditN4->KeyPress = [this](char& key) { RunHandler([&] { unit_.EditN4KeyPress(key); }); };
  connect(Button1, &QPushButton::clicked, this, [this] { RunHandler([this] { unit_.Button1Click(); }); });
  connect(Button2, &QPushButton::clicked, this, [this] { RunHandler([this] { unit_.Button2Click(); }); });
  connect(Button3, &QPushButton::clicked, this, [this] { RunHandler([this] { unit_.Button3Click(); }); });
  // toggled, not clicked: the switch's handler also runs when code changes its state.
  connect(CheckBox1, &QCheckBox::toggled, this,
          [this] { RunHandler([this] { unit_.CheckBox1Click(); }); });
}

// The explorer goes first: it watches the diagram and writes into the label, and the widgets'
// own destruction sends them events.
TForm1::~TForm1() {
  delete Explorer;
  Explorer = nullptr;
  unit_.UseAnalysisWorker(nullptr);
  // The analysis under way, which the worker waits for, may wait for a frame that never comes.
  analysisGate_->Open();
  analysisWorker_.reset();
}

void TForm1::FormCreate() {
  // A window not shown by the time the event loop runs (a test's) paints no first frame to wait
  // for.
  QTimer::singleShot(0, this, [this] {
    if (!isVisible()) analysisGate_->Open();
  });
  if (firstPlotSettings_) {
    const TStoredSettings settings = *std::exchange(firstPlotSettings_, std::nullopt);
    RunHandler([&] {
      // The plot is drawn: the switch's handler, which would draw it again, runs before the
      // first plot only, where it does nothing.
      const QSignalBlocker quiet(CheckBox1);
      ShowSettings(settings);
      DiagramChanged();
    });
    return;
  }
  RunHandler([this] {
    ReadConfigFile();
    unit_.UpDateImage1();
  });
}

void TForm1::ReadConfigFile() { ShowSettings(ReadStoredSettings()); }

void TForm1::ShowSettings(const TStoredSettings& settings) {
  settingsDamaged_ = settings.Damaged;
  for (std::size_t row = 0; row < TextFieldCount; ++row)
    Field(static_cast<TField>(row))->setText(settings.Texts[row]);
  CheckBox1->setChecked(settings.Setka);
  unit_.SetPointsOfInterest(settings.PointsOfInterest);
  const std::string& fileName = settings.FileName;
  if (!settings.Readable)
    ShowMessage("Cannot read the settings file " + fileName + "; the default settings are used.");
  else if (settingsDamaged_)
    ShowMessage("The settings file " + fileName +
                " is damaged; the default settings are used, and the damaged file is kept as " +
                fileName + DamagedSuffix + " when the window closes.");
}

void TForm1::WriteConfigFile() {
  const QString fileName = QSettings(QSettings::NativeFormat, QSettings::UserScope,
                                     SettingsOrganization, SettingsApplication)
                               .fileName();
  if (settingsDamaged_) {
    const QString kept = fileName + DamagedSuffix;
    if (!KeepDamagedFile(fileName, kept)) {
      ShowMessage("Cannot keep the damaged settings file " + fileName.toStdString() + " as " +
                  kept.toStdString() + "; the settings of this session are not saved.");
      return;
    }
    settingsDamaged_ = false;
  }
  // Only the texts of this session are written, none of what a damaged file held.
  std::vector<std::pair<QString, QString>> values;
  for (std::size_t row = 0; row < TextFieldCount; ++row)
    values.emplace_back(Latin1(FieldTable[row].Key), Field(static_cast<TField>(row))->text());
  values.emplace_back(Latin1(FieldTable[SetkaRow].Key), CheckBox1->isChecked() ? "1" : "0");
  values.emplace_back(Latin1(FieldTable[PointsOfInterestRow].Key),
                      unit_.PointsOfInterest() ? "1" : "0");
  const std::optional<QByteArray> bytes = SettingsBytes(values);
  if (!bytes || !QDir().mkpath(QFileInfo(fileName).path()) || !WriteWhole(fileName, *bytes))
    ShowMessage("Cannot write the settings file " + fileName.toStdString() +
                "; the settings of this session are not saved.");
}

void TForm1::FormClose() {
  if (closed_) return;
  closed_ = true;
  RunHandler([this] { WriteConfigFile(); });
  // The window leaves the screen at once; print commands still reading their file get their
  // grace without it.
  hide();
  unit_.DeletePrintFile();
}

void TForm1::closeEvent(QCloseEvent* event) {
  FormClose();
  event->accept();
}

void TForm1::RunHandler(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& error) {
    ShowMessage(error.what());
  } catch (...) {
    ShowMessage("An unexpected error occurred.");
  }
}

TEdit* TForm1::Field(TField field) const {
  switch (field) {
    case TField::Edit1: return Edit1;
    case TField::EditN1: return EditN1;
    case TField::EditN2: return EditN2;
    case TField::EditN3: return EditN3;
    case TField::EditN4: return EditN4;
  }
  return Edit1;
}

std::string TForm1::FieldText(TField field) const { return Field(field)->text().toStdString(); }

std::string TForm1::UnselectedText(TField field) const {
  QString text = Field(field)->text();
  const TEdit* edit = Field(field);
  if (edit->hasSelectedText()) text.remove(edit->selectionStart(), edit->selectionLength());
  return text.toStdString();
}

bool TForm1::SetkaChecked() const { return CheckBox1->isChecked(); }

void TForm1::FocusField(TField field) { Field(field)->setFocus(); }

void TForm1::ShowMessage(const std::string& text) { ShowMessageBox(this, text); }

void TForm1::DiagramChanged() {
  DiagramImage1->update();
  // The label follows every change of the plot, also with the pointer at rest.
  if (Explorer) Explorer->ShowCoordinatesAtPointer();
}

void TForm1::SetFieldText(TField field, const std::string& text) {
  Field(field)->setText(ToQString(text));
}

std::optional<TSaveChoice> TForm1::ChooseSaveFileName(const std::vector<std::string>& filters,
                                                      std::size_t offered) {
  QFileDialog SaveDialog1(this, "Save Diagram");
  SaveDialog1.setObjectName("SaveDialog1");
  SaveDialog1.setAcceptMode(QFileDialog::AcceptSave);
  SaveDialog1.setFileMode(QFileDialog::AnyFile);
  QStringList nameFilters;
  for (const std::string& filter : filters) nameFilters << ToQString(filter);
  SaveDialog1.setNameFilters(nameFilters);
  if (offered < filters.size()) SaveDialog1.selectNameFilter(nameFilters[static_cast<int>(offered)]);
  // The command asks before replacing a file, once it knows the final name.
  SaveDialog1.setOption(QFileDialog::DontConfirmOverwrite);
  if (!saveFileName_.isEmpty()) SaveDialog1.selectFile(saveFileName_);
  if (SaveDialog1.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList files = SaveDialog1.selectedFiles();
  if (files.isEmpty()) return std::nullopt;
  saveFileName_ = files.first();
  const qsizetype filter = nameFilters.indexOf(SaveDialog1.selectedNameFilter());
  return TSaveChoice{QFile::encodeName(saveFileName_).toStdString(),
                     filter >= 0 ? static_cast<std::size_t>(filter) : 0};
}

bool TForm1::ConfirmReplace(const std::string& fileName) {
  QMessageBox box(QMessageBox::Warning, "Curvana",
                  ToQString(fileName) + " already exists.\nDo you want to replace it?",
                  QMessageBox::Yes | QMessageBox::No, this);
  box.setTextFormat(Qt::PlainText);
  box.setDefaultButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}
