#include "canvas.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <utility>

#include "calls.h"
#include "filewrite.h"
#include "geometry.h"
#include "picture.h"

using canvas_detail::TEdgeBox;
using canvas_detail::TLineWalk;
using canvas_detail::TPenExtent;
using canvas_detail::TPictureRecord;

namespace {

using canvas_detail::kPatternCycle;
constexpr std::uint32_t kSolidPattern = (std::uint32_t{1} << kPatternCycle) - 1;

// The pixel of the colour, as the bitmap stores it (0xFFRRGGBB).
std::uint32_t PixelValue(TColor color) {
  const std::uint32_t red = color & 0xFF;
  const std::uint32_t green = (color >> 8) & 0xFF;
  const std::uint32_t blue = (color >> 16) & 0xFF;
  return 0xFF000000u | red << 16 | green << 8 | blue;
}

TColor PixelColor(std::uint32_t pixel) {
  return RGBColor(static_cast<int>((pixel >> 16) & 0xFF), static_cast<int>((pixel >> 8) & 0xFF),
                  static_cast<int>(pixel & 0xFF));
}

// The pattern of the pen's runs over one cycle: bit k is set when step k (mod kPatternCycle)
// is drawn.
constexpr std::uint32_t CycleMask(std::span<const int> runs) {
  std::uint32_t mask = 0;
  int step = 0;
  while (step < kPatternCycle)
    for (std::size_t k = 0; k < runs.size(); ++k)
      for (int run = 0; run < runs[k]; ++run, ++step)
        if (k % 2 == 0) mask |= std::uint32_t{1} << step;
  return mask;
}

// The steps a one-pixel pen of the style draws, as a cycle mask; every step for a solid pen.
std::uint32_t PatternMask(TPenStyle style) {
  using namespace canvas_detail;
  static constexpr std::uint32_t dot = CycleMask(kDotRuns);
  static constexpr std::uint32_t dash = CycleMask(kDashRuns);
  static constexpr std::uint32_t dashDot = CycleMask(kDashDotRuns);
  static constexpr std::uint32_t dashDotDot = CycleMask(kDashDotDotRuns);
  switch (style) {
    case psDot: return dot;
    case psDash: return dash;
    case psDashDot: return dashDot;
    case psDashDotDot: return dashDotDot;
    default: return kSolidPattern;
  }
}

// Four pixels as one 16-byte vector; may_alias lets it store into the bitmap's uint32 pixels.
using TPixelQuad [[gnu::vector_size(16), gnu::may_alias]] = std::uint32_t;

// Sets count pixels from row on. Rows of a bitmap start at any multiple of 4 bytes, and vector
// stores that straddle cache lines made a full clear a third slower; so single pixels lead up to
// a 16-byte boundary and aligned vectors do the rest (std::fill stays one pixel at a time at -O2).
void FillRun(std::uint32_t* row, std::int64_t count, std::uint32_t pixel) {
  std::uint32_t* const end = row + count;
  while (row < end && reinterpret_cast<std::uintptr_t>(row) % sizeof(TPixelQuad) != 0)
    *row++ = pixel;
  const TPixelQuad quad = {pixel, pixel, pixel, pixel};
  for (; end - row >= 16; row += 16) {
    auto* quads = reinterpret_cast<TPixelQuad*>(row);
    quads[0] = quad;
    quads[1] = quad;
    quads[2] = quad;
    quads[3] = quad;
  }
  for (; end - row >= 4; row += 4) *reinterpret_cast<TPixelQuad*>(row) = quad;
  while (row < end) *row++ = pixel;
}

}  // namespace

// ---- Picture files ------------------------------------------------------------------------

namespace {

ECanvasError CannotWrite(const std::string& fileName, const std::string& reason) {
  return ECanvasError("Cannot write file " + fileName + ": " + reason);
}

// Writes bytes as the file named fileName, as WriteFileBytes does; raises ECanvasError with
// WriteFileBytes's text when it cannot.
void SavePictureBytes(const std::string& fileName, std::string_view bytes) {
  try {
    WriteFileBytes(fileName, bytes);
  } catch (const EFileWriteError& error) {
    throw ECanvasError(error.what());
  }
}

}  // namespace

// ---- TBitmap ------------------------------------------------------------------------------

