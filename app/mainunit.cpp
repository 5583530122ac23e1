#include "mainunit.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <stdexcept>
#include <string_view>

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace {

// Whether the name ends in ".bmp", letter case ignored.
bool HasBmpExtension(const std::string& name) {
  constexpr std::string_view bmp = ".bmp";
  return name.size() >= bmp.size() &&
         std::equal(bmp.begin(), bmp.end(), name.end() - bmp.size(), [](char wanted, char c) {
           return wanted == std::tolower(static_cast<unsigned char>(c));
         });
}

// How long closing waits for print commands that still read their file.
constexpr auto PrintGrace = std::chrono::seconds(5);
// How much of a print command's error output is kept: its first line is all that is shown, and
// a command that writes without end must not fill the memory.
constexpr qsizetype PrintErrorKept = 4096;
// The longest error line a failure message shows in full.
constexpr qsizetype PrintErrorShown = 300;

bool IsFormulaChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         c == '(' || c == ')' || c == '*' || c == '+' || c == '-' || c == '.' || c == '/';
}

// The folder that holds the print folder: the system's temporary folder when it is one (Qt
// gives an empty path when TMPDIR names a missing folder), /tmp otherwise.
QString PrintBaseFolder() {
  const QString temp = QDir::tempPath();
  return QFileInfo(temp).isDir() ? temp : QStringLiteral("/tmp");
}

// Has the window show the diagram when the scope ends, also when an error ends it: what was
// drawn before the error stays and is to be seen.
class TShowDiagramOnExit {
 public:
  explicit TShowDiagramOnExit(TFormView& view) : view_(view) {}
  ~TShowDiagramOnExit() { view_.DiagramChanged(); }
  TShowDiagramOnExit(const TShowDiagramOnExit&) = delete;
  TShowDiagramOnExit& operator=(const TShowDiagramOnExit&) = delete;

 private:
  TFormView& view_;
};

}  // namespace

char FilterNumberKey(const std::string& unselected, char key) {
  if (key == KeyBackspace || key == '-' || key == 'E' || key == 'e') return key;
  if (key >= '0' && key <= '9') return key;
  if (key == '.') return unselected.find('.') == std::string::npos ? key : 0;
  return 0;
}

bool IsNumberText(const std::string& text) {
  std::string compact = text;
  RemoveSpaces(compact);
  for (std::size_t i = 0; i < compact.size(); ++i) {
    const char c = compact[i];
    const bool allowed = c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 'E' ||
                         c == 'e';
    if (!allowed || (c == '-' && i > 0)) return false;
  }
  return true;
}

void RemoveSpaces(std::string& text) { std::erase(text, ' '); }

std::string PrintFailureText(const std::string& errorOutput, bool crashed, int exitStatus) {
  QString line;
  for (const QByteArray& raw : QByteArray::fromStdString(errorOutput).split('\n')) {
    line = QString::fromLocal8Bit(raw).trimmed();
    if (!line.isEmpty()) break;
  }
  if (line.size() > PrintErrorShown) {
    qsizetype cut = PrintErrorShown;
    if (line.at(cut - 1).isHighSurrogate()) --cut;
    line = line.left(cut) + QStringLiteral("...");
  }
  if (!line.isEmpty()) return "Printing failed: " + line.toStdString();
  if (crashed) return "Printing failed: lp was ended by a signal";
  return "Printing failed: lp exited with status " + std::to_string(exitStatus);
}

// A print command as it runs and after it ended, until it is forgotten.
struct TMainUnit::TPrintCommand : TCommandStarter {
  QProcess Process;
  QByteArray ErrorOutput;  // the start of the error output, up to PrintErrorKept bytes
  bool Ended = false;
  bool Reporting = false;  // its failure message is on screen

  // Starts the command in Process; its error output stays there for the failure message.
  bool Start(const std::string& program, const std::vector<std::string>& arguments) override {
    QStringList list;
    for (const std::string& argument : arguments)
      list << QFile::decodeName(QByteArray::fromStdString(argument));
    Process.setStandardInputFile(QProcess::nullDevice());
    Process.setStandardOutputFile(QProcess::nullDevice());
    Process.start(QFile::decodeName(QByteArray::fromStdString(program)), list);
    // Only the start is awaited: exec either runs the program or fails at once.
    return Process.waitForStarted(-1);
  }

  void KeepErrorOutput() {
    const QByteArray read = Process.readAllStandardError();
    ErrorOutput += read.left(std::max<qsizetype>(0, PrintErrorKept - ErrorOutput.size()));
  }
};

TMainUnit::TMainUnit(TFormView& view)
    : DiagramImage1(DiagramWidth, DiagramHeight, Splines), view_(view) {
  ApplyStoredDiagramValues(DiagramImage1);
}

TMainUnit::~TMainUnit() { DeletePrintFile(); }

