// DrawAxes: the worked example of the window's diagram in recorded calls and in pixels, the
// switches (GraphAxes, Setka, XPoints, YPoints), label padding, and SetFont, Ramka, ClearDiagram.
#include "diagram_fixture.h"

namespace {

using K = TCanvasCall;

// The calls DrawAxes makes for the window's diagram over -10..10 x -2..2.
std::vector<TCanvasCall> WindowAxesCalls(bool setka) {
  std::vector<TCanvasCall> calls = {
      Set(K::BrushColor, clWhite), Set(K::PenColor, clBlack), Set(K::PenWidth, 1), FontCall(),
      Set(K::BrushColor, clWhite), Set(K::FontColor, clBlack), Set(K::FontHeight, 20),
      Move(100, 318), Line(100, 16)};
  auto grid = [&](TCanvasCall from, TCanvasCall to) {
    if (!setka) return;
    calls.insert(calls.end(), {Set(K::PenColor, clGray), Set(K::PenStyle, psDot),
                               Set(K::PenWidth, 1), from, to, Set(K::PenColor, clBlack),
                               Set(K::PenWidth, 1), Set(K::PenStyle, psSolid)});
  };
  const int rows[] = {318, 244, 169, 94, 20, -54};
  const char* yLabels[] = {"     -2.0000", "     -1.0000", "           0", "      1.0000",
                           "      2.0000"};
  for (int k = 0; k < 5; ++k) {
    calls.insert(calls.end(), {Move(97, rows[k]), Line(103, rows[k])});
    grid(Move(103, rows[k + 1]), Line(498, rows[k + 1]));
    calls.push_back(Text(6, rows[k] - 10, yLabels[k]));
  }
  calls.insert(calls.end(), {Move(100, 318), Line(498, 318)});
  const int columns[] = {100, 193, 286, 380, 473, 566};
  const char* xLabels[] = {"-10.0000", " -5.0000", "       0", "  5.0000", " 10.0000"};
  for (int k = 0; k < 5; ++k) {
    calls.insert(calls.end(), {Move(columns[k], 315), Line(columns[k], 321)});
    grid(Move(columns[k + 1], 321), Line(columns[k + 1], 16));
    calls.push_back(Text(columns[k] - 38, 327, xLabels[k]));
  }
  calls.insert(calls.end(), {FontCall(), Set(K::BrushColor, clWhite), Set(K::FontColor, clGreen),
                             Set(K::FontHeight, 20), Text(105, 20, "f"), Text(478, 293, "x"),
                             Set(K::PenWidth, 0), Set(K::PenColor, clBlue)});
  return calls;
}

using AxesTest = WindowDiagram;

TEST_F(AxesTest, WorkedExampleCalls) {
  TCallRecord record(diagram.Canvas());
  diagram.DrawAxes();
  EXPECT_EQ(record.Calls(), WindowAxesCalls(true));
  EXPECT_FALSE(diagram.GraphAxes);
  // The canvas is left with the curve pen and the name font.
  const TCanvas& canvas = diagram.Canvas();
  EXPECT_EQ(canvas.Pen().Color, clBlue);
  EXPECT_EQ(canvas.Pen().Width, 0);
  EXPECT_EQ(canvas.Pen().Style, psSolid);
  EXPECT_EQ(canvas.Brush().Color, clWhite);
  EXPECT_EQ(canvas.Font().Color, clGreen);
  EXPECT_EQ(diagram.FontColor, clGreen);  // the texts take their colour from it, the names last
  EXPECT_EQ(canvas.Font().Height, 20);
}

TEST_F(AxesTest, WithoutSetkaNoGridCalls) {
  diagram.Setka = false;
  TCallRecord record(diagram.Canvas());
  diagram.DrawAxes();
  EXPECT_EQ(record.Calls(), WindowAxesCalls(false));
}

TEST_F(AxesTest, OnlyTheFirstCallDecorates) {
  diagram.DrawAxes();
  TCallRecord record(diagram.Canvas());
  diagram.PenColor = clRed;
  diagram.DrawAxes();
  const std::vector<TCanvasCall> expected = {Set(K::BrushColor, clWhite), Set(K::PenWidth, 0),
                                             Set(K::PenColor, clRed)};
  EXPECT_EQ(record.Calls(), expected);
}

TEST_F(AxesTest, NoDivisionsLeaveTheAxisAlone) {
  diagram.XPoints = 0;
  diagram.YPoints = 0;
  TCallRecord record(diagram.Canvas());
  diagram.DrawAxes();
  const std::vector<TSegment> expected = {{100, 318, 100, 16}, {100, 318, 498, 318}};
  EXPECT_EQ(Segments(record), expected);
  const auto texts = CallsOf(record, K::TextOut);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], Text(105, 20, "f"));
  EXPECT_EQ(texts[1], Text(478, 293, "x"));
}

