// The drawing layer: a canvas with pen, brush and font that draws lines, rectangles and text
// into a bitmap of 32-bit pixels, pixel-exact, and gives the picture as BMP, PNG or SVG. Text
// comes from FreeType with the font fontconfig finds, so every program draws the same pixels.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "drawtools.h"
#include "geometry.h"

// A file that could not be written, or another failure of the drawing layer; what() says which
// file and why ("Cannot write file /path/x.bmp: Permission denied").
class ECanvasError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// How an SVG drawing holds text: as <text> elements, which stay searchable and take the
// viewer's font, or as the outlines of the canvas's own glyphs, which look the same everywhere.
enum class TSvgText : std::uint8_t { Text, Outlines };

// BMP and PNG hold a bitmap's pixels; SVG is the vector drawing of the calls that drew them.
enum class TPictureFormat : std::uint8_t { Bmp, Png, Svg };

// The extension a file of the format ends in (".bmp", ".png", ".svg"), and the format's name as
// options give it ("bmp", "png", "svg").
std::string_view PictureExtension(TPictureFormat format);
std::string_view PictureFormatName(TPictureFormat format);

// PNG when the name ends in ".png", SVG when it ends in ".svg" (any case), BMP otherwise.
TPictureFormat PictureFormatFor(std::string_view fileName);

// Looks up the font file of the face now, as the first text in it would, so that a canvas made
// later does not wait for the font configuration to be read; safe on any thread. Raises nothing:
// a face without a font is reported when text is drawn in it.
void PrepareFont(const std::string& face);

class TBitmap;
class TCanvasListener;
struct TCanvasStep;
namespace canvas_detail {
class TPictureRecord;
}

// Draws into one bitmap, which must outlive it.
class TCanvas {
 public:
  explicit TCanvas(TBitmap& bitmap);
  ~TCanvas();
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;

  const TPen& Pen() const { return pen_; }
  const TBrush& Brush() const { return brush_; }
  const TFont& Font() const { return font_; }

  void SetPenColor(TColor color);
  void SetPenWidth(int width);
  void SetPenStyle(TPenStyle style);
  void SetBrushColor(TColor color);
  void SetFontColor(TColor color);
  void SetFontHeight(int height);
  // Replaces the whole font description (face, height, colour).
  void SetFont(const TFont& font);

  // Makes (x, y) the current position; a dotted pen starts "on" again.
  void MoveTo(int x, int y);
  // Draws from the current position up to, not including, (x, y) and makes it current. The
  // pixels follow the Windows GDI's diamond rule: one per column of a line that is wider than
  // tall (one per row otherwise), at the nearest row (column); a tie goes to the smaller row
  // (column). A dashed pen's pattern runs on across LineTo calls.
  void LineTo(int x, int y);
  // Outline in the pen on columns left..right-1 and rows top..bottom-1, inside filled with the
  // brush; reversed corners are swapped first. The outline is solid in every style but psClear,
  // which leaves the outline's pixels as they were. An empty rectangle draws nothing.
  void Rectangle(int left, int top, int right, int bottom);
  // Fills the text's cell box (advance x cell height) with the brush colour, then draws the
  // glyphs in the font colour, the box's top-left corner at (x, y). Raises ECanvasError when no
  // font for the face and no serif font is installed.
  void TextOut(int x, int y, const std::string& text);
  // The advance of the text in the current font, in pixels. Raises ECanvasError as TextOut does.
  int TextWidth(const std::string& text) const;
  // The cell height of the current font as drawn (ascent + descent), the same for every text;
  // the font height, or kDefaultFontHeight when that is 0 or less, unless no pixel size gives it
  // exactly. Raises ECanvasError as TextOut does.
  int TextHeight() const;

  // The picture the canvas drew into its bitmap, as an SVG drawing of the bitmap's size (the
  // viewBox), made from the calls since the last one that painted every pixel: lines and
  // rectangles cover the pixels the bitmap got, and text stands where the bitmap's glyphs do, in
  // the same font and size. When those calls cannot tell the picture (the bitmap was written
  // without the canvas, or held no single colour when the canvas began, or the calls since the
  // last full paint outgrew their bound), the drawing holds the bitmap's pixels as an image.
  // Raises ECanvasError as TextOut does.
  std::string EncodeSvg(TSvgText text = TSvgText::Text) const;
  // The picture in the format: BMP and PNG from the bitmap, SVG from EncodeSvg.
  std::string Encode(TPictureFormat format) const;
  // Writes Encode(format) as WriteFileBytes does; raises ECanvasError naming the file and the
  // reason when it cannot be written (an empty bitmap cannot be written either).
  void SaveToFile(const std::string& fileName, TPictureFormat format) const;

  // From now on tells listener of every call above, until SetListener(nullptr); the listener
  // must outlive its use.
  void SetListener(TCanvasListener* listener) { listener_ = listener; }

