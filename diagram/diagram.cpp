#include "diagram.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace {

constexpr int NameLength = 10;     // characters of an axis name that are drawn
constexpr int LabelColumns = 10;   // Y labels are padded as if for a 10-character text
constexpr int AxisOverhangX = 25;  // the X axis and horizontal grid lines run past the plot area
constexpr int AxisOverhangY = 4;   // the Y axis and vertical grid lines run above it
constexpr int TickHalf = 3;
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

int CheckedSize(int size) {
  if (size < 0) throw std::invalid_argument("A diagram cannot have a negative size");
  return size;
}

}  // namespace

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

// ---- Layout and mapping ----

void TDiagramImage::ComputeLayout() {
  layout_.LabelWidth = (XYFontSize / 2) * 5;
  layout_.LabelHeight = XYFontSize;
  TRect& plot = layout_.PlotRect;
  plot.Left = 2 * layout_.LabelWidth;
  plot.Top = layout_.LabelHeight;
  plot.Right = width_ - layout_.LabelWidth - layout_.LabelWidth / 8;
  plot.Bottom = height_ - 15 - layout_.LabelHeight;
  // ScaleX = extent / (XMax - XMin), formed in extended precision, stored as Real48.
  layout_.ScaleX = Real48(Divide(plot.Right - plot.Left, static_cast<long double>(XMax) - XMin));
  layout_.ScaleY = Real48(Divide(plot.Bottom - plot.Top, static_cast<long double>(YMax) - YMin));
}

// column = (x - XMin) * ScaleX + PlotRect.Left, with the Double XMin unconverted.
long double TDiagramImage::ColumnAt(Real48 x) const {
  return (static_cast<long double>(x) - XMin) * layout_.ScaleX + layout_.PlotRect.Left;
}

// row = PlotRect.Bottom - (y - YMin) * ScaleY: world y grows upwards, rows downwards.
long double TDiagramImage::RowAt(Real48 y) const {
  return layout_.PlotRect.Bottom - (static_cast<long double>(y) - YMin) * layout_.ScaleY;
}

int TDiagramImage::XToPixel(Real48 x) const { return ToPixel(ColumnAt(x)); }

int TDiagramImage::YToPixel(Real48 y) const { return ToPixel(RowAt(y)); }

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
  pixel.Fits = RoundToPixel(ColumnAt(x), pixel.X) && RoundToPixel(RowAt(y), pixel.Y);
  return pixel;
}

bool TDiagramImage::Visible(const TPixel& pixel) const {
  return pixel.Fits && InPlotArea(pixel.X, pixel.Y);
}

// The segment rule: P to Q is drawn only when both ends lie in the plot area, never clipped;
// Q becomes P either way.
void TDiagramImage::JoinSamples() {
  if (Visible(P) && Visible(Q)) {
    canvas_.MoveTo(P.X, P.Y);
    canvas_.LineTo(Q.X, Q.Y);
  }
  P = Q;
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
    canvas_.TextOut(Shift(x0, 5), y1, CutName(YName));
    canvas_.TextOut(Shift(x1, 5), Shift(y0, -NameFontSize - NameFontSize / 4), CutName(XName));
  }
  canvas_.SetPenWidth(PenWidth);
  canvas_.SetPenColor(PenColor);
}

// Ticks, grid lines and labels of the Y axis. The grid lies at division levels 1 to N + 1, so
// none covers the axis and the last lies one division beyond YMax (clipped by the bitmap).
void TDiagramImage::DrawYDivisions(int x0, int x1) {
  TickStep = Real48((static_cast<long double>(YMax) - YMin) / YPoints);
  const int labelColumn = Shift(x0, -2 * layout_.LabelWidth + layout_.LabelWidth / 8);
  for (int k = 0; k <= YPoints; ++k) {
    // v = TickStep * k + YMin in extended precision, then stored as Real48.
    const Real48 v(static_cast<long double>(TickStep) * k + YMin);
    const int yk = YToPixel(v);
    canvas_.MoveTo(Shift(x0, -TickHalf), yk);
    canvas_.LineTo(Shift(x0, TickHalf), yk);
    if (Setka) {
      SelectGridPen();
      const int g = YToPixel(Real48(static_cast<long double>(TickStep) * (k + 1) + YMin));
      canvas_.MoveTo(Shift(x0, TickHalf), g);
      canvas_.LineTo(Shift(x1, AxisOverhangX), g);
      RestoreAxisPen();
    }
    TickValue = v;
    LabelText = TickLabel();
    // Blanks paint the margin in the background colour where a label is shorter than 10.
    if (LabelText.size() < LabelColumns)
      LabelText.insert(0, 2 * (LabelColumns - LabelText.size()), ' ');
    canvas_.TextOut(labelColumn, Shift(yk, -(XYFontSize / 2)), LabelText);
  }
}

