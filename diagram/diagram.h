// TDiagramImage: the diagram of a function of x drawn into a bitmap of the window's size: frame,
// axes along the left and bottom edges of a plot area, ticks, an optional dotted grid (Setka),
// tick labels, axis names and curves, through one world-to-pixel mapping.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "canvas.h"
#include "real.h"
#include "spline.h"

// An axis name. Only its first 10 characters (UTF-8 code points) are drawn; the rest is cut.
using StringS = std::string;

// The label text of a tick value: "       0" for 0; for 0.01 <= |v| <= 999 "-", the integer
// part, "." and four decimals rounded half up, right-aligned in 8 characters; otherwise exactly
// 10 characters: blank or "-", two significant digits rounded half up as "d.d", "E", the
// exponent's sign and four digits (" 1.5E+0003").
std::string FormatTickLabel(Real48 v);

// The division levels of an axis from min to max in `divisions` (>= 1) equal steps: Step is
// (max - min) / divisions stored as a Real48, and level k is Step * k + min, formed in extended
// precision and stored as a Real48, for k = 0 to divisions + 1 (the last grid line lies one step
// beyond max). Raises Overflow when Step is beyond the Real48 range.
struct TTickValues {
  Real48 Step;
  std::vector<Real48> Levels;  // up to the first level beyond the Real48 range
  // Level k; raises Overflow for a level beyond the Real48 range, as storing it would.
  Real48 Level(int k) const;
};
TTickValues TickValues(double min, double max, int divisions);

// The label texts of the ticks 0 to divisions of an axis: each tick's FormatTickLabel (0 for a
// tick whose value is rounding noise of a zero). When two of them would read alike, the lowest
// keeps its label and every other one shows its difference from it, FormatOffsetLabel.
// Raises Overflow as Level does.
std::vector<std::string> TickLabels(const TTickValues& ticks, int divisions);
// An offset label: FormatTickLabel of the difference with "+" in its sign's place, or in front
// where it has no blank (" +2.5000", "+10.0000", "+2.5E-0004"); a negative one as it is.
std::string FormatOffsetLabel(Real48 offset);

struct TRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// Where the plot area lies and how many pixels one world unit spans, as the last DrawAxes left it.
struct TDiagramLayout {
  TRect PlotRect;
  int LabelWidth = 0, LabelHeight = 0;
  Real48 ScaleX, ScaleY;
};

// The window's diagram size, which the batch tool draws by default too.
constexpr int DiagramWidth = 529;
constexpr int DiagramHeight = 353;
// The height in pixels of the tick labels and axis names that the plot update draws by default;
// the tick labels' height also sets the plot area's margins.
constexpr std::uint8_t PlotFontSize = 20;

// Below the plot area the X labels have LabelHeight and this many pixels more.
constexpr int BottomMargin = 15;
// The X axis and the horizontal grid lines run this many pixels right of the plot area, the Y
// axis and the vertical grid lines this many above it.
constexpr int AxisOverhangX = 25;
constexpr int AxisOverhangY = 4;

// The margins and plot area of a width x height diagram whose tick labels are xyFontSize pixels
// high, scales left zero: LabelWidth = (xyFontSize div 2) * 5, LabelHeight = xyFontSize, and
// PlotRect = (2 LabelWidth, LabelHeight, width - LabelWidth - LabelWidth div 8,
// height - BottomMargin - LabelHeight).
TDiagramLayout LayoutFor(int width, int height, int xyFontSize);

// World coordinates and pixels under a range and a plot area: the rule the diagram draws by and
// the window reads the pointer by,
//   column = (x - XMin) ScaleX + PlotRect.Left,   row = PlotRect.Bottom - (y - YMin) ScaleY,
// in extended precision with the Double XMin and YMin unconverted; and back through the unrounded
// world units per pixel: x = XMin + (column - Left) (XMax - XMin) / (Right - Left).
struct TPlotMapping {
  double XMin = 0, XMax = 0, YMin = 0, YMax = 0;
  TRect PlotRect;
  Real48 ScaleX, ScaleY;

