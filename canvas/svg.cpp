// The SVG drawing of a canvas: its recorded calls replayed as SVG elements that cover the pixels
// the bitmap got, pixel-centred so that one-pixel lines stay crisp.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "calls.h"
#include "canvas.h"
#include "geometry.h"
#include "picture.h"
#include "svgwrite.h"

using canvas_detail::AppendColor;
using canvas_detail::AppendFilledBox;
using canvas_detail::AppendNumber;
using canvas_detail::TEdgeBox;
using canvas_detail::PenRuns;
using canvas_detail::TLineWalk;
using canvas_detail::TPictureRecord;

namespace {

void AppendPoint(std::string& out, char command, double x, double y) {
  out += command;
  AppendNumber(out, x);
  out += ' ';
  AppendNumber(out, y);
}

std::string SvgStart(int width, int height) {
  std::string svg =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
      "version=\"1.1\" width=\"";
  svg += std::to_string(width) + "\" height=\"" + std::to_string(height) + "\" viewBox=\"0 0 " +
         std::to_string(width) + " " + std::to_string(height) + "\">\n";
  return svg;
}

std::string Base64(std::string_view bytes) {
  static constexpr char Digits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t k = 0;
  for (; k + 2 < bytes.size(); k += 3) {
    const std::uint32_t group = static_cast<unsigned char>(bytes[k]) << 16 |
                                static_cast<unsigned char>(bytes[k + 1]) << 8 |
                                static_cast<unsigned char>(bytes[k + 2]);
    for (const int shift : {18, 12, 6, 0}) text += Digits[group >> shift & 0x3F];
  }
  if (k < bytes.size()) {
    const bool two = k + 1 < bytes.size();
    const std::uint32_t group = static_cast<unsigned char>(bytes[k]) << 16 |
                                (two ? static_cast<unsigned char>(bytes[k + 1]) << 8 : 0);
    text += Digits[group >> 18 & 0x3F];
    text += Digits[group >> 12 & 0x3F];
    text += two ? Digits[group >> 6 & 0x3F] : '=';
    text += '=';
  }
  return text;
}

}  // namespace

// Replays the recorded calls from the recorded start state. Solid lines that continue one
// another become one path; a pixel (x, y) is the unit square from (x, y) to (x + 1, y + 1).
class TCanvas::TSvgWriter {
 public:
  TSvgWriter(const TCanvas& canvas, TSvgText mode)
      : canvas_(canvas),
        mode_(mode),
        width_(canvas.bitmap_.Width()),
        height_(canvas.bitmap_.Height()),
        record_(*canvas.picture_),
        state_(record_.Start()) {}

  std::string Write() {
    out_ = SvgStart(width_, height_);
    if (record_.OnBackground())
      AppendFilledBox(out_, {0, 0, width_, height_}, record_.Background(), width_, height_);
    for (const TCanvasStep& step : record_.Steps()) Replay(step);
    EndPath();
    out_ += "</svg>\n";
    return std::move(out_);
  }

 private:
  enum class TPathKind : std::uint8_t { None, Thin, Wide };

  void Replay(const TCanvasStep& call) {
    switch (call.Kind) {
      case TCanvasStep::MoveTo:
        // A solid path goes on through a move to where it stands, so that a curve drawn as
        // MoveTo, LineTo pairs stays one path.
        if (!(open_ != TPathKind::None && call.X == state_.PenX && call.Y == state_.PenY))
          EndPath();
        state_.PenX = call.X;
        state_.PenY = call.Y;
        state_.StyleStep = 0;
        return;
      case TCanvasStep::LineTo: Line(call.X, call.Y); return;
      case TCanvasStep::Rectangle:
        EndPath();
        Rectangle(call.X, call.Y, call.X2, call.Y2);
        return;
      case TCanvasStep::TextOut:
        EndPath();
        canvas_.AppendSvgText(out_, state_.Font, state_.Brush.Color, call.X, call.Y,
                              record_.Text(call), mode_);
        return;
      default: break;
    }
    EndPath();
    switch (call.Kind) {
      case TCanvasStep::PenColor: state_.Pen.Color = call.Value; break;
      case TCanvasStep::PenWidth: state_.Pen.Width = static_cast<int>(call.Value); break;
      case TCanvasStep::PenStyle: state_.Pen.Style = static_cast<TPenStyle>(call.Value); break;
      case TCanvasStep::BrushColor: state_.Brush.Color = call.Value; break;
      case TCanvasStep::FontColor: state_.Font.Color = call.Value; break;
      case TCanvasStep::FontHeight: state_.Font.Height = static_cast<int>(call.Value); break;
      case TCanvasStep::Font:
        state_.Font.Name = record_.Text(call);
        state_.Font.Height = static_cast<int>(call.Value);
        break;
      default: break;
    }
  }

