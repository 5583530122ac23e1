#include "callrecord.h"
#include "canvas.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

namespace {

using TPixels = std::set<std::pair<int, int>>;

// The pixels that differ from the background.
TPixels Painted(const TBitmap& bitmap, TColor background) {
  TPixels pixels;
  for (int y = 0; y < bitmap.Height(); ++y)
    for (int x = 0; x < bitmap.Width(); ++x)
      if (bitmap.Pixel(x, y) != background) pixels.insert({x, y});
  return pixels;
}

TPixels DrawLine(int width, int height, int x0, int y0, int x1, int y1, int penWidth = 1,
                 TPenStyle style = psSolid) {
  TBitmap bitmap(width, height);
  TCanvas canvas(bitmap);
  canvas.SetPenColor(clWhite);
  canvas.SetPenWidth(penWidth);
  canvas.SetPenStyle(style);
  canvas.MoveTo(x0, y0);
  canvas.LineTo(x1, y1);
  return Painted(bitmap, clBlack);
}

TEST(BitmapTest, PixelsAreStoredAsQImageRgb32) {
  TBitmap bitmap(3, 2);
  EXPECT_EQ(bitmap.Bits()[0], 0xFF000000u);
  bitmap.SetPixel(1, 1, RGBColor(0x12, 0x34, 0x56));
  EXPECT_EQ(bitmap.Bits()[4], 0xFF123456u);
  EXPECT_EQ(bitmap.Pixel(1, 1), 0x563412u);
  EXPECT_EQ(bitmap.Pixel(1, 1), RGBColor(0x12, 0x34, 0x56));
}

TEST(BitmapTest, OutsidePixelsReadBlackAndAreNeverWritten) {
  TBitmap bitmap(3, 2);
  const int outside[][2] = {{-1, 0}, {3, 0}, {0, -1}, {0, 2}, {INT_MIN, INT_MIN}, {INT_MAX, 1}};
  for (const auto& p : outside) {
    bitmap.SetPixel(p[0], p[1], clWhite);
    EXPECT_EQ(bitmap.Pixel(p[0], p[1]), clBlack);
  }
  EXPECT_TRUE(Painted(bitmap, clBlack).empty());
}

TEST(BitmapTest, DegenerateSizes) {
  EXPECT_EQ(TBitmap(-5, 7).Width(), 0);
  EXPECT_EQ(TBitmap(0, 0).Pixel(0, 0), clBlack);
  EXPECT_THROW(TBitmap(INT_MAX, INT_MAX), ECanvasError);
  EXPECT_THROW(TBitmap(100000, 100000), ECanvasError);
}

struct TLineCase {
  const char* name;
  int x0, y0, x1, y1;
  TPixels pixels;
};

// The end pixel is never drawn; a tie between two rows (columns) goes to the upper row (left
// column) whichever way the line runs.
TEST(LineTest, PixelsOfEachDirectionAndSlope) {
  const std::vector<TLineCase> cases = {
      {"right", 2, 3, 6, 3, {{2, 3}, {3, 3}, {4, 3}, {5, 3}}},
      {"left", 6, 3, 2, 3, {{6, 3}, {5, 3}, {4, 3}, {3, 3}}},
      {"down", 4, 1, 4, 4, {{4, 1}, {4, 2}, {4, 3}}},
      {"up", 4, 4, 4, 1, {{4, 4}, {4, 3}, {4, 2}}},
      {"diagonal down right", 1, 1, 4, 4, {{1, 1}, {2, 2}, {3, 3}}},
      {"diagonal up left", 4, 4, 1, 1, {{4, 4}, {3, 3}, {2, 2}}},
      {"diagonal up right", 1, 4, 4, 1, {{1, 4}, {2, 3}, {3, 2}}},
      {"diagonal down left", 4, 1, 1, 4, {{4, 1}, {3, 2}, {2, 3}}},
      {"shallow 2/5", 0, 0, 5, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}}},
      {"shallow ties", 0, 0, 4, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
      {"shallow ties reversed", 4, 2, 0, 0, {{4, 2}, {3, 1}, {2, 1}, {1, 0}}},
      {"shallow up right ties", 0, 2, 4, 0, {{0, 2}, {1, 1}, {2, 1}, {3, 0}}},
      {"steep ties", 0, 0, 2, 4, {{0, 0}, {0, 1}, {1, 2}, {1, 3}}},
      {"steep ties reversed", 2, 4, 0, 0, {{2, 4}, {1, 3}, {1, 2}, {0, 1}}},
      {"steep 3/5 up", 0, 5, 3, 0, {{0, 5}, {1, 4}, {1, 3}, {2, 2}, {2, 1}}},
      {"zero length", 3, 3, 3, 3, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DrawLine(10, 10, c.x0, c.y0, c.x1, c.y1), c.pixels);
  }
}

