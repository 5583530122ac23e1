#include "picture.h"

namespace canvas_detail {

namespace {

// Bounds on the calls kept since the last full paint, and on their texts.
constexpr std::size_t kMaxPictureCalls = std::size_t{1} << 18;
constexpr std::size_t kMaxPictureBytes = std::size_t{1} << 24;

}  // namespace

TPictureRecord::TPictureRecord(bool uniform, TColor background, std::uint64_t bitmapVersion)
    : onBackground_(uniform), known_(uniform), bitmapVersion_(bitmapVersion) {
  if (uniform) background_ = background;
}

void TPictureRecord::Restart(const TDrawingState& start, std::uint64_t bitmapVersion) {
  bitmapVersion_ = bitmapVersion;
  steps_.clear();
  texts_.clear();
  textBytes_ = 0;
  start_ = start;
  onBackground_ = false;
  known_ = true;
}

void TPictureRecord::AddChecked(TCanvasStep step, std::uint64_t bitmapVersion,
                                const std::string* text) {
  // A write by anyone else leaves pixels that no call tells.
  if (bitmapVersion != bitmapVersion_) known_ = false;
  if (!known_) return;
  // Drawing over and over without a full paint would grow the record without limit; past its
  // bound the drawing falls back to the pixels.
  const std::size_t bytes = text != nullptr ? text->size() : 0;
  if (steps_.size() >= kMaxPictureCalls || textBytes_ + bytes > kMaxPictureBytes) {
    Forget();
    return;
  }
  if (text != nullptr) {
    step.Text = static_cast<std::uint32_t>(texts_.size());
    texts_.push_back(*text);
    textBytes_ += bytes;
  }
  steps_.push_back(step);
}

void TPictureRecord::Forget() {
  known_ = false;
  std::vector<TCanvasStep>().swap(steps_);
  std::vector<std::string>().swap(texts_);
  textBytes_ = 0;
}

}  // namespace canvas_detail
