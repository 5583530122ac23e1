// The picture files' bytes: BMP as Qt's own writer makes it, PNG decoding to the same pixels;
// the formats' names and the format a file's name asks for.
#include "canvas.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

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
      // IHDR's colour type: 3 a palette, 2 RGB.
      const bool fewColours = !many || size[0] * size[1] <= 256;
      EXPECT_EQ(png[25], fewColours ? 3 : 2);
      QImage decoded;
      ASSERT_TRUE(decoded.loadFromData(reinterpret_cast<const uchar*>(png.data()),
                                       static_cast<int>(png.size()), "PNG"));
      EXPECT_EQ(decoded.dotsPerMeterX(), 3780);
      EXPECT_EQ(decoded.convertToFormat(QImage::Format_RGB32), View(bitmap));
    }
}

// A picture of exactly colourCount colours (all of them once colourCount passes the pixel count),
// in runs of varied lengths that start and stop anywhere within a packed byte.
TBitmap PictureOfColours(int width, int height, int colourCount) {
  TBitmap bitmap(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const int k = (y * width + x) % colourCount;
      // Runs of 1 to 4 pixels before the pattern steps on, so no run lines up with the bytes.
      const int index = (x / (1 + k % 4) + y) % colourCount;
      bitmap.SetPixel(x, y, RGBColor(index * 37 % 256, index * 11 % 256, index / 7 % 256));
    }
  // Every colour once, so the count is exact wherever the pixels allow it.
  for (int k = 0; k < colourCount && k < width * height; ++k)
    bitmap.SetPixel(k % width, k / width, RGBColor(k * 37 % 256, k * 11 % 256, k / 7 % 256));
  return bitmap;
}

// A picture the encoder writes as 8-bit samples of index lastIndex nearly everywhere, at the
// largest size of the round trip, so the samples fill all the buffer the smaller pictures use.
TBitmap JunkPicture(int lastIndex) {
  TBitmap bitmap(529, 353);
  for (int k = 0; k < 529 * 353; ++k) {
    const int index = k <= 255 ? k : lastIndex;
    bitmap.SetPixel(k % 529, k / 529, RGBColor(index, 255 - index, 7));
  }
  return bitmap;
}

// The pixels libpng's own decoder reads from png as 0x00RRGGBB, with the width and height.
std::vector<std::uint32_t> DecodeWithLibpng(const std::string& png, int& width, int& height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, png.data(), png.size()) == 0) return {};
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0) return {};
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  std::vector<std::uint32_t> pixels(rgb.size() / 3);
  for (std::size_t k = 0; k < pixels.size(); ++k)
    pixels[k] =
        std::uint32_t{rgb[3 * k]} << 16 | std::uint32_t{rgb[3 * k + 1]} << 8 | rgb[3 * k + 2];
  return pixels;
}

// The palette shrinks to the fewest bits a pixel that hold the picture's colours, RGB past 256;
// every picture decodes to its own pixels, whatever the row's padding in its last byte.
TEST(EncodeTest, PngRoundTripsThroughLibpngAtEveryBitDepth) {
  const struct {
    int Colours, BitDepth, ColourType;
  } kCases[] = {{1, 1, 3},  {2, 1, 3},   {3, 2, 3},   {4, 2, 3},   {5, 4, 3},
                {16, 4, 3}, {17, 8, 3}, {256, 8, 3}, {257, 8, 2}, {5000, 8, 2}};
  const int kRoundTripSizes[][2] = {{1, 1}, {7, 3}, {9, 2}, {31, 17}, {100, 60}, {529, 353}};
  for (const auto& row : kCases)
    for (const auto& size : kRoundTripSizes) {
      const int width = size[0], height = size[1];
      if (row.Colours > width * height && row.Colours > 1) continue;
      SCOPED_TRACE(testing::Message() << row.Colours << " colours, " << width << " x " << height);
      const TBitmap bitmap = PictureOfColours(width, height, row.Colours);
      const std::string png = bitmap.Encode(TPictureFormat::Png);
      ASSERT_GT(png.size(), 26u);
      EXPECT_EQ(png[24], row.BitDepth);
      EXPECT_EQ(png[25], row.ColourType);
      int decodedWidth = 0, decodedHeight = 0;
      const std::vector<std::uint32_t> decoded = DecodeWithLibpng(png, decodedWidth, decodedHeight);
      ASSERT_EQ(decodedWidth, width);
      ASSERT_EQ(decodedHeight, height);
      std::vector<std::uint32_t> expected(bitmap.Bits(),
                                          bitmap.Bits() + std::size_t(width) * height);
      for (std::uint32_t& pixel : expected) pixel &= 0xFFFFFF;
      EXPECT_TRUE(decoded == expected);
      // The encoder reuses its buffers: a picture encoded after others of all-zero or all-one
      // samples comes out the same to the byte.
      for (const int lastIndex : {0, 255}) {
        (void)JunkPicture(lastIndex).Encode(TPictureFormat::Png);
        EXPECT_EQ(bitmap.Encode(TPictureFormat::Png), png) << "after samples of " << lastIndex;
      }
    }
}

