// The geometry of the canvas's drawing calls: which pixels a line covers, how a pen's pattern
// and width spread over them, the bands of a rectangle's outline and how far glyphs reach. The
// bitmap and the SVG drawing of the same calls both read it, so a rule changed here reaches both.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <utility>

enum TPenStyle : std::uint8_t {
  psSolid,
  psDash,
  psDot,
  psDashDot,
  psDashDotDot,
  psClear,
  psInsideFrame
};

namespace canvas_detail {

// The on and off runs, in steps, of a one-pixel pen's pattern, each starting with an "on" run.
// Every period divides kPatternCycle, so a pattern's position can be kept modulo it.
constexpr int kPatternCycle = 24;
constexpr int kDotRuns[] = {1, 1};
constexpr int kDashRuns[] = {18, 6};
constexpr int kDashDotRuns[] = {9, 6, 3, 6};
constexpr int kDashDotDotRuns[] = {9, 3, 3, 3, 3, 3};

// Whether a pen of the width draws squares rather than single pixels; such a pen draws solid
// whatever its style (psClear still draws nothing).
constexpr bool IsWidePen(int width) { return width > 1; }

// The runs of the pattern a pen of the style and width follows; none for a pen that draws every
// step.
inline std::span<const int> PenRuns(TPenStyle style, int width) {
  if (IsWidePen(width)) return {};
  switch (style) {
    case psDot: return kDotRuns;
    case psDash: return kDashRuns;
    case psDashDot: return kDashDotRuns;
    case psDashDotDot: return kDashDotDotRuns;
    default: return {};
  }
}

// The steps a line from (x0, y0) to (x1, y1) draws: one per pixel along its longer extent.
inline std::int64_t LineSteps(std::int64_t x0, std::int64_t y0, std::int64_t x1,
                              std::int64_t y1) {
  return std::max(std::abs(x1 - x0), std::abs(y1 - y0));
}

// The pattern's position after a line of the given steps that began at position step: a pattern
// runs on across lines, and MoveTo starts it again at 0.
inline std::int64_t NextPatternStep(std::int64_t step, std::int64_t steps) {
  return (step + steps) % kPatternCycle;
}

// The pattern's position at step first of a line that began at position lineStart.
inline int PatternPhase(std::int64_t lineStart, std::int64_t first) {
  return static_cast<int>((lineStart + first) % kPatternCycle);
}

// How far a pen's square reaches from the pixel it is drawn at: an odd side is centred, an even
// side of 2k reaches k pixels up and left and k - 1 down and right; a one-pixel pen (width 1 or
// less) reaches nowhere.
struct TPenExtent {
  std::int64_t Before = 0, After = 0;
  // The centre of the square, from the pixel's top-left corner.
  double Centre() const { return static_cast<double>(After + 1 - Before) / 2; }
};

constexpr TPenExtent PenExtent(int width) {
  if (!IsWidePen(width)) return {};
  return {width / 2, width - 1 - width / 2};
}

// A box of pixel edges: columns Left..Right-1 and rows Top..Bottom-1.
struct TEdgeBox {
  std::int64_t Left, Top, Right, Bottom;
  // The box cut to one pixel around a drawing of width x height: renderers keep coordinates in
  // fixed point, and nothing beyond the drawing shows anyway.
  TEdgeBox Clipped(std::int64_t width, std::int64_t height) const {
    return {std::clamp<std::int64_t>(Left, -1, width + 1), std::clamp<std::int64_t>(Top, -1, height + 1),
            std::clamp<std::int64_t>(Right, -1, width + 1),
            std::clamp<std::int64_t>(Bottom, -1, height + 1)};
  }
  bool Empty() const { return Left >= Right || Top >= Bottom; }
};

// The boxes of a rectangle with corners (l, t) and (r, b), l < r and t < b, in a pen of the
// extent: the inside filled with the brush, and the outline, whose every pixel carries the pen's
// square, as four bands that together cover Outer less Hole.
struct TRectangleBands {
  TEdgeBox Inside, Outer, Hole;
  TEdgeBox Top, Bottom, Left, Right;

