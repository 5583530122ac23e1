// The marks of the points of interest: the certified analysis of the view turned into the
// diagram's marks, and the texts that name a point under the pointer.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "analysis.h"
#include "diagram.h"

// The most digits the coordinates label shows of a proven number.
constexpr int MaxProvenDigits = 12;
// How near, in pixels, the pointer snaps to a point of interest.
constexpr int SnapPixels = 6;

// The digits an enclosure proves: its centre with as many significant digits, at most
// maxDigits, as every value in it rounds to alike ("7.97866571241"); nothing when it proves
// not even one (a value not finite, or an enclosure that straddles a change of the first digit).
std::optional<std::string> ProvenDigits(const TEnclosure& value, int maxDigits = MaxProvenDigits);

// The name of a finding as the coordinates label and the list of points show it: "root",
// "touching root", "maximum", "minimum" or "inflection".
std::string PointName(const TFinding& finding);

// The removable points of an analysis as findings: each gap's middle, with the gap as its
// interval and f's limit there as its Y.
std::vector<TFinding> RemovablePointsOf(const TAnalysis& analysis);

// The point of interest within SnapPixels of a pixel, as the coordinates label names it:
// "maximum   x = 7.97866571241   f(x) = 3.95836368579", each number with its proven digits
// ("uncertain" where none is proven), "removable point   x from A to B   limit of f = 1"; or,
// over an uncertain region's hatch, "uncertain   x from A to B" with its search and reason.
struct TPixelMapping {
  std::function<long double(double)> Column;           // world x to its unrounded column
  std::function<std::optional<long double>(double)> Row;  // world y to its row; nothing off the range
  int Bottom = 0;                                      // the plot area's bottom row
};
// The mapping of a diagram's range onto its plot area, as its marks are drawn by.
TPixelMapping PixelMappingOf(const TDiagramImage& diagram, const TRect& area);
std::optional<std::string> SnapText(const TAnalysis& analysis, const TPixelMapping& toPixel,
                                    int column, int row);
// The solution of f(x) = level within SnapPixels of a pixel, as the coordinates label names it:
// "solution of f(x) = 0.5   x = 0.523598775598   f(x) = 0.5"; nothing when none is that near.
std::optional<std::string> SolutionSnapText(const std::vector<TFinding>& solutions,
                                            const std::string& level,
                                            const TPixelMapping& toPixel, int column, int row);

// The marks of the solutions of f(x) = c: an hourglass at each.
TPointMarks LevelMarksOf(const std::vector<TFinding>& solutions);

// The marks of an analysis: roots as rings, maxima and minima as triangles pointing up and
// down, inflections as diamonds, removable points as squares at their limits, poles as dashed
// lines and uncertain regions as hatches.
TPointMarks PointMarksOf(const TAnalysis& analysis);

