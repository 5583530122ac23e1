#include "view.h"

#include <locale.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

std::optional<TAxisRange> AxisWithinLimits(long double min, long double max) {
  const long double maxMagnitude = std::ldexp(1.0L, MaxMagnitudeExponent);
  // Written so that a NaN fails too.
  if (!(std::fabs(min) <= maxMagnitude && std::fabs(max) <= maxMagnitude)) return std::nullopt;
  const TAxisRange axis{Real48(min), Real48(max)};
  const long double span = static_cast<long double>(axis.Max) - axis.Min;
  const long double magnitude = std::max(std::fabs(static_cast<long double>(axis.Min)),
                                         std::fabs(static_cast<long double>(axis.Max)));
  if (!(span >= std::ldexp(1.0L, MinSpanExponent))) return std::nullopt;
  if (span < std::ldexp(magnitude, MinRelativeSpanExponent)) return std::nullopt;
  return axis;
}

long double WheelSpanFactor(int angleDelta) {
  return std::pow(ZoomStep, -static_cast<long double>(angleDelta) / 120);
}

TAxisRange ZoomAxis(const TAxisRange& axis, long double centre, long double factor) {
  // new limit = centre + (limit - centre) * factor
  const std::optional<TAxisRange> zoomed = AxisWithinLimits(centre + (axis.Min - centre) * factor,
                                                            centre + (axis.Max - centre) * factor);
  return zoomed ? *zoomed : axis;
}

TAxisRange ShiftAxis(const TAxisRange& axis, long double shift) {
  const std::optional<TAxisRange> shifted = AxisWithinLimits(axis.Min + shift, axis.Max + shift);
  return shifted ? *shifted : axis;
}

std::optional<TAxisRange> AxisBetween(long double a, long double b) {
  return AxisWithinLimits(std::min(a, b), std::max(a, b));
}

std::optional<TAxisRange> FitAxis(const std::vector<Real48>& values) {
  if (values.empty()) return std::nullopt;
  const auto [low, high] = std::minmax_element(values.begin(), values.end());
  const long double min = *low, max = *high;
  if (min == max) return AxisWithinLimits(min - 1, max + 1);
  const long double margin = (max - min) * 0.05L;
  return AxisWithinLimits(min - margin, max + margin);
}

TViewMapping::TViewMapping(const TViewRange& view, const TRect& plotArea)
    : view_(view), plot_(plotArea) {}

long double TViewMapping::XPerPixel() const {
  return (static_cast<long double>(view_.X.Max) - view_.X.Min) / (plot_.Right - plot_.Left);
}

long double TViewMapping::YPerPixel() const {
  return (static_cast<long double>(view_.Y.Max) - view_.Y.Min) / (plot_.Bottom - plot_.Top);
}

long double TViewMapping::WorldX(long double column) const {
  return view_.X.Min + (column - plot_.Left) * XPerPixel();
}

long double TViewMapping::WorldY(long double row) const {
  // Rows grow downwards, y upwards.
  return view_.Y.Min + (plot_.Bottom - row) * YPerPixel();
}

bool TViewMapping::InPlotArea(int column, int row) const {
  return column >= plot_.Left && column <= plot_.Right && row >= plot_.Top && row <= plot_.Bottom;
}

std::vector<Real48> CurveSamples(const TDiagramImage& diagram, TRealFunction F) {
  std::vector<Real48> values;
  if (diagram.Layout().ScaleX.ToDouble() == 0) return values;
  const TDiagramImage::TSampling sampling = diagram.Sampling();
  Real48 x(diagram.XMin);
  for (std::int64_t k = 0; k <= sampling.Count; ++k) {
    if (k > 0) x = Real48(x + sampling.Step);
    try {
      values.push_back(F(x));
    } catch (const EFloatError&) {
    }
  }
  return values;
}

std::string FiveDigits(long double value) {
  // The point is "." in any locale, as in the range fields.
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
  const locale_t previous = uselocale(cLocale);
  char text[48];
  // + 0 turns a negative zero into 0.
  std::snprintf(text, sizeof text, "%.5Lg", value + 0.0L);
  uselocale(previous);
  return text;
}

std::string CoordinateText(long double x, long double y, std::optional<long double> f,
                           std::optional<long double> derivative) {
  std::string text = "x = " + FiveDigits(x) + "   y = " + FiveDigits(y);
  if (f) text += "   f(x) = " + FiveDigits(*f);
  if (derivative) text += "   f\u2032(x) = " + FiveDigits(*derivative);
  return text;
}

void TViewHistory::Visit(const TViewRange& view) {
  if (current_ && *current_ == view) return;
  if (inGesture_ && gestureMoved_) {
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

void TViewHistory::EndGesture() { inGesture_ = false; }

std::optional<TViewRange> TViewHistory::Back() {
  if (previous_.empty()) return std::nullopt;
  current_ = previous_.back();
  previous_.pop_back();
  return current_;
}
