// A diagram set up as the window sets it before a full redraw, and helpers that spell canvas
// calls the way the canvas records them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "callrecord.h"
#include "diagram.h"

inline TCanvasCall Move(int x, int y) { return {.Kind = TCanvasCall::MoveTo, .X = x, .Y = y}; }
inline TCanvasCall Line(int x, int y) { return {.Kind = TCanvasCall::LineTo, .X = x, .Y = y}; }
inline TCanvasCall Text(int x, int y, std::string text) {
  return {.Kind = TCanvasCall::TextOut, .X = x, .Y = y, .Text = std::move(text)};
}
inline TCanvasCall Set(TCanvasCall::TKind kind, std::uint32_t value) {
  return {.Kind = kind, .Value = value};
}
inline TCanvasCall FontCall() {
  return {.Kind = TCanvasCall::Font, .Value = 12, .Text = "Times New Roman"};
}

// The calls of one kind, in order.
inline std::vector<TCanvasCall> CallsOf(const TCallRecord& record, TCanvasCall::TKind kind) {
  std::vector<TCanvasCall> result;
  for (const TCanvasCall& call : record.Calls())
    if (call.Kind == kind) result.push_back(call);
  return result;
}

// Pairs of MoveTo, LineTo as drawn segments (x0, y0, x1, y1).
struct TSegment {
  int X0, Y0, X1, Y1;
  bool operator==(const TSegment&) const = default;
};
inline std::vector<TSegment> Segments(const TCallRecord& record) {
  std::vector<TSegment> result;
  const auto& calls = record.Calls();
  for (std::size_t i = 0; i + 1 < calls.size(); ++i) {
    if (calls[i].Kind == TCanvasCall::MoveTo && calls[i + 1].Kind == TCanvasCall::LineTo)
      result.push_back({calls[i].X, calls[i].Y, calls[i + 1].X, calls[i + 1].Y});
  }
  return result;
}

inline void PrintTo(const TSegment& s, std::ostream* os) {
  *os << "(" << s.X0 << "," << s.Y0 << ")-(" << s.X1 << "," << s.Y1 << ")";
}

// The window's diagram as its plot update sets it for the range -10..10 x -2..2: the stored
// values, then the plot's colours, font sizes and range.
inline void ApplyWindowValues(TDiagramImage& d) {
  ApplyStoredDiagramValues(d);
  ApplyPlotValues(d, true, 20);
  d.XMin = -10;
  d.XMax = 10;
  d.YMin = -2;
  d.YMax = 2;
}

// The plot area of the window's diagram: tick labels 20 pixels high on 529 x 353.
constexpr TRect WindowPlotArea{.Left = 100, .Top = 20, .Right = 473, .Bottom = 318};

// The window's 529 x 353 diagram with its values for the range -10..10 x -2..2.
class WindowDiagram : public ::testing::Test {
 protected:
  WindowDiagram() { ApplyWindowValues(diagram); }

  TSplineUnit splines;
  TDiagramImage diagram{529, 353, splines};
};
