// The view of the diagram as the mouse and the keys change it: its range, the limits a change
// must keep, zoom, pan, box, fit to the curve, the round texts of new limits, the history of
// views, and the text of the coordinates under the pointer.
#pragma once

#include <array>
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

// One axis as a view change computes it, before its limits are rounded into texts.
struct TExactAxis {
  long double Min, Max;
};

// The limits of a view change. Inward, a span must reach 2^-27 of its larger limit's magnitude
// (about 2^12 steps of the 48-bit real there), so every pixel column and each of the
// derivative's 800 abscissas still gets an x of its own, and 2^-100, so the scales stay far
// inside the real's range. Outward, no limit may exceed 2^120 in magnitude, so the grid's level
// one step beyond the range and every scale stay below the real's 2^127.
constexpr int MinRelativeSpanExponent = -27;
constexpr int MinSpanExponent = -100;
constexpr int MaxMagnitudeExponent = 120;

// Whether min..max keeps the inward limit.
bool SpanAllowed(long double min, long double max);
// Whether a view change may take an axis from `from` to min..max: min < max, no limit beyond
// 2^120 in magnitude (a NaN or an infinity fails), and the inward limit kept unless the span
// grows or stays, so a view typed narrower than that limit can still be widened and moved.
bool AxisChangeAllowed(const TAxisRange& from, long double min, long double max);

// The factor of a zoom step: a wheel notch, a menu entry or a key.
constexpr long double ZoomStep = 1.25L;
// A wheel's notch, in the eighths of a degree that wheel events count.
constexpr int WheelNotch = 120;
// The factor the span is multiplied by for a wheel turn of angleDelta (eighths of a degree,
// WheelNotch a notch): forward (positive) shrinks the span by ZoomStep a notch, and a part of a
// notch, as a touchpad's smooth scroll gives, zooms by that part.
long double WheelSpanFactor(int angleDelta);
// The part of the span a sideways wheel notch moves the view by.
constexpr long double SidewaysPanStep = 0.1L;

// The axis with its span multiplied by factor about centre, whose place stays; nothing when a
// limit stops the change.
std::optional<TExactAxis> ZoomAxis(const TAxisRange& axis, long double centre, long double factor);
// The axis moved by shift, its span kept; nothing when the outward limit stops the change.
std::optional<TExactAxis> ShiftAxis(const TAxisRange& axis, long double shift);
// The range between a and b in either order as a change of `from`; nothing when a limit stops it.
std::optional<TExactAxis> AxisBetween(const TAxisRange& from, long double a, long double b);
// The range of the values with a margin of 5% of their extent on either side (+-1 around a
// single value), widened about its centre to the narrowest span the inward limit allows and
// clamped to +-2^120; nothing only when there are no values.
std::optional<TExactAxis> FitAxis(const std::vector<Real48>& values);

// The shortest plain decimal text (fewest significant digits) that lies in low..high, of
// several the nearest to preferred; low <= high. A text of a view change: it reads back, once
// stored as a Real48, within the interval up to the real's own rounding.
std::string ShortestDecimalIn(long double low, long double high, long double preferred);
// The text of a new limit: the shortest decimal within halfPixel of exact, and within +-2^120.
std::string RoundedLimitText(long double exact, long double halfPixel);
// The texts of a fitted limit, rounded outward so that no value inside stays out: the shortest
// decimal within halfPixel below (Low) or above (High) exact whose Real48 lies there too; the
// Real48 next to exact on that side where half a pixel is finer than the real.
std::string FittedLowText(long double exact, long double halfPixel);
std::string FittedHighText(long double exact, long double halfPixel);

// Pixels of the diagram's bitmap and world coordinates under a view, through the plot area, by
// the diagram's own mapping.
class TViewMapping {
 public:
  TViewMapping(const TViewRange& view, const TRect& plotArea);
  long double WorldX(long double column) const { return mapping_.WorldX(column); }
  long double WorldY(long double row) const { return mapping_.WorldY(row); }
  // World units per pixel along each axis.
  long double XPerPixel() const { return mapping_.XPerPixel(); }
  long double YPerPixel() const { return mapping_.YPerPixel(); }
  // Whether the pixel lies in the plot area, its edges included.
  bool InPlotArea(int column, int row) const;

 private:
  TPlotMapping mapping_;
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

// The four range texts, Minimal X, Maximal X, Minimal Y, Maximal Y.
using TRangeTexts = std::array<std::string, 4>;

// A view as it was shown: its range and the texts the fields held for it.
struct TShownView {
  TViewRange Range;
  TRangeTexts Texts;
};

// The views shown before the current one, newest last, at most Capacity of them, and the ones
// Back left, to go forward to again.
class TViewHistory {
 public:
  static constexpr std::size_t Capacity = 100;

  // view is shown now. Unless it is the current one, the current one goes onto the history and
  // what lies ahead is cleared. Within a gesture only its first change adds to the history;
  // later ones replace the current view, and a return to where it started takes that back.
  void Visit(const TShownView& view);
  // A gesture (a drag) starts, or ends.
  void BeginGesture();
  void EndGesture();
  // The newest view of the history, taken off it, the current one kept ahead; it counts as
  // shown, so showing it adds nothing. Nothing when the history is empty.
  std::optional<TShownView> Back();
  // The view Back left last, which becomes the current one; nothing when none lies ahead.
  std::optional<TShownView> Forward();
  // The view shown last, nothing before the first.
  const std::optional<TShownView>& Current() const { return current_; }
  std::size_t Size() const { return previous_.size(); }
  std::size_t AheadSize() const { return ahead_.size(); }

 private:
  std::optional<TShownView> current_;
  std::deque<TShownView> previous_;
  std::vector<TShownView> ahead_;  // the next one to go forward to last
  bool inGesture_ = false;
  bool gestureMoved_ = false;
};
