/*
 * Turns field texts into a plotted curve and answers the window's keys and commands, reaching the
 * window through TFormView alone. UpDateImage1 drives the main path: it prepares the diagram,
 * checks and stores the range, checks the formula and draws it, stopping at the first refusal.
 * FormulaValid and DerivativeShown carry the outcome to the other handlers: the derivative and the
 * fitted view need a plot that succeeded. The derivative's points are kept between calls, so
 * tSpline can draw them again after a redraw.
 */
#include "mainunit.h"

#include <sys/stat.h>

#include <algorithm>
#include <string_view>

#include "printspool.h"

namespace {

// The Save filter whose extension ends the name, letter case ignored; the count of filters
// when none does.
std::size_t FilterOfExtension(const std::string& name) {
  for (std::size_t k = 0; k < SaveFilters.size(); ++k)
    if (EndsWithExtension(name, PictureExtension(SaveFilters[k].Format))) return k;
  return SaveFilters.size();
}

// Blanks are gone by the time this is asked, so they need no place here; "2^x" is refused because
// of its ^.
bool IsFormulaChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         c == '(' || c == ')' || c == '*' || c == '+' || c == '-' || c == '.' || c == '/';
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

// A point is dropped only if one would remain beside it: with ".5" selected in "1.5" the
// unselected text is "1", so a new point is accepted.
char FilterNumberKey(const std::string& unselected, char key) {
  if (key == KeyBackspace || key == '-' || key == 'E' || key == 'e') return key;
  if (key >= '0' && key <= '9') return key;
  if (key == '.') return unselected.find('.') == std::string::npos ? key : 0;
  return 0;
}

// This looks at characters, not at the number's form: "1.2.3" passes here and is left to
// ParseDecimal. A minus may only come first once blanks are removed, so " -5" passes and "1E-5"
// does not.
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

// Splines is declared before DiagramImage1 and so is constructed first; the diagram's constructor
// depends on that member order.
TMainUnit::TMainUnit(TFormView& view, int width, int height, std::uint8_t fontSize)
    : DiagramImage1(width, height, Splines), view_(view), fontSize_(fontSize) {
  ApplyStoredDiagramValues(DiagramImage1);
}

TMainUnit::~TMainUnit() { DeletePrintFile(); }

std::string TMainUnit::PrintFileName() const {
  return printSpool_ ? printSpool_->FileName() : std::string();
}

int TMainUnit::RunningPrintCommands() const { return printSpool_ ? printSpool_->Running() : 0; }

void TMainUnit::DeletePrintFile() {
  if (printSpool_) printSpool_->Delete(PrintGrace);
}

void TMainUnit::Refuse(const std::string& message) {
  // The view is told before the message opens, because ShowMessage returns only when the box is
  // closed and the scope guard in UpDateImage1 runs later still.
  view_.DiagramChanged();
  view_.ShowMessage(message);
}

void TMainUnit::UpDateImage1() {
  // Both flags fall before anything can refuse or raise, so a failed update cannot leave an
  // earlier plot marked as valid.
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
  // tSpline leaves the pen red, so blue has to be set again for each plot.
  diagram.PenColor = RGBColor(0, 0, 255);
  diagram.NameFontColor = RGBColor(0, 128, 0);
  diagram.XYFontColor = RGBColor(0, 0, 0);
  diagram.ClearDiagram();
  diagram.Ramka(RGBColor(255, 0, 0), 1);
  diagram.XYFontSize = fontSize_;
  diagram.NameFontSize = fontSize_;
}

std::optional<std::string> TMainUnit::CheckRange() {
  static constexpr std::array<TField, 4> RangeFields = {TField::EditN1, TField::EditN2,
                                                        TField::EditN3, TField::EditN4};
  static constexpr std::array<const char*, 4> RangeMessages = {
      "Error in minimal X", "Error in maximal X", "Error in minimal Y", "Error in maximal Y"};
  std::array<std::string, 4> texts;
  // All four texts pass the character check before any is converted: "1.2.3" in Minimal X together
  // with "a" in Maximal Y reports maximal Y.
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
  // The order is tested on the stored Real48 values, so two limits that become equal in that
  // conversion are refused too. The refused range stays stored.
  if (!(RangeXMin < RangeXMax)) return "XMin >= XMax";
  if (!(RangeYMin < RangeYMax)) return "YMin >= YMax";
  History.Visit(ShownView());
  return std::nullopt;
}

TViewRange TMainUnit::ShownView() const {
  return {{RangeXMin, RangeXMax}, {RangeYMin, RangeYMax}};
}

std::optional<TViewRange> TMainUnit::ViewFittedToCurve() {
  if (!FormulaValid) return std::nullopt;
  const std::optional<TAxisRange> y =
      FitAxis(CurveSamples(DiagramImage1, Engine.EvaluateAtXFunction()));
  if (!y) return std::nullopt;
  return TViewRange{{RangeXMin, RangeXMax}, *y};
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
  // The diagram gets the limits back from Real48, so it draws over the same rounded range that the
  // checks use.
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
  // The trial evaluation needs a value for x and takes the left limit, which is why the range must
  // be stored before the formula is checked.
  for (int i = 1; i <= Engine.VarCount; ++i) Engine.Variables[i].Value = RangeXMin;
  if (!Engine.TryEvaluateFormula(Engine.FormulaText)) return "Cannot calculate the function!";
  if (Engine.FormulaText.empty()) return "The null string entered.";
  return std::nullopt;
}

void TMainUnit::PlotFormula() {
  DiagramImage1.GraphFunction(Engine.EvaluateAtXFunction());
  // Set only after drawing returns: if GraphFunction raises, the part already drawn is shown but
  // the formula does not count as valid.
  FormulaValid = true;
}

void TMainUnit::RangeKeyPress(TField field, char& Key) {
  if (Key == KeyEnter) {
    // Focus moves first, so the field has it even when the update raises. Key stays Enter, as the
    // number filter would turn it into 0.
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

// Other keys pass unfiltered; CheckFormula judges the characters at the next update.
void TMainUnit::Edit1KeyPress(char& Key) {
  if (Key == KeyEnter) {
    view_.FocusField(TField::Edit1);
    UpDateImage1();
  }
}

void TMainUnit::Button2Click() {
  std::vector<std::string> filters;
  for (const TSaveFilter& filter : SaveFilters) filters.emplace_back(filter.Text);
  const std::optional<TSaveChoice> chosen = view_.ChooseSaveFileName(filters, saveFilter_);
  if (!chosen || chosen->FileName.empty()) return;
  // The name is taken as bytes, as the system takes it: a name that is no UTF-8 still ends in
  // its extension or names an existing file.
  std::string fileName = chosen->FileName;
  std::size_t filter = FilterOfExtension(fileName);
  // An extension in the name wins over the chosen filter: "plot.PNG" saves as PNG under any
  // filter, while "plot.txt" with the SVG filter becomes "plot.txt.svg". The min keeps an index
  // past the table on the last filter.
  if (filter == SaveFilters.size()) {
    filter = std::min(chosen->Filter, SaveFilters.size() - 1);
    fileName += PictureExtension(SaveFilters[filter].Format);
  }
  saveFilter_ = filter;
  struct stat existing {};
  // Asked after the extension is added, so the question concerns the name really written. lstat
  // does not follow links, so a link whose target is gone still counts as existing.
  if (::lstat(fileName.c_str(), &existing) == 0 && !view_.ConfirmReplace(fileName)) return;
  // The SVG comes from the calls that drew the picture shown, whatever the fields hold now.
  DiagramImage1.Canvas().SaveToFile(fileName, SaveFilters[filter].Format);
}

void TMainUnit::Button3Click() {
  if (!FormulaValid) return;
  // Cleared while the points are overwritten, so an error halfway does not leave a mix of old and
  // new points marked as shown.
  DerivativeShown = false;
  Real48 x = RangeXMin;
  // The points start at RangeXMin and the last lies one step short of RangeXMax: 100 points over
  // -10 to 10 would give a step of 0.2 and end near 9.8.
  const Real48 step((static_cast<long double>(RangeXMax) - RangeXMin) * (1.0L / DerivativePointCount));
  for (TRealPoint& point : DerivativePoints) {
    point.X = x;
    point.Y = FormulaDerivative(SplineDiff, Engine, x);
    x = Real48(static_cast<long double>(x) + step);
  }
  DerivativeShown = true;
  tSpline();
}

void TMainUnit::CheckBox1Click() {
  // Remembered first because UpDateImage1 clears DerivativeShown. Without a valid formula nothing
  // is redrawn, and the switch takes effect at the next update.
  const bool derivativeWasShown = DerivativeShown;
  if (FormulaValid) UpDateImage1();
  if (derivativeWasShown) {
    tSpline();
    DerivativeShown = true;
  }
}

// Draws over the picture as it stands, without clearing it, so the plot must already be there;
// DerivativePoints must have been filled by Button3Click.
void TMainUnit::tSpline() {
  const TShowDiagramOnExit show(view_);
  DiagramImage1.PenColor = RGBColor(255, 0, 0);
  DiagramImage1.PlotSpline(DerivativePoints.data(), static_cast<int>(DerivativePoints.size()),
                           Real48(2.0));
}