  long double Column(Real48 x) const {
    return (static_cast<long double>(x) - XMin) * ScaleX + PlotRect.Left;
  }
  long double Row(Real48 y) const {
    return PlotRect.Bottom - (static_cast<long double>(y) - YMin) * ScaleY;
  }
  long double XPerPixel() const {
    return (static_cast<long double>(XMax) - XMin) / (PlotRect.Right - PlotRect.Left);
  }
  long double YPerPixel() const {
    return (static_cast<long double>(YMax) - YMin) / (PlotRect.Bottom - PlotRect.Top);
  }
  long double WorldX(long double column) const { return XMin + (column - PlotRect.Left) * XPerPixel(); }
  // Rows grow downwards, y upwards.
  long double WorldY(long double row) const { return YMin + (PlotRect.Bottom - row) * YPerPixel(); }
};

// A request the diagram cannot carry out; what() says why in words for the user.
class EDiagramError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Starts a program for the diagram: the window gives it a process of its own.
class TCommandStarter {
 public:
  virtual ~TCommandStarter() = default;
  // Starts program with the argument vector, no shell in between, reading no input and with its
  // output dropped; returns once it runs, without waiting for it to end. False when it cannot be
  // started.
  virtual bool Start(const std::string& program, const std::vector<std::string>& arguments) = 0;
};

// The points of interest a diagram marks over its curve, in world coordinates: a root, an
// extremum or an inflection as a small shape at its point, a pole as a dashed vertical line,
// and a stretch of X where the analysis could not decide as a light hatch along the X axis.
// A solution of f(x) = c is a small hourglass at its point, and a removable point, where f is
// not defined but has a limit, a small hollow square at that limit.
enum class TMarkShape : std::uint8_t { Ring, TriangleUp, TriangleDown, Diamond, Hourglass, Square };
struct TPointMark {
  double X = 0, Y = 0;
  TMarkShape Shape = TMarkShape::Ring;
  bool operator==(const TPointMark&) const = default;
};
struct TPointMarks {
  std::vector<TPointMark> Points;
  std::vector<double> Poles;
  std::vector<std::pair<double, double>> Uncertain;  // low, high
  bool operator==(const TPointMarks&) const = default;
};
// The colours and sizes of the marks, for the diagram and for whoever finds a mark by its pixel.
constexpr TColor MarkColor = RGBColor(128, 0, 128);
constexpr TColor PoleColor = RGBColor(96, 96, 96);
constexpr TColor HatchColor = RGBColor(200, 200, 200);
constexpr TColor PositiveAreaColor = RGBColor(204, 229, 255);  // where f > 0
constexpr TColor NegativeAreaColor = RGBColor(255, 214, 214);  // where f < 0
constexpr TColor TangentColor = RGBColor(150, 150, 150);
constexpr int MarkRadius = 5;   // pixels from a mark's point to its outline
constexpr int HatchHeight = 8;  // pixels of the hatch above the plot area's bottom edge

// The diagram owns its bitmap and canvas; its spline plots fit into the given spline unit's work
// arrays. Not re-entrant: one routine at a time, on one thread. Floating-point faults of the
// layout and the mapping are raised as EFloatError; what was drawn before a fault stays.
class TDiagramImage {
 public:
  // A diagram of width x height pixels (a negative size raises std::invalid_argument) with every
  // property zero, False or empty; the bitmap starts black.
  TDiagramImage(int width, int height, TSplineUnit& splines);
  TDiagramImage(const TDiagramImage&) = delete;
  TDiagramImage& operator=(const TDiagramImage&) = delete;

