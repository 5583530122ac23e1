// The plot update under libFuzzer: five field texts and a few switches drive the window's
// logic (TExploreUnit) through a view of its own, as a user would: the plot update, Derivative,
// and the Setka switch. The first byte holds the switches; the rest is cut at line breaks into
// the formula and the four range texts. Every error a handler raises is one the window reports
// (a std::exception); nothing may crash, trip a sanitizer or raise anything else.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "exploreunit.h"

namespace {

// The window as the handlers see it: fixed texts, the switch, and a count of the messages.
class TFuzzView final : public TFormView {
 public:
  std::array<std::string, 5> Texts;
  bool Setka = false;
  int Messages = 0;

  std::string FieldText(TField field) const override {
    return Texts[static_cast<std::size_t>(field)];
  }
  bool SetkaChecked() const override { return Setka; }
  void FocusField(TField) override {}
  void ShowMessage(const std::string&) override { ++Messages; }
  void DiagramChanged() override {}
  std::optional<TSaveChoice> ChooseSaveFileName(const std::vector<std::string>&,
                                                std::size_t) override {
    return std::nullopt;
  }
  bool ConfirmReplace(const std::string&) override { return false; }
};

enum TSwitch : std::uint8_t {
  SetkaAtStart = 1,
  DerivativeAfterPlot = 2,
  SwitchSetka = 4,
  DerivativeAfterSwitch = 8,
};

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "plot fuzz: %s\n", what);
  std::abort();
}

// Runs one handler as the window's event loop does: an error it raises is reported, and the
// program goes on. Returns whether it raised.
template <class Handler>
bool Handle(Handler handler) {
  try {
    handler();
  } catch (const std::exception&) {
    return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t switches = data[0];
  TFuzzView view;
  std::size_t field = 0;
  for (std::size_t i = 1; i < size; ++i) {
    const char c = static_cast<char>(data[i]);
    if (c == '\n' && field + 1 < view.Texts.size()) {
      ++field;
    } else {
      view.Texts[field] += c;
    }
  }
  view.Setka = (switches & SetkaAtStart) != 0;

  TExploreUnit unit(view);
  const bool raised = Handle([&] { unit.UpDateImage1(); });
  if (unit.FormulaValid() != (!raised && view.Messages == 0))
    Fail("FormulaValid disagrees with the update's outcome");
  if (switches & DerivativeAfterPlot) Handle([&] { unit.Button3Click(); });
  if (switches & SwitchSetka) {
    view.Setka = !view.Setka;
    Handle([&] { unit.CheckBox1Click(); });
  }
  if (switches & DerivativeAfterSwitch) Handle([&] { unit.Button3Click(); });
  const TBitmap& picture = unit.DiagramImage1().Picture();
  if (picture.Width() != DiagramWidth || picture.Height() != DiagramHeight)
    Fail("the bitmap changed its size");
  // The drawing calls of whatever was drawn make a whole SVG drawing.
  if (!unit.DiagramImage1().Canvas().EncodeSvg().ends_with("</svg>\n"))
    Fail("the SVG drawing is cut short");
  return 0;
}
