/*
 * Reduces a finished analysis to marks for the diagram and to one line of text for the point
 * nearest the pointer. Both take removable points from the same helper, so a mark and its text
 * agree on the place. For the text, the drawn range is first made into a pixel mapping, the
 * findings are compared by their distance in pixels, and the winner is worded with the digits its
 * enclosure proves. Uncertain regions are tried only when no point is near enough. Nothing here
 * keeps state between calls.
 */
#include "pointmarks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <utility>

// Rounds both ends of the enclosure to the same number of digits and accepts the first count at
// which the texts match. For 2.345 with error 0.001 the ends 2.344 and 2.346 differ at three
// digits and more, but both give 2.3 at two, so the result is "2.3".
std::optional<std::string> ProvenDigits(const TEnclosure& value, int maxDigits) {
  if (!std::isfinite(value.Value) || !std::isfinite(value.Error) || value.Error < 0) return std::nullopt;
  const auto rounded = [](double v, int digits) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*e", digits - 1, v);
    return std::string(text);
  };
  // The count must run downwards, as agreement can be lost with fewer digits: 2.3446 and 2.3454
  // both give 2.345 at four digits, but 2.34 and 2.35 at three.
  for (int digits = maxDigits; digits >= 1; --digits) {
    // Both ends round alike, so every value between them does too.
    if (rounded(value.Value - value.Error, digits) != rounded(value.Value + value.Error, digits))
      continue;
    char text[64];
    std::snprintf(text, sizeof text, "%.*g", digits, value.Value);
    return std::string(text);
  }
  return std::nullopt;
}

std::string PointName(const TFinding& finding) {
  switch (finding.Kind) {
    case TFindingKind::SimpleRoot: return "root";
    case TFindingKind::TouchingRoot: return "touching root";
    case TFindingKind::EdgeRoot: return "edge root";
    default: return KindText(finding.Kind);
  }
}

std::vector<TFinding> RemovablePointsOf(const TAnalysis& analysis) {
  std::vector<TFinding> points;
  for (const TGap& gap : analysis.Gaps) {
    // A removable gap whose limit was not found is left out, since the finding needs a Y. No Kind
    // is given either, so SnapText and PointMarksOf choose the wording and shape of these points
    // themselves.
    if (gap.Kind == TGapKind::Removable && gap.Limit)
      points.push_back({gap.Low + (gap.High - gap.Low) / 2, gap.Low, gap.High, *gap.Limit});
  }
  return points;
}

namespace {

std::string ProvenText(const TEnclosure& value) { return ProvenDigits(value).value_or("uncertain"); }

// Where a finding lies: its interval as an enclosure of its centre.
TEnclosure PlaceOf(const TFinding& finding) {
  // The larger distance is the error, so the enclosure covers the whole interval even when X is
  // off its middle: X = 2 in 1.9 to 2.3 gives an error of 0.3.
  return {finding.X, std::max(finding.X - finding.Low, finding.High - finding.X)};
}

}  // namespace

// The functions capture the limits and the area by value, so the mapping may outlive both
// arguments. With x from 0 to 10 over columns 100 to 300, x = 2.5 falls on column 150. Rows count
// downwards, hence the subtraction from Bottom. The ranges must not be empty, as their widths are
// divisors.
TPixelMapping PixelMappingOf(const TDiagramImage& diagram, const TRect& area) {
  const long double xMin = diagram.XMin, xMax = diagram.XMax;
  const long double yMin = diagram.YMin, yMax = diagram.YMax;
  return {[=](double x) { return area.Left + (x - xMin) * (area.Right - area.Left) / (xMax - xMin); },
          [=](double y) -> std::optional<long double> {
            // Written as a negated test so that a NaN has no row either.
            if (!(y >= yMin && y <= yMax)) return std::nullopt;
            return area.Bottom - (y - yMin) * (area.Bottom - area.Top) / (yMax - yMin);
          },
          area.Bottom};
}

namespace {

// "NAME   x = X   f(x) = F", each number with its proven digits.
std::string FindingText(const std::string& name, const TFinding& finding) {
  return name + "   x = " + ProvenText(PlaceOf(finding)) + "   f(x) = " + ProvenText(finding.Y);
}

// The finding within SnapPixels of the pixel nearest to it, as describe tells it, for the snap
// texts: it replaces text when nearer than nearest, the squared distance of the one found so
// far; of findings alike near, the first one met stays.
template <class TDescribe>
void SnapToNearest(const std::vector<TFinding>& findings, const TPixelMapping& toPixel, int column,
                   int row, const TDescribe& describe, long double& nearest,
                   std::optional<std::string>& text) {
  for (const TFinding& finding : findings) {
    const std::optional<long double> y = toPixel.Row(finding.Y.Value);
    if (!y) continue;
    const long double dx = toPixel.Column(finding.X) - column, dy = *y - row;
    const long double distance = dx * dx + dy * dy;
    // The first hit may lie exactly at the limit, while a later one must be strictly nearer; this
    // keeps the first of equals.
    if (!(text ? distance < nearest : distance <= nearest)) continue;
    nearest = distance;
    text = describe(finding);
  }
}

// Squared, to compare with squared distances without a root: 6 pixels become 36.
constexpr long double SnapDistance = static_cast<long double>(SnapPixels) * SnapPixels;

}  // namespace