TBitmap::TBitmap(int width, int height)
    : width_(std::max(width, 0)), height_(std::max(height, 0)) {
  // The pixels must stay addressable with int, as a QImage view of them addresses its bytes.
  if (width_ != 0 && height_ > INT_MAX / 4 / width_)
    throw ECanvasError("Cannot make a bitmap of " + std::to_string(width_) + " x " +
                       std::to_string(height_) + " pixels: too large");
  fillPixel_ = PixelValue(clBlack);
  pixels_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), fillPixel_);
}

void TBitmap::Fill(TColor color) {
  ++version_;
  DrawingFill(color);
}

void TBitmap::DrawingFill(TColor color) {
  fillPixel_ = PixelValue(color);
  // A pixel of four equal bytes, as white's, takes the C library's fill, whose wider stores
  // clear the diagram's 747 KB in about two thirds of the time.
  if (fillPixel_ == (fillPixel_ & 0xFF) * 0x01010101u)
    std::memset(pixels_.data(), static_cast<int>(fillPixel_ & 0xFF), pixels_.size() * 4);
  else
    FillRun(pixels_.data(), static_cast<std::int64_t>(pixels_.size()), fillPixel_);
  filled_ = true;
}

bool TBitmap::FilledWith(TColor color) const { return filled_ && fillPixel_ == PixelValue(color); }

bool TBitmap::Uniform(TColor& color) const {
  if (!filled_) return false;
  color = PixelColor(fillPixel_);
  return true;
}

// The version moves on from both old ones, so a canvas of either bitmap sees the change.
TBitmap& TBitmap::operator=(const TBitmap& other) {
  const std::uint64_t version = std::max(version_, other.version_) + 1;
  width_ = other.width_;
  height_ = other.height_;
  pixels_ = other.pixels_;
  filled_ = other.filled_;
  fillPixel_ = other.fillPixel_;
  version_ = version;
  return *this;
}

TBitmap& TBitmap::operator=(TBitmap&& other) noexcept {
  const std::uint64_t version = std::max(version_, other.version_) + 1;
  width_ = other.width_;
  height_ = other.height_;
  pixels_ = std::move(other.pixels_);
  filled_ = other.filled_;
  fillPixel_ = other.fillPixel_;
  version_ = version;
  other.version_ = version;
  return *this;
}

TColor TBitmap::Pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return clBlack;
  return PixelColor(pixels_[static_cast<std::size_t>(y) * width_ + x]);
}

void TBitmap::SetPixel(int x, int y, TColor color) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  filled_ = false;
  ++version_;
  pixels_[static_cast<std::size_t>(y) * width_ + x] = PixelValue(color);
}

void TBitmap::SaveToFile(const std::string& fileName) const {
  SaveToFile(fileName, PictureFormatFor(fileName));
}

void TBitmap::SaveToFile(const std::string& fileName, TPictureFormat format) const {
  if (pixels_.empty()) throw CannotWrite(fileName, "the bitmap is empty");
  if (format == TPictureFormat::Svg)
    throw CannotWrite(fileName, "only the canvas that drew the picture can write it as SVG");
  SavePictureBytes(fileName, Encode(format));
}

// ---- TCanvas ------------------------------------------------------------------------------

namespace {

// The record of a canvas new on bitmap, which tells the picture from the start when the bitmap
// holds one colour.
std::unique_ptr<TPictureRecord> RecordOf(const TBitmap& bitmap) {
  TColor background = clBlack;
  const bool uniform = bitmap.Uniform(background);
  return std::make_unique<TPictureRecord>(uniform, background, bitmap.Version());
}

}  // namespace

TCanvas::TCanvas(TBitmap& bitmap)
    : bitmap_(bitmap), picture_(RecordOf(bitmap)), fonts_(MakeFontCache()) {}

TCanvas::~TCanvas() = default;

void TCanvas::Record(const TCanvasStep& step, bool paintsAll, const std::string* text) {
  if (listener_ != nullptr) Tell(step, text);
  Keep(step, paintsAll, text);
}

void TCanvas::Tell(const TCanvasStep& step, const std::string* text) const {
  listener_->Heard(step, text != nullptr ? std::string_view(*text) : std::string_view());
}

void TCanvas::Keep(const TCanvasStep& step, bool paintsAll, const std::string* text) {
  if (paintsAll)
    picture_->Restart({pen_, brush_, font_, penX_, penY_, styleStep_}, bitmap_.Version());
  picture_->Add(step, bitmap_.Version(), text);
}

void TCanvas::SetPenColor(TColor color) {
  Record({.Kind = TCanvasStep::PenColor, .Value = color});
  pen_.Color = color;
}

