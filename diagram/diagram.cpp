// The diagram: tick values and label texts (pure functions, tested without painting), the
// layout of the plot area and the world-to-pixel mapping, axes with ticks, grid, labels and names,
// the frame, clearing and printing, and the curves: a function sampled once per pixel column,
// point lists and splines, all drawn through the canvas.
#include "diagram.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

namespace {

constexpr int NameLength = 10;     // characters of an axis name that are drawn
constexpr int LabelColumns = 10;   // Y labels are padded as if for a 10-character text
constexpr int TickHalf = 3;
constexpr int XLabelDrop = 9;  // X labels start this many pixels below the X axis
constexpr int NameGap = 5;     // axis names start this many pixels right of their axis end
constexpr long double NoiseRatio = 1e-9L;  // a tick this small against its step is zero

// Rounds half to even (the default rounding mode) to an integer below 2^61 in magnitude; false
// when the value is not finite or lies beyond that.
bool RoundToInteger(long double value, std::int64_t& integer) {
  constexpr long double Limit = 0x1p61L;
  if (!(std::fabs(value) < Limit)) return false;
  integer = RoundToInt64(value);  // once per pixel: no library call
  return true;
}

// As RoundToInteger, into a 32-bit pixel coordinate.
bool RoundToPixel(long double value, int& pixel) {
  std::int64_t rounded = 0;
  if (!RoundToInteger(value, rounded) || rounded < std::numeric_limits<int>::min() ||
      rounded > std::numeric_limits<int>::max())
    return false;
  pixel = static_cast<int>(rounded);
  return true;
}

int ToPixel(long double value) {
  int pixel = 0;
  if (!RoundToPixel(value, pixel)) RaiseFloatError(TFloatErrorKind::InvalidOperation);
  return pixel;
}

// A loop bound. Bounds stay below 2^61 so that b - a + 1 cannot overflow.
std::int64_t ToLoopBound(long double value) {
  std::int64_t bound = 0;
  if (!RoundToInteger(value, bound)) RaiseFloatError(TFloatErrorKind::InvalidOperation);
  return bound;
}

// value + offset, held within the 32-bit range: positions far outside the bitmap are clipped
// anyway, and the sum must not overflow.
int Shift(int value, int offset) {
  const std::int64_t sum = static_cast<std::int64_t>(value) + offset;
  if (sum < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  if (sum > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  return static_cast<int>(sum);
}

// The first NameLength code points of a UTF-8 text.
std::string CutName(const std::string& name) {
  std::size_t end = 0;
  int count = 0;
  for (; end < name.size(); ++end) {
    const bool startsCharacter = (static_cast<unsigned char>(name[end]) & 0xC0) != 0x80;
    if (startsCharacter && count++ == NameLength) break;
  }
  return name.substr(0, end);
}

std::string RightAligned(std::string text, std::size_t width) {
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

// The exact decimal expansion of |value|. A Real48 has at most about 130 significant decimal
// digits and glibc prints every digit exactly, so nothing in front of the last digit is rounded.
std::string ExactDigits(double magnitude, const char* format) {
  char buffer[400];
  std::snprintf(buffer, sizeof buffer, format, magnitude);
  return buffer;
}

// " d.dE+dddd" with the mantissa rounded half up to two significant digits.
std::string ScientificLabel(double value) {
  // "d.ddd...e+XX": the leading digits are buffer[0], buffer[2], buffer[3].
  const std::string digits = ExactDigits(std::fabs(value), "%.200e");
  int mantissa = (digits[0] - '0') * 10 + (digits[2] - '0');
  int exponent = std::atoi(digits.c_str() + digits.find('e') + 1);
  if (digits[3] >= '5') ++mantissa;
  if (mantissa == 100) {
    mantissa = 10;
    ++exponent;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%c%d.%dE%c%04d", value < 0 ? '-' : ' ', mantissa / 10,
                mantissa % 10, exponent < 0 ? '-' : '+', std::abs(exponent));
  return text;
}

// "-" for a negative value, the integer part, "." and four decimals rounded half up,
// right-aligned in 8 characters. Only for 0.01 <= |value| <= 999.
std::string FixedLabel(double value) {
  // |value| = significand / 2^shift exactly, and the label's units of 1E-4 are
  // floor(|value| * 10^4 + 1/2) = floor((significand * 10^4 + 2^(shift-1)) / 2^shift), in
  // integers: 0.01 <= |value| <= 999 gives 43 <= shift <= 59, so the product stays below 2^67.
  int exponent = 0;
  const double fraction = std::frexp(std::fabs(value), &exponent);
  const auto significand = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
  const int shift = 53 - exponent;
  const unsigned __int128 scaled = static_cast<unsigned __int128>(significand) * 10000;
  const auto units =
      static_cast<long>((scaled + (static_cast<unsigned __int128>(1) << (shift - 1))) >> shift);
  char text[32];
  std::snprintf(text, sizeof text, "%s%ld.%04ld", value < 0 ? "-" : "", units / 10000,
                units % 10000);
  return RightAligned(text, 8);
}

// The label of a tick value. A tick that should be 0 but carries the rounding noise of
// step * k + min reads as 0, not as a tiny number in the scientific form.
std::string TickLabel(Real48 value, Real48 step) {
  const bool noise = std::fabs(static_cast<long double>(value)) <
                     NoiseRatio * std::fabs(static_cast<long double>(step));
  return FormatTickLabel(noise ? Real48() : value);
}

int CheckedSize(int size) {
  if (size < 0) throw std::invalid_argument("A diagram cannot have a negative size");
  return size;
}

}  // namespace

TTickValues TickValues(double min, double max, int divisions) {
  TTickValues ticks;
  ticks.Step = Real48((static_cast<long double>(max) - min) / divisions);
  for (int k = 0; k <= divisions + 1; ++k) {
    try {
      // Step * k + min in extended precision, then stored as Real48.
      ticks.Levels.emplace_back(static_cast<long double>(ticks.Step) * k + min);
    } catch (const EFloatError&) {
      break;  // raised by Level once a drawing reaches it
    }
  }
  return ticks;
}

std::string FormatOffsetLabel(Real48 offset) {
  std::string label = FormatTickLabel(offset);
  // A reversed range's offsets carry their own "-".
  if (offset.ToDouble() < 0) return label;
  const std::size_t first = label.find_first_not_of(' ');
  // A blank before the digits holds the sign; a label without one grows by the "+".
  if (first > 0)
    label[first - 1] = '+';
  else
    label.insert(0, 1, '+');
  return label;
}

std::vector<std::string> TickLabels(const TTickValues& ticks, int divisions) {
  std::vector<std::string> labels;
  for (int k = 0; k <= divisions; ++k) labels.push_back(TickLabel(ticks.Level(k), ticks.Step));
  std::vector<std::string> sorted = labels;
  std::sort(sorted.begin(), sorted.end());
  if (std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end()) return labels;
  const long double lowest = ticks.Level(0);
  for (int k = 1; k <= divisions; ++k)
    labels[k] = FormatOffsetLabel(Real48(static_cast<long double>(ticks.Level(k)) - lowest));
  return labels;
}

namespace {

// The axis's labels, or none when a level they need lies beyond the Real48 range: the drawing
// then raises at that tick, after the ones before it, with their own labels.
std::vector<std::string> LabelsOrNone(const TTickValues& ticks, int divisions) {
  try {
    return TickLabels(ticks, divisions);
  } catch (const EFloatError&) {
    return {};
  }
}

}  // namespace

Real48 TTickValues::Level(int k) const {
  if (k >= static_cast<int>(Levels.size())) RaiseFloatError(TFloatErrorKind::Overflow);
  return Levels[k];
}

std::string FormatTickLabel(Real48 v) {
  const double value = v.ToDouble();
  if (value == 0) return RightAligned("0", 8);
  const long double magnitude = std::fabs(static_cast<long double>(value));
  // 0.01L is the extended value nearest to 0.01; Real48(0.01) lies just above it.
  if (magnitude > 999 || magnitude < 0.01L) return ScientificLabel(value);
  return FixedLabel(value);
}

TDiagramImage::TDiagramImage(int width, int height, TSplineUnit& splines)
    : width_(CheckedSize(width)),
      height_(CheckedSize(height)),
      picture_(width_, height_),
      canvas_(picture_),
      splines_(splines) {}

void ApplyStoredDiagramValues(TDiagramImage& diagram) {
  diagram.XYPenColor = clBlack;
  diagram.XYPenWidth = 1;
  diagram.BrushColor = clBlack;
  diagram.PenColor = clBlack;
  diagram.SetkaColor = clGray;
  diagram.SetkaStyle = psDot;
  diagram.FontColor = clBlack;
  diagram.NameFontColor = clBlack;
  diagram.XYFontColor = clBlack;
  diagram.PenWidth = 0;
  diagram.XYFontSize = 13;
  diagram.NameFontSize = 0;
  // Filled from a character: GCC 12 takes assigning a short literal for an overlapping copy
  // (a false -Wrestrict inside the library in optimised builds).
  diagram.XName.assign(1, 'x');
  diagram.Setka = true;
  diagram.GraphAxes = false;
  diagram.YName.assign(1, 'f');
  diagram.XPoints = 4;
  diagram.YPoints = 4;
}

void ApplyPlotValues(TDiagramImage& diagram, bool setka, std::uint8_t fontSize) {
  diagram.Setka = setka;
  diagram.GraphAxes = true;
  diagram.BrushColor = clWhite;
  diagram.PenColor = clBlue;
  diagram.NameFontColor = clGreen;
  diagram.XYFontColor = clBlack;
  diagram.XYFontSize = fontSize;
  diagram.NameFontSize = fontSize;
}

// ---- Layout and mapping ----

TDiagramLayout LayoutFor(int width, int height, int xyFontSize) {
  TDiagramLayout layout;
  layout.LabelWidth = (xyFontSize / 2) * 5;
  layout.LabelHeight = xyFontSize;
  TRect& plot = layout.PlotRect;
  plot.Left = 2 * layout.LabelWidth;
  plot.Top = layout.LabelHeight;
  plot.Right = width - layout.LabelWidth - layout.LabelWidth / 8;
  plot.Bottom = height - BottomMargin - layout.LabelHeight;
  return layout;
}

void TDiagramImage::ComputeLayout() {
  layout_ = LayoutFor(width_, height_, XYFontSize);
  const TRect& plot = layout_.PlotRect;
  // ScaleX = extent / (XMax - XMin), formed in extended precision, stored as Real48.
  layout_.ScaleX = Real48(Divide(plot.Right - plot.Left, static_cast<long double>(XMax) - XMin));
  layout_.ScaleY = Real48(Divide(plot.Bottom - plot.Top, static_cast<long double>(YMax) - YMin));
}

int TDiagramImage::XToPixel(Real48 x) const { return ToPixel(Mapping().Column(x)); }

int TDiagramImage::YToPixel(Real48 y) const { return ToPixel(Mapping().Row(y)); }

bool TDiagramImage::InPlotArea(int px, int py) const {
  const TPlotBounds::TKey key{XMin,
                              XMax,
                              YMin,
                              YMax,
                              layout_.ScaleX.ToDouble(),
                              layout_.ScaleY.ToDouble(),
                              layout_.PlotRect.Left,
                              layout_.PlotRect.Bottom};
  if (!(bounds_.Key == key)) bounds_ = TPlotBounds{key, {}, {}, {}, {}};
  // A bound is mapped when first needed and kept only once mapped, so a bound whose mapping
  // fails raises at every call that reaches it, as if it were mapped each time.
  auto bound = [](std::optional<int>& slot, auto map) {
    if (!slot) slot = map();
    return *slot;
  };
  // Right, left, top, bottom: the first bound that fails decides.
  return px <= bound(bounds_.Right, [&] { return XToPixel(Real48(XMax)); }) &&
         bound(bounds_.Left, [&] { return XToPixel(Real48(XMin)); }) <= px &&
         bound(bounds_.Top, [&] { return YToPixel(Real48(YMax)); }) <= py &&
         py <= bound(bounds_.Bottom, [&] { return YToPixel(Real48(YMin)); });
}

TDiagramImage::TPixel TDiagramImage::MapSample(Real48 x, Real48 y) const {
  TPixel pixel;
  const TPlotMapping mapping = Mapping();
  pixel.Fits = RoundToPixel(mapping.Column(x), pixel.X) && RoundToPixel(mapping.Row(y), pixel.Y);
  return pixel;
}

bool TDiagramImage::Visible(const TPixel& pixel) const {
  return pixel.Fits && InPlotArea(pixel.X, pixel.Y);
}

// The segment rule: previous to current is drawn only when both ends lie in the plot area, never
// clipped; current becomes previous either way.
void TDiagramImage::JoinSamples(TPixel& previous, const TPixel& current) {
  if (Visible(previous) && Visible(current)) {
    canvas_.MoveTo(previous.X, previous.Y);
    canvas_.LineTo(current.X, current.Y);
  }
  previous = current;
}

// ---- Axes, grid and labels ----

void TDiagramImage::DrawAxes() {
  canvas_.SetBrushColor(BrushColor);
  ComputeLayout();
  if (GraphAxes) {
    GraphAxes = false;
    canvas_.SetPenColor(XYPenColor);
    canvas_.SetPenWidth(XYPenWidth);
    SetFont(BrushColor, XYFontColor);
    canvas_.SetFontHeight(XYFontSize);
    const int x0 = XToPixel(Real48(XMin));
    const int x1 = XToPixel(Real48(XMax));
    const int y0 = YToPixel(Real48(YMin));
    const int y1 = YToPixel(Real48(YMax));

    canvas_.MoveTo(x0, y0);
    canvas_.LineTo(x0, Shift(y1, -AxisOverhangY));
    if (YPoints > 0) DrawYDivisions(x0, x1);

    canvas_.MoveTo(x0, y0);
    canvas_.LineTo(Shift(x1, AxisOverhangX), y0);
    if (XPoints > 0) DrawXDivisions(y0, y1);

    SetFont(BrushColor, NameFontColor);
    canvas_.SetFontHeight(NameFontSize);
    canvas_.TextOut(Shift(x0, NameGap), y1, CutName(YName));
    canvas_.TextOut(Shift(x1, NameGap), Shift(y0, -NameFontSize - NameFontSize / 4), CutName(XName));
  }
  canvas_.SetPenWidth(PenWidth);
  canvas_.SetPenColor(PenColor);
}

// Ticks, grid lines and labels of the Y axis. The grid lies at division levels 1 to N + 1, so
// none covers the axis and the last lies one division beyond YMax (clipped by the bitmap).
void TDiagramImage::DrawYDivisions(int x0, int x1) {
  const TTickValues ticks = TickValues(YMin, YMax, YPoints);
  const std::vector<std::string> labels = LabelsOrNone(ticks, YPoints);
  const int labelColumn = Shift(x0, -2 * layout_.LabelWidth + layout_.LabelWidth / 8);
  for (int k = 0; k <= YPoints; ++k) {
    const Real48 v = ticks.Level(k);
    const int yk = YToPixel(v);
    canvas_.MoveTo(Shift(x0, -TickHalf), yk);
    canvas_.LineTo(Shift(x0, TickHalf), yk);
    if (Setka) {
      SelectGridPen();
      const int g = YToPixel(ticks.Level(k + 1));
      canvas_.MoveTo(Shift(x0, TickHalf), g);
      canvas_.LineTo(Shift(x1, AxisOverhangX), g);
      RestoreAxisPen();
    }
    std::string label = labels.empty() ? TickLabel(v, ticks.Step) : labels[k];
    // Blanks paint the margin in the background colour where a label is shorter than 10.
    if (label.size() < LabelColumns) label.insert(0, 2 * (LabelColumns - label.size()), ' ');
    canvas_.TextOut(labelColumn, Shift(yk, -(XYFontSize / 2)), label);
  }
}

// Ticks, grid lines and labels of the X axis, at the levels the Y side uses.
void TDiagramImage::DrawXDivisions(int y0, int y1) {
  const TTickValues ticks = TickValues(XMin, XMax, XPoints);
  const std::vector<std::string> labels = LabelsOrNone(ticks, XPoints);
  for (int k = 0; k <= XPoints; ++k) {
    const Real48 v = ticks.Level(k);
    const int xk = XToPixel(v);
    canvas_.MoveTo(xk, Shift(y0, -TickHalf));
    canvas_.LineTo(xk, Shift(y0, TickHalf));
    if (Setka) {
      SelectGridPen();
      const int g = XToPixel(ticks.Level(k + 1));
      canvas_.MoveTo(g, Shift(y0, TickHalf));
      canvas_.LineTo(g, Shift(y1, -AxisOverhangY));
      RestoreAxisPen();
    }
    canvas_.TextOut(Shift(xk, -layout_.LabelWidth + layout_.LabelWidth / 4), Shift(y0, XLabelDrop),
                    labels.empty() ? TickLabel(v, ticks.Step) : labels[k]);
  }
}

void TDiagramImage::SelectGridPen() {
  canvas_.SetPenColor(SetkaColor);
  canvas_.SetPenStyle(SetkaStyle);
  canvas_.SetPenWidth(1);
}

void TDiagramImage::RestoreAxisPen() {
  canvas_.SetPenColor(XYPenColor);
  canvas_.SetPenWidth(XYPenWidth);
  canvas_.SetPenStyle(psSolid);
}

// ---- Fonts, frame, clearing, printing ----

void TDiagramImage::SetFont(TColor brushColor, TColor fontColor) {
  FontColor = fontColor;
  canvas_.SetFont(TFont{"Times New Roman", 12, FontColor});
  canvas_.SetBrushColor(brushColor);
  canvas_.SetFontColor(FontColor);
}

void TDiagramImage::Ramka(TColor penColor, int penWidth) {
  canvas_.SetPenColor(penColor);
  canvas_.SetPenWidth(penWidth);
  canvas_.Rectangle(0, 0, width_, height_);
}

void TDiagramImage::ClearDiagram() {
  const TColor penColor = canvas_.Pen().Color;
  canvas_.SetBrushColor(BrushColor);
  canvas_.SetPenColor(BrushColor);
  canvas_.Rectangle(0, 0, width_, height_);
  canvas_.SetPenColor(penColor);
}

void TDiagramImage::PrintDiagram(const std::string& fileName, TCommandStarter& starter) const {
  // An argument vector and "--": no shell sees the name, and a name starting with "-" is not
  // taken for an option of lp.
  if (!starter.Start("lp", {"--", fileName}))
    throw EDiagramError("Printing is not available: the lp command was not found");
}

// ---- Curves ----

// LimitY: an ordinate beyond the range moves to 10 world units beyond it, so its pixel lies
// outside the plot area but stays near it.
Real48 TDiagramImage::LimitY(Real48 y) const {
  if (y > YMax) y = Real48(YMax + 10.0L);
  if (y < YMin) y = Real48(YMin - 10.0L);
  return y;
}

void TDiagramImage::PlotDiagram(const TRealPoint Points[], int Count) {
  DrawAxes();
  if (Count <= 0) return;
  TPixel previous = MapSample(Points[0].X, LimitY(Points[0].Y));
  // For the first point this joins it to itself.
  for (int k = 0; k < Count; ++k)
    JoinSamples(previous, MapSample(Points[k].X, LimitY(Points[k].Y)));
}

void TDiagramImage::GraphPlot(const TRealPoint Points[], int Count) {
  DrawAxes();
  for (int k = 0; k < Count; ++k) {
    const TPixel point = MapSample(Points[k].X, Points[k].Y);
    if (Visible(point)) {
      canvas_.MoveTo(point.X, point.Y);
      canvas_.LineTo(point.X, point.Y);
    }
  }
}

// The pixel of (x, F(x)); F is called even where the column does not fit, so F sees every
// abscissa once, in increasing order.
TDiagramImage::TPixel TDiagramImage::SampleFunction(TRealFunction F, Real48 x) const {
  TPixel pixel;
  const TPlotMapping mapping = Mapping();
  const bool columnFits = RoundToPixel(mapping.Column(x), pixel.X);
  Real48 y;
  try {
    y = F(x);
  } catch (const EFloatError&) {
    return TPixel{};  // undefined here: a gap in the curve
  }
  pixel.Fits = columnFits && RoundToPixel(mapping.Row(y), pixel.Y);
  return pixel;
}

TDiagramImage::TSampling TDiagramImage::Sampling() const {
  // N = round(ScaleX * XMax) - round(ScaleX * XMin) + 1 further samples, one per pixel column.
  const std::int64_t first = ToLoopBound(layout_.ScaleX * static_cast<long double>(XMin));
  const std::int64_t last = ToLoopBound(layout_.ScaleX * static_cast<long double>(XMax));
  const std::int64_t samples = last - first + 1;
  if (samples < 1) return {};
  return {samples, Divide(1, layout_.ScaleX)};
}

void TDiagramImage::GraphFunction(TRealFunction F) {
  DrawAxes();
  TPixel previous;
  bool first = true;
  // A zero scale raises after F has seen XMin.
  ForEachSample([&](Real48 x) {
    const TPixel current = SampleFunction(F, x);
    if (first) previous = current;
    else JoinSamples(previous, current);
    first = false;
  });
}

// Copies the points into the spline unit's work arrays and fits them; false (nothing touched)
// for fewer than 2 points, which make no curve.
bool TDiagramImage::FitPoints(const TRealPoint Points[], int Count) {
  if (Count > MaxSplinePoints) throw EDiagramError("A spline takes at most " + std::to_string(MaxSplinePoints) + " points");
  if (Count < 2) return false;
  for (int k = 0; k < Count; ++k) {
    splines_.SplineX[k] = Points[k].X.ToDouble();
    splines_.SplineY[k] = Points[k].Y.ToDouble();
  }
  FitSpline(static_cast<std::uint16_t>(Count), splines_.SplineX.data(), splines_.SplineY.data(),
            splines_.SplineB.data(), splines_.SplineC.data(), splines_.SplineD.data());
  return true;
}

Real48 TDiagramImage::SplineAt(Real48 x, int Count) {
  return Real48(splines_.SplineValue(static_cast<std::uint16_t>(Count), x.ToDouble()));
}

TDiagramImage::TPixel TDiagramImage::SampleSpline(Real48 x, int Count) {
  return MapSample(x, SplineAt(x, Count));
}

void TDiagramImage::PlotSpline(const TRealPoint Points[], int Count, Real48 PixelStep) {
  const bool fitted = FitPoints(Points, Count);
  DrawAxes();
  if (!fitted) return;
  Real48 x(XMin);
  // a = ScaleX * XMin / PixelStep and b = ScaleX * XMax / PixelStep, rounded half to even.
  const long double scale = layout_.ScaleX;
  const std::int64_t first = ToLoopBound(Divide(scale * XMin, PixelStep));
  const std::int64_t last = ToLoopBound(Divide(scale * XMax, PixelStep));
  for (std::int64_t k = first; k <= last; ++k) {
    // The start of each segment is evaluated afresh from x on every pass.
    TPixel previous = SampleSpline(x, Count);
    x = Real48(x + Divide(PixelStep, layout_.ScaleX));
    if (k == last) x = Real48(XMax);  // the last sample lands exactly on XMax
    JoinSamples(previous, SampleSpline(x, Count));
  }
}

void TDiagramImage::PlotSplineX(const TRealPoint Points[], int Count, int Samples) {
  const bool fitted = FitPoints(Points, Count);
  if (!fitted) {
    DrawAxes();
    return;
  }
  if (Samples > MaxSplinePoints) Samples = MaxSplinePoints;
  const Real48 h(Divide(static_cast<long double>(XMax) - XMin, Samples));
  // Every sample is computed before anything is drawn.
  std::array<TRealPoint, MaxSplinePoints> samples;
  for (int k = 0; k < Samples; ++k) {
    samples[k].X = Real48(XMin + k * static_cast<long double>(h));
    samples[k].Y = SplineAt(samples[k].X, Count);
  }
  DrawAxes();
  if (Samples <= 0) return;
  TPixel previous = MapSample(samples[0].X, samples[0].Y);
  for (int k = 0; k < Samples; ++k) JoinSamples(previous, MapSample(samples[k].X, samples[k].Y));
}

namespace {

// The outlines of the shapes, as pixel offsets from the mark's point, closed.
struct TOffset {
  int X, Y;
};
constexpr TOffset RingOutline[] = {{-1, -4}, {1, -4}, {3, -3}, {4, -1}, {4, 1},  {3, 3},  {1, 4},
                                   {-1, 4},  {-3, 3}, {-4, 1}, {-4, -1}, {-3, -3}, {-1, -4}};
constexpr TOffset UpOutline[] = {{0, -MarkRadius}, {MarkRadius, 4}, {-MarkRadius, 4}, {0, -MarkRadius}};
constexpr TOffset DownOutline[] = {{0, MarkRadius}, {MarkRadius, -4}, {-MarkRadius, -4}, {0, MarkRadius}};
constexpr TOffset DiamondOutline[] = {
    {0, -MarkRadius}, {MarkRadius, 0}, {0, MarkRadius}, {-MarkRadius, 0}, {0, -MarkRadius}};
constexpr TOffset HourglassOutline[] = {
    {-4, -MarkRadius}, {4, -MarkRadius}, {-4, MarkRadius}, {4, MarkRadius}, {-4, -MarkRadius}};
constexpr TOffset SquareOutline[] = {{-3, -3}, {3, -3}, {3, 3}, {-3, 3}, {-3, -3}};

template <std::size_t N>
std::pair<const TOffset*, std::size_t> Outline(const TOffset (&outline)[N]) {
  return {outline, N};
}

}  // namespace

void TDiagramImage::DrawPointMarks(const TPointMarks& marks) {
  DrawAxes();
  const TRect& area = layout_.PlotRect;
  // The world x of a mark in the range, as its column; nothing outside the range, where a
  // Real48 might not even hold it.
  const auto column = [&](double x) -> std::optional<int> {
    if (!(x >= XMin && x <= XMax)) return std::nullopt;
    int pixel = 0;
    if (!RoundToPixel(Mapping().Column(Real48(x)), pixel)) return std::nullopt;
    return pixel;
  };
  canvas_.SetPenWidth(1);
  canvas_.SetPenStyle(psSolid);
  canvas_.SetPenColor(HatchColor);
  for (const auto& [low, high] : marks.Uncertain) {
    const std::optional<int> left = column(std::max(low, XMin));
    const std::optional<int> right = column(std::min(high, XMax));
    if (!left || !right) continue;
    // Strokes rising to the right every 4 columns, each HatchHeight tall, cut at the ends.
    const int bottom = area.Bottom - 1;
    for (int x = *left - HatchHeight; x <= *right; x += 4) {
      const int x0 = std::max(x, *left), x1 = std::min(x + HatchHeight - 1, *right);
      if (x0 > x1) continue;
      canvas_.MoveTo(x0, bottom - (x0 - x));
      canvas_.LineTo(x1, bottom - (x1 - x));
    }
  }
  canvas_.SetPenColor(PoleColor);
  canvas_.SetPenStyle(psDash);
  for (const double pole : marks.Poles) {
    const std::optional<int> x = column(pole);
    if (!x) continue;
    canvas_.MoveTo(*x, area.Top);
    canvas_.LineTo(*x, area.Bottom);
  }
  canvas_.SetPenStyle(psSolid);
  canvas_.SetPenColor(MarkColor);
  for (const TPointMark& mark : marks.Points) {
    if (!(mark.Y >= YMin && mark.Y <= YMax)) continue;
    const TPixel point = MapSample(Real48(mark.X), Real48(mark.Y));
    if (!column(mark.X) || !Visible(point)) continue;
    const auto [outline, count] = mark.Shape == TMarkShape::Ring         ? Outline(RingOutline)
                                  : mark.Shape == TMarkShape::TriangleUp ? Outline(UpOutline)
                                  : mark.Shape == TMarkShape::TriangleDown ? Outline(DownOutline)
                                  : mark.Shape == TMarkShape::Hourglass    ? Outline(HourglassOutline)
                                  : mark.Shape == TMarkShape::Square       ? Outline(SquareOutline)
                                                                           : Outline(DiamondOutline);
    canvas_.MoveTo(point.X + outline[0].X, point.Y + outline[0].Y);
    for (std::size_t k = 1; k < count; ++k) canvas_.LineTo(point.X + outline[k].X, point.Y + outline[k].Y);
  }
  canvas_.SetPenColor(PenColor);
  canvas_.SetPenWidth(PenWidth);
}

void TDiagramImage::ShadeArea(double from, double to, TRealFunction F) {
  DrawAxes();
  const TRect& area = layout_.PlotRect;
  const long double scale = layout_.ScaleX;
  const int first = std::max(area.Left, static_cast<int>(std::ceil(area.Left + (from - XMin) * scale)));
  const int last = std::min(area.Right, static_cast<int>(std::floor(area.Left + (to - XMin) * scale)));
  canvas_.SetPenWidth(1);
  canvas_.SetPenStyle(psSolid);
  const long double zeroRow = std::clamp<long double>(Mapping().Row(Real48(0.0)), area.Top, area.Bottom);
  for (int column = first; column <= last; ++column) {
    Real48 y;
    try {
      y = F(Real48(XMin + (column - area.Left) / scale));
    } catch (const EFloatError&) {
      continue;
    }
    if (y == Real48(0.0)) continue;
    const long double row = std::clamp<long double>(Mapping().Row(y), area.Top, area.Bottom);
    canvas_.SetPenColor(y > Real48(0.0) ? PositiveAreaColor : NegativeAreaColor);
    canvas_.MoveTo(column, static_cast<int>(std::lround(zeroRow)));
    canvas_.LineTo(column, static_cast<int>(std::lround(row)));
  }
  canvas_.SetPenColor(PenColor);
  canvas_.SetPenWidth(PenWidth);
}