 private:
  struct TFontCache;

  void DrawThinLine(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
                    std::int64_t firstStep);
  void DrawWideLine(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1);
  // Fills columns left..right and rows top..bottom, clipped to the bitmap.
  void FillBox(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom,
               TColor color);
  void FillEdgeBox(const canvas_detail::TEdgeBox& box, TColor color);
  static std::shared_ptr<TFontCache> MakeFontCache();

  class TSvgWriter;

  // Tells the listener of the call and keeps it for the SVG drawing; paintsAll when it covers
  // every pixel of the bitmap, so that nothing before it shows.
  void Record(const TCanvasStep& step, bool paintsAll = false, const std::string* text = nullptr);
  // Tells the listener of the call.
  void Tell(const TCanvasStep& step, const std::string* text) const;
  // Keeps the call for the SVG drawing.
  void Keep(const TCanvasStep& step, bool paintsAll, const std::string* text);
  // Appends the text's cell box and glyphs, drawn at (x, y) in font on brush, as SVG.
  void AppendSvgText(std::string& svg, const TFont& font, TColor brush, int x, int y,
                     const std::string& text, TSvgText mode) const;
  std::string EncodeSvgImage() const;

  TBitmap& bitmap_;
  TPen pen_;
  TBrush brush_;
  TFont font_;
  int penX_ = 0;
  int penY_ = 0;
  std::int64_t styleStep_ = 0;  // pixels of the pen's pattern used since the last MoveTo
  TCanvasListener* listener_ = nullptr;
  std::unique_ptr<canvas_detail::TPictureRecord> picture_;
  // The FreeType faces, sizes and laid-out texts for each (face, cell height).
  std::shared_ptr<TFontCache> fonts_;
};

// Width x height pixels, all black when made. Pixels outside the bitmap read as black and are
// never written.
class TBitmap {
 public:
  // A negative width or height gives an empty bitmap; raises ECanvasError when the pixels would
  // take more than 2^31 bytes, more than a QImage view of them can address.
  TBitmap(int width, int height);

  int Width() const { return width_; }
  int Height() const { return height_; }
  // The colour of pixel (x, y); clBlack outside the bitmap.
  TColor Pixel(int x, int y) const;
  // Sets pixel (x, y); does nothing outside the bitmap.
  void SetPixel(int x, int y, TColor color);
  // The pixels row by row, each as 0xFFRRGGBB (the layout of QImage::Format_RGB32). The bitmap
  // takes every call of the writable Bits() for a write, so a pointer it gives is for writing
  // before the next drawing call, not after it.
  std::uint32_t* Bits() {
    filled_ = false;
    ++version_;
    return pixels_.data();
  }
  const std::uint32_t* Bits() const { return pixels_.data(); }
  // Sets every pixel to color.
  void Fill(TColor color);
  // True when every pixel is known to be color: the bitmap is black as made, or Fill(color)
  // was its last write.
  bool FilledWith(TColor color) const;
  // Changes with every write but a canvas's own (Bits(), SetPixel, Fill, assignment), so that
  // a canvas can tell whether its bitmap was written by anyone else.
  std::uint64_t Version() const { return version_; }
  // True, with color set to it, when FilledWith knows the one colour of every pixel.
  bool Uniform(TColor& color) const;

  TBitmap(const TBitmap&) = default;
  TBitmap(TBitmap&&) = default;
  TBitmap& operator=(const TBitmap& other);
  TBitmap& operator=(TBitmap&& other) noexcept;

  // The bytes of a 24-bit Windows BMP (bottom-up, 96 dpi), or of a PNG: a palette image of the
  // fewest bits a pixel (1, 2, 4 or 8) when the picture has at most 256 colours, RGB otherwise. Raises ECanvasError for an empty
  // bitmap, which neither format can hold, and for SVG, which only the canvas that drew the
  // picture can make.
  std::string Encode(TPictureFormat format) const;
  // Writes the picture as a file in the format its name asks for (PictureFormatFor), or in the
  // given format, as WriteFileBytes does. Raises ECanvasError naming the file and the reason when
  // it cannot be written (an empty bitmap cannot be written either).
  void SaveToFile(const std::string& fileName) const;
  void SaveToFile(const std::string& fileName, TPictureFormat format) const;

 private:
  friend class TCanvas;
  // The canvas's own writes, which leave the version as it is.
  std::uint32_t* DrawingBits() {
    filled_ = false;
    return pixels_.data();
  }
  void DrawingFill(TColor color);

  int width_;
  int height_;
  std::vector<std::uint32_t> pixels_;
  // Whether every pixel is fillPixel_; only Fill and the constructor set it.
  bool filled_ = true;
  std::uint32_t fillPixel_ = 0;
  std::uint64_t version_ = 0;
};
