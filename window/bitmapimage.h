// The diagram's bitmap as Qt sees it, for painting and the clipboard.
#pragma once

#include <QImage>

#include "canvas.h"

// A QImage over the bitmap's own pixels, 0x00RRGGBB words row by row, without a copy: valid
// while the bitmap lives and keeps its size; copy() it to keep the picture.
inline QImage BitmapImage(const TBitmap& bitmap) {
  return QImage(reinterpret_cast<const uchar*>(bitmap.Bits()), bitmap.Width(), bitmap.Height(),
                bitmap.Width() * 4, QImage::Format_RGB32);
}