TEST(LineTest, LineToMovesThePenAndPolylinesJoin) {
  TBitmap bitmap(10, 10);
  TCanvas canvas(bitmap);
  canvas.SetPenColor(clRed);
  canvas.MoveTo(1, 1);
  canvas.LineTo(4, 1);
  canvas.LineTo(4, 3);
  EXPECT_EQ(Painted(bitmap, clBlack), (TPixels{{1, 1}, {2, 1}, {3, 1}, {4, 1}, {4, 2}}));
  EXPECT_EQ(bitmap.Pixel(1, 1), clRed);
}

// Clipping never moves a pixel: the part of a line inside a small bitmap is exactly the same
// part of the line drawn on a bitmap large enough to hold all of it.
TEST(LineTest, ClippingKeepsThePixelsOfTheWholeLine) {
  const int lines[][4] = {{-4, -2, 8, 4},  {-7, 3, 15, -5}, {3, -9, 6, 20}, {12, 14, -3, -8},
                          {-5, 5, 25, 5},  {5, -5, 5, 25},  {-3, -3, 15, 15}, {14, 2, -9, 7}};
  constexpr int offset = 20, size = 10;
  for (const auto& l : lines) {
    SCOPED_TRACE(testing::Message() << l[0] << "," << l[1] << " -> " << l[2] << "," << l[3]);
    TPixels expected;
    for (const auto& [x, y] :
         DrawLine(60, 60, l[0] + offset, l[1] + offset, l[2] + offset, l[3] + offset))
      if (x >= offset && x < offset + size && y >= offset && y < offset + size)
        expected.insert({x - offset, y - offset});
    EXPECT_EQ(DrawLine(size, size, l[0], l[1], l[2], l[3]), expected);
  }
}

// The same for every line between points of a grid around a small bitmap, in every octant,
// patterned pens included: a line cut on both axes keeps its pixels and its pattern's phase.
TEST(LineTest, ClippingSweepOverEveryOctant) {
  constexpr int offset = 20, width = 7, height = 5;
  for (TPenStyle style : {psSolid, psDot, psDashDot}) {
    for (int x0 = -9; x0 <= 16; x0 += 5)
      for (int y0 = -8; y0 <= 13; y0 += 3)
        for (int x1 = -11; x1 <= 18; x1 += 4)
          for (int y1 = -9; y1 <= 14; y1 += 3) {
            TPixels expected;
            for (const auto& [x, y] : DrawLine(60, 60, x0 + offset, y0 + offset, x1 + offset,
                                               y1 + offset, 1, style))
              if (x >= offset && x < offset + width && y >= offset && y < offset + height)
                expected.insert({x - offset, y - offset});
            ASSERT_EQ(DrawLine(width, height, x0, y0, x1, y1, 1, style), expected)
                << x0 << "," << y0 << " -> " << x1 << "," << y1 << " style " << style;
          }
  }
}

TEST(LineTest, LinesOutsideTheBitmapWriteNothing) {
  EXPECT_TRUE(DrawLine(529, 353, -1000, -54, 498, -54).empty());
  EXPECT_TRUE(DrawLine(529, 353, 566, 321, 566, 16).empty());
  EXPECT_TRUE(DrawLine(529, 353, INT_MIN, INT_MIN, INT_MAX, INT_MIN).empty());
  EXPECT_TRUE(DrawLine(529, 353, 700, -100, -100, -10, 5).empty());
}

// Far-away ends cost no more than a line across the bitmap and are exact to the pixel.
TEST(LineTest, HugeCoordinates) {
  TPixels row5, diagonal;
  for (int x = 0; x < 20; ++x) row5.insert({x, 5});
  for (int k = 0; k < 20; ++k) diagonal.insert({k, k});
  EXPECT_EQ(DrawLine(20, 20, 0, 5, 2000000000, 5), row5);
  EXPECT_EQ(DrawLine(20, 20, INT_MIN, 5, INT_MAX, 5), row5);
  EXPECT_EQ(DrawLine(20, 20, INT_MIN, INT_MIN, INT_MAX, INT_MAX), diagonal);
  EXPECT_EQ(DrawLine(20, 20, INT_MAX, INT_MAX, INT_MIN, INT_MIN), diagonal);
  // Exactly half way between rows 7 and 8 at column 0, a hair below half way after it.
  TPixels nearTie{{0, 7}};
  for (int x = 1; x < 20; ++x) nearTie.insert({x, 8});
  EXPECT_EQ(DrawLine(20, 20, -2000000000, 7, 2000000000, 8), nearTie);
  TPixels band;  // a pen of width 7 covers the pixels within 6 columns of the diagonal
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x)
      if (std::abs(x - y) <= 6) band.insert({x, y});
  EXPECT_EQ(DrawLine(20, 20, INT_MIN, INT_MIN, INT_MAX, INT_MAX, 7), band);
}