  // Properties: plain fields; assigning one draws and recomputes nothing.
  TColor XYPenColor = 0;     // axes and ticks
  TColor PenColor = 0;       // curves
  TColor BrushColor = 0;     // background of the diagram and of every text
  TColor FontColor = 0;      // the colour of the text being drawn: SetFont sets it, texts take it
  TColor SetkaColor = 0;     // grid lines
  TColor XYFontColor = 0;    // tick labels
  TColor NameFontColor = 0;  // axis names
  std::uint8_t XYPenWidth = 0;    // axes and ticks
  std::uint8_t PenWidth = 0;      // curves; 0 draws one-pixel lines
  std::uint8_t XPoints = 0;       // divisions of the X axis; 0: no X ticks, labels or grid
  std::uint8_t YPoints = 0;
  std::uint8_t XYFontSize = 0;    // tick label height in pixels; also sets the margins
  std::uint8_t NameFontSize = 0;  // axis name height in pixels
  bool Setka = false;             // draw the grid
  bool GraphAxes = false;         // the next DrawAxes draws the decorations, then clears this
  StringS XName, YName;           // axis names, drawn at the ends of the axes
  double XMin = 0, XMax = 0, YMin = 0, YMax = 0;  // the world range of the plot area
  TPenStyle SetkaStyle = psSolid;  // grid lines

  int Width() const { return width_; }
  int Height() const { return height_; }
  // The bitmap the window shows and Save and Print write.
  TBitmap& Picture() { return picture_; }
  const TBitmap& Picture() const { return picture_; }
  TCanvas& Canvas() { return canvas_; }
  const TCanvas& Canvas() const { return canvas_; }
  // The layout of the last DrawAxes; all zero before the first.
  const TDiagramLayout& Layout() const { return layout_; }
  // The mapping of the current range under the last DrawAxes's layout.
  TPlotMapping Mapping() const {
    return {XMin, XMax, YMin, YMax, layout_.PlotRect, layout_.ScaleX, layout_.ScaleY};
  }

  // Lays out the plot area and scales, and when GraphAxes is set draws axes, ticks, grid, labels
  // and names once and clears it; always leaves the curve pen (PenColor, PenWidth) selected.
  // Equal range limits raise DivisionByZero before anything is drawn.
  void DrawAxes();
  // FontColor := fontColor; canvas font := Times New Roman, 12 pixels, FontColor;
  // brush := brushColor.
  void SetFont(TColor brushColor, TColor fontColor);
  // Draws a frame on the bitmap's outermost pixels in the given pen, filled with the current
  // brush; leaves that pen selected.
  void Ramka(TColor penColor, int penWidth);
  // Paints the whole bitmap in BrushColor; the pen colour is the same afterwards.
  void ClearDiagram();
  // Has starter start "lp -- fileName" (program "lp", arguments "--" and fileName). Raises
  // EDiagramError "Printing is not available: the lp command was not found" when lp cannot be
  // started.
  void PrintDiagram(const std::string& fileName, TCommandStarter& starter) const;

  // Joins Points[0..Count-1] by segments; a Y beyond the range is drawn as 10 world units beyond
  // it, so both segments touching it are left out.
  void PlotDiagram(const TRealPoint Points[], int Count);
  // Marks each of Points[0..Count-1] that lies in the plot area with a zero-length line.
  void GraphPlot(const TRealPoint Points[], int Count);
  // Samples F once per pixel column from XMin to one column past XMax and joins the samples in
  // the plot area. A sample where F raises EFloatError is a gap; the curve goes on after it.
  void GraphFunction(TRealFunction F);
  // The abscissas GraphFunction samples at for the current range and layout: XMin, then Count
  // more, each Step world units (one pixel column) beyond the one before, added and stored as a
  // Real48 each time. Raises DivisionByZero for a zero X scale, as GraphFunction does.
  struct TSampling {
    std::int64_t Count = 0;
    long double Step = 0;
  };
  TSampling Sampling() const;
  // Calls visit(x) at each abscissa of Sampling, in increasing order: the one sampling loop of
  // the curve and of whoever reads the curve's values. A zero scale raises after XMin.
  template <class TVisit>
  void ForEachSample(TVisit visit) const {
    Real48 x(XMin);
    visit(x);
    const TSampling sampling = Sampling();
    for (std::int64_t k = 1; k <= sampling.Count; ++k) {
      // x advances by repeated addition, stored as Real48 each time, never from the loop index.
      x = Real48(x + sampling.Step);
      visit(x);
    }
  }
  // Fits a spline through Points[0..Count-1] (X strictly increasing) and draws it across the X
  // range every PixelStep pixels, the last sample on XMax. Fewer than 2 points draw no curve;
  // more than MaxSplinePoints raise EDiagramError before anything is drawn.
  void PlotSpline(const TRealPoint Points[], int Count, Real48 PixelStep);
  // As PlotSpline, sampled at XMin + i * (XMax - XMin) / Samples, i = 0..Samples-1, at most MaxSplinePoints.
  void PlotSplineX(const TRealPoint Points[], int Count, int Samples);