  TRectangleBands(std::int64_t l, std::int64_t t, std::int64_t r, std::int64_t b,
                  TPenExtent pen)
      : Inside{l + 1, t + 1, r - 1, b - 1},
        Outer{l - pen.Before, t - pen.Before, r + pen.After, b + pen.After},
        Hole{l + 1 + pen.After, t + 1 + pen.After, r - 1 - pen.Before, b - 1 - pen.Before},
        Top{Outer.Left, Outer.Top, Outer.Right, t + pen.After + 1},
        Bottom{Outer.Left, b - 1 - pen.Before, Outer.Right, Outer.Bottom},
        Left{Outer.Left, Outer.Top, l + pen.After + 1, Outer.Bottom},
        Right{r - 1 - pen.Before, Outer.Top, Outer.Right, Outer.Bottom} {}
};

// Whether any glyph pixel of a text whose cell box (advance x cellHeight) has its top-left corner
// at (x, y) may fall on a drawing of width x height: glyphs overhang their box by less than a
// cell height (the margin), so a box farther than that leaves nothing to draw.
inline std::int64_t GlyphMargin(int cellHeight) { return cellHeight; }

inline bool GlyphsMayShow(std::int64_t x, std::int64_t y, std::int64_t advance, int cellHeight,
                          std::int64_t width, std::int64_t height) {
  const std::int64_t margin = GlyphMargin(cellHeight);
  return !(x + advance + margin < 0 || x - margin > width || y + cellHeight + margin < 0 ||
           y - margin > height);
}

// floor(numerator / denominator) for a positive denominator, in 64 bits where the numerator fits.
inline std::int64_t FloorDivide(__int128 numerator, std::int64_t denominator) {
  if (numerator >= 0 && numerator <= INT64_MAX)
    return static_cast<std::int64_t>(numerator) / denominator;
  __int128 quotient = numerator / denominator;
  if (quotient * denominator > numerator) --quotient;
  return static_cast<std::int64_t>(
      std::clamp<__int128>(quotient, INT64_MIN, INT64_MAX));
}

// A line from a pixel, split into its major axis (the one it advances along by one pixel per
// step) and its minor axis. Step i (0 <= i < Steps) lies at major M0 + MajorSign * i and minor
// Minor(i): the minor coordinate of the exact line rounded to nearest, a tie going to the
// smaller coordinate:
//   offset(i) = floor((2 i q + bias) / 2n), bias = n - 1 moving up, n moving down.
struct TLineWalk {
  bool XMajor;
  std::int64_t M0, N0;  // major and minor coordinate of the first pixel
  int MajorSign, MinorSign;
  std::int64_t Steps;   // n = |major extent|, the number of pixels drawn
  std::int64_t Rise;    // q = |minor extent|
  std::int64_t Bias;

  TLineWalk(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1) {
    const std::int64_t dx = x1 - x0, dy = y1 - y0;
    XMajor = std::abs(dx) >= std::abs(dy);
    const std::int64_t dm = XMajor ? dx : dy, dn = XMajor ? dy : dx;
    M0 = XMajor ? x0 : y0;
    N0 = XMajor ? y0 : x0;
    MajorSign = dm < 0 ? -1 : 1;
    MinorSign = dn < 0 ? -1 : 1;
    Steps = std::abs(dm);
    Rise = std::abs(dn);
    Bias = MinorSign > 0 ? Steps - 1 : Steps;
  }

  // Numerator of offset(i); 128 bits because i and q may each approach 2^32.
  __int128 Numerator(std::int64_t i) const {
    return 2 * static_cast<__int128>(i) * Rise + Bias;
  }
  std::int64_t Minor(std::int64_t i) const {
    return N0 + MinorSign * static_cast<std::int64_t>(Numerator(i) / (2 * Steps));
  }
  std::int64_t Major(std::int64_t i) const { return M0 + MajorSign * i; }

  // The steps whose major coordinate lies in lo..hi, cut to 0..Steps-1; empty when first > last.
  std::pair<std::int64_t, std::int64_t> StepsWithin(std::int64_t lo, std::int64_t hi) const {
    std::int64_t first = MajorSign > 0 ? lo - M0 : M0 - hi;
    std::int64_t last = MajorSign > 0 ? hi - M0 : M0 - lo;
    return {std::max<std::int64_t>(first, 0), std::min(last, Steps - 1)};
  }

  // The steps whose minor coordinate lies in lo..hi, cut to 0..Steps-1; empty when first > last.
  // offset(i) never decreases, so they are one run: from the first i with offset(i) >= a,
  //   ceil((2 n a - bias) / 2q),
  // to the last with offset(i) <= b,
  //   floor((2 n (b + 1) - bias - 1) / 2q).
  std::pair<std::int64_t, std::int64_t> StepsWithMinorWithin(std::int64_t lo,
                                                            std::int64_t hi) const {
    const std::int64_t a = MinorSign > 0 ? lo - N0 : N0 - hi;  // offsets that land in lo..hi
    const std::int64_t b = MinorSign > 0 ? hi - N0 : N0 - lo;
    if (b < 0 || a > Rise) return {0, -1};
    if (Rise == 0) return {0, Steps - 1};
    const __int128 twoN = 2 * static_cast<__int128>(Steps);
    const std::int64_t first =
        a <= 0 ? 0 : FloorDivide(twoN * a - Bias + 2 * Rise - 1, 2 * Rise);
    const std::int64_t last =
        FloorDivide(twoN * (static_cast<__int128>(b) + 1) - Bias - 1, 2 * Rise);
    return {std::max<std::int64_t>(first, 0), std::min(last, Steps - 1)};
  }

  // The steps whose pixels lie within columns -margin..width-1+margin and rows
  // -margin..height-1+margin; empty when first > last. A line to a far-away point has no more of
  // them than one across that area.
  std::pair<std::int64_t, std::int64_t> StepsInside(std::int64_t width, std::int64_t height,
                                                    std::int64_t margin) const {
    const std::int64_t majorSize = XMajor ? width : height;
    const std::int64_t minorSize = XMajor ? height : width;
    auto [first, last] = StepsWithin(-margin, majorSize - 1 + margin);
    const std::int64_t minorEnd = N0 + MinorSign * Rise;
    if (std::min(N0, minorEnd) < -margin || std::max(N0, minorEnd) >= minorSize + margin) {
      const auto [minorFirst, minorLast] = StepsWithMinorWithin(-margin, minorSize - 1 + margin);
      first = std::max(first, minorFirst);
      last = std::min(last, minorLast);
    }
    return {first, last};
  }
};

}  // namespace canvas_detail
