#include "callrecord.h"
#include "canvas.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <utility>
#include <vector>

namespace {

// A white bitmap with a canvas whose text is red on blue.
struct TTextFixture : testing::Test {
  TBitmap bitmap{120, 60};
  TCanvas canvas{bitmap};

  void SetUp() override {
    canvas.SetPenColor(clWhite);
    canvas.SetBrushColor(clWhite);
    canvas.Rectangle(0, 0, bitmap.Width(), bitmap.Height());
    canvas.SetFont(TFont{.Name = "Times New Roman", .Height = 20, .Color = clRed});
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
    EXPECT_EQ(canvas.TextHeight(), height);
  }
  // Where no pixel size gives the height exactly, the font is the largest that fits.
  for (int height = 1; height <= 120; ++height) {
    canvas.SetFontHeight(height);
    EXPECT_LE(canvas.TextHeight(), height) << height;
    EXPECT_GE(canvas.TextHeight(), height - 1) << height;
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
    EXPECT_EQ(canvas.TextHeight(), 12);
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

// The glyph pixels of text at the height, drawn once well inside a bitmap: each as its offset
// from the box's top-left corner.
std::vector<std::pair<int, int>> GlyphPixels(const std::string& text, int height) {
  const int margin = height;
  TBitmap bitmap(1, 1);
  TCanvas measure(bitmap);
  measure.SetFont(TFont{.Name = "Times New Roman", .Height = height});
  TBitmap reference(measure.TextWidth(text) + 2 * margin, 3 * height);
  TCanvas canvas(reference);
  canvas.SetFont(TFont{.Name = "Times New Roman", .Height = height, .Color = clRed});
  canvas.SetBrushColor(clBlue);
  canvas.TextOut(margin, margin, text);
  std::vector<std::pair<int, int>> pixels;
  for (int y = 0; y < reference.Height(); ++y)
    for (int x = 0; x < reference.Width(); ++x)
      if (reference.Pixel(x, y) == clRed) pixels.emplace_back(x - margin, y - margin);
  return pixels;
}

// In any colour, on any background, cut at any edge, a text shows the same glyph pixels; texts
// too large to keep their pixels (height 300) are rendered only where they meet the bitmap, and
// still give the same ones.
TEST(GlyphReplayTest, SamePixelsInEveryColourAndPosition) {
  const struct {
    int x, y;
    TColor ink, paper;
  } placements[] = {{4, 3, clRed, clBlue},     {37, 20, clGreen, clWhite},
                    {-9, -6, clBlack, clGray},  {70, 40, clWhite, clBlack},
                    {4, 3, clBlue, clRed},      {-2, 44, clGray, clGreen},
                    {-200, -150, clRed, clWhite}, {-700, -60, clBlack, clWhite}};
  for (const std::string text : {"-999.0000", " 1.5E+0003", "Hgjy|", "ffi Wj", "Долгое имя"}) {
    for (int height : {12, 20, 31, 300}) {
      SCOPED_TRACE(testing::Message() << '"' << text << "\" height " << height);
      const auto glyphs = GlyphPixels(text, height);
      ASSERT_FALSE(glyphs.empty());
      TBitmap bitmap(90, 50);
      TCanvas canvas(bitmap);
      canvas.SetFont(TFont{.Name = "Times New Roman", .Height = height});
      const int width = canvas.TextWidth(text);
      for (const auto& p : placements) {
        std::vector<TColor> expected;
        for (int y = 0; y < 50; ++y)
          for (int x = 0; x < 90; ++x) {
            const bool inBox = x >= p.x && x < p.x + width && y >= p.y && y < p.y + height;
            expected.push_back(inBox ? p.paper : bitmap.Pixel(x, y));
          }
        for (const auto& [dx, dy] : glyphs) {
          const int x = p.x + dx, y = p.y + dy;
          if (x >= 0 && x < 90 && y >= 0 && y < 50) expected[y * 90 + x] = p.ink;
        }
        canvas.SetFontColor(p.ink);
        canvas.SetBrushColor(p.paper);
        canvas.TextOut(p.x, p.y, text);
        for (int y = 0; y < 50; ++y)
          for (int x = 0; x < 90; ++x)
            ASSERT_EQ(bitmap.Pixel(x, y), expected[y * 90 + x])
                << x << "," << y << " after the text at " << p.x << "," << p.y;
      }
    }
  }
}

TEST_F(TTextFixture, TextOutIsRecorded) {
  TCallRecord record(canvas);
  canvas.TextOut(478, 293, "x");
  ASSERT_EQ(record.Calls().size(), 1u);
  EXPECT_EQ(record.Calls()[0], (TCanvasCall{.Kind = TCanvasCall::TextOut, .X = 478, .Y = 293,
                                             .Text = "x"}));
}

}  // namespace
