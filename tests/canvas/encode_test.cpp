// The picture files' bytes: BMP as Qt's own writer makes it, PNG decoding to the same pixels.
#include "canvas.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <gtest/gtest.h>

#include <string>

namespace {

// A picture of few colours, as the diagram draws, or with a colour of its own at every pixel.
TBitmap Picture(int width, int height, bool manyColours) {
  TBitmap bitmap(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      bitmap.SetPixel(x, y, manyColours ? RGBColor(x * 7, y * 11, (x * y) ^ 0x5A)
                                        : (x + 2 * y) % 5 == 0 ? clRed
                                        : y % 3 == 0           ? clGreen
                                                               : clWhite);
  return bitmap;
}

QImage View(const TBitmap& bitmap) {
  return QImage(reinterpret_cast<const uchar*>(bitmap.Bits()), bitmap.Width(), bitmap.Height(),
                bitmap.Width() * 4, QImage::Format_RGB32);
}

// Every width modulo 4 pads its rows differently.
const int kSizes[][2] = {{1, 1}, {2, 3}, {3, 2}, {4, 5}, {5, 3}, {37, 23}, {529, 353}};

TEST(EncodeTest, BmpIsByteForByteWhatQtWritesAt96Dpi) {
  for (const bool many : {false, true})
    for (const auto& size : kSizes) {
      SCOPED_TRACE(testing::Message() << size[0] << " x " << size[1] << (many ? " many" : ""));
      const TBitmap bitmap = Picture(size[0], size[1], many);
      QImage image = View(bitmap).copy();
      image.setDotsPerMeterX(3780);
      image.setDotsPerMeterY(3780);
      QByteArray expected;
      QBuffer buffer(&expected);
      ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
      ASSERT_TRUE(image.save(&buffer, "BMP"));
      EXPECT_TRUE(bitmap.Encode(TPictureFormat::Bmp) == expected.toStdString());
    }
}

TEST(EncodeTest, PngHoldsTheSamePixelsAsPaletteImageWhereColoursAreFew) {
  for (const bool many : {false, true})
    for (const auto& size : kSizes) {
      SCOPED_TRACE(testing::Message() << size[0] << " x " << size[1] << (many ? " many" : ""));
      const TBitmap bitmap = Picture(size[0], size[1], many);
      const std::string png = bitmap.Encode(TPictureFormat::Png);
      ASSERT_GT(png.size(), 26u);
      // IHDR's colour type: 3 a palette, 2 RGB; 8 bits per sample either way.
      const bool fewColours = !many || size[0] * size[1] <= 256;
      EXPECT_EQ(png[24], 8);
      EXPECT_EQ(png[25], fewColours ? 3 : 2);
      QImage decoded;
      ASSERT_TRUE(decoded.loadFromData(reinterpret_cast<const uchar*>(png.data()),
                                       static_cast<int>(png.size()), "PNG"));
      EXPECT_EQ(decoded.dotsPerMeterX(), 3780);
      EXPECT_EQ(decoded.convertToFormat(QImage::Format_RGB32), View(bitmap));
    }
}

TEST(EncodeTest, EmptyBitmapCannotBeEncoded) {
  for (const TPictureFormat format : {TPictureFormat::Bmp, TPictureFormat::Png})
    EXPECT_THROW(TBitmap(0, 3).Encode(format), ECanvasError);
}

}  // namespace