TEST(LineTest, DottedPenAlternatesAcrossLineToAndRestartsAtMoveTo) {
  TBitmap bitmap(20, 20);
  TCanvas canvas(bitmap);
  canvas.SetPenColor(clGray);
  canvas.SetPenStyle(psDot);
  canvas.MoveTo(0, 0);
  canvas.LineTo(5, 0);
  canvas.LineTo(5, 5);  // steps 5..9 of the pattern
  canvas.MoveTo(0, 2);
  canvas.LineTo(3, 2);
  canvas.MoveTo(-3, 4);  // clipped steps still count
  canvas.LineTo(4, 4);
  EXPECT_EQ(Painted(bitmap, clBlack),
            (TPixels{{0, 0}, {2, 0}, {4, 0}, {5, 1}, {5, 3}, {0, 2}, {2, 2}, {1, 4}, {3, 4}}));
  EXPECT_EQ(bitmap.Pixel(0, 0), clGray);
}

TEST(LineTest, DashPatterns) {
  const struct {
    TPenStyle style;
    std::vector<int> runs;
  } cases[] = {{psDash, {18, 6}},
               {psDashDot, {9, 6, 3, 6}},
               {psDashDotDot, {9, 3, 3, 3, 3, 3}},
               {psSolid, {48}},
               {psInsideFrame, {48}},
               {psClear, {0, 48}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.style));
    TPixels expected;
    for (int x = 0, k = 0; x < 48; ++k)
      for (int n = 0; n < c.runs[k % c.runs.size()]; ++n, ++x)
        if (k % 2 == 0) expected.insert({x, 0});
    TBitmap bitmap(48, 1);
    TCanvas canvas(bitmap);
    canvas.SetPenColor(clWhite);
    canvas.SetPenStyle(c.style);
    canvas.MoveTo(0, 0);
    canvas.LineTo(20, 0);  // the pattern runs on across the join
    canvas.LineTo(48, 0);
    EXPECT_EQ(Painted(bitmap, clBlack), expected);
  }
}

// A wide pen's line is the union of its squares around the pixels of the one-pixel line, even
// and odd widths, clipped at the edges, styled or not.
TEST(LineTest, WidePenIsTheUnionOfSquares) {
  const int lines[][4] = {{5, 5, 9, 5}, {5, 5, 12, 9}, {3, 12, 11, 1}, {10, 2, 10, 12},
                          {-2, 1, 14, 7}, {4, 4, 4, 4}, {13, 13, 0, 0}};
  for (int width : {2, 3, 4, 5}) {
    for (const auto& l : lines) {
      SCOPED_TRACE(testing::Message() << "width " << width << ": " << l[0] << "," << l[1]
                                      << " -> " << l[2] << "," << l[3]);
      TPixels expected;
      for (const auto& [x, y] : DrawLine(40, 40, l[0] + 10, l[1] + 10, l[2] + 10, l[3] + 10))
        for (int dy = -(width / 2); dy < width - width / 2; ++dy)
          for (int dx = -(width / 2); dx < width - width / 2; ++dx) {
            const int px = x - 10 + dx, py = y - 10 + dy;
            if (px >= 0 && px < 14 && py >= 0 && py < 14) expected.insert({px, py});
          }
      EXPECT_EQ(DrawLine(14, 14, l[0], l[1], l[2], l[3], width), expected);
      EXPECT_EQ(DrawLine(14, 14, l[0], l[1], l[2], l[3], width, psDot), expected);
    }
  }
  EXPECT_EQ(DrawLine(14, 14, 5, 5, 8, 5, 2),
            (TPixels{{4, 4}, {5, 4}, {6, 4}, {7, 4}, {4, 5}, {5, 5}, {6, 5}, {7, 5}}));
  EXPECT_TRUE(DrawLine(14, 14, 5, 5, 8, 5, 3, psClear).empty());
  EXPECT_EQ(DrawLine(14, 14, 5, 5, 8, 5, 0), DrawLine(14, 14, 5, 5, 8, 5, 1));
  EXPECT_EQ(DrawLine(14, 14, 5, 5, 8, 5, -4), DrawLine(14, 14, 5, 5, 8, 5, 1));
  EXPECT_EQ(DrawLine(14, 14, 5, 5, 8, 5, INT_MAX).size(), 14u * 14u);
}

