// The view of the diagram as the mouse and the keys change it: its range, the limits a new
// range must keep, zoom, pan, box, fit to the curve, the history of views, and the text of
// the coordinates under the pointer. Every range here holds Real48 values, so written into the
// range fields as PlainDecimalText it reads back unchanged.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "diagram.h"
#include "real.h"

// One axis of a view, Min < Max.
struct TAxisRange {
  Real48 Min, Max;
  bool operator==(const TAxisRange& other) const {
    return Min.ToDouble() == other.Min.ToDouble() && Max.ToDouble() == other.Max.ToDouble();
  }
};

struct TViewRange {
  TAxisRange X, Y;
  bool operator==(const TViewRange&) const = default;
};

// The limits of a view change. Inward, a range must span at least 2^-27 of its larger limit's
// magnitude (about 2^12 steps of the 48-bit real there), so every pixel column and each of the
// derivative's 800 abscissas still gets an x of its own, and at least 2^-100, so the scales
// stay far inside the real's range. Outward, no limit may exceed 2^120 in magnitude, so the
// grid's level one step beyond the range and every scale stay below the real's 2^127.
constexpr int MinRelativeSpanExponent = -27;
constexpr int MinSpanExponent = -100;
constexpr int MaxMagnitudeExponent = 120;

// The range from min to max rounded to Real48, or nothing when it breaks a limit above (a
// NaN or an infinity included).
std::optional<TAxisRange> AxisWithinLimits(long double min, long double max);

// The factor of a zoom step: a wheel notch, a menu entry or a key.
constexpr long double ZoomStep = 1.25L;
// The factor the span is multiplied by for a wheel turn of angleDelta (eighths of a degree,
// 120 a notch): forward (positive) shrinks the span by ZoomStep a notch, and a part of a
// notch, as a touchpad's smooth scroll gives, zooms by that part.
long double WheelSpanFactor(int angleDelta);

// The axis with its span multiplied by factor about centre, whose place stays; the axis
// itself when the new one breaks a limit.
TAxisRange ZoomAxis(const TAxisRange& axis, long double centre, long double factor);
// The axis moved by shift; the axis itself when the moved one breaks a limit.
TAxisRange ShiftAxis(const TAxisRange& axis, long double shift);
// The range between a and b in either order, or nothing when it breaks a limit.
std::optional<TAxisRange> AxisBetween(long double a, long double b);
// The range of the values with a margin of 5% of their extent on either side, or +-1 around
// a single value; nothing when there are no values or the range breaks a limit.
std::optional<TAxisRange> FitAxis(const std::vector<Real48>& values);

// Pixels of the diagram's bitmap and world coordinates under a view, through the plot area.
class TViewMapping {
 public:
  TViewMapping(const TViewRange& view, const TRect& plotArea);
  long double WorldX(long double column) const;
  long double WorldY(long double row) const;
  // World units per pixel along each axis.
  long double XPerPixel() const;
  long double YPerPixel() const;
  // Whether the pixel lies in the plot area, its edges included.
  bool InPlotArea(int column, int row) const;

 private:
  TViewRange view_;
  TRect plot_;
};

// The curve's values at the pixel columns the diagram samples F at for its range and layout
// (those of its last DrawAxes), leaving out the gaps where F raises EFloatError.
std::vector<Real48> CurveSamples(const TDiagramImage& diagram, TRealFunction F);

// The coordinates under the pointer: "x = X   y = Y", then "   f(x) = F" when the curve has a
// value there and "   f′(x) = D" when the derivative is shown, each number with five
// significant digits.
std::string CoordinateText(long double x, long double y, std::optional<long double> f,
                           std::optional<long double> derivative);
// A number with five significant digits, as the coordinates show it ("0.84147", "1.2346e+06").
std::string FiveDigits(long double value);

// The views shown before the current one, newest last, at most Capacity of them.
class TViewHistory {
 public:
  static constexpr std::size_t Capacity = 100;

  // view is shown now: the one shown before goes onto the history, unless it is the same.
  // Within a gesture only its first change adds to the history; later ones replace the view.
  void Visit(const TViewRange& view);
  // A gesture (a drag) starts, or ends.
  void BeginGesture();
  void EndGesture();
  // The newest view of the history, taken off it; it counts as shown, so showing it adds
  // nothing. Nothing when the history is empty.
  std::optional<TViewRange> Back();
  std::size_t Size() const { return previous_.size(); }

 private:
  std::optional<TViewRange> current_;
  std::deque<TViewRange> previous_;
  bool inGesture_ = false;
  bool gestureMoved_ = false;
};
