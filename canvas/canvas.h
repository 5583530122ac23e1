// The drawing layer: a bitmap of 32-bit pixels and a canvas with pen, brush and font that draws
// lines, rectangles and text into it, pixel-exact, and saves it as an image file.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// A colour as $00BBGGRR: red in the low byte, then green, then blue.
using TColor = std::uint32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clGray = 0x808080;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clGreen = 0x008000;
constexpr TColor clBlue = 0xFF0000;

// The colour with the given red, green and blue.
constexpr TColor RGBColor(int red, int green, int blue) {
  return static_cast<TColor>(red & 0xFF) | static_cast<TColor>(green & 0xFF) << 8 |
         static_cast<TColor>(blue & 0xFF) << 16;
}

enum TPenStyle : std::uint8_t {
  psSolid,
  psDash,
  psDot,
  psDashDot,
  psDashDotDot,
  psClear,
  psInsideFrame
};

// A file that could not be written, or another failure of the drawing layer; what() says which
// file and why ("Cannot write file /path/x.bmp: Permission denied").
class ECanvasError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Width x height pixels, all black when made. Pixels outside the bitmap read as black and are
// never written.
class TBitmap {
 public:
  TBitmap(int width, int height);

  int Width() const { return width_; }
  int Height() const { return height_; }
  // The colour of pixel (x, y); clBlack outside the bitmap.
  TColor Pixel(int x, int y) const;
  // Sets pixel (x, y); does nothing outside the bitmap.
  void SetPixel(int x, int y, TColor color);
  // The pixels row by row, each as 0xFFRRGGBB (the layout of QImage::Format_RGB32).
  std::uint32_t* Bits() { return pixels_.data(); }
  const std::uint32_t* Bits() const { return pixels_.data(); }

  // Writes a Windows BMP file, or PNG when the name ends in ".png" (any case). Raises
  // ECanvasError naming the file and the reason when it cannot be written.
  void SaveToFile(const std::string& fileName) const;

 private:
  int width_;
  int height_;
  std::vector<std::uint32_t> pixels_;
};

struct TPen {
  TColor Color = clBlack;
  int Width = 1;  // 0 and 1 both draw one pixel; wider pens draw a square of that side
  TPenStyle Style = psSolid;
};

struct TBrush {
  TColor Color = clWhite;
};

struct TFont {
  std::string Name = "Times New Roman";
  int Height = 12;  // character cell height in pixels, internal leading included
  int Charset = 0;
  TColor Color = clBlack;
};

// One call a canvas received, as recorded for tests.
struct TCanvasCall {
  enum TKind : std::uint8_t {
    MoveTo,     // X, Y
    LineTo,     // X, Y
    Rectangle,  // X, Y, X2, Y2
    TextOut,    // X, Y, Text
    PenColor,   // Value
    PenWidth,   // Value
    PenStyle,   // Value
    BrushColor, // Value
    FontColor,  // Value
    FontHeight, // Value
    Font,       // Text (face), Value (height)
  };
  TKind Kind;
  int X = 0, Y = 0, X2 = 0, Y2 = 0;
  std::uint32_t Value = 0;
  std::string Text;
  bool operator==(const TCanvasCall&) const = default;
};

// Draws into one bitmap. Text needs a QGuiApplication (the offscreen platform will do).
class TCanvas {
 public:
  explicit TCanvas(TBitmap& bitmap);

  const TPen& Pen() const { return pen_; }
  const TBrush& Brush() const { return brush_; }
  const TFont& Font() const { return font_; }

  void SetPenColor(TColor color);
  void SetPenWidth(int width);
  void SetPenStyle(TPenStyle style);
  void SetBrushColor(TColor color);
  void SetFontColor(TColor color);
  void SetFontHeight(int height);
  // Replaces the whole font description (face, height, character set, colour).
  void SetFont(const TFont& font);

  // Makes (x, y) the current position; a dotted pen starts "on" again.
  void MoveTo(int x, int y);
  // Draws from the current position up to, not including, (x, y) and makes it current.
  void LineTo(int x, int y);
  // Outline in the pen on columns left..right-1 and rows top..bottom-1, inside filled with the
  // brush.
  void Rectangle(int left, int top, int right, int bottom);
  // Fills the text's cell box (advance x cell height) with the brush colour, then draws the
  // glyphs in the font colour, the box's top-left corner at (x, y).
  void TextOut(int x, int y, const std::string& text);
  // The advance of the text in the current font, in pixels.
  int TextWidth(const std::string& text) const;

  // From now on every call above is also appended to Calls().
  void StartRecording();
  const std::vector<TCanvasCall>& Calls() const { return calls_; }
  void ClearCalls() { calls_.clear(); }

 private:
  void Record(TCanvasCall call);

  TBitmap& bitmap_;
  TPen pen_;
  TBrush brush_;
  TFont font_;
  int penX_ = 0;
  int penY_ = 0;
  bool dotOn_ = true;
  bool recording_ = false;
  std::vector<TCanvasCall> calls_;
};
