// The pan of Sin(x) with the derivative shown, as a drag runs it: each step moves the view by
// one pixel column, writes the range texts, runs the plot update and the derivative again.
// Items per second is plot updates (with their derivative) per second.
#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "mainunit.h"
#include "view.h"

namespace {

// Fields that hold what the drag writes.
class TPanView final : public TFormView {
 public:
  std::array<std::string, 5> Texts{"Sin(x)", "-10", "10", "-10", "10"};
  std::string FieldText(TField field) const override {
    return Texts[static_cast<std::size_t>(field)];
  }
  bool SetkaChecked() const override { return true; }
  void FocusField(TField) override {}
  void ShowMessage(const std::string& text) override { Message = text; }
  void DiagramChanged() override {}
  std::optional<TSaveChoice> ChooseSaveFileName(const std::vector<std::string>&,
                                                std::size_t) override {
    return std::nullopt;
  }
  bool ConfirmReplace(const std::string&) override { return false; }

  std::optional<std::string> Message;
};

void BM_PanSinWithDerivative(benchmark::State& state) {
  TPanView view;
  auto unit = std::make_unique<TMainUnit>(view);
  unit->UpDateImage1();
  unit->Button3Click();
  const TViewRange start = unit->ShownView();
  const TViewMapping mapping(start, unit->DiagramImage1.Layout().PlotRect);
  int step = 0;
  for (auto _ : state) {
    // Back and forth over 200 columns, so the view never runs away.
    const int column = step < 200 ? step : 400 - step;
    step = (step + 1) % 400;
    const TAxisRange x = ShiftAxis(start.X, column * mapping.XPerPixel());
    view.Texts[1] = PlainDecimalText(x.Min);
    view.Texts[2] = PlainDecimalText(x.Max);
    unit->UpDateImage1();
    unit->Button3Click();
    benchmark::DoNotOptimize(unit->DiagramImage1.Picture().Bits());
  }
  if (view.Message || !unit->DerivativeShown) state.SkipWithError("the pan did not draw");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PanSinWithDerivative)->Unit(benchmark::kMicrosecond);

}  // namespace
