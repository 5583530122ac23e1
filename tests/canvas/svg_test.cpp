// The canvas's SVG drawing: the calls it is made of, and the pixels rsvg-convert renders of it
// at 1:1 against the bitmap's.
#include "canvas.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "filewrite.h"

namespace {

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

class SvgTest : public ::testing::Test {
 protected:
  std::string File(const char* name) const { return dir_.filePath(name).toStdString(); }

  // Whether xmllint finds the drawing well-formed.
  bool WellFormed(const std::string& svg) const {
    WriteFileBytes(File("check.svg"), svg);
    return std::system(("xmllint --noout '" + File("check.svg") + "'").c_str()) == 0;
  }

  // The drawing rendered at 1:1.
  QImage Render(const std::string& svg) const {
    WriteFileBytes(File("render.svg"), svg);
    const std::string command =
        "rsvg-convert '" + File("render.svg") + "' -o '" + File("render.png") + "'";
    if (std::system(command.c_str()) != 0) return {};
    return QImage(dir_.filePath("render.png")).convertToFormat(QImage::Format_RGB32);
  }

  // The pixels that differ between the bitmap and its rendered SVG.
  int Differing(const TBitmap& bitmap, const QImage& rendered) const {
    if (rendered.width() != bitmap.Width() || rendered.height() != bitmap.Height()) return -1;
    int differing = 0;
    for (int y = 0; y < bitmap.Height(); ++y)
      for (int x = 0; x < bitmap.Width(); ++x) {
        const TColor c = bitmap.Pixel(x, y);
        const QRgb expected = qRgb(c & 0xFF, c >> 8 & 0xFF, c >> 16 & 0xFF);
        if (rendered.pixel(x, y) != expected) {
          if (++differing <= 5) ADD_FAILURE() << "pixel (" << x << ", " << y << ") differs";
        }
      }
    return differing;
  }