void TMainUnit::WatchPrintCommand(TPrintCommand& command) {
  QProcess& process = command.Process;
  QObject::connect(&process, &QProcess::readyReadStandardError, &process,
                   [&command] { command.KeepErrorOutput(); });
  QObject::connect(&process, &QProcess::finished, &process,
                   [this, &command](int exitCode, QProcess::ExitStatus status) {
                     command.KeepErrorOutput();
                     command.Ended = true;
                     const bool crashed = status == QProcess::CrashExit;
                     if (!crashed && exitCode == 0) return;
                     // The message box may run events: the command stays while it is shown.
                     command.Reporting = true;
                     view_.ShowMessage(
                         PrintFailureText(command.ErrorOutput.toStdString(), crashed, exitCode));
                     command.Reporting = false;
                   });
}

void TMainUnit::ForgetEndedPrintCommands() {
  std::erase_if(printCommands_, [](const std::unique_ptr<TPrintCommand>& command) {
    return command->Ended && !command->Reporting;
  });
}

void TMainUnit::Refuse(const std::string& message) {
  view_.DiagramChanged();
  view_.ShowMessage(message);
}

void TMainUnit::UpDateImage1() {
  FormulaValid = false;
  DerivativeShown = false;
  const TShowDiagramOnExit show(view_);
  PrepareDiagram();
  std::optional<std::string> refusal = CheckRange();
  if (!refusal) refusal = CheckFormula();
  if (refusal) {
    Refuse(*refusal);
    return;
  }
  PlotFormula();
}

void TMainUnit::PrepareDiagram() {
  TDiagramImage& diagram = DiagramImage1;
  diagram.Setka = view_.SetkaChecked();
  diagram.GraphAxes = true;
  diagram.BrushColor = RGBColor(255, 255, 255);
  diagram.PenColor = RGBColor(0, 0, 255);
  diagram.NameFontColor = RGBColor(0, 128, 0);
  diagram.XYFontColor = RGBColor(0, 0, 0);
  diagram.ClearDiagram();
  diagram.Ramka(RGBColor(255, 0, 0), 1);
  diagram.XYFontSize = PlotFontSize;
  diagram.NameFontSize = PlotFontSize;
}

std::optional<std::string> TMainUnit::CheckRange() {
  static constexpr std::array<TField, 4> RangeFields = {TField::EditN1, TField::EditN2,
                                                        TField::EditN3, TField::EditN4};
  static constexpr std::array<const char*, 4> RangeMessages = {
      "Error in minimal X", "Error in maximal X", "Error in minimal Y", "Error in maximal Y"};
  std::array<std::string, 4> texts;
  for (std::size_t i = 0; i < RangeFields.size(); ++i) {
    texts[i] = view_.FieldText(RangeFields[i]);
    if (!IsNumberText(texts[i])) return RangeMessages[i];
  }
  // A text of number characters that still is no number (1.2.3, 5+, "1 0") is refused like
  // any other bad text of its field, rather than plotting some arbitrary value.
  std::array<long double, 4> values{};
  for (std::size_t i = 0; i < RangeFields.size(); ++i) {
    if (!ParseDecimal(texts[i], values[i])) return RangeMessages[i];
  }
  TakeInput(values);
  if (!(RangeXMin < RangeXMax)) return "XMin >= XMax";
  if (!(RangeYMin < RangeYMax)) return "YMin >= YMax";
  return std::nullopt;
}

void TMainUnit::TakeInput(const std::array<long double, 4>& range) {
  // Each store may raise the overflow error; the ones before it have taken effect.
  RangeXMin = Real48(range[0]);
  RangeXMax = Real48(range[1]);
  RangeYMin = Real48(range[2]);
  RangeYMax = Real48(range[3]);

  std::string formula = view_.FieldText(TField::Edit1);
  RemoveSpaces(formula);
  Engine.FormulaText = formula;

  TDiagramImage& diagram = DiagramImage1;
  diagram.XMin = RangeXMin.ToDouble();
  diagram.XMax = RangeXMax.ToDouble();
  diagram.YMin = RangeYMin.ToDouble();
  diagram.YMax = RangeYMax.ToDouble();
}

std::optional<std::string> TMainUnit::CheckFormula() {
  if (!CheckBrackets(Engine.FormulaText)) return "Revise the number of brackets!";
  if (!std::all_of(Engine.FormulaText.begin(), Engine.FormulaText.end(), IsFormulaChar))
    return "Impermissible symbol in function";

  // The stored text becomes the engine's formula: translated, its variables registered.
  Engine.SetFormula(Engine.FormulaText);
  for (int i = 1; i <= Engine.VarCount; ++i) {
    if (Engine.Variables[i].Name != "x")
      return "Warning! Unknown identifier : " + Engine.Variables[i].Name;
  }
  for (int i = 1; i <= Engine.VarCount; ++i) Engine.Variables[i].Value = RangeXMin;
  if (!Engine.TryEvaluateFormula(Engine.FormulaText)) return "Cannot calculate the function!";
  if (Engine.FormulaText.empty()) return "The null string entered.";
  return std::nullopt;
}