// A picture of many colours whose rows take turns: noise, the noise above repeated, a ramp, a
// smooth surface; each of PNG's five filters is the best for some of them.
TBitmap RowsForEveryFilter(int width, int height) {
  const auto noise = [](int x, int y) {
    const std::uint32_t hash = ((x * 73856093u) ^ (y * 19349663u)) * 2654435761u;
    return RGBColor(hash >> 24, hash >> 16 & 0xFF, hash >> 8 & 0xFF);
  };
  TBitmap bitmap(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      bitmap.SetPixel(x, y,
                      y % 4 == 0   ? noise(x, y)
                      : y % 4 == 1 ? noise(x, y - 1)
                      : y % 4 == 2 ? RGBColor(x * 255 / width, x, 255 - x)
                                   : RGBColor((x + y) * 2 & 0xFF, (x * y / 7) & 0xFF, y * 2));
  return bitmap;
}

// A row of a table of pictures to encode: what it shows, and the picture.
struct TPictureCase {
  const char* Name;
  TBitmap Picture;
};

std::uint32_t BigEndian(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int k = 0; k < 4; ++k) value = value << 8 | static_cast<unsigned char>(bytes[at + k]);
  return value;
}

// The PNG is framed by the encoder itself: read here by the format's rules alone, independent of
// libpng, every chunk's CRC holds, the chunks come in their order, and the image data is one
// zlib stream, its Adler-32 checked, of the rows libpng decodes to the picture's pixels, filtered
// by each of the five filters where the picture asks for them.
TEST(EncodeTest, PngChunksAndStreamAreWellFormed) {
  const TPictureCase kCases[] = {{"palette", PictureOfColours(37, 23, 5)},
                {"one pixel", PictureOfColours(1, 1, 1)},
                {"RGB", RowsForEveryFilter(131, 67)}};
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.Name);
    const std::string png = row.Picture.Encode(TPictureFormat::Png);
    ASSERT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1A\n", 8));
    std::string types, data;
    for (std::size_t at = 8; at < png.size();) {
      ASSERT_LE(at + 12, png.size());
      const std::uint32_t length = BigEndian(png, at);
      ASSERT_LE(at + 12 + length, png.size());
      const auto* typeAndData = reinterpret_cast<const Bytef*>(png.data() + at + 4);
      EXPECT_EQ(crc32(0, typeAndData, 4 + length), BigEndian(png, at + 8 + length));
      const std::string type = png.substr(at + 4, 4);
      types += (types.empty() ? "" : " ") + type;
      if (type == "IDAT") data += png.substr(at + 8, length);
      at += 12 + length;
    }
    const bool palette = std::strcmp(row.Name, "RGB") != 0;
    EXPECT_EQ(types, palette ? "IHDR PLTE pHYs IDAT IEND" : "IHDR pHYs IDAT IEND");
    const int width = row.Picture.Width(), height = row.Picture.Height();
    const std::size_t rowBytes = palette ? (std::size_t(width) * png[24] + 7) / 8 : 3 * width;
    std::vector<Bytef> rows((1 + rowBytes) * height + 1);
    uLongf size = rows.size();
    ASSERT_EQ(uncompress(rows.data(), &size, reinterpret_cast<const Bytef*>(data.data()),
                         data.size()),
              Z_OK);
    ASSERT_EQ(size, (1 + rowBytes) * height);
    std::string filters;
    for (int y = 0; y < height; ++y) {
      const char filter = static_cast<char>('0' + rows[y * (1 + rowBytes)]);
      if (filters.find(filter) == std::string::npos) filters += filter;
    }
    std::sort(filters.begin(), filters.end());
    EXPECT_EQ(filters, palette ? "0" : "01234");
    int decodedWidth = 0, decodedHeight = 0;
    std::vector<std::uint32_t> expected(row.Picture.Bits(),
                                        row.Picture.Bits() + std::size_t(width) * height);
    for (std::uint32_t& pixel : expected) pixel &= 0xFFFFFF;
    EXPECT_TRUE(DecodeWithLibpng(png, decodedWidth, decodedHeight) == expected);
  }
}