  QTemporaryDir dir_;
};

TEST(SvgFormatTest, NamesAndBitmaps) {
  EXPECT_EQ(PictureFormatFor("a.svg"), TPictureFormat::Svg);
  EXPECT_EQ(PictureFormatFor("a.SvG"), TPictureFormat::Svg);
  EXPECT_EQ(PictureFormatFor("a.svgz"), TPictureFormat::Bmp);
  EXPECT_EQ(PictureFormatFor("svg"), TPictureFormat::Bmp);
  EXPECT_EQ(PictureFormatFor("a.png"), TPictureFormat::Png);
  const TBitmap bitmap(3, 3);
  EXPECT_THROW(bitmap.Encode(TPictureFormat::Svg), ECanvasError);
  EXPECT_THROW(bitmap.SaveToFile("/nonexistent/a.svg"), ECanvasError);
}

// Every pen style, both directions, wide pens and rectangles of every kind, far ends clipped:
// each axis-aligned line and box lands on exactly the bitmap's pixels.
TEST_F(SvgTest, LinesAndRectanglesCoverTheBitmapsPixels) {
  TBitmap bitmap(160, 120);
  TCanvas canvas(bitmap);
  canvas.SetBrushColor(clWhite);
  canvas.SetPenColor(clWhite);
  canvas.Rectangle(0, 0, 160, 120);
  const TPenStyle styles[] = {psSolid, psDash, psDot, psDashDot, psDashDotDot, psInsideFrame};
  int row = 3;
  for (const TPenStyle style : styles) {
    canvas.SetPenStyle(style);
    canvas.SetPenColor(RGBColor(0, 0, 40 * row % 256));
    canvas.MoveTo(2, row);
    canvas.LineTo(150, row);
    canvas.LineTo(150, row + 4);  // the pattern runs on round the corner
    canvas.MoveTo(155, row + 2);
    canvas.LineTo(-3000, row + 2);  // leftwards, beyond the bitmap
    row += 8;
  }
  canvas.SetPenStyle(psDot);
  canvas.MoveTo(157, 200000);
  canvas.LineTo(157, -7);  // upwards from far below
  canvas.SetPenStyle(psSolid);
  for (const int width : {2, 3, 4}) {
    canvas.SetPenWidth(width);
    canvas.SetPenColor(RGBColor(200, 10 * width, 0));
    canvas.MoveTo(10, row);
    canvas.LineTo(60, row);
    canvas.MoveTo(60 + 10 * width, row + 20);
    canvas.LineTo(60 + 10 * width, row - 5);
    row += 6;
  }
  canvas.SetPenWidth(1);
  canvas.SetBrushColor(clGreen);
  canvas.Rectangle(100, 60, 120, 80);
  canvas.SetPenWidth(3);
  canvas.Rectangle(130, 90, 122, 70);  // corners reversed
  canvas.SetPenStyle(psClear);
  canvas.Rectangle(100, 90, 115, 110);
  canvas.SetPenStyle(psSolid);
  canvas.SetPenWidth(2);
  canvas.SetBrushColor(clGray);
  canvas.Rectangle(140, 100, 141, 130);  // one column wide, reaching past the bottom
  canvas.SetPenColor(clGray);
  canvas.Rectangle(145, 100, 150, 105);  // outline in the brush colour: one box

  const std::string svg = canvas.EncodeSvg();
  EXPECT_TRUE(WellFormed(svg));
  EXPECT_EQ(Count(svg, "<image"), 0u);
  EXPECT_EQ(Differing(bitmap, Render(svg)), 0);
}

// Curves keep their pixels to within the stroke's antialiasing: every pixel the bitmap got has
// the curve's colour nearby, and nothing strong lies farther away.
TEST_F(SvgTest, SlantedLinesStayOnTheirPixels) {
  TBitmap bitmap(120, 90);
  TCanvas canvas(bitmap);
  canvas.SetBrushColor(clWhite);
  canvas.SetPenColor(clWhite);
  canvas.Rectangle(0, 0, 120, 90);
  canvas.SetPenColor(clBlue);
  canvas.MoveTo(5, 80);
  for (int x = 6; x < 115; x += 3) canvas.LineTo(x, 45 + (x * 37 % 31) - 15);
  canvas.SetPenStyle(psDot);
  canvas.MoveTo(5, 5);
  canvas.LineTo(110, 40);
  const QImage rendered = Render(canvas.EncodeSvg());
  ASSERT_EQ(rendered.size(), QSize(120, 90));
  const auto near = [](int x, int y, const std::function<bool(int, int)>& test) {
    for (int j = -1; j <= 1; ++j)
      for (int i = -1; i <= 1; ++i)
        if (test(x + i, y + j)) return true;
    return false;
  };
  const auto tint = [&](int x, int y) {
    const QRgb p = rendered.pixel(std::clamp(x, 0, 119), std::clamp(y, 0, 89));
    return qBlue(p) - std::max(qRed(p), qGreen(p));
  };
  int missing = 0, stray = 0;
  for (int y = 0; y < 90; ++y)
    for (int x = 0; x < 120; ++x) {
      if (bitmap.Pixel(x, y) == clBlue && !near(x, y, [&](int u, int v) { return tint(u, v) >= 80; }))
        ++missing;
      if (tint(x, y) >= 160 &&
          !near(x, y, [&](int u, int v) { return bitmap.Pixel(u, v) == clBlue; }))
        ++stray;
    }
  EXPECT_EQ(missing, 0);
  EXPECT_EQ(stray, 0);
}

// A call that paints every pixel starts the drawing afresh; a new canvas starts from the
// bitmap's one colour.
TEST_F(SvgTest, FullPaintStartsTheDrawingAfresh) {
  TBitmap bitmap(40, 30);
  TCanvas canvas(bitmap);
  canvas.SetPenColor(clRed);
  canvas.MoveTo(1, 1);
  canvas.LineTo(30, 1);
  std::string svg = canvas.EncodeSvg();
  EXPECT_NE(svg.find("<rect x=\"0\" y=\"0\" width=\"40\" height=\"30\" fill=\"#000000\"/>"),
            std::string::npos);
  EXPECT_EQ(Count(svg, "<path"), 1u);

  canvas.SetBrushColor(clWhite);
  canvas.Rectangle(-5, 0, 50, 31);  // red outline, white inside: all painted
  canvas.MoveTo(2, 2);
  canvas.LineTo(2, 20);
  svg = canvas.EncodeSvg();
  EXPECT_EQ(svg.find("#000000"), std::string::npos);
  EXPECT_EQ(Count(svg, "<rect"), 1u);
  EXPECT_EQ(Count(svg, "<path"), 2u);  // the outline and the line
  EXPECT_EQ(Differing(bitmap, Render(svg)), 0);

  // A box that leaves a pixel out keeps what came before.
  canvas.SetPenStyle(psClear);
  canvas.Rectangle(0, 0, 40, 30);
  EXPECT_EQ(Count(canvas.EncodeSvg(), "<path"), 2u);
  EXPECT_EQ(Differing(bitmap, Render(canvas.EncodeSvg())), 0);
}

// Pixels the calls cannot tell (written past the canvas, or too many calls since the last full
// paint) make the drawing an image of the bitmap, until the next full paint.
TEST_F(SvgTest, PixelsTheCallsCannotTellBecomeAnImage) {
  TBitmap bitmap(20, 10);
  TCanvas canvas(bitmap);
  canvas.SetBrushColor(clWhite);
  canvas.SetPenColor(clWhite);
  canvas.Rectangle(0, 0, 20, 10);
  bitmap.SetPixel(3, 3, clRed);
  canvas.MoveTo(0, 5);
  canvas.LineTo(15, 5);
  std::string svg = canvas.EncodeSvg();
  EXPECT_NE(svg.find("<image width=\"20\" height=\"10\""), std::string::npos);
  EXPECT_NE(svg.find("xlink:href=\"data:image/png;base64,iVBORw0KGgo"), std::string::npos);
  EXPECT_TRUE(WellFormed(svg));
  EXPECT_EQ(Differing(bitmap, Render(svg)), 0);

  canvas.Rectangle(0, 0, 20, 10);
  EXPECT_EQ(Count(canvas.EncodeSvg(), "<image"), 0u);

  TBitmap other(20, 10);
  bitmap = other;
  EXPECT_EQ(Count(canvas.EncodeSvg(), "<image"), 1u);
  canvas.Rectangle(0, 0, 20, 10);
  for (int k = 0; k < 300000; ++k) canvas.MoveTo(k % 7, 1);
  EXPECT_EQ(Count(canvas.EncodeSvg(), "<image"), 1u);
  canvas.Rectangle(0, 0, 20, 10);
  EXPECT_EQ(Count(canvas.EncodeSvg(), "<image"), 0u);
}

// Text stands as <text> at its first glyph's column and on the bitmap's baseline, in the
// canvas's font; markup and bytes that are no text are escaped, so the drawing stays XML.
TEST_F(SvgTest, TextIsEscapedAndPlacedOnTheBaseline) {
  TBitmap bitmap(300, 60);
  TCanvas canvas(bitmap);
  canvas.SetBrushColor(clWhite);
  canvas.SetPenColor(clWhite);
  canvas.Rectangle(0, 0, 300, 60);
  canvas.SetFont(TFont{"Times New Roman", 20, clGreen});
  canvas.TextOut(10, 5, "  a<&>\"b\x01\xff c ");
  canvas.TextOut(10, 30, "   ");
  const std::string svg = canvas.EncodeSvg();
  EXPECT_TRUE(WellFormed(svg)) << svg;
  EXPECT_NE(svg.find(">a&lt;&amp;&gt;&quot;b\xEF\xBF\xBD\xEF\xBF\xBD c</text>"), std::string::npos)
      << svg;
  EXPECT_NE(svg.find("font-family=\"'Times New Roman', 'Liberation Serif', serif\""),
            std::string::npos);
  EXPECT_NE(svg.find("fill=\"#008000\" xml:space=\"preserve\""), std::string::npos);
  EXPECT_EQ(Count(svg, "<text"), 1u);  // blanks alone draw only their box
  EXPECT_EQ(Count(svg, "<rect"), 3u);
  // The glyphs' ink ends on the baseline the SVG names: the row of the bitmap's lowest green
  // pixel of "a" lies just above it.
  const std::size_t y = svg.find(" y=\"", svg.find("<text"));
  const int baseline = std::atoi(svg.c_str() + y + 4);
  int lowest = 0;
  for (int row = 0; row < 60; ++row)
    for (int x = 0; x < 300; ++x)
      if (bitmap.Pixel(x, row) == clGreen && row < 40) lowest = std::max(lowest, row);
  EXPECT_GE(baseline, lowest);
  EXPECT_LE(baseline, lowest + 2);

  const std::string outlines = canvas.EncodeSvg(TSvgText::Outlines);
  EXPECT_TRUE(WellFormed(outlines));
  EXPECT_EQ(Count(outlines, "<text"), 0u);
  EXPECT_NE(outlines.find("<title>a&lt;&amp;&gt;&quot;b"), std::string::npos);
}

}  // namespace