void TMainUnit::PlotFormula() {
  DiagramImage1.GraphFunction(Engine.EvaluateAtXFunction());
  FormulaValid = true;
}

void TMainUnit::RangeKeyPress(TField field, char& Key) {
  if (Key == KeyEnter) {
    view_.FocusField(field);
    UpDateImage1();
  } else {
    Key = FilterNumberKey(view_.UnselectedText(field), Key);
  }
}

void TMainUnit::KeyMinX(char& Key) { RangeKeyPress(TField::EditN1, Key); }

void TMainUnit::EditN2KeyPress(char& Key) { RangeKeyPress(TField::EditN2, Key); }

void TMainUnit::EditN3KeyPress(char& Key) { RangeKeyPress(TField::EditN3, Key); }

void TMainUnit::EditN4KeyPress(char& Key) { RangeKeyPress(TField::EditN4, Key); }

void TMainUnit::Edit1KeyPress(char& Key) {
  if (Key == KeyEnter) {
    view_.FocusField(TField::Edit1);
    UpDateImage1();
  }
}

void TMainUnit::Button1Click() {
  if (!printDir_) {
    const QString base = PrintBaseFolder();
    auto dir = std::make_unique<QTemporaryDir>(base + "/curvana-print-XXXXXX");
    if (!dir->isValid())
      throw std::runtime_error("Cannot create a folder for the print file in " +
                               base.toStdString() + ": " + dir->errorString().toStdString());
    printDir_ = std::move(dir);
  }
  // Each print gets a file of its own, so a print command still reading the previous picture
  // never sees it change under it.
  const std::string fileName =
      printDir_->filePath(QString("Diagram%1.bmp").arg(++printCount_)).toStdString();
  DiagramImage1.Picture().SaveToFile(fileName);
  printFileName_ = fileName;
  ForgetEndedPrintCommands();
  auto command = std::make_unique<TPrintCommand>();
  DiagramImage1.PrintDiagram(fileName, *command);
  WatchPrintCommand(*command);
  printCommands_.push_back(std::move(command));
}

void TMainUnit::Button2Click() {
  const std::optional<std::string> chosen = view_.ChooseSaveFileName("Bitmap files (*.bmp)");
  if (!chosen || chosen->empty()) return;
  // The name is taken as bytes, as the system takes it: a name that is no UTF-8 still ends in
  // ".bmp" or names an existing file.
  std::string fileName = *chosen;
  if (!HasBmpExtension(fileName)) fileName += ".bmp";
  struct stat existing {};
  if (::lstat(fileName.c_str(), &existing) == 0 && !view_.ConfirmReplace(fileName)) return;
  DiagramImage1.Picture().SaveToFile(fileName);
}

void TMainUnit::Button3Click() {
  if (!FormulaValid) return;
  DerivativeShown = false;
  Real48 x = RangeXMin;
  const Real48 step((static_cast<long double>(RangeXMax) - RangeXMin) * 0.00125L);
  for (TRealPoint& point : DerivativePoints) {
    point.X = x;
    point.Y = FormulaDerivative(SplineDiff, Engine, x);
    x = Real48(static_cast<long double>(x) + step);
  }
  DerivativeShown = true;
  tSpline();
}

void TMainUnit::CheckBox1Click() {
  const bool derivativeWasShown = DerivativeShown;
  if (FormulaValid) UpDateImage1();
  if (derivativeWasShown) {
    tSpline();
    DerivativeShown = true;
  }
}

void TMainUnit::tSpline() {
  const TShowDiagramOnExit show(view_);
  DiagramImage1.PenColor = RGBColor(255, 0, 0);
  DiagramImage1.PlotSpline(DerivativePoints.data(), static_cast<int>(DerivativePoints.size()),
                           Real48(2.0));
}

std::string TMainUnit::PrintFileName() const { return printFileName_; }

int TMainUnit::RunningPrintCommands() const {
  return static_cast<int>(std::count_if(
      printCommands_.begin(), printCommands_.end(),
      [](const std::unique_ptr<TPrintCommand>& command) { return !command->Ended; }));
}

void TMainUnit::DeletePrintFile() {
  for (const auto& command : printCommands_)
    QObject::disconnect(&command->Process, nullptr, nullptr, nullptr);
  const QDeadlineTimer deadline(PrintGrace);
  for (const auto& command : printCommands_) {
    QProcess& process = command->Process;
    const auto remaining = static_cast<int>(std::max<qint64>(0, deadline.remainingTime()));
    if (process.state() != QProcess::NotRunning && !process.waitForFinished(remaining)) {
      process.kill();
      process.waitForFinished(-1);
    }
    command->Ended = true;
  }
  ForgetEndedPrintCommands();
  if (!printDir_) return;
  printDir_->remove();
  printDir_.reset();
  printFileName_.clear();
}