  // Shades the region between F and the X axis (y = 0) in each pixel column from world x from
  // to world x to: PositiveAreaColor where F > 0, NegativeAreaColor where F < 0, clipped to the
  // plot area; a column where F raises EFloatError is left out. Leaves the curve pen selected.
  void ShadeArea(double from, double to, TRealFunction F);
  // Draws the marks over the picture through the canvas, so that every saved picture holds
  // them: hatches first, then poles, then the shapes. What lies outside the plot area is left
  // out. Leaves the curve pen selected, as DrawAxes does.
  void DrawPointMarks(const TPointMarks& marks);

  // The pixel column of world x; raises InvalidOperation when it does not fit 32 bits.
  int XToPixel(Real48 x) const;
  // The pixel row of world y; raises InvalidOperation when it does not fit 32 bits.
  int YToPixel(Real48 y) const;
  // True when (px, py) lies within the mapped range, bounds included.
  bool InPlotArea(int px, int py) const;

  static constexpr int MaxSplinePoints = MaxSplineKnots;

 private:
  // A mapped sample; Fits is false when a coordinate did not fit 32 bits or could not be computed.
  struct TPixel {
    int X = 0, Y = 0;
    bool Fits = false;
  };

  void ComputeLayout();
  void DrawYDivisions(int x0, int x1);
  void DrawXDivisions(int y0, int y1);
  void SelectGridPen();
  void RestoreAxisPen();
  Real48 LimitY(Real48 y) const;
  TPixel MapSample(Real48 x, Real48 y) const;
  TPixel SampleFunction(TRealFunction F, Real48 x) const;
  bool Visible(const TPixel& pixel) const;
  void JoinSamples(TPixel& previous, const TPixel& current);
  bool FitPoints(const TRealPoint Points[], int Count);
  Real48 SplineAt(Real48 x, int Count);
  TPixel SampleSpline(Real48 x, int Count);

  // The plot area's bounds in pixels as InPlotArea maps them, each mapped on first need, for the
  // range and layout in Key; a change of either maps them afresh.
  struct TPlotBounds {
    struct TKey {
      double XMin, XMax, YMin, YMax, ScaleX, ScaleY;
      int Left, Bottom;
      bool operator==(const TKey&) const = default;
    };
    TKey Key{};
    std::optional<int> Right, Left, Top, Bottom;
  };

  int width_;
  int height_;
  TBitmap picture_;
  TCanvas canvas_;  // draws into picture_
  TSplineUnit& splines_;  // the work arrays the spline plots fit into

  TDiagramLayout layout_;  // kept between calls: the mapping and the curves read the last DrawAxes
  mutable TPlotBounds bounds_;
};

// Gives a diagram the stored property values the window's diagram starts with, before its first
// plot update sets the colours, font sizes and range of a plot.
void ApplyStoredDiagramValues(TDiagramImage& diagram);

// Gives a diagram the values the window's plot update gives it before each plot: white ground,
// blue curve, green axis names and black tick labels of fontSize pixels, the grid when setka,
// and the axes drawn by the next DrawAxes. It changes no pixel; the range is the caller's.
void ApplyPlotValues(TDiagramImage& diagram, bool setka, std::uint8_t fontSize);