TEST(RectangleTest, OutlineInThePenInsideInTheBrush) {
  const int corners[][4] = {{2, 3, 7, 6}, {7, 6, 2, 3}, {7, 3, 2, 6}};
  for (const auto& c : corners) {
    SCOPED_TRACE(testing::Message() << c[0] << "," << c[1] << "," << c[2] << "," << c[3]);
    TBitmap bitmap(10, 10);
    TCanvas canvas(bitmap);
    canvas.SetPenColor(clRed);
    canvas.SetBrushColor(clBlue);
    canvas.Rectangle(c[0], c[1], c[2], c[3]);
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 10; ++x) {
        const bool inBox = x >= 2 && x <= 6 && y >= 3 && y <= 5;
        const bool onEdge = inBox && (x == 2 || x == 6 || y == 3 || y == 5);
        EXPECT_EQ(bitmap.Pixel(x, y), onEdge ? clRed : inBox ? clBlue : clBlack) << x << "," << y;
      }
  }
}

TEST(RectangleTest, FrameOfTheWholeBitmapAndClipping) {
  TBitmap bitmap(6, 4);
  TCanvas canvas(bitmap);
  canvas.SetBrushColor(clWhite);
  canvas.SetPenColor(clRed);
  canvas.Rectangle(0, 0, 6, 4);
  EXPECT_EQ(Painted(bitmap, clWhite),
            (TPixels{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {0, 1}, {5, 1}, {0, 2},
                     {5, 2}, {0, 3}, {1, 3}, {2, 3}, {3, 3}, {4, 3}, {5, 3}}));
  canvas.SetBrushColor(clGreen);
  canvas.Rectangle(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
  EXPECT_TRUE(Painted(bitmap, clGreen).empty());
}

TEST(RectangleTest, ClearPenWidePenAndEmptyRectangles) {
  TBitmap bitmap(10, 10);
  TCanvas canvas(bitmap);
  canvas.SetBrushColor(clWhite);
  canvas.SetPenStyle(psClear);
  canvas.Rectangle(1, 1, 5, 5);
  EXPECT_EQ(Painted(bitmap, clBlack), (TPixels{{2, 2}, {3, 2}, {2, 3}, {3, 3}}));

  TBitmap wide(10, 10);
  TCanvas wideCanvas(wide);
  wideCanvas.SetPenColor(clWhite);
  wideCanvas.SetBrushColor(clBlack);
  wideCanvas.SetPenWidth(3);
  wideCanvas.Rectangle(2, 2, 9, 9);  // outline pixels 2 and 8, bands 1..3 and 7..9
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) {
      const bool band = x >= 1 && y >= 1 && (x <= 3 || x >= 7 || y <= 3 || y >= 7);
      EXPECT_EQ(wide.Pixel(x, y), band ? clWhite : clBlack) << x << "," << y;
    }

  TBitmap empty(10, 10);
  TCanvas emptyCanvas(empty);
  emptyCanvas.SetPenColor(clWhite);
  emptyCanvas.Rectangle(3, 3, 3, 8);
  emptyCanvas.Rectangle(3, 3, 8, 3);
  EXPECT_TRUE(Painted(empty, clBlack).empty());
  emptyCanvas.Rectangle(3, 3, 4, 5);
  EXPECT_EQ(Painted(empty, clBlack), (TPixels{{3, 3}, {3, 4}}));
}

// A rectangle whose outline has the brush's colour is drawn as one box; its pixels are those of
// the outline and the inside drawn apart, for thin and wide pens, clipped and reversed ones.
TEST(RectangleTest, OutlineInTheBrushColourIsTheSameAsDrawnApart) {
  const int rectangles[][4] = {{2, 3, 9, 8}, {9, 8, 2, 3}, {-3, -2, 5, 14}, {4, 1, 5, 9},
                               {0, 0, 12, 10}, {3, 3, 5, 5}, {6, 2, 7, 3}};
  for (const auto& r : rectangles) {
    for (const int penWidth : {0, 1, 2, 3, 4, 7}) {
      SCOPED_TRACE(testing::Message() << r[0] << "," << r[1] << "," << r[2] << "," << r[3]
                                      << " pen " << penWidth);
      TBitmap apart(12, 10), together(12, 10);
      TCanvas apartCanvas(apart), togetherCanvas(together);
      for (TCanvas* canvas : {&apartCanvas, &togetherCanvas}) {
        canvas->SetPenWidth(penWidth);
        canvas->SetBrushColor(clGreen);
      }
      apartCanvas.SetPenColor(clRed);
      togetherCanvas.SetPenColor(clGreen | 0xFF000000u);  // the same pixel colour
      apartCanvas.Rectangle(r[0], r[1], r[2], r[3]);
      togetherCanvas.Rectangle(r[0], r[1], r[2], r[3]);
      for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x) {
          const TColor expected = apart.Pixel(x, y) == clRed ? clGreen : apart.Pixel(x, y);
          ASSERT_EQ(together.Pixel(x, y), expected) << x << "," << y;
        }
    }
  }
}