void TCanvas::SetPenWidth(int width) {
  Record({.Kind = TCanvasStep::PenWidth, .Value = static_cast<std::uint32_t>(width)});
  pen_.Width = width;
}

void TCanvas::SetPenStyle(TPenStyle style) {
  Record({.Kind = TCanvasStep::PenStyle, .Value = style});
  pen_.Style = style;
}

void TCanvas::SetBrushColor(TColor color) {
  Record({.Kind = TCanvasStep::BrushColor, .Value = color});
  brush_.Color = color;
}

void TCanvas::SetFontColor(TColor color) {
  Record({.Kind = TCanvasStep::FontColor, .Value = color});
  font_.Color = color;
}

void TCanvas::SetFontHeight(int height) {
  Record({.Kind = TCanvasStep::FontHeight, .Value = static_cast<std::uint32_t>(height)});
  font_.Height = height;
}

void TCanvas::SetFont(const TFont& font) {
  Record({.Kind = TCanvasStep::Font, .Value = static_cast<std::uint32_t>(font.Height)}, false,
         &font.Name);
  font_ = font;
  // The record keeps the face and height; the colour comes with it as a call of its own.
  Keep({.Kind = TCanvasStep::FontColor, .Value = font.Color}, false, nullptr);
}

void TCanvas::MoveTo(int x, int y) {
  Record({.Kind = TCanvasStep::MoveTo, .X = x, .Y = y});
  penX_ = x;
  penY_ = y;
  styleStep_ = 0;
}

void TCanvas::LineTo(int x, int y) {
  Record({.Kind = TCanvasStep::LineTo, .X = x, .Y = y});
  const std::int64_t x0 = penX_, y0 = penY_;
  penX_ = x;
  penY_ = y;
  const std::int64_t steps = canvas_detail::LineSteps(x0, y0, x, y);
  const std::int64_t firstStep = styleStep_;
  styleStep_ = canvas_detail::NextPatternStep(styleStep_, steps);
  if (steps == 0 || pen_.Style == psClear) return;
  if (canvas_detail::IsWidePen(pen_.Width))
    DrawWideLine(x0, y0, x, y);
  else
    DrawThinLine(x0, y0, x, y, firstStep);
}

void TCanvas::DrawThinLine(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
                           std::int64_t firstStep) {
  const TLineWalk line(x0, y0, x1, y1);
  // Only the steps inside the bitmap are walked, so a line to a far-away point costs no more
  // than one across the bitmap, and the walk itself needs no bounds check.
  const auto [first, last] = line.StepsInside(bitmap_.Width(), bitmap_.Height(), 0);
  if (first > last) return;

  const std::int64_t denominator = 2 * line.Steps;
  std::int64_t offset = 0;
  std::int64_t remainder = line.Bias;  // bias < 2n: offset(0) = 0
  if (first > 0) {
    const __int128 numerator = line.Numerator(first);
    offset = static_cast<std::int64_t>(numerator / denominator);
    remainder = static_cast<std::int64_t>(numerator % denominator);
  }
  const std::int64_t width = bitmap_.Width();
  const std::int64_t major = line.Major(first), minor = line.N0 + line.MinorSign * offset;
  std::int64_t index = line.XMajor ? minor * width + major : major * width + minor;
  const std::int64_t majorStride = line.XMajor ? line.MajorSign : line.MajorSign * width;
  const std::int64_t minorStride = line.XMajor ? line.MinorSign * width : line.MinorSign;
  const std::int64_t count = last - first + 1;
  const std::int64_t rise = 2 * line.Rise;
  const std::uint32_t pixel = PixelValue(pen_.Color);
  std::uint32_t* bits = bitmap_.DrawingBits();
  const std::uint32_t pattern = PatternMask(pen_.Style);

  if (pattern == kSolidPattern && line.Rise == 0 && majorStride == 1) {
    FillRun(bits + index, count, pixel);
    return;
  }
  int phase = canvas_detail::PatternPhase(firstStep, first);
  for (std::int64_t k = 0; k < count; ++k) {
    if ((pattern >> phase & 1) != 0) bits[index] = pixel;
    if (++phase == kPatternCycle) phase = 0;
    index += majorStride;
    remainder += rise;
    if (remainder >= denominator) {
      remainder -= denominator;
      index += minorStride;
    }
  }
}