  // The centre of the exact line at step i of the walk from (X0, Y0): the centre of the pen's
  // square at that pixel, (X0 + Shift + i*Dx, Y0 + Shift + i*Dy).
  struct TStepCentres {
    std::int64_t X0, Y0;
    double Dx, Dy, Shift;
    void Append(std::string& out, char command, double i) const {
      AppendPoint(out, command, static_cast<double>(X0) + Shift + i * Dx,
                  static_cast<double>(Y0) + Shift + i * Dy);
    }
  };

  // The bitmap draws steps 0..n-1 of the walk from (x0, y0) to (x, y). A one-pixel line covers
  // them as a stroke one pixel wide along the line through their centres, from half a step
  // before the first to half a step after the last; a wide pen's squares as a stroke of the
  // pen's width with square ends from the first centre to the last.
  void Line(int x, int y) {
    const std::int64_t x0 = state_.PenX, y0 = state_.PenY;
    state_.PenX = x;
    state_.PenY = y;
    const std::int64_t steps = canvas_detail::LineSteps(x0, y0, x, y);
    const std::int64_t firstStep = state_.StyleStep;
    state_.StyleStep = canvas_detail::NextPatternStep(state_.StyleStep, steps);
    if (steps == 0) return;
    if (state_.Pen.Style == psClear) {
      EndPath();
      return;
    }
    const bool wide = canvas_detail::IsWidePen(state_.Pen.Width);
    const TLineWalk walk(x0, y0, x, y);
    const auto [first, last] = walk.StepsInside(width_, height_, wide ? state_.Pen.Width : 0);
    if (first > last) {
      EndPath();
      return;
    }
    const TStepCentres centres{.X0 = x0,
                               .Y0 = y0,
                               .Dx = static_cast<double>(x - x0) / static_cast<double>(steps),
                               .Dy = static_cast<double>(y - y0) / static_cast<double>(steps),
                               .Shift = canvas_detail::PenExtent(state_.Pen.Width).Centre()};
    const std::span<const int> dashes = PenRuns(state_.Pen.Style, state_.Pen.Width);
    if (!dashes.empty()) {
      DashedStroke(centres, dashes, first, last, firstStep);
      return;
    }
    SolidPath(centres, x, y, first, last, first == 0 && last == steps - 1, wide);
  }

  // A dashed line is a stroke of its own, its dashes in phase with the bitmap's from firstStep.
  void DashedStroke(const TStepCentres& centres, std::span<const int> dashes, std::int64_t first,
                    std::int64_t last, std::int64_t firstStep) {
    EndPath();
    const double scale = std::hypot(centres.Dx, centres.Dy);
    out_ += "<path d=\"";
    centres.Append(out_, 'M', static_cast<double>(first) - 0.5);
    centres.Append(out_, 'L', static_cast<double>(last) + 0.5);
    out_ += "\" fill=\"none\" stroke=\"";
    AppendColor(out_, state_.Pen.Color);
    out_ += "\" stroke-width=\"1\" stroke-dasharray=\"";
    // The runs are steps along the major axis; the stroke measures them along the line.
    for (std::size_t k = 0; k < dashes.size(); ++k) {
      if (k > 0) out_ += ' ';
      AppendNumber(out_, dashes[k] * scale);
    }
    out_ += "\" stroke-dashoffset=\"";
    AppendNumber(out_, static_cast<double>(canvas_detail::PatternPhase(firstStep, first)) * scale);
    out_ += "\"/>\n";
  }

  // A solid line goes on the open path when it continues it whole in the same pen, otherwise it
  // starts a path; a line cut at the drawing's edge closes its path where its last pixel inside
  // does.
  void SolidPath(const TStepCentres& centres, int x, int y, std::int64_t first, std::int64_t last,
                 bool whole, bool wide) {
    const TPathKind kind = wide ? TPathKind::Wide : TPathKind::Thin;
    const bool continues = open_ == kind && openColor_ == state_.Pen.Color &&
                           openWidth_ == state_.Pen.Width && endX_ == centres.X0 &&
                           endY_ == centres.Y0;
    if (whole && continues) {
      centres.Append(out_, 'L', 0);
    } else {
      EndPath();
      out_ += "<path d=\"";
      centres.Append(out_, 'M', wide ? static_cast<double>(first) : static_cast<double>(first) - 0.5);
      open_ = kind;
      openColor_ = state_.Pen.Color;
      openWidth_ = state_.Pen.Width;
    }
    endX_ = x;
    endY_ = y;
    endDx_ = centres.Dx;
    endDy_ = centres.Dy;
    endShift_ = centres.Shift;
    if (!whole) {
      centres.Append(out_, 'L', wide ? static_cast<double>(last) : static_cast<double>(last) + 0.5);
      CloseAttributes();
    }
  }