std::optional<std::string> SolutionSnapText(const std::vector<TFinding>& solutions,
                                            const std::string& level,
                                            const TPixelMapping& toPixel, int column, int row) {
  std::optional<std::string> text;
  long double nearest = SnapDistance;
  SnapToNearest(solutions, toPixel, column, row,
                [&](const TFinding& f) { return FindingText("solution of f(x) = " + level, f); }, nearest, text);
  return text;
}

std::optional<std::string> SnapText(const TAnalysis& analysis, const TPixelMapping& toPixel,
                                    int column, int row) {
  // Both variables carry over from search to search, so all kinds compete for one place. Removable
  // points are searched last and lose a tie.
  std::optional<std::string> text;
  long double nearest = SnapDistance;
  // The nearest wins; of points alike near, the first kind (a root before an extremum there).
  for (const auto* findings : {&analysis.Roots, &analysis.Extrema, &analysis.Inflections})
    SnapToNearest(*findings, toPixel, column, row,
                  [](const TFinding& f) { return FindingText(PointName(f), f); }, nearest, text);
  // f is not defined at a removable point: its place is the gap, and its value the limit.
  SnapToNearest(RemovablePointsOf(analysis), toPixel, column, row, [](const TFinding& point) {
    char place[80];
    std::snprintf(place, sizeof place, "x from %.6g to %.6g", point.Low, point.High);
    return "removable point   " + std::string(place) + "   limit of f = " + ProvenText(point.Y);
  }, nearest, text);
  if (text) return text;
  // The hatch answers only in its strip above the bottom row, widened upwards by the snap
  // distance.
  if (row > toPixel.Bottom || row < toPixel.Bottom - HatchHeight - SnapPixels) return std::nullopt;
  for (const TUncertainRegion& region : analysis.Uncertain) {
    // Widening by SnapPixels keeps a region thinner than a pixel reachable: one from column 100 to
    // 100.2 answers from 94 to 106. Of overlapping regions the first in the list is told.
    if (column < toPixel.Column(region.Low) - SnapPixels || column > toPixel.Column(region.High) + SnapPixels)
      continue;
    char low[32], high[32];
    std::snprintf(low, sizeof low, "%.6g", region.Low);
    std::snprintf(high, sizeof high, "%.6g", region.High);
    return "uncertain   x from " + std::string(low) + " to " + high + "   (" +
           KindText(region.Search) +
           ": " + region.Reason + ")";
  }
  return std::nullopt;
}

TPointMarks LevelMarksOf(const std::vector<TFinding>& solutions) {
  TPointMarks marks;
  for (const TFinding& solution : solutions)
    marks.Points.push_back({solution.X, solution.Y.Value, TMarkShape::Hourglass});
  return marks;
}

TPointMarks PointMarksOf(const TAnalysis& analysis) {
  TPointMarks marks;
  for (const TFinding& root : analysis.Roots) marks.Points.push_back({root.X, root.Y.Value, TMarkShape::Ring});
  for (const TFinding& extremum : analysis.Extrema)
    marks.Points.push_back({extremum.X, extremum.Y.Value,
                            extremum.Kind == TFindingKind::Maximum ? TMarkShape::TriangleUp : TMarkShape::TriangleDown});
  for (const TFinding& inflection : analysis.Inflections)
    marks.Points.push_back({inflection.X, inflection.Y.Value, TMarkShape::Diamond});
  for (const TFinding& point : RemovablePointsOf(analysis))
    marks.Points.push_back({point.X, point.Y.Value, TMarkShape::Square});
  // Gaps hold poles and removable points alike. Other kinds, and removable gaps without a limit,
  // get no mark.
  for (const TGap& gap : analysis.Gaps)
    if (gap.Kind == TGapKind::Pole) marks.Poles.push_back(gap.Low + (gap.High - gap.Low) / 2);
  for (const TUncertainRegion& region : analysis.Uncertain) marks.Uncertain.emplace_back(region.Low, region.High);
  return marks;
}