// The texts of the Y labels (left) and X labels (right) for other ranges.
TEST_F(AxesTest, LabelPaddingAndRoundingNoise) {
  const struct {
    double min, max;
    int divisions;
    std::vector<std::string> yLabels, xLabels;
  } cases[] = {
      {-999, 999, 2, {"  -999.0000", "           0", "    999.0000"},
       {"-999.0000", "       0", "999.0000"}},
      {0, 3000, 2, {"           0", " 1.5E+0003", " 3.0E+0003"},
       {"       0", " 1.5E+0003", " 3.0E+0003"}},
      // 0.1 * 3 - 0.3 in Real48 arithmetic leaves -1.1E-13, which reads as 0.
      {-0.3, 0.3, 6,
       {"     -0.3000", "     -0.2000", "     -0.1000", "           0", "      0.1000",
        "      0.2000", "      0.3000"},
       {" -0.3000", " -0.2000", " -0.1000", "       0", "  0.1000", "  0.2000", "  0.3000"}},
      // Labels that would all read 1.0E+0006: the lowest keeps it, the others show offsets.
      {1000000, 1000010, 4,
       {" 1.0E+0006", "     +2.5000", "     +5.0000", "     +7.5000", "    +10.0000"},
       {" 1.0E+0006", " +2.5000", " +5.0000", " +7.5000", "+10.0000"}},
      // Two of five alike are enough.
      {1000, 1001, 4,
       {" 1.0E+0003", "     +0.2500", "     +0.5000", "     +0.7500", "     +1.0000"},
       {" 1.0E+0003", " +0.2500", " +0.5000", " +0.7500", " +1.0000"}},
      {1000000, 1000000.001, 4,
       {" 1.0E+0006", "+2.5E-0004", "+5.0E-0004", "+7.5E-0004", "+1.0E-0003"},
       {" 1.0E+0006", "+2.5E-0004", "+5.0E-0004", "+7.5E-0004", "+1.0E-0003"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.max);
    TSplineUnit splines;
    TDiagramImage d(529, 353, splines);
    ApplyWindowValues(d);
    d.XMin = d.YMin = Real48(c.min).ToDouble();
    d.XMax = d.YMax = Real48(c.max).ToDouble();
    d.XPoints = d.YPoints = static_cast<std::uint8_t>(c.divisions);
    TCallRecord record(d.Canvas());
    d.DrawAxes();
    std::vector<std::string> texts;
    for (const TCanvasCall& call : CallsOf(record, K::TextOut)) texts.push_back(call.Text);
    std::vector<std::string> expected = c.yLabels;
    expected.insert(expected.end(), c.xLabels.begin(), c.xLabels.end());
    expected.insert(expected.end(), {"f", "x"});
    EXPECT_EQ(texts, expected);
  }
}

// Offsets take the sign's place of today's label, or stand in front where it has none.
TEST(TickLabels, OffsetLabels) {
  EXPECT_EQ(FormatOffsetLabel(Real48(2.5L)), " +2.5000");
  EXPECT_EQ(FormatOffsetLabel(Real48(10.0L)), "+10.0000");
  EXPECT_EQ(FormatOffsetLabel(Real48(999.0L)), "+999.0000");
  EXPECT_EQ(FormatOffsetLabel(Real48(1500.0L)), "+1.5E+0003");
  EXPECT_EQ(FormatOffsetLabel(Real48(0.005L)), "+5.0E-0003");
  EXPECT_EQ(FormatOffsetLabel(Real48(-2.5L)), " -2.5000");

  // Y 999999998.9..1000000001.1: five labels of 1.0E+0009 today; now one and four offsets of
  // about 0.55 each, all different.
  const TTickValues ticks =
      TickValues(Real48(999999998.9L).ToDouble(), Real48(1000000001.1L).ToDouble(), 4);
  const std::vector<std::string> labels = TickLabels(ticks, 4);
  ASSERT_EQ(labels.size(), 5u);
  EXPECT_EQ(labels[0], " 1.0E+0009");
  for (int k = 1; k <= 4; ++k) {
    SCOPED_TRACE(labels[k]);
    EXPECT_EQ(labels[k].substr(0, 2), " +");
    EXPECT_NEAR(std::stod(labels[k].substr(2)), 0.55 * k, 0.002);
    EXPECT_NE(labels[k], labels[k - 1]);
  }
}

TEST_F(AxesTest, AxisNamesAreCutToTenCharacters) {
  diagram.XName = "abcdefghijklmn";
  diagram.YName = "äöüßéèàçñøå";  // eleven two-byte characters
  TCallRecord record(diagram.Canvas());
  diagram.DrawAxes();
  const auto texts = CallsOf(record, K::TextOut);
  EXPECT_EQ(texts[texts.size() - 2].Text, "äöüßéèàçñø");
  EXPECT_EQ(texts.back().Text, "abcdefghij");
}

// The full redraw the window makes: clear, red frame, axes.
class RedrawPixels : public WindowDiagram {
 protected:
  RedrawPixels() {
    diagram.ClearDiagram();
    diagram.Ramka(clRed, 1);
    diagram.DrawAxes();
  }
  TColor At(int x, int y) const { return diagram.Picture().Pixel(x, y); }
};

TEST_F(RedrawPixels, RedFrameAroundWhite) {
  for (int x = 0; x < 529; ++x) {
    ASSERT_EQ(At(x, 0), clRed) << x;
    ASSERT_EQ(At(x, 352), clRed) << x;
  }
  for (int y = 0; y < 353; ++y) {
    ASSERT_EQ(At(0, y), clRed) << y;
    ASSERT_EQ(At(528, y), clRed) << y;
  }
  EXPECT_EQ(At(1, 1), clWhite);
  EXPECT_EQ(At(527, 351), clWhite);
  EXPECT_EQ(At(520, 100), clWhite);
}

TEST_F(RedrawPixels, AxesAndTicks) {
  for (int y = 17; y <= 318; ++y) ASSERT_EQ(At(100, y), clBlack) << y;
  EXPECT_EQ(At(100, 16), clWhite);  // a line stops short of its end pixel
  for (int x = 100; x <= 497; ++x) ASSERT_EQ(At(x, 318), clBlack) << x;
  EXPECT_EQ(At(498, 318), clWhite);
  for (int r : {318, 244, 169, 94, 20}) {
    for (int x = 97; x <= 102; ++x) EXPECT_EQ(At(x, r), clBlack) << x << "," << r;
    EXPECT_EQ(At(96, r), clWhite) << r;
  }
  for (int c : {193, 286, 380, 473}) {
    EXPECT_EQ(At(c, 316), clBlack) << c;  // the tick where the dotted grid leaves it
    EXPECT_EQ(At(c, 320), clBlack) << c;
    EXPECT_EQ(At(c, 322), clWhite) << c;
  }
}

TEST_F(RedrawPixels, DottedGridAtLevelsOneToN) {
  // Horizontal lines start on at column 103 and stop before 498.
  for (int r : {244, 169, 94}) {
    for (int x = 103; x <= 497; x += 2) ASSERT_EQ(At(x, r), clGray) << x << "," << r;
    EXPECT_EQ(At(104, r), clWhite) << r;
    EXPECT_EQ(At(498, r), clWhite) << r;
  }
  // Vertical lines start on at row 321 and stop before row 16; the tick of the next division,
  // drawn after the line, covers rows 315 to 320.
  for (int c : {193, 286, 380, 473}) {
    for (int y = 321; y >= 17; y -= 2) {
      if (y < 315 || y > 320) {
        ASSERT_EQ(At(c, y), clGray) << c << "," << y;
      }
    }
    EXPECT_EQ(At(c, 200), clWhite) << c;
  }
  // Level 0 lies under the axes, which stay black.
  EXPECT_EQ(At(100, 200), clBlack);
  EXPECT_EQ(At(300, 318), clBlack);
}

// Level N + 1 lies one division beyond YMax: with 40 divisions of 7.45 pixels that is row 13,
// inside the top margin, and it is drawn there.
TEST_F(RedrawPixels, GridBeyondTheLastDivisionShowsInTheMargin) {
  diagram.YPoints = 40;
  diagram.XPoints = 0;
  diagram.GraphAxes = true;
  TCallRecord record(diagram.Canvas());
  diagram.DrawAxes();
  const std::vector<TSegment> drawn = Segments(record);
  EXPECT_EQ(drawn[2 * 40 + 2], (TSegment{103, 13, 498, 13}));  // after tick 40
  EXPECT_EQ(At(103, 13), clGray);
  EXPECT_EQ(At(301, 13), clGray);
}

// With a background other than the cleared white, each label shows its brush box: text advance
// times cell height from its top-left corner.
TEST_F(AxesTest, LabelsSitOnBrushBoxes) {
  constexpr TColor yellow = RGBColor(255, 255, 0);
  diagram.ClearDiagram();
  diagram.BrushColor = yellow;
  diagram.Setka = false;
  TCallRecord record(diagram.Canvas());
  diagram.DrawAxes();
  TCanvas& canvas = diagram.Canvas();
  TFont font = canvas.Font();
  font.Height = 20;
  canvas.SetFont(font);
  const TBitmap& picture = diagram.Picture();
  for (const TCanvasCall& call : CallsOf(record, K::TextOut)) {
    SCOPED_TRACE(call.Text);
    const int width = canvas.TextWidth(call.Text);
    ASSERT_GT(width, 0);
    EXPECT_EQ(picture.Pixel(call.X, call.Y), yellow);  // leading blank or a glyph's margin
    EXPECT_EQ(picture.Pixel(call.X + width - 1, call.Y), yellow);
    EXPECT_EQ(picture.Pixel(call.X, call.Y + 19), yellow);
    EXPECT_NE(picture.Pixel(call.X - 1, call.Y + 10), yellow);
    EXPECT_NE(picture.Pixel(call.X + width, call.Y + 10), yellow);
    EXPECT_NE(picture.Pixel(call.X, call.Y + 20), yellow);
    int glyphPixels = 0;
    for (int x = call.X; x < call.X + width; ++x)
      for (int y = call.Y; y < call.Y + 20; ++y) glyphPixels += picture.Pixel(x, y) != yellow;
    EXPECT_GT(glyphPixels, 10);
  }
  // The Y labels start at column 6; their blanks reach towards the axis.
  EXPECT_EQ(picture.Pixel(6, 308), yellow);
}

TEST(DiagramFonts, SetFontSelectsTheLabelFont) {
  TSplineUnit splines;
  TDiagramImage d(20, 20, splines);
  TCallRecord record(d.Canvas());
  d.SetFont(clGreen, clRed);
  const std::vector<TCanvasCall> expected = {FontCall(), Set(K::BrushColor, clGreen),
                                             Set(K::FontColor, clRed)};
  EXPECT_EQ(record.Calls(), expected);
  EXPECT_EQ(d.Canvas().Font().Name, "Times New Roman");
  EXPECT_EQ(d.Canvas().Font().Height, 12);
  EXPECT_EQ(d.Canvas().Font().Color, clRed);
  EXPECT_EQ(d.Canvas().Brush().Color, clGreen);
}

TEST(DiagramFrame, ClearKeepsThePenColourAndRamkaUsesTheBrush) {
  TSplineUnit splines;
  TDiagramImage d(12, 8, splines);
  d.BrushColor = clWhite;
  d.Canvas().SetPenColor(clRed);
  d.ClearDiagram();
  for (int x = 0; x < 12; ++x)
    for (int y = 0; y < 8; ++y) ASSERT_EQ(d.Picture().Pixel(x, y), clWhite);
  EXPECT_EQ(d.Canvas().Pen().Color, clRed);
  EXPECT_EQ(d.Canvas().Brush().Color, clWhite);

  d.Canvas().SetBrushColor(clBlue);
  d.Ramka(clGreen, 1);
  EXPECT_EQ(d.Picture().Pixel(0, 0), clGreen);
  EXPECT_EQ(d.Picture().Pixel(11, 7), clGreen);
  EXPECT_EQ(d.Picture().Pixel(11, 3), clGreen);
  EXPECT_EQ(d.Picture().Pixel(1, 1), clBlue);
  EXPECT_EQ(d.Picture().Pixel(10, 6), clBlue);
  EXPECT_EQ(d.Canvas().Pen().Color, clGreen);
  EXPECT_EQ(d.Canvas().Pen().Width, 1);
}

}  // namespace