  // Ends the open path at its last pixel: half a step before the end point for a one-pixel
  // line, the centre of the last square for a wide one.
  void EndPath() {
    if (open_ == TPathKind::None) return;
    const double back = open_ == TPathKind::Wide ? 1.0 : 0.5;
    AppendPoint(out_, 'L', static_cast<double>(endX_) + endShift_ - back * endDx_,
                static_cast<double>(endY_) + endShift_ - back * endDy_);
    CloseAttributes();
  }

  void CloseAttributes() {
    out_ += "\" fill=\"none\" stroke=\"";
    AppendColor(out_, openColor_);
    if (open_ == TPathKind::Wide) {
      out_ += "\" stroke-width=\"" + std::to_string(openWidth_) +
              "\" stroke-linecap=\"square\" stroke-linejoin=\"round\"/>\n";
    } else {
      out_ += "\" stroke-width=\"1\" stroke-miterlimit=\"2\"/>\n";
    }
    open_ = TPathKind::None;
  }

  // As the bitmap: the inside filled with the brush, then the outline's bands in the pen, or one
  // box when both have the same colour.
  void Rectangle(std::int64_t l, std::int64_t t, std::int64_t r, std::int64_t b) {
    if (l > r) std::swap(l, r);
    if (t > b) std::swap(t, b);
    if (l == r || t == b) return;
    const TPen& pen = state_.Pen;
    const canvas_detail::TRectangleBands bands(l, t, r, b, canvas_detail::PenExtent(pen.Width));
    if (pen.Style != psClear && pen.Color == state_.Brush.Color) {
      AppendFilledBox(out_, bands.Outer, pen.Color, width_, height_);
      return;
    }
    AppendFilledBox(out_, bands.Inside, state_.Brush.Color, width_, height_);
    if (pen.Style == psClear) return;
    // The four bands as one path: the outer box less the hole they leave.
    const TEdgeBox outside = bands.Outer.Clipped(width_, height_);
    if (outside.Empty()) return;
    const TEdgeBox inside = bands.Hole.Clipped(width_, height_);
    out_ += "<path d=\"";
    AppendBoxPath(outside);
    if (!inside.Empty()) AppendBoxPath(inside);
    out_ += "\" fill=\"";
    AppendColor(out_, pen.Color);
    out_ += "\" fill-rule=\"evenodd\"/>\n";
  }

  void AppendBoxPath(const TEdgeBox& box) {
    AppendPoint(out_, 'M', static_cast<double>(box.Left), static_cast<double>(box.Top));
    out_ += 'H';
    AppendNumber(out_, static_cast<double>(box.Right));
    out_ += 'V';
    AppendNumber(out_, static_cast<double>(box.Bottom));
    out_ += 'H';
    AppendNumber(out_, static_cast<double>(box.Left));
    out_ += 'Z';
  }

  const TCanvas& canvas_;
  const TSvgText mode_;
  const std::int64_t width_, height_;
  const TPictureRecord& record_;
  canvas_detail::TDrawingState state_;
  std::string out_;
  // The solid path still open, which the next line may continue from (endX_, endY_).
  TPathKind open_ = TPathKind::None;
  TColor openColor_ = 0;
  int openWidth_ = 0;
  std::int64_t endX_ = 0, endY_ = 0;
  double endDx_ = 0, endDy_ = 0, endShift_ = 0;
};

std::string TCanvas::EncodeSvg(TSvgText text) const {
  if (!picture_->Tells(bitmap_.Version())) return EncodeSvgImage();
  return TSvgWriter(*this, text).Write();
}

std::string TCanvas::EncodeSvgImage() const {
  std::string svg = SvgStart(bitmap_.Width(), bitmap_.Height());
  if (bitmap_.Width() > 0 && bitmap_.Height() > 0) {
    svg += "<image width=\"" + std::to_string(bitmap_.Width()) + "\" height=\"" +
           std::to_string(bitmap_.Height()) +
           "\" image-rendering=\"optimizeSpeed\" xlink:href=\"data:image/png;base64,";
    svg += Base64(bitmap_.Encode(TPictureFormat::Png));
    svg += "\"/>\n";
  }
  svg += "</svg>\n";
  return svg;
}

std::string TCanvas::Encode(TPictureFormat format) const {
  return format == TPictureFormat::Svg ? EncodeSvg() : bitmap_.Encode(format);
}
