#include "canvas.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QStaticText>

#include <climits>
#include <string>

namespace {

// A white bitmap with a canvas whose text is red on blue.
struct TTextFixture : testing::Test {
  TBitmap bitmap{120, 60};
  TCanvas canvas{bitmap};

  void SetUp() override {
    canvas.SetPenColor(clWhite);
    canvas.SetBrushColor(clWhite);
    canvas.Rectangle(0, 0, bitmap.Width(), bitmap.Height());
    canvas.SetFont(TFont{.Name = "Times New Roman", .Height = 20, .Charset = 204, .Color = clRed});
    canvas.SetBrushColor(clBlue);
  }

  // Checks that the box holds only brush and font pixels, with some of each, and that nothing
  // outside it changed.
  void ExpectTextBox(int left, int top, int width, int height) {
    int glyphPixels = 0, backgroundPixels = 0;
    for (int y = 0; y < bitmap.Height(); ++y)
      for (int x = 0; x < bitmap.Width(); ++x) {
        const TColor pixel = bitmap.Pixel(x, y);
        if (x >= left && x < left + width && y >= top && y < top + height) {
          EXPECT_TRUE(pixel == clRed || pixel == clBlue) << x << "," << y << ": " << pixel;
          (pixel == clRed ? glyphPixels : backgroundPixels) += 1;
        } else {
          EXPECT_EQ(pixel, clWhite) << x << "," << y;
        }
      }
    EXPECT_GT(glyphPixels, 0);
    EXPECT_GT(backgroundPixels, 0);
  }
};

TEST_F(TTextFixture, CellHeightIsAscentPlusDescent) {
  for (int height : {8, 12, 20, 30, 40}) {
    canvas.SetFontHeight(height);
    EXPECT_EQ(canvas.TextHeight("x"), height);
  }
  // Where no pixel size gives the height exactly, the font is the largest that fits.
  for (int height = 1; height <= 120; ++height) {
    canvas.SetFontHeight(height);
    EXPECT_LE(canvas.TextHeight("x"), height) << height;
    EXPECT_GE(canvas.TextHeight("x"), height - 1) << height;
  }
}

TEST_F(TTextFixture, WidthIsTheAdvance) {
  EXPECT_EQ(canvas.TextWidth(""), 0);
  const int one = canvas.TextWidth("0");
  EXPECT_GT(one, 0);
  EXPECT_EQ(canvas.TextWidth("00000"), 5 * one);  // the digits of Liberation Serif are equal
  EXPECT_GT(canvas.TextWidth("-10.0000"), canvas.TextWidth("-1.0000"));
  canvas.SetFontHeight(40);
  EXPECT_GT(canvas.TextWidth("0"), one);
}

TEST_F(TTextFixture, HeightZeroOrBelowDrawsInHeight12) {
  canvas.SetFontHeight(12);
  const int width = canvas.TextWidth("-1.2500");
  for (int height : {0, -1, INT_MIN}) {
    canvas.SetFontHeight(height);
    EXPECT_EQ(canvas.TextWidth("-1.2500"), width);
    EXPECT_EQ(canvas.TextHeight("-1.2500"), 12);
  }
  canvas.TextOut(3, 4, "-1.2500");
  ExpectTextBox(3, 4, width, 12);
}

TEST_F(TTextFixture, BoxInBrushColourGlyphsInFontColour) {
  const std::string label = "    -2.0000";
  const int width = canvas.TextWidth(label);
  canvas.TextOut(6, 10, label);
  ExpectTextBox(6, 10, width, 20);
  // Leading blanks paint over with the background.
  for (int y = 10; y < 30; ++y) EXPECT_EQ(bitmap.Pixel(8, y), clBlue);
}

TEST_F(TTextFixture, DescendersAndCapitalsStayInTheBox) {
  canvas.TextOut(10, 5, "Hgjy|");
  ExpectTextBox(10, 5, canvas.TextWidth("Hgjy|"), 20);
}

TEST_F(TTextFixture, RenderingIsDeterministic) {
  canvas.TextOut(10, 20, "1.5E+0003");
  TBitmap again(120, 60);
  TCanvas other(again);
  other.SetPenColor(clWhite);
  other.SetBrushColor(clWhite);
  other.Rectangle(0, 0, 120, 60);
  other.SetFont(canvas.Font());
  other.SetBrushColor(clBlue);
  other.TextOut(10, 20, "1.5E+0003");
  other.TextOut(10, 20, "1.5E+0003");
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 120; ++x) ASSERT_EQ(bitmap.Pixel(x, y), again.Pixel(x, y)) << x << "," << y;
}

