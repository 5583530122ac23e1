// The record of the calls that drew a canvas's picture, which the canvas's SVG drawing replays;
// private to the canvas.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "calls.h"
#include "drawtools.h"

namespace canvas_detail {

// What a replay of the picture's calls starts from.
struct TDrawingState {
  TPen Pen;
  TBrush Brush;
  TFont Font;
  int PenX = 0, PenY = 0;
  std::int64_t StyleStep = 0;
};

// The calls since the last one that painted every pixel, from the state the canvas was in then;
// or, before such a call, the calls since the canvas was made on a bitmap of one colour. It
// stops telling the picture when the bitmap is written by anyone but the canvas, or when the
// calls outgrow their bound, until the next call that paints every pixel.
class TPictureRecord {
 public:
  // A record of a canvas new on a bitmap at bitmapVersion: it tells the picture from the start
  // when the bitmap holds one colour, uniform with background.
  TPictureRecord(bool uniform, TColor background, std::uint64_t bitmapVersion);

  // Keeps a call, with its text (TextOut's, or the face of Font) when it has one. Every drawing
  // call comes here, so the common case, a call without text, is a push onto the record.
  void Add(const TCanvasStep& step, std::uint64_t bitmapVersion,
           const std::string* text = nullptr) {
    if (!known_) return;  // nothing is kept until the next full paint
    if (text == nullptr && bitmapVersion == bitmapVersion_ && steps_.size() < steps_.capacity()) {
      steps_.push_back(step);
      return;
    }
    AddChecked(step, bitmapVersion, text);
  }
  // Forgets every call before a call that paints every pixel, which the canvas makes from the
  // state start.
  void Restart(const TDrawingState& start, std::uint64_t bitmapVersion);

  // Whether the calls tell the picture of the bitmap at bitmapVersion.
  bool Tells(std::uint64_t bitmapVersion) const {
    return known_ && bitmapVersion == bitmapVersion_;
  }
  const TDrawingState& Start() const { return start_; }
  // Whether the calls drew on a bitmap all Background() rather than after a full paint.
  bool OnBackground() const { return onBackground_; }
  TColor Background() const { return background_; }
  const std::vector<TCanvasStep>& Steps() const { return steps_; }
  // The text of a step that has one.
  const std::string& Text(const TCanvasStep& step) const { return texts_[step.Text]; }

 private:
  void AddChecked(TCanvasStep step, std::uint64_t bitmapVersion, const std::string* text);
  void Forget();

  TDrawingState start_;
  TColor background_ = clBlack;
  bool onBackground_ = false;
  bool known_ = false;
  std::vector<TCanvasStep> steps_;
  std::vector<std::string> texts_;
  std::size_t textBytes_ = 0;
  std::uint64_t bitmapVersion_ = 0;
};

}  // namespace canvas_detail