// The palette of a PNG, each entry as 0x00RRGGBB; empty without a PLTE chunk.
std::vector<std::uint32_t> PaletteOf(const std::string& png) {
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::uint32_t length = BigEndian(png, at);
    if (png.compare(at + 4, 4, "PLTE") == 0) {
      std::vector<std::uint32_t> colours;
      for (std::size_t k = at + 8; k + 3 <= at + 8 + length; k += 3)
        colours.push_back(BigEndian(png, k - 1) & 0xFFFFFF);
      return colours;
    }
    at += 12 + length;
  }
  return {};
}

// A picture whose pixels are written through Bits() with the top byte, which no colour has,
// varying from pixel to pixel: the same colour stays one palette entry.
TBitmap PictureWithStrayTopBytes(int width, int height) {
  TBitmap bitmap = PictureOfColours(width, height, 5);
  std::uint32_t* bits = bitmap.Bits();
  for (std::size_t k = 0; k < std::size_t(width) * height; ++k)
    bits[k] = (bits[k] & 0xFFFFFF) | std::uint32_t(k * 37 % 256) << 24;
  return bitmap;
}

// The palette holds each colour once, in the order of the pixels that first show it, row by row:
// whatever way the pixels are read, the bytes depend on the picture alone.
TEST(EncodeTest, PngPaletteListsColoursInTheOrderTheyFirstAppear) {
  const TPictureCase kCases[] = {{"3 colours", PictureOfColours(31, 17, 3)},
                {"16 colours", PictureOfColours(100, 60, 16)},
                {"17 colours", PictureOfColours(529, 353, 17)},
                {"256 colours", PictureOfColours(77, 40, 256)},
                {"stray top bytes", PictureWithStrayTopBytes(45, 9)}};
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.Name);
    const int width = row.Picture.Width(), height = row.Picture.Height();
    std::vector<std::uint32_t> pixels(row.Picture.Bits(),
                                      row.Picture.Bits() + std::size_t(width) * height);
    for (std::uint32_t& pixel : pixels) pixel &= 0xFFFFFF;
    std::vector<std::uint32_t> expected;
    for (const std::uint32_t pixel : pixels)
      if (std::find(expected.begin(), expected.end(), pixel) == expected.end())
        expected.push_back(pixel);
    const std::string png = row.Picture.Encode(TPictureFormat::Png);
    EXPECT_TRUE(PaletteOf(png) == expected);
    int decodedWidth = 0, decodedHeight = 0;
    EXPECT_TRUE(DecodeWithLibpng(png, decodedWidth, decodedHeight) == pixels);
  }
}

TEST(PictureFormat, ExtensionsInAnyCase) {
  const struct {
    std::string_view Name;
    TPictureFormat Format;
  } cases[] = {
      {"a.png", TPictureFormat::Png}, {"a.PnG", TPictureFormat::Png},
      {"a.svg", TPictureFormat::Svg}, {"A.SVG", TPictureFormat::Svg},
      {"a.bmp", TPictureFormat::Bmp}, {"a", TPictureFormat::Bmp},
      {"png", TPictureFormat::Bmp},   {"a.svgz", TPictureFormat::Bmp},
      {"a.png.bmp", TPictureFormat::Bmp}, {"a.\xc3\xa9png", TPictureFormat::Bmp},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Name));
    EXPECT_EQ(PictureFormatFor(c.Name), c.Format);
  }
  for (const TPictureFormat format :
       {TPictureFormat::Bmp, TPictureFormat::Png, TPictureFormat::Svg}) {
    EXPECT_EQ(PictureFormatFor("x" + std::string(PictureExtension(format))), format);
    EXPECT_EQ("." + std::string(PictureFormatName(format)), PictureExtension(format));
  }
}

TEST(EncodeTest, EmptyBitmapCannotBeEncoded) {
  for (const TPictureFormat format : {TPictureFormat::Bmp, TPictureFormat::Png})
    EXPECT_THROW(TBitmap(0, 3).Encode(format), ECanvasError);
}

}  // namespace
