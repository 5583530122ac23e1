/*
 * Computes new axis limits for zooming, shifting, spanning and fitting, words limits as short
 * decimals, and remembers the views shown. The axis functions work in long double and return
 * nothing when the result breaks the limits on size or narrowness, except that fitting adjusts its
 * range instead. The text functions then pick a short decimal within half a pixel of an exact
 * limit. The history holds the current view between two stacks; gestures are bracketed by
 * BeginGesture and EndGesture so that their many views count as one step.
 */
#include "viewrange.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

long double MaxMagnitude() { return std::ldexp(1.0L, MaxMagnitudeExponent); }

// The narrowest span the inward limit allows about centre.
long double NarrowestSpanAbout(long double centre) {
  // span >= 2^-27 (|centre| + span / 2), with a little room for the rounding of the limits.
  const long double relative = std::ldexp(1.0L, MinRelativeSpanExponent);
  // Solving the inequality gives a divisor of 1 - relative / 2; the smaller 1 - relative errs
  // towards a wider span, which the check accepts.
  const long double span = relative * std::fabs(centre) / (1 - relative) * (1 + 0x1p-20L);
  return std::max(span, std::ldexp(1.0L, MinSpanExponent + 1));
}

// The largest (smallest) value of the 40-bit significand of Real48 at or below (above) x.
long double RealBelow(long double x) {
  // Scales the fraction so that the significand becomes an integer, drops the rest and scales
  // back: 1 + 2^-50 becomes 1. As floor goes towards minus infinity, negative values also end at
  // or below x, and RealAbove can mirror this by negating twice.
  if (x == 0) return 0;
  int exponent = 0;
  const long double fraction = std::frexp(x, &exponent);
  return std::ldexp(std::floor(std::ldexp(fraction, Real48::SignificandBits)),
                    exponent - Real48::SignificandBits);
}

long double RealAbove(long double x) { return -RealBelow(-x); }

}  // namespace

// Two floors apply: an absolute one, which matters near 0, and one relative to the larger limit,
// which keeps far-off limits distinguishable.
bool SpanAllowed(long double min, long double max) {
  const long double span = max - min;
  const long double magnitude = std::max(std::fabs(min), std::fabs(max));
  return span >= std::ldexp(1.0L, MinSpanExponent) &&
         span >= std::ldexp(magnitude, MinRelativeSpanExponent);
}

namespace {

// min < max and neither beyond 2^120 in magnitude; written so that a NaN fails too.
bool WithinOutwardLimit(long double min, long double max) {
  return std::fabs(min) <= MaxMagnitude() && std::fabs(max) <= MaxMagnitude() && min < max;
}

}  // namespace

bool AxisChangeAllowed(const TAxisRange& from, long double min, long double max) {
  if (!WithinOutwardLimit(min, max)) return false;
  const long double span = static_cast<long double>(from.Max) - from.Min;
  // A change that does not narrow the view passes without the narrowness test, so a view already
  // too narrow can still be widened.
  return max - min >= span || SpanAllowed(min, max);
}

// A full positive notch gives 1 / ZoomStep. Factors multiply as angles add, so two half notches
// equal one, and a turn back cancels a turn forward.
long double WheelSpanFactor(int angleDelta) {
  return std::pow(ZoomStep, -static_cast<long double>(angleDelta) / WheelNotch);
}

// The centre keeps its relative place on the axis: 0 to 10 zoomed about 2 by 0.5 becomes 1 to 6,
// with 2 still a fifth of the way along.
std::optional<TExactAxis> ZoomAxis(const TAxisRange& axis, long double centre, long double factor) {
  // new limit = centre + (limit - centre) * factor
  const TExactAxis zoomed{centre + (axis.Min - centre) * factor,
                          centre + (axis.Max - centre) * factor};
  if (!AxisChangeAllowed(axis, zoomed.Min, zoomed.Max)) return std::nullopt;
  return zoomed;
}

std::optional<TExactAxis> ShiftAxis(const TAxisRange& axis, long double shift) {
  const TExactAxis shifted{axis.Min + shift, axis.Max + shift};
  // The span stays, up to the rounding of the sums, which must not count as a narrowing.
  if (!WithinOutwardLimit(shifted.Min, shifted.Max)) return std::nullopt;
  return shifted;
}

