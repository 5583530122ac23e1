// The canvas's drawing tools: colours, the pen, the brush and the font, as a canvas holds them
// and as the record of its calls replays them.
#pragma once

#include <cstdint>
#include <string>

#include "geometry.h"

// A colour as $00BBGGRR: red in the low byte, then green, then blue.
using TColor = std::uint32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clGray = 0x808080;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clGreen = 0x008000;
constexpr TColor clBlue = 0xFF0000;

// The colour with the given red, green and blue.
constexpr TColor RGBColor(int red, int green, int blue) {
  return static_cast<TColor>(red & 0xFF) | static_cast<TColor>(green & 0xFF) << 8 |
         static_cast<TColor>(blue & 0xFF) << 16;
}

// Lines of a one-pixel pen follow Style: psDot is one pixel on, one off; psDash 18 on, 6 off;
// psDashDot 9 on, 6 off, 3 on, 6 off; psDashDotDot 9 on, 3 off, 3 on, 3 off, 3 on, 3 off;
// psClear nothing; psSolid and psInsideFrame every pixel. Wider pens draw solid whatever the
// style (but psClear still draws nothing), as the Windows GDI does.
struct TPen {
  TColor Color = clBlack;
  // 0 and 1 (and anything below) draw one pixel; wider pens draw a square of that side around
  // each pixel: an odd side is centred, an even side of 2k reaches k pixels up and left of the
  // pixel and k - 1 down and right.
  int Width = 1;
  TPenStyle Style = psSolid;
};

struct TBrush {
  TColor Color = clWhite;
};

// The face a font has unless told otherwise, and the cell height it draws in when its Height is 0
// or less.
inline constexpr char kDefaultFontFace[] = "Times New Roman";
constexpr int kDefaultFontHeight = 12;

// Text is UTF-8. Glyphs are drawn without antialiasing, so every glyph pixel is exactly Color.
// "Times New Roman" is Liberation Serif, or the system's serif font where that is missing.
struct TFont {
  std::string Name = kDefaultFontFace;
  // Character cell height in pixels, internal leading included; 0 or less draws in
  // kDefaultFontHeight.
  int Height = kDefaultFontHeight;
  TColor Color = clBlack;
};