void TCanvas::DrawWideLine(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1) {
  const TLineWalk line(x0, y0, x1, y1);
  const auto [before, after] = canvas_detail::PenExtent(pen_.Width);
  const std::int64_t majorSize = line.XMajor ? bitmap_.Width() : bitmap_.Height();
  const std::int64_t majorEnd = line.Major(line.Steps - 1);
  const std::int64_t lo = std::max<std::int64_t>(std::min(line.M0, majorEnd) - before, 0);
  const std::int64_t hi = std::min(std::max(line.M0, majorEnd) + after, majorSize - 1);
  // Column by column (row by row for a steep line): the squares that reach column c are those of
  // the steps with major coordinate in c-after..c+before, and as the minor coordinate moves by
  // at most one per step their union in that column is one run from the first to the last.
  for (std::int64_t c = lo; c <= hi; ++c) {
    const auto [first, last] = line.StepsWithin(c - after, c + before);
    if (first > last) continue;
    const std::int64_t a = line.Minor(first), b = line.Minor(last);
    const std::int64_t top = std::min(a, b) - before, bottom = std::max(a, b) + after;
    if (line.XMajor)
      FillBox(c, top, c, bottom, pen_.Color);
    else
      FillBox(top, c, bottom, c, pen_.Color);
  }
}

void TCanvas::FillBox(std::int64_t left, std::int64_t top, std::int64_t right,
                      std::int64_t bottom, TColor color) {
  left = std::max<std::int64_t>(left, 0);
  top = std::max<std::int64_t>(top, 0);
  right = std::min<std::int64_t>(right, bitmap_.Width() - 1);
  bottom = std::min<std::int64_t>(bottom, bitmap_.Height() - 1);
  if (left > right || top > bottom) return;
  // A bitmap known to be all one colour needs no fill in that colour, and a fill of the whole
  // bitmap lets it know.
  if (bitmap_.FilledWith(color)) return;
  if (left == 0 && top == 0 && right == bitmap_.Width() - 1 && bottom == bitmap_.Height() - 1) {
    bitmap_.DrawingFill(color);
    return;
  }
  const std::uint32_t pixel = PixelValue(color);
  std::uint32_t* bits = bitmap_.DrawingBits();
  for (std::int64_t y = top; y <= bottom; ++y) {
    FillRun(bits + y * bitmap_.Width() + left, right - left + 1, pixel);
  }
}

void TCanvas::FillEdgeBox(const TEdgeBox& box, TColor color) {
  FillBox(box.Left, box.Top, box.Right - 1, box.Bottom - 1, color);
}

void TCanvas::Rectangle(int left, int top, int right, int bottom) {
  std::int64_t l = left, t = top, r = right, b = bottom;
  if (l > r) std::swap(l, r);
  if (t > b) std::swap(t, b);
  const TPenExtent extent = canvas_detail::PenExtent(pen_.Width);
  const canvas_detail::TRectangleBands bands(l, t, r, b, extent);
  // Outline and inside paint the whole box; without an outline, the inside alone.
  const TEdgeBox painted = pen_.Style == psClear ? bands.Inside : bands.Outer;
  const bool paintsAll = l != r && t != b && painted.Left <= 0 && painted.Top <= 0 &&
                         painted.Right >= bitmap_.Width() && painted.Bottom >= bitmap_.Height();
  Record({.Kind = TCanvasStep::Rectangle, .X = left, .Y = top, .X2 = right, .Y2 = bottom},
         paintsAll);
  if (l == r || t == b) return;
  // An outline in the brush's colour makes one box with the inside.
  if (pen_.Style != psClear && PixelValue(pen_.Color) == PixelValue(brush_.Color)) {
    FillEdgeBox(bands.Outer, brush_.Color);
    return;
  }
  FillEdgeBox(bands.Inside, brush_.Color);
  if (pen_.Style == psClear) return;
  FillEdgeBox(bands.Top, pen_.Color);
  FillEdgeBox(bands.Bottom, pen_.Color);
  FillEdgeBox(bands.Left, pen_.Color);
  FillEdgeBox(bands.Right, pen_.Color);
}

void TCanvas::SaveToFile(const std::string& fileName, TPictureFormat format) const {
  if (format != TPictureFormat::Svg) {
    bitmap_.SaveToFile(fileName, format);
    return;
  }
  if (bitmap_.Width() == 0 || bitmap_.Height() == 0) throw CannotWrite(fileName, "the bitmap is empty");
  SavePictureBytes(fileName, EncodeSvg());
}