// Ticks, grid lines and labels of the X axis, at the levels the Y side uses.
void TDiagramImage::DrawXDivisions(int y0, int y1) {
  TickStep = Real48((static_cast<long double>(XMax) - XMin) / XPoints);
  for (int k = 0; k <= XPoints; ++k) {
    const Real48 v(static_cast<long double>(TickStep) * k + XMin);
    const int xk = XToPixel(v);
    canvas_.MoveTo(xk, Shift(y0, -TickHalf));
    canvas_.LineTo(xk, Shift(y0, TickHalf));
    if (Setka) {
      SelectGridPen();
      const int g = XToPixel(Real48(static_cast<long double>(TickStep) * (k + 1) + XMin));
      canvas_.MoveTo(g, Shift(y0, TickHalf));
      canvas_.LineTo(g, Shift(y1, -AxisOverhangY));
      RestoreAxisPen();
    }
    TickValue = v;
    LabelText = TickLabel();
    canvas_.TextOut(Shift(xk, -layout_.LabelWidth + layout_.LabelWidth / 4), Shift(y0, 9),
                    LabelText);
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

// The label of TickValue. A tick that should be 0 but carries the rounding noise of
// TickStep * k + min reads as 0, not as a tiny number in the scientific form.
std::string TDiagramImage::TickLabel() {
  const bool noise = std::fabs(static_cast<long double>(TickValue)) <
                     NoiseRatio * std::fabs(static_cast<long double>(TickStep));
  return FormatTickLabel(noise ? Real48() : TickValue);
}

// ---- Fonts, frame, clearing, printing ----

void TDiagramImage::SetFont(TColor brushColor, TColor fontColor) {
  constexpr int CyrillicCharset = 204;
  canvas_.SetFont(TFont{"Times New Roman", 12, CyrillicCharset, fontColor});
  canvas_.SetBrushColor(brushColor);
  canvas_.SetFontColor(fontColor);
}

void TDiagramImage::Ramka(TColor penColor, int penWidth) {
  canvas_.SetPenColor(penColor);
  canvas_.SetPenWidth(penWidth);
  canvas_.Rectangle(0, 0, width_, height_);
}

void TDiagramImage::ClearDiagram() {
  RememberedPenColor = canvas_.Pen().Color;
  canvas_.SetBrushColor(BrushColor);
  canvas_.SetPenColor(BrushColor);
  canvas_.Rectangle(0, 0, width_, height_);
  canvas_.SetPenColor(RememberedPenColor);
}

void TDiagramImage::PrintDiagram(const std::string& fileName, QProcess& process) {
  // An argument vector and "--": no shell sees the name, and a name starting with "-" is not
  // taken for an option of lp.
  const QStringList arguments{QStringLiteral("--"),
                              QFile::decodeName(QByteArray::fromStdString(fileName))};
  process.setStandardInputFile(QProcess::nullDevice());
  process.setStandardOutputFile(QProcess::nullDevice());
  process.start(QStringLiteral("lp"), arguments);
  // Only the start is awaited: exec either runs lp or fails at once.
  if (!process.waitForStarted(-1))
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
  P = MapSample(Points[0].X, LimitY(Points[0].Y));
  // For the first point this joins it to itself.
  for (LoopIndex = 0; LoopIndex < Count; ++LoopIndex) {
    CurrentX = Points[LoopIndex].X;
    CurrentY = LimitY(Points[LoopIndex].Y);
    Q = MapSample(CurrentX, CurrentY);
    JoinSamples();
  }
}

void TDiagramImage::GraphPlot(const TRealPoint Points[], int Count) {
  DrawAxes();
  for (LoopIndex = 0; LoopIndex < Count; ++LoopIndex) {
    Q = MapSample(Points[LoopIndex].X, Points[LoopIndex].Y);
    if (Visible(Q)) {
      canvas_.MoveTo(Q.X, Q.Y);
      canvas_.LineTo(Q.X, Q.Y);
    }
  }
}

// The pixel of (CurrentX, F(CurrentX)); F is called even where the column does not fit, so F
// sees every abscissa once, in increasing order.
TDiagramImage::TPixel TDiagramImage::SampleFunction(TRealFunction F) {
  TPixel pixel;
  const bool columnFits = RoundToPixel(ColumnAt(CurrentX), pixel.X);
  try {
    CurrentY = F(CurrentX);
  } catch (const EFloatError&) {
    return TPixel{};  // undefined here: a gap in the curve
  }
  pixel.Fits = columnFits && RoundToPixel(RowAt(CurrentY), pixel.Y);
  return pixel;
}

void TDiagramImage::GraphFunction(TRealFunction F) {
  DrawAxes();
  CurrentX = Real48(XMin);
  P = SampleFunction(F);
  // N = round(ScaleX * XMax) - round(ScaleX * XMin) + 1 further samples, one per pixel column.
  const std::int64_t first = ToLoopBound(layout_.ScaleX * static_cast<long double>(XMin));
  const std::int64_t last = ToLoopBound(layout_.ScaleX * static_cast<long double>(XMax));
  const std::int64_t samples = last - first + 1;
  // One column in world units; a zero scale raises here, after F has seen XMin.
  const long double column = samples >= 1 ? Divide(1, layout_.ScaleX) : 0;
  for (LoopIndex = 1; LoopIndex <= samples; ++LoopIndex) {
    // x advances by repeated addition, stored as Real48 each time, never from the loop index.
    CurrentX = Real48(CurrentX + column);
    Q = SampleFunction(F);
    JoinSamples();
  }
}

// Copies the points into the spline unit's work arrays and fits them; false (nothing touched)
// for fewer than 2 points, which make no curve.
bool TDiagramImage::FitPoints(const TRealPoint Points[], int Count) {
  if (Count > MaxSplinePoints) throw EDiagramError("A spline takes at most 800 points");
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

TDiagramImage::TPixel TDiagramImage::SampleSpline(int Count) {
  CurrentY = SplineAt(CurrentX, Count);
  return MapSample(CurrentX, CurrentY);
}

void TDiagramImage::PlotSpline(const TRealPoint Points[], int Count, Real48 PixelStep) {
  const bool fitted = FitPoints(Points, Count);
  DrawAxes();
  if (!fitted) return;
  CurrentX = Real48(XMin);
  // a = ScaleX * XMin / PixelStep and b = ScaleX * XMax / PixelStep, rounded half to even.
  const long double scale = layout_.ScaleX;
  const std::int64_t first = ToLoopBound(Divide(scale * XMin, PixelStep));
  const std::int64_t last = ToLoopBound(Divide(scale * XMax, PixelStep));
  for (LoopIndex = first; LoopIndex <= last; ++LoopIndex) {
    // P is evaluated afresh from x on every pass.
    P = SampleSpline(Count);
    CurrentX = Real48(CurrentX + Divide(PixelStep, layout_.ScaleX));
    if (LoopIndex == last) CurrentX = Real48(XMax);  // the last sample lands exactly on XMax
    Q = SampleSpline(Count);
    JoinSamples();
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
  for (LoopIndex = 0; LoopIndex < Samples; ++LoopIndex) {
    TRealPoint& sample = SplineSamples[LoopIndex];
    sample.X = Real48(XMin + LoopIndex * static_cast<long double>(h));
    sample.Y = SplineAt(sample.X, Count);
  }
  DrawAxes();
  if (Samples <= 0) return;
  P = MapSample(SplineSamples[0].X, SplineSamples[0].Y);
  for (LoopIndex = 0; LoopIndex < Samples; ++LoopIndex) {
    Q = MapSample(SplineSamples[LoopIndex].X, SplineSamples[LoopIndex].Y);
    JoinSamples();
  }
}