// The ends may come in either order; equal ends are refused, as the range would be empty.
std::optional<TExactAxis> AxisBetween(const TAxisRange& from, long double a, long double b) {
  const TExactAxis between{std::min(a, b), std::max(a, b)};
  if (!AxisChangeAllowed(from, between.Min, between.Max)) return std::nullopt;
  return between;
}

std::optional<TExactAxis> FitAxis(const std::vector<Real48>& values) {
  if (values.empty()) return std::nullopt;
  const auto [low, high] = std::minmax_element(values.begin(), values.end());
  const long double min = *low, max = *high;
  // Values from 0 to 10 fit as -0.5 to 10.5. Equal values have no spread to take a share of, so a
  // single 3 fits as 2 to 4.
  const long double margin = min == max ? 1 : (max - min) * 0.05L;
  TExactAxis fitted{min - margin, max + margin};
  const long double centre = (static_cast<long double>(min) + max) / 2;
  const long double narrowest = NarrowestSpanAbout(centre);
  // Around large values the margin may be too small: about 2^40 a span of 2 is far below the
  // roughly 2^13 needed.
  if (!(fitted.Max - fitted.Min >= narrowest))
    fitted = {centre - narrowest / 2, centre + narrowest / 2};
  const long double bound = MaxMagnitude();
  const long double narrowestAtBound = NarrowestSpanAbout(bound);
  // Cutting at the bound could leave too narrow a range, so the other end is moved inwards where
  // necessary.
  if (fitted.Max > bound) fitted = {std::min(fitted.Min, bound - narrowestAtBound), bound};
  if (fitted.Min < -bound) fitted = {-bound, std::max(fitted.Max, -bound + narrowestAtBound)};
  return fitted;
}

std::string ShortestDecimalIn(long double low, long double high, long double preferred) {
  if (low <= 0 && 0 <= high) return "0";
  const bool negative = high < 0;
  // Negative ranges are mirrored, so that the search handles positive numbers only; the sign
  // returns with the text.
  if (negative) {
    std::swap(low, high);
    low = -low;
    high = -high;
    preferred = -preferred;
  }
  // Now 0 < low <= high. With p significant digits from the decade of high, the candidates are
  // k * 10^(e - p + 1); each is checked by reading its text back, as the divisions below round.
  const int decade = static_cast<int>(std::floor(std::log10(high)));
  for (int digits = 1; digits <= 18; ++digits) {
    const int exponent = decade - digits + 1;
    const long double unit = std::pow(10.0L, static_cast<long double>(exponent));
    const long double first = std::ceil(low / unit), last = std::floor(high / unit);
    const long double nearest = std::clamp(std::nearbyint(preferred / unit), first, last);
    std::string best;
    long double bestDistance = 0;
    for (const long double k :
         {first - 1, first, nearest - 1, nearest, nearest + 1, last, last + 1}) {
      // Keeps k positive and small enough for the conversion to unsigned long long.
      if (!(k >= 1 && k < 1e18L)) continue;
      const std::string text =
          PlainDecimalText(negative, std::to_string(static_cast<unsigned long long>(k)), exponent);
      long double read = 0;
      ParseDecimal(text, read);
      read = std::fabs(read);
      // Judged by the value the text reads back as, since that is what the limit becomes once the
      // text is used.
      if (read < low || read > high) continue;
      const long double distance = std::fabs(read - preferred);
      if (best.empty() || distance < bestDistance) {
        best = text;
        bestDistance = distance;
      }
    }
    if (!best.empty()) return best;
  }
  // With no hit in 18 digits, the preferred value itself is given, rounded to Real48 and with its
  // sign restored.
  return PlainDecimalText(Real48(negative ? -preferred : preferred));
}

std::string RoundedLimitText(long double exact, long double halfPixel) {
  const long double bound = MaxMagnitude();
  // Clipping to the bound keeps a limit at the edge from being rounded to one beyond it.
  return ShortestDecimalIn(std::max(exact - halfPixel, -bound), std::min(exact + halfPixel, bound),
                           exact);
}

