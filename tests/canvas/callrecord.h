// The calls a canvas receives, recorded through its listener so that a test can compare what was
// drawn with what it expects.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "calls.h"
#include "canvas.h"

// One call as the test spells it: the canvas's numbers and the call's text itself.
struct TCanvasCall {
  using TKind = TCanvasStep::TKind;
  using enum TCanvasStep::TKind;
  TKind Kind;
  int X = 0, Y = 0, X2 = 0, Y2 = 0;
  std::uint32_t Value = 0;
  std::string Text{};
  bool operator==(const TCanvasCall&) const = default;
};

// Records every call of the canvas from its making to its end; the canvas must outlive it.
class TCallRecord final : public TCanvasListener {
 public:
  explicit TCallRecord(TCanvas& canvas) : canvas_(canvas) { canvas_.SetListener(this); }
  TCallRecord(const TCallRecord&) = delete;
  TCallRecord& operator=(const TCallRecord&) = delete;
  ~TCallRecord() { canvas_.SetListener(nullptr); }

  const std::vector<TCanvasCall>& Calls() const { return calls_; }
  void Clear() { calls_.clear(); }

  void Heard(const TCanvasStep& step, std::string_view text) override {
    calls_.push_back({step.Kind, step.X, step.Y, step.X2, step.Y2, step.Value, std::string(text)});
  }

 private:
  TCanvas& canvas_;
  std::vector<TCanvasCall> calls_;
};