// A bitmap filled whole in one colour skips later fills in that colour, until any write:
// a pixel set directly or written through Bits() is painted over again.
TEST(RectangleTest, FillsSkippedOnlyWhileTheBitmapIsOneColour) {
  TBitmap bitmap(8, 6);
  EXPECT_TRUE(bitmap.FilledWith(clBlack));
  TCanvas canvas(bitmap);
  canvas.SetBrushColor(clWhite);
  canvas.SetPenColor(clWhite);
  canvas.Rectangle(0, 0, 8, 6);
  EXPECT_TRUE(bitmap.FilledWith(clWhite));
  EXPECT_FALSE(bitmap.FilledWith(clBlack));
  EXPECT_TRUE(Painted(bitmap, clWhite).empty());

  bitmap.SetPixel(3, 2, clBlue);
  EXPECT_FALSE(bitmap.FilledWith(clWhite));
  canvas.SetPenColor(clRed);
  canvas.Rectangle(0, 0, 8, 6);
  EXPECT_EQ(bitmap.Pixel(3, 2), clWhite);

  canvas.SetPenColor(clWhite);
  canvas.Rectangle(0, 0, 8, 6);
  bitmap.Bits()[2 * 8 + 3] = 0xFF0000FFu;  // blue
  canvas.SetPenColor(clRed);
  canvas.Rectangle(0, 0, 8, 6);
  EXPECT_EQ(bitmap.Pixel(3, 2), clWhite);

  canvas.SetPenColor(clWhite);
  canvas.Rectangle(0, 0, 8, 6);
  canvas.SetBrushColor(clBlue);
  canvas.SetPenColor(clRed);
  canvas.Rectangle(0, 0, 8, 6);
  EXPECT_EQ(bitmap.Pixel(3, 2), clBlue);
  EXPECT_EQ(bitmap.Pixel(0, 0), clRed);

  bitmap.Fill(clGreen);
  EXPECT_TRUE(bitmap.FilledWith(clGreen));
  EXPECT_TRUE(Painted(bitmap, clGreen).empty());
}

TEST(RecordingTest, CallsAreRecordedInOrderOnlyAfterStart) {
  TBitmap bitmap(20, 20);
  TCanvas canvas(bitmap);
  canvas.MoveTo(1, 1);
  TCallRecord record(canvas);
  canvas.SetPenColor(clRed);
  canvas.SetPenWidth(2);
  canvas.SetPenStyle(psDot);
  canvas.SetBrushColor(clWhite);
  canvas.MoveTo(3, 4);
  canvas.LineTo(-5, 600);
  canvas.Rectangle(0, 0, 20, 20);
  canvas.SetFont(TFont{.Name = "Times New Roman", .Height = 12, .Color = clBlue});
  canvas.SetFontHeight(20);
  canvas.SetFontColor(clGreen);
  const std::vector<TCanvasCall> expected = {
      {.Kind = TCanvasCall::PenColor, .Value = clRed},
      {.Kind = TCanvasCall::PenWidth, .Value = 2},
      {.Kind = TCanvasCall::PenStyle, .Value = psDot},
      {.Kind = TCanvasCall::BrushColor, .Value = clWhite},
      {.Kind = TCanvasCall::MoveTo, .X = 3, .Y = 4},
      {.Kind = TCanvasCall::LineTo, .X = -5, .Y = 600},
      {.Kind = TCanvasCall::Rectangle, .X = 0, .Y = 0, .X2 = 20, .Y2 = 20},
      {.Kind = TCanvasCall::Font, .Value = 12, .Text = "Times New Roman"},
      {.Kind = TCanvasCall::FontHeight, .Value = 20},
      {.Kind = TCanvasCall::FontColor, .Value = clGreen},
  };
  EXPECT_EQ(record.Calls(), expected);
  EXPECT_EQ(canvas.Font().Height, 20);
  EXPECT_EQ(canvas.Font().Color, clGreen);
  EXPECT_EQ(canvas.Pen().Width, 2);
  record.Clear();
  canvas.MoveTo(0, 0);
  EXPECT_EQ(record.Calls().size(), 1u);
}

}  // namespace