TEST_F(TTextFixture, LineBreaksStayOnOneLine) {
  const int width = canvas.TextWidth("a\nb");
  EXPECT_EQ(width, canvas.TextWidth("a b"));
  canvas.TextOut(2, 2, "a\nb");
  ExpectTextBox(2, 2, width, 20);
}

TEST_F(TTextFixture, TextIsClippedAnywhere) {
  const int positions[][2] = {{-30, -10}, {100, 50}, {INT_MAX, 5},  {INT_MIN, 5},
                              {5, INT_MAX}, {5, INT_MIN}, {INT_MAX - 3, INT_MAX - 3}};
  for (const auto& p : positions) canvas.TextOut(p[0], p[1], "-999.0000");
  canvas.TextOut(0, 0, std::string("\xff\xfe\xc3", 3));  // not UTF-8: no crash
  // Between the boxes at the top-left corner and at (100, 50) nothing changed.
  for (int y = 20; y < 50; ++y)
    for (int x = 0; x < 100; ++x) EXPECT_EQ(bitmap.Pixel(x, y), clWhite) << x << "," << y;
  canvas.SetFontHeight(100000);
  canvas.TextOut(-5, -5, "W");
  EXPECT_EQ(bitmap.Pixel(2, 55), clBlue);  // the box reaches the bottom
}

// Qt's drawing of a text straight onto a view of the bitmap: the box in the brush colour, then
// the glyphs of the largest monochrome "Times New Roman" whose ascent + descent fit the height.
void DrawWithQt(TBitmap& bitmap, int x, int y, const std::string& text, int height, TColor ink,
                TColor paper) {
  QFont font(QStringLiteral("Times New Roman"));
  font.setStyleStrategy(QFont::NoAntialias);
  for (int size = height; size >= 1; --size) {
    font.setPixelSize(size);
    const QFontMetrics metrics(font);
    if (metrics.ascent() + metrics.descent() <= height) break;
  }
  const QString line = QString::fromStdString(text);
  QStaticText layout(line);
  layout.setTextFormat(Qt::PlainText);
  layout.prepare(QTransform(), font);
  const auto toPixel = [](TColor c) {
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
  };
  QImage view(reinterpret_cast<uchar*>(bitmap.Bits()), bitmap.Width(), bitmap.Height(),
              bitmap.Width() * 4, QImage::Format_RGB32);
  QPainter painter(&view);
  painter.fillRect(x, y, QFontMetrics(font).horizontalAdvance(line), height, toPixel(paper));
  painter.setFont(font);
  painter.setPen(toPixel(ink));
  painter.drawStaticText(QPoint(x, y), layout);
}

// The canvas renders each text once and replays its glyph pixels afterwards: the replay, in any
// colour, on any background, cut at any edge, is Qt's own drawing pixel for pixel.
TEST(GlyphReplayTest, SamePixelsAsQtInEveryColourAndPosition) {
  const struct {
    int x, y;
    TColor ink, paper;
  } placements[] = {{4, 3, clRed, clBlue},     {37, 20, clGreen, clWhite},
                    {-9, -6, clBlack, clGray},  {70, 40, clWhite, clBlack},
                    {4, 3, clBlue, clRed},      {-2, 44, clGray, clGreen}};
  for (const std::string text : {"-999.0000", " 1.5E+0003", "Hgjy|", "ffi Wj", "Долгое имя"}) {
    for (int height : {12, 20, 31}) {
      SCOPED_TRACE(testing::Message() << '"' << text << "\" height " << height);
      TBitmap replayed(90, 50), expected(90, 50);
      TCanvas canvas(replayed);
      canvas.SetFont(TFont{.Name = "Times New Roman", .Height = height});
      for (const auto& p : placements) {
        canvas.SetFontColor(p.ink);
        canvas.SetBrushColor(p.paper);
        canvas.TextOut(p.x, p.y, text);
        DrawWithQt(expected, p.x, p.y, text, height, p.ink, p.paper);
        for (int y = 0; y < 50; ++y)
          for (int x = 0; x < 90; ++x)
            ASSERT_EQ(replayed.Pixel(x, y), expected.Pixel(x, y))
                << x << "," << y << " after the text at " << p.x << "," << p.y;
      }
    }
  }
}

TEST_F(TTextFixture, TextOutIsRecorded) {
  canvas.StartRecording();
  canvas.TextOut(478, 293, "x");
  ASSERT_EQ(canvas.Calls().size(), 1u);
  EXPECT_EQ(canvas.Calls()[0], (TCanvasCall{.Kind = TCanvasCall::TextOut, .X = 478, .Y = 293,
                                             .Text = "x"}));
}

}  // namespace
