// The drawing calls a canvas receives, as its picture record keeps them and a listener hears
// them.
#pragma once

#include <cstdint>
#include <string_view>

// One call with its numbers; its text, where it has one, travels beside it.
struct TCanvasStep {
  enum TKind : std::uint8_t {
    MoveTo,     // X, Y
    LineTo,     // X, Y
    Rectangle,  // X, Y, X2, Y2
    TextOut,    // X, Y, text
    PenColor,   // Value
    PenWidth,   // Value
    PenStyle,   // Value
    BrushColor, // Value
    FontColor,  // Value
    FontHeight, // Value
    Font,       // text (the face), Value (the height)
  };
  TKind Kind;
  int X = 0, Y = 0, X2 = 0, Y2 = 0;
  std::uint32_t Value = 0;
  // In a picture record, the index of the call's text among the record's texts.
  std::uint32_t Text = 0;
};

// Hears every call of a canvas it is given to (TCanvas::SetListener), in order, as the call
// arrives and before it draws, so that a test can read what was drawn rather than the pixels.
class TCanvasListener {
 public:
  // text is TextOut's text or Font's face, and empty for the other calls.
  virtual void Heard(const TCanvasStep& step, std::string_view text) = 0;

 protected:
  ~TCanvasListener() = default;
};
