#include "mainunit.h"

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

constexpr char KeyBackspace = 8;
constexpr char KeyEnter = 13;

// How long closing waits for print commands that still read their file.
constexpr auto PrintGrace = std::chrono::seconds(5);

bool IsFormulaChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         c == '(' || c == ')' || c == '*' || c == '+' || c == '-' || c == '.' || c == '/';
}

// True while the process runs; a zombie (finished, not yet reaped) counts as finished.
bool ProcessRunning(qint64 pid) {
  if (pid <= 0) return false;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  if (stat) {
    // The state follows the command name, which is in brackets and may hold blanks.
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    if (close == std::string::npos || close + 2 >= line.size()) return false;
    const char state = line[close + 2];
    return state != 'Z' && state != 'X';
  }
  return kill(static_cast<pid_t>(pid), 0) == 0;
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

void ApplyStoredDiagramValues(TDiagramImage& diagram) {
  diagram.XYPenColor = clBlack;
  diagram.XYPenWidth = 1;
  diagram.BrushColor = clBlack;
  diagram.PenColor = clBlack;
  diagram.SetkaColor = clGray;
  diagram.SetkaStyle = psDot;
  diagram.FontColor = clBlack;
  diagram.NameFontColor = clBlack;
  diagram.XYFontColor = clBlack;
  diagram.PenWidth = 0;
  diagram.XYFontSize = 13;
  diagram.NameFontSize = 0;
  diagram.XName = "x";
  diagram.Setka = true;
  diagram.GraphAxes = false;
  diagram.YName = "f";
  diagram.XPoints = 4;
  diagram.YPoints = 4;
}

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

TMainUnit::TMainUnit(TFormView& view)
    : DiagramImage1(DiagramWidth, DiagramHeight, Splines), view_(view) {
  ApplyStoredDiagramValues(DiagramImage1);
}

TMainUnit::~TMainUnit() { DeletePrintFile(); }

void TMainUnit::Refuse(const std::string& message) {
  view_.DiagramChanged();
  view_.ShowMessage(message);
}

void TMainUnit::UpDateImage1() {
  FormulaValid = false;
  DerivativeShown = false;
  const TShowDiagramOnExit show(view_);

  TDiagramImage& diagram = DiagramImage1;
  diagram.Setka = view_.SetkaChecked();
  diagram.GraphAxes = true;
  diagram.BrushColor = RGBColor(255, 255, 255);
  diagram.PenColor = RGBColor(0, 0, 255);
  diagram.NameFontColor = RGBColor(0, 128, 0);
  diagram.XYFontColor = RGBColor(0, 0, 0);
  diagram.ClearDiagram();
  diagram.Ramka(RGBColor(255, 0, 0), 1);
  diagram.XYFontSize = 20;
  diagram.NameFontSize = 20;

  static constexpr std::array<TField, 4> RangeFields = {TField::EditN1, TField::EditN2,
                                                        TField::EditN3, TField::EditN4};
  static constexpr std::array<const char*, 4> RangeMessages = {
      "Error in minimal X", "Error in maximal X", "Error in minimal Y", "Error in maximal Y"};
  std::array<std::string, 4> texts;
  for (std::size_t i = 0; i < RangeFields.size(); ++i) {
    texts[i] = view_.FieldText(RangeFields[i]);
    if (!IsNumberText(texts[i])) {
      Refuse(RangeMessages[i]);
      return;
    }
  }
  // A text of number characters that still is no number (1.2.3, 5+, "1 0") is refused like
  // any other bad text of its field, rather than plotting some arbitrary value.
  std::array<long double, 4> values{};
  for (std::size_t i = 0; i < RangeFields.size(); ++i) {
    if (!ParseDecimal(texts[i], values[i])) {
      Refuse(RangeMessages[i]);
      return;
    }
  }
  // Each store may raise the overflow error; the ones before it have taken effect.
  RangeXMin = Real48(values[0]);
  RangeXMax = Real48(values[1]);
  RangeYMin = Real48(values[2]);
  RangeYMax = Real48(values[3]);

  std::string formula = view_.FieldText(TField::Edit1);
  RemoveSpaces(formula);
  Engine.FormulaText = formula;

  diagram.XMin = RangeXMin.ToDouble();
  diagram.XMax = RangeXMax.ToDouble();
  diagram.YMin = RangeYMin.ToDouble();
  diagram.YMax = RangeYMax.ToDouble();

  if (!(RangeXMin < RangeXMax)) {
    Refuse("XMin >= XMax");
    return;
  }
  if (!(RangeYMin < RangeYMax)) {
    Refuse("YMin >= YMax");
    return;
  }
  if (!CheckBrackets(Engine.FormulaText)) {
    Refuse("Revise the number of brackets!");
    return;
  }
  if (!std::all_of(Engine.FormulaText.begin(), Engine.FormulaText.end(), IsFormulaChar)) {
    Refuse("Impermissible symbol in function");
    return;
  }

  Engine.VarCount = 0;
  int count = 1;
  Engine.TranslateFormula(Engine.FormulaText, Engine.WorkElements, count);
  for (int i = 1; i <= Engine.VarCount; ++i) {
    if (Engine.Variables[i].Name != "x") {
      Refuse("Warning! Unknown identifier : " + Engine.Variables[i].Name);
      return;
    }
  }
  for (int i = 1; i <= Engine.VarCount; ++i) Engine.Variables[i].Value = RangeXMin;
  if (!Engine.TryEvaluateFormula(Engine.FormulaText)) {
    Refuse("Cannot calculate the function!");
    return;
  }
  if (Engine.FormulaText.empty()) {
    Refuse("The null string entered.");
    return;
  }

  diagram.GraphFunction(Engine.EvaluateAtXFunction());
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
    auto dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/curvana-print-XXXXXX");
    if (!dir->isValid())
      throw std::runtime_error("Cannot create a folder for the print file in " +
                               QDir::tempPath().toStdString() + ": " +
                               dir->errorString().toStdString());
    printDir_ = std::move(dir);
  }
  // Each print gets a file of its own, so a print command still reading the previous picture
  // never sees it change under it.
  const std::string fileName =
      printDir_->filePath(QString("Diagram%1.bmp").arg(++printCount_)).toStdString();
  DiagramImage1.Picture().SaveToFile(fileName);
  printFileName_ = fileName;
  DiagramImage1.PrintDiagram(fileName);
  printProcesses_.push_back(DiagramImage1.LastPrintProcess());
}

void TMainUnit::Button2Click() {
  const std::optional<std::string> chosen = view_.ChooseSaveFileName("Bitmap files (*.bmp)");
  if (!chosen || chosen->empty()) return;
  std::string fileName = *chosen;
  const QString lower = QString::fromStdString(fileName).toLower();
  if (!lower.endsWith(".bmp")) fileName += ".bmp";
  if (QFileInfo::exists(QString::fromStdString(fileName)) && !view_.ConfirmReplace(fileName))
    return;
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

void TMainUnit::DeletePrintFile() {
  if (!printDir_) return;
  const auto deadline = std::chrono::steady_clock::now() + PrintGrace;
  for (const qint64 pid : printProcesses_) {
    while (ProcessRunning(pid) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  printProcesses_.clear();
  printDir_->remove();
  printDir_.reset();
  printFileName_.clear();
}
