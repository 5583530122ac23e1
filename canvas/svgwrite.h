// The pieces an SVG drawing of the canvas is written with: numbers, colours, escaped text and
// filled boxes clipped to the drawing.
#pragma once

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>

#include "canvas.h"
#include "geometry.h"

namespace canvas_detail {

// The value with at most three decimals and no trailing zeros: "12", "12.5", "-0.333".
inline void AppendNumber(std::string& out, double value) {
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 3);
  char* end = result.ptr;
  while (end > text && end[-1] == '0') --end;
  if (end > text && end[-1] == '.') --end;
  std::string_view number(text, static_cast<std::size_t>(end - text));
  if (number == "-0") number = "0";
  out += number;
}

// "#rrggbb".
inline void AppendColor(std::string& out, TColor color) {
  static constexpr char Digits[] = "0123456789abcdef";
  out += '#';
  for (const int shift : {0, 8, 16}) {
    const unsigned channel = color >> shift & 0xFF;
    out += Digits[channel >> 4];
    out += Digits[channel & 0xF];
  }
}

// The code point as UTF-8 for XML content or an attribute: the markup characters as entities,
// and every character XML 1.0 does not allow as U+FFFD.
inline void AppendEscaped(std::string& out, char32_t c) {
  switch (c) {
    case U'&': out += "&amp;"; return;
    case U'<': out += "&lt;"; return;
    case U'>': out += "&gt;"; return;
    case U'"': out += "&quot;"; return;
    default: break;
  }
  const bool allowed = c == U'\t' || c == U'\n' || c == U'\r' || (c >= 0x20 && c <= 0xD7FF) ||
                       (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
  if (!allowed) c = U'\uFFFD';
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | c >> 18);
    out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// A <rect> filling the box in the colour; nothing for a box that is empty within the drawing.
inline void AppendFilledBox(std::string& out, const TEdgeBox& box, TColor color,
                            std::int64_t width, std::int64_t height) {
  const TEdgeBox clipped = box.Clipped(width, height);
  if (clipped.Empty()) return;
  out += "<rect x=\"";
  AppendNumber(out, static_cast<double>(clipped.Left));
  out += "\" y=\"";
  AppendNumber(out, static_cast<double>(clipped.Top));
  out += "\" width=\"";
  AppendNumber(out, static_cast<double>(clipped.Right - clipped.Left));
  out += "\" height=\"";
  AppendNumber(out, static_cast<double>(clipped.Bottom - clipped.Top));
  out += "\" fill=\"";
  AppendColor(out, color);
  out += "\"/>\n";
}

}  // namespace canvas_detail