// Rounds outwards only, so the lowest fitted value stays in view. When half a pixel is finer than
// the spacing of Real48, the Real48 just below is written instead, though it lies further away.
std::string FittedLowText(long double exact, long double halfPixel) {
  const long double below = RealBelow(exact);
  if (exact - halfPixel > below) return PlainDecimalText(Real48(below));
  return ShortestDecimalIn(exact - halfPixel, below, below);
}

std::string FittedHighText(long double exact, long double halfPixel) {
  const long double above = RealAbove(exact);
  if (exact + halfPixel < above) return PlainDecimalText(Real48(above));
  return ShortestDecimalIn(above, exact + halfPixel, above);
}

// The way back from pixels needs no scales, and a view before the first plot, of range 0 to 0,
// has none.
TViewMapping::TViewMapping(const TViewRange& view, const TRect& plotArea)
    : mapping_{view.X.Min.ToDouble(), view.X.Max.ToDouble(), view.Y.Min.ToDouble(),
               view.Y.Max.ToDouble(), plotArea, Real48(), Real48()} {}

bool TViewMapping::InPlotArea(int column, int row) const {
  const TRect& plot = mapping_.PlotRect;
  return column >= plot.Left && column <= plot.Right && row >= plot.Top && row <= plot.Bottom;
}

std::vector<Real48> CurveSamples(const TDiagramImage& diagram, TRealFunction F) {
  std::vector<Real48> values;
  // Without a scale there is nothing to sample; FitAxis answers the empty list with nothing.
  if (diagram.Layout().ScaleX.ToDouble() == 0) return values;
  diagram.ForEachSample([&](Real48 x) {
    // A sample at which F fails is skipped, so an undefined point does not end the collection.
    try {
      values.push_back(F(x));
    } catch (const EFloatError&) {
    }
  });
  return values;
}

std::string FiveDigits(long double value) {
  // + 0 turns a negative zero into 0.
  return CLocaleText("%.5Lg", value + 0.0L);
}

std::string CoordinateText(long double x, long double y, std::optional<long double> f,
                           std::optional<long double> derivative) {
  std::string text = "x = " + FiveDigits(x) + "   y = " + FiveDigits(y);
  if (f) text += "   f(x) = " + FiveDigits(*f);
  if (derivative) text += "   f\u2032(x) = " + FiveDigits(*derivative);
  return text;
}

// Outside a gesture each new range pushes the old one. Within a gesture only the first move does,
// and later ones replace the current view: from A through B and C to D, the stack gains A alone
// and Back returns to it.
void TViewHistory::Visit(const TShownView& view) {
  if (current_ && current_->Range == view.Range) {
    // The same view: the texts that show it now are the ones to restore.
    current_->Texts = view.Texts;
    return;
  }
  // A new range starts a new branch, so the views ahead no longer follow from it.
  ahead_.clear();
  if (inGesture_ && gestureMoved_) {
    // Back where the gesture started: the gesture has added nothing after all.
    if (!previous_.empty() && previous_.back().Range == view.Range) {
      previous_.pop_back();
      gestureMoved_ = false;
    }
    current_ = view;
    return;
  }
  if (current_) {
    previous_.push_back(*current_);
    if (previous_.size() > Capacity) previous_.pop_front();
  }
  current_ = view;
  if (inGesture_) gestureMoved_ = true;
}

void TViewHistory::BeginGesture() {
  inGesture_ = true;
  gestureMoved_ = false;
}

// gestureMoved_ may stay set, as Visit reads it only during a gesture and BeginGesture clears it.
void TViewHistory::EndGesture() { inGesture_ = false; }

// Moves the current view onto ahead_ before replacing it, so Forward can undo the step. Visiting
// the returned view once shown leaves ahead_ intact, because its range is already the current one.
std::optional<TShownView> TViewHistory::Back() {
  if (previous_.empty()) return std::nullopt;
  if (current_) ahead_.push_back(*current_);
  current_ = previous_.back();
  previous_.pop_back();
  return current_;
}

std::optional<TShownView> TViewHistory::Forward() {
  if (ahead_.empty()) return std::nullopt;
  if (current_) {
    previous_.push_back(*current_);
    if (previous_.size() > Capacity) previous_.pop_front();
  }
  current_ = ahead_.back();
  ahead_.pop_back();
  return current_;
}
