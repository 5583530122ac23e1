// The window's two drawing commands on its own logic, as the window runs them: the plot update
// from the five texts to the finished picture, and the Derivative command over that plot.
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <string>

#include "mainunit.h"

namespace {

// The window's first-run texts, Sin(x) over -10..10 on both axes, grid on.
class TFixedView final : public TFormView {
 public:
  std::string FieldText(TField field) const override {
    switch (field) {
      case TField::Edit1: return "Sin(x)";
      case TField::EditN1: case TField::EditN3: return "-10";
      case TField::EditN2: case TField::EditN4: return "10";
    }
    return {};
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

void BM_PlotUpdateSin(benchmark::State& state) {
  TFixedView view;
  auto unit = std::make_unique<TMainUnit>(view);
  for (auto _ : state) {
    unit->UpDateImage1();
    benchmark::DoNotOptimize(unit->DiagramImage1.Picture().Bits());
  }
  if (view.Message || !unit->FormulaValid) state.SkipWithError("the plot update refused Sin(x)");
}
BENCHMARK(BM_PlotUpdateSin)->Unit(benchmark::kMicrosecond);

// 800 derivatives of Sin(x) and the red spline drawn over the plot.
void BM_DerivativeSin(benchmark::State& state) {
  TFixedView view;
  auto unit = std::make_unique<TMainUnit>(view);
  unit->UpDateImage1();
  if (view.Message || !unit->FormulaValid) state.SkipWithError("the plot update refused Sin(x)");
  for (auto _ : state) {
    unit->Button3Click();
    benchmark::DoNotOptimize(unit->DiagramImage1.Picture().Bits());
  }
  if (!unit->DerivativeShown) state.SkipWithError("the derivative was not drawn");
}
BENCHMARK(BM_DerivativeSin)->Unit(benchmark::kMicrosecond);

}  // namespace
