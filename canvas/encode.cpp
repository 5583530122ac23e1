// Picture files: a 24-bit Windows BMP written directly, a PNG through libpng.
#include "canvas.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdint>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace {

// 96 dots per inch, the resolution the window's screen reports, as pixels per metre.
constexpr std::uint32_t kPixelsPerMetre = 3780;

void PutLittleEndian(std::string& bytes, std::uint32_t value, int size) {
  for (int k = 0; k < size; ++k) bytes += static_cast<char>(value >> (8 * k) & 0xFF);
}

// BITMAPFILEHEADER and BITMAPINFOHEADER, then the rows bottom-up, each pixel as blue, green,
// red, each row padded with zeros to a multiple of 4 bytes.
std::string EncodeBmp(const TBitmap& bitmap) {
  const std::uint32_t width = static_cast<std::uint32_t>(bitmap.Width());
  const std::uint32_t height = static_cast<std::uint32_t>(bitmap.Height());
  const std::uint32_t rowBytes = (3 * width + 3) / 4 * 4;
  constexpr std::uint32_t headers = 14 + 40;
  const std::uint64_t imageBytes = std::uint64_t{rowBytes} * height;
  if (imageBytes > UINT32_MAX - headers)
    throw ECanvasError("Cannot encode the picture as BMP: too large");
  std::string bytes;
  bytes.reserve(headers + imageBytes);
  bytes += "BM";
  PutLittleEndian(bytes, static_cast<std::uint32_t>(headers + imageBytes), 4);
  PutLittleEndian(bytes, 0, 4);  // reserved
  PutLittleEndian(bytes, headers, 4);
  PutLittleEndian(bytes, 40, 4);
  PutLittleEndian(bytes, width, 4);
  PutLittleEndian(bytes, height, 4);  // positive: bottom-up
  PutLittleEndian(bytes, 1, 2);       // planes
  PutLittleEndian(bytes, 24, 2);      // bits per pixel
  PutLittleEndian(bytes, 0, 4);       // no compression
  PutLittleEndian(bytes, static_cast<std::uint32_t>(imageBytes), 4);
  PutLittleEndian(bytes, kPixelsPerMetre, 4);
  PutLittleEndian(bytes, kPixelsPerMetre, 4);
  PutLittleEndian(bytes, 0, 4);  // colours used
  PutLittleEndian(bytes, 0, 4);  // important colours
  const std::size_t start = bytes.size();
  bytes.resize(start + imageBytes, '\0');
  char* out = bytes.data() + start;
  for (std::uint32_t y = height; y-- > 0;) {
    const std::uint32_t* row = bitmap.Bits() + std::size_t{y} * width;
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::uint32_t pixel = row[x];
      out[3 * x] = static_cast<char>(pixel & 0xFF);
      out[3 * x + 1] = static_cast<char>(pixel >> 8 & 0xFF);
      out[3 * x + 2] = static_cast<char>(pixel >> 16 & 0xFF);
    }
    out += rowBytes;
  }
  return bytes;
}

// The picture's colours in the order they first appear, and each pixel's index among them;
// false when there are more than a palette holds.
bool MakePalette(const TBitmap& bitmap, std::vector<std::uint32_t>& colours,
                 std::vector<std::uint8_t>& indices) {
  const std::size_t count = std::size_t(bitmap.Width()) * std::size_t(bitmap.Height());
  indices.resize(count);
  const std::uint32_t* pixels = bitmap.Bits();
  // Pixels come in long runs of one colour, so the last colour found is tried first.
  std::uint32_t lastPixel = 0;
  std::uint8_t lastIndex = 0;
  bool haveLast = false;
  for (std::size_t k = 0; k < count; ++k) {
    const std::uint32_t pixel = pixels[k] & 0xFFFFFF;
    if (!haveLast || pixel != lastPixel) {
      const auto found = std::find(colours.begin(), colours.end(), pixel);
      std::size_t index = static_cast<std::size_t>(found - colours.begin());
      if (found == colours.end()) {
        if (colours.size() == 256) return false;
        colours.push_back(pixel);
      }
      lastPixel = pixel;
      lastIndex = static_cast<std::uint8_t>(index);
      haveLast = true;
    }
    indices[k] = lastIndex;
  }
  return true;
}

struct TPngOutput {
  std::string Bytes;
};

void AppendPngBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* output = static_cast<TPngOutput*>(png_get_io_ptr(png));
  try {
    output->Bytes.append(reinterpret_cast<const char*>(data), length);
  } catch (const std::bad_alloc&) {
    png_error(png, "out of memory");
  }
}

void FlushNothing(png_structp) {}

[[noreturn]] void StopOnError(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}

void IgnoreWarning(png_structp, png_const_charp) {}

// Writes the rows through libpng, which reports errors by a long jump back here; no object with a
// destructor lives in this frame. False on error.
bool WritePngRows(png_structp png, png_infop info, int width, int height, bool palette,
                  const png_color* colours, int colourCount, png_bytep* rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               palette ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (palette) png_set_PLTE(png, info, colours, colourCount);
  png_set_pHYs(png, info, kPixelsPerMetre, kPixelsPerMetre, PNG_RESOLUTION_METER);
  // Fast deflate: the picture's long runs of one colour compress well at any level.
  png_set_compression_level(png, 1);
  if (palette) png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, info);
  return true;
}

// An 8-bit palette image when the picture has at most 256 colours, an RGB image otherwise.
std::string EncodePng(const TBitmap& bitmap) {
  const int width = bitmap.Width(), height = bitmap.Height();
  std::vector<std::uint32_t> colours;
  std::vector<std::uint8_t> samples;
  const bool palette = MakePalette(bitmap, colours, samples);
  const std::size_t rowBytes = palette ? std::size_t(width) : 3 * std::size_t(width);
  if (!palette) {
    samples.resize(rowBytes * height);
    const std::uint32_t* pixels = bitmap.Bits();
    for (std::size_t k = 0; k < std::size_t(width) * height; ++k) {
      samples[3 * k] = static_cast<std::uint8_t>(pixels[k] >> 16 & 0xFF);
      samples[3 * k + 1] = static_cast<std::uint8_t>(pixels[k] >> 8 & 0xFF);
      samples[3 * k + 2] = static_cast<std::uint8_t>(pixels[k] & 0xFF);
    }
  }
  std::vector<png_color> entries;
  for (const std::uint32_t colour : colours)
    entries.push_back({static_cast<png_byte>(colour >> 16), static_cast<png_byte>(colour >> 8),
                       static_cast<png_byte>(colour)});
  std::vector<png_bytep> rows(static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) rows[y] = samples.data() + rowBytes * y;

  TPngOutput output;
  output.Bytes.reserve(rowBytes * height / 8 + 1024);
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, StopOnError, IgnoreWarning);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  bool written = false;
  if (info != nullptr) {
    png_set_write_fn(png, &output, AppendPngBytes, FlushNothing);
    written = WritePngRows(png, info, width, height, palette, entries.data(),
                           static_cast<int>(entries.size()), rows.data());
  }
  png_destroy_write_struct(&png, &info);
  if (!written) throw ECanvasError("Cannot encode the picture as PNG");
  return std::move(output.Bytes);
}

}  // namespace

std::string TBitmap::Encode(TPictureFormat format) const {
  if (format == TPictureFormat::Svg)
    throw ECanvasError("Cannot encode a bitmap as SVG: only the canvas that drew it can");
  if (pixels_.empty()) throw ECanvasError("Cannot encode an empty bitmap");
  return format == TPictureFormat::Png ? EncodePng(*this) : EncodeBmp(*this);
}
