// The pixels and dash patterns of a canvas line, shared by the bitmap's drawing and the SVG
// drawing of the same calls, so both place every line alike.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <utility>

#include "canvas.h"

namespace canvas_detail {

// The on and off runs, in steps, of a one-pixel pen's pattern, each starting with an "on" run.
// Every period divides kPatternCycle, so a pattern's position can be kept modulo it.
constexpr int kPatternCycle = 24;
constexpr int kDotRuns[] = {1, 1};
constexpr int kDashRuns[] = {18, 6};
constexpr int kDashDotRuns[] = {9, 6, 3, 6};
constexpr int kDashDotDotRuns[] = {9, 3, 3, 3, 3, 3};

// The runs of the style's pattern; none for a pen that draws every step.
inline std::span<const int> PenRuns(TPenStyle style) {
  switch (style) {
    case psDot: return kDotRuns;
    case psDash: return kDashRuns;
    case psDashDot: return kDashDotRuns;
    case psDashDotDot: return kDashDotDotRuns;
    default: return {};
  }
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
