// The cost of the diagram's text and of its picture files.
#include <benchmark/benchmark.h>

#include <string>

#include "canvas.h"

namespace {

// The labels and names of the window's first plot, where they stand in its 529 x 353 diagram.
void DrawLabels(TCanvas& canvas) {
  static const char* const yLabels[] = {"     -2.0000", "     -1.0000", "           0",
                                        "      1.0000", "      2.0000"};
  static const char* const xLabels[] = {"-10.0000", " -5.0000", "       0", "  5.0000",
                                        " 10.0000"};
  static const int rows[] = {318, 244, 169, 94, 20};
  static const int columns[] = {100, 193, 286, 380, 473};
  canvas.SetFont(TFont{"Times New Roman", 12, clBlack});
  canvas.SetFontHeight(20);
  for (int k = 0; k < 5; ++k) canvas.TextOut(6, rows[k] - 10, yLabels[k]);
  for (int k = 0; k < 5; ++k) canvas.TextOut(columns[k] - 38, 327, xLabels[k]);
  canvas.SetFontColor(clGreen);
  canvas.TextOut(105, 20, "f");
  canvas.TextOut(478, 293, "x");
}

// A picture like the diagram's: white, a frame, a grid, a curve and the labels.
TBitmap DiagramLikePicture() {
  TBitmap bitmap(529, 353);
  TCanvas canvas(bitmap);
  canvas.SetPenColor(clRed);
  canvas.Rectangle(0, 0, 529, 353);
  canvas.SetPenColor(clGray);
  canvas.SetPenStyle(psDot);
  for (int x = 100; x < 529; x += 93) {
    canvas.MoveTo(x, 16);
    canvas.LineTo(x, 321);
  }
  canvas.SetPenStyle(psSolid);
  canvas.SetPenColor(clBlue);
  canvas.MoveTo(100, 169);
  for (int x = 100; x < 473; ++x) canvas.LineTo(x, 169 - (x * 37 % 149));
  DrawLabels(canvas);
  return bitmap;
}

// A redraw's labels, their glyphs already rendered.
void BM_Labels(benchmark::State& state) {
  TBitmap bitmap(529, 353);
  TCanvas canvas(bitmap);
  DrawLabels(canvas);
  for (auto _ : state) {
    DrawLabels(canvas);
    benchmark::DoNotOptimize(bitmap.Bits());
  }
}
BENCHMARK(BM_Labels);

// The labels on a new canvas, as in a batch run: face, size, layout and rendering included (the
// font configuration is made once per process, before the first iteration).
void BM_LabelsOnANewCanvas(benchmark::State& state) {
  TBitmap bitmap(529, 353);
  {
    TCanvas warm(bitmap);
    DrawLabels(warm);
  }
  for (auto _ : state) {
    TCanvas canvas(bitmap);
    DrawLabels(canvas);
    benchmark::DoNotOptimize(bitmap.Bits());
  }
}
BENCHMARK(BM_LabelsOnANewCanvas)->Unit(benchmark::kMicrosecond);

void BM_EncodePng(benchmark::State& state) {
  const TBitmap bitmap = DiagramLikePicture();
  for (auto _ : state) benchmark::DoNotOptimize(bitmap.Encode(TPictureFormat::Png));
}
BENCHMARK(BM_EncodePng)->Unit(benchmark::kMicrosecond);

void BM_EncodeBmp(benchmark::State& state) {
  const TBitmap bitmap = DiagramLikePicture();
  for (auto _ : state) benchmark::DoNotOptimize(bitmap.Encode(TPictureFormat::Bmp));
}
BENCHMARK(BM_EncodeBmp)->Unit(benchmark::kMicrosecond);

}  // namespace
