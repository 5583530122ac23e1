// Picture files: a 24-bit Windows BMP and a PNG, both framed here; libdeflate compresses the PNG.
// Also the names of the picture formats and the rule that tells a file's format by its name.
#include "canvas.h"

#include <libdeflate.h>
#include <zlib.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "filewrite.h"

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

// What a thread keeps from one PNG to the next: zlib's compressor, whose tables are large, and
// the buffers of the filtered rows and of the compressed data. A PNG of one size asks for the
// same buffers each time; glibc would otherwise hand them back to the system after each picture
// and fault them in again for the next. A buffer that outgrew kMaxKeptBytes is given up, so one
// huge picture does not pin its memory. Nothing but capacity carries from one picture to the
// next: the compressor is reset for each.
class TPngEncoder {
 public:
  // Fast deflate: on the diagram's packed palette rows level 2 took no longer than level 1 and
  // made files about a tenth smaller; level 3 was slower already, level 6 near three times.
  // libdeflate's levels 1 to 6 took twice zlib's time on these rows, which are mostly long runs.
  static constexpr int kLevel = 2;

  TPngEncoder() = default;
  TPngEncoder(const TPngEncoder&) = delete;
  TPngEncoder& operator=(const TPngEncoder&) = delete;
  ~TPngEncoder() {
    if (ready_) deflateEnd(&stream_);
  }

  // zlib's compressor, reset for a new stream: raw deflate, without zlib's header and its
  // checksum, which the PNG frame writes itself with a faster checksum. Raises ECanvasError
  // when there is no memory.
  z_stream& Compressor() {
    if (!ready_) {
      stream_ = z_stream{};
      ready_ = deflateInit2(&stream_, kLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    } else {
      ready_ = deflateReset(&stream_) == Z_OK;
    }
    if (!ready_) throw ECanvasError("Cannot encode the picture as PNG: out of memory");
    return stream_;
  }
  // The image data as PNG filters it: each row its filter byte, then its samples.
  std::vector<std::uint8_t>& Rows() { return rows_; }
  // The zlib stream, in its first bytes: never shrunk, so only its start is this picture's.
  std::vector<std::uint8_t>& Deflated() { return deflated_; }
  // Gives up the buffers that outgrew what is kept.
  void Trim() {
    for (std::vector<std::uint8_t>* buffer : {&rows_, &deflated_})
      if (buffer->capacity() > kMaxKeptBytes) std::vector<std::uint8_t>().swap(*buffer);
  }

 private:
  // A 529 x 353 picture needs about 100 KB, a 2000 x 2000 one a few MB.
  static constexpr std::size_t kMaxKeptBytes = std::size_t{8} << 20;

  z_stream stream_{};
  bool ready_ = false;
  std::vector<std::uint8_t> rows_;
  std::vector<std::uint8_t> deflated_;
};

// Deflates all of rows at once into deflated from byte at on, growing it as needed but never
// shrinking it, so a thread's next picture finds it ready and no byte of it is cleared again;
// the bytes deflate wrote, or nothing when zlib fails.
std::optional<std::size_t> DeflateRows(z_stream& stream, const std::vector<std::uint8_t>& rows,
                                       std::vector<std::uint8_t>& deflated, std::size_t at) {
  const std::size_t bound = deflateBound(&stream, static_cast<uLong>(rows.size()));
  if (deflated.size() < at + bound) deflated.resize(at + bound);
  // zlib counts in 32-bit units, so a picture beyond them is fed in parts; deflateBound leaves
  // room for all of the output.
  constexpr std::size_t kMostAtOnce = std::size_t{1} << 30;
  stream.next_in = const_cast<Bytef*>(rows.data());
  stream.next_out = deflated.data() + at;
  std::size_t inLeft = rows.size(), outLeft = bound;
  int status = Z_OK;
  while (status == Z_OK) {
    const std::size_t in = std::min(inLeft, kMostAtOnce), out = std::min(outLeft, kMostAtOnce);
    stream.avail_in = static_cast<uInt>(in);
    stream.avail_out = static_cast<uInt>(out);
    status = deflate(&stream, in == inLeft ? Z_FINISH : Z_NO_FLUSH);
    inLeft -= in - stream.avail_in;
    outLeft -= out - stream.avail_out;
  }
  if (status != Z_STREAM_END) return std::nullopt;
  return bound - outLeft;
}

// One per thread, since any bitmap may be encoded on any thread through a const member.
thread_local TPngEncoder PngEncoder;

// The bytes of a row of width samples of depth bits, padded to a whole byte.
std::size_t RowBytes(int width, int depth) { return (std::size_t(width) * depth + 7) / 8; }

// The picture's colours in the order they first appear, each found by a plain search: the
// diagram has a handful, and a colour is looked up only where it differs from the pixel before.
class TPaletteColours {
 public:
  TPaletteColours(std::vector<std::uint32_t>& colours, std::size_t most)
      : colours_(colours), most_(most) {
    colours_.clear();
  }
  // The index of the pixel's colour, added when new; false when the palette is full.
  bool IndexOf(std::uint32_t raw, unsigned& index) {
    const std::uint32_t pixel = raw & 0xFFFFFF;
    const auto found = std::find(colours_.begin(), colours_.end(), pixel);
    index = static_cast<unsigned>(found - colours_.begin());
    if (found == colours_.end()) {
      if (colours_.size() == most_) return false;
      colours_.push_back(pixel);
    }
    return true;
  }

 private:
  std::vector<std::uint32_t>& colours_;
  std::size_t most_;
};

#if defined(__SSE2__)
// Pixels go 16 at a time, the bytes of Depth bits a sample they fill: 2 bytes at 1 bit, 16 at 8.
constexpr std::size_t kChunkPixels = 16;

// 0xFF in byte k where pixel k of the four vectors equals wanted, 0 elsewhere.
__m128i SameBytes(const __m128i (&quads)[4], __m128i wanted) {
  const __m128i low = _mm_packs_epi32(_mm_cmpeq_epi32(quads[0], wanted),
                                      _mm_cmpeq_epi32(quads[1], wanted));
  const __m128i high = _mm_packs_epi32(_mm_cmpeq_epi32(quads[2], wanted),
                                       _mm_cmpeq_epi32(quads[3], wanted));
  return _mm_packs_epi16(low, high);
}

// Packs 16 indices, one a byte, into out at Depth bits each, the first in the high bits.
template <int Depth>
void PackChunk(__m128i indices, std::uint8_t* out) {
  if constexpr (Depth == 8) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), indices);
  } else if constexpr (Depth == 4) {
    // Each 16-bit lane holds two indices, the first in its low byte: first << 4 | second.
    const __m128i first = _mm_and_si128(indices, _mm_set1_epi16(0xFF));
    const __m128i pairs = _mm_or_si128(_mm_slli_epi16(first, 4), _mm_srli_epi16(indices, 8));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(pairs, pairs));
  } else {
    alignas(16) std::uint8_t bytes[kChunkPixels];
    _mm_store_si128(reinterpret_cast<__m128i*>(bytes), indices);
    constexpr std::size_t kPerByte = 8 / Depth;
    for (std::size_t k = 0; k < kChunkPixels / kPerByte; ++k) {
      unsigned byte = 0;
      for (std::size_t s = 0; s < kPerByte; ++s) byte = byte << Depth | bytes[k * kPerByte + s];
      out[k] = static_cast<std::uint8_t>(byte);
    }
  }
}
#endif

// Packs the pixels of one row as indices of Depth bits (1, 2, 4 or 8) into row, the first
// sample in the high bits of its byte as PNG packs them, and the bits past the last sample zero;
// false when the row brings more colours than the palette holds.
template <int Depth>
bool PackRow(const std::uint32_t* pixels, std::size_t width, std::uint8_t* row,
             TPaletteColours& palette) {
  std::uint32_t raw = pixels[0];
  unsigned index = 0;
  if (!palette.IndexOf(raw, index)) return false;
  std::size_t x = 0;
#if defined(__SSE2__)
  // Most chunks are all the colour of the pixel before them, the white between the lines, and
  // cost four compares and one store; a chunk of other colours costs one pass of compares for
  // each colour in it, found in the order they appear, so the palette keeps that order.
  constexpr std::size_t kChunkBytes = kChunkPixels * Depth / 8;
  constexpr int kRepeat = 0xFF / ((1 << Depth) - 1);  // the index in every sample of a byte
  __m128i wanted = _mm_set1_epi32(static_cast<int>(raw));
  __m128i repeated = _mm_set1_epi8(static_cast<char>(index * kRepeat));
  for (; x + kChunkPixels <= width; x += kChunkPixels, row += kChunkBytes) {
    const __m128i quads[4] = {
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + x)),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + x + 4)),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + x + 8)),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + x + 12))};
    __m128i same = SameBytes(quads, wanted);
    unsigned seen = static_cast<unsigned>(_mm_movemask_epi8(same));
    if (seen == 0xFFFF) {
      std::memcpy(row, &repeated, kChunkBytes);
      continue;
    }
    __m128i indices = _mm_and_si128(same, _mm_set1_epi8(static_cast<char>(index)));
    while (seen != 0xFFFF) {
      raw = pixels[x + static_cast<std::size_t>(__builtin_ctz(~seen))];
      if (!palette.IndexOf(raw, index)) return false;
      same = SameBytes(quads, _mm_set1_epi32(static_cast<int>(raw)));
      const __m128i samples = _mm_and_si128(same, _mm_set1_epi8(static_cast<char>(index)));
      indices = _mm_or_si128(indices, samples);
      seen |= static_cast<unsigned>(_mm_movemask_epi8(same));
    }
    PackChunk<Depth>(indices, row);
    // The next chunk is compared with this one's last pixel.
    raw = pixels[x + kChunkPixels - 1];
    index = static_cast<unsigned>(_mm_extract_epi16(indices, 7)) >> 8;
    wanted = _mm_set1_epi32(static_cast<int>(raw));
    repeated = _mm_set1_epi8(static_cast<char>(index * kRepeat));
  }
#endif
  // The rest, pixel by pixel from a whole byte on; the padding bits stay zero.
  constexpr std::size_t kPerByte = 8 / Depth;
  std::memset(row, 0, (width - x + kPerByte - 1) / kPerByte);
  for (std::size_t k = 0; x < width; ++x, ++k) {
    if (pixels[x] != raw) {
      raw = pixels[x];
      if (!palette.IndexOf(raw, index)) return false;
    }
    const unsigned shift = 8 - Depth * static_cast<unsigned>(k % kPerByte + 1);
    row[k / kPerByte] = static_cast<std::uint8_t>(row[k / kPerByte] | index << shift);
  }
  return true;
}

// The picture's colours in the order they first appear, and each pixel's index among them,
// packed Depth bits a sample, each row after its filter byte (0, none); false when there are
// more colours than 2^Depth.
template <int Depth>
bool MakePalette(const TBitmap& bitmap, std::vector<std::uint32_t>& colours,
                 std::vector<std::uint8_t>& rows) {
  const std::size_t width = std::size_t(bitmap.Width()), height = std::size_t(bitmap.Height());
  const std::size_t rowBytes = RowBytes(bitmap.Width(), Depth);
  TPaletteColours palette(colours, std::size_t{1} << Depth);
  rows.resize((1 + rowBytes) * height);
  for (std::size_t y = 0; y < height; ++y) {
    std::uint8_t* row = rows.data() + y * (1 + rowBytes);
    *row = 0;
    if (!PackRow<Depth>(bitmap.Bits() + y * width, width, row + 1, palette)) return false;
  }
  return true;
}

// The fewest bits a sample (1, 2, 4 or 8) whose palette holds the picture's colours, with the
// rows made at that depth; 0 when the picture has more than 256 colours. Fewer bits decode to
// the same pixels and leave deflate less to scan: the diagram's few colours fit in 4 bits.
int MakeSmallestPalette(const TBitmap& bitmap, std::vector<std::uint32_t>& colours,
                        std::vector<std::uint8_t>& rows) {
  if (!MakePalette<4>(bitmap, colours, rows)) return MakePalette<8>(bitmap, colours, rows) ? 8 : 0;
  if (colours.size() > 4) return 4;
  if (colours.size() > 2) return MakePalette<2>(bitmap, colours, rows), 2;
  return MakePalette<1>(bitmap, colours, rows), 1;
}

// The byte a filter predicts from the samples left, up and up-left of it (Paeth's predictor).
std::uint8_t Paeth(int left, int up, int upLeft) {
  const int guess = left + up - upLeft;
  const int toLeft = std::abs(guess - left), toUp = std::abs(guess - up),
            toUpLeft = std::abs(guess - upLeft);
  if (toLeft <= toUp && toLeft <= toUpLeft) return static_cast<std::uint8_t>(left);
  return static_cast<std::uint8_t>(toUp <= toUpLeft ? up : upLeft);
}

// The rows of an RGB image, each filtered by the one of PNG's five filters whose bytes, read as
// signed, sum to the least in size: the choice libpng makes, and what keeps pictures of many
// colours, often smooth, small.
void MakeRgbRows(const TBitmap& bitmap, std::vector<std::uint8_t>& rows) {
  const std::size_t width = std::size_t(bitmap.Width()), height = std::size_t(bitmap.Height());
  const std::size_t rowBytes = 3 * width;
  rows.resize((1 + rowBytes) * height);
  std::vector<std::uint8_t> previous(rowBytes, 0), current(rowBytes);
  std::array<std::vector<std::uint8_t>, 5> filtered;
  for (std::vector<std::uint8_t>& candidate : filtered) candidate.resize(rowBytes);
  for (std::size_t y = 0; y < height; ++y) {
    const std::uint32_t* pixels = bitmap.Bits() + y * width;
    for (std::size_t x = 0; x < width; ++x) {
      current[3 * x] = static_cast<std::uint8_t>(pixels[x] >> 16 & 0xFF);
      current[3 * x + 1] = static_cast<std::uint8_t>(pixels[x] >> 8 & 0xFF);
      current[3 * x + 2] = static_cast<std::uint8_t>(pixels[x] & 0xFF);
    }
    for (std::size_t k = 0; k < rowBytes; ++k) {
      const int left = k >= 3 ? current[k - 3] : 0, up = previous[k],
                upLeft = k >= 3 ? previous[k - 3] : 0;
      filtered[0][k] = current[k];
      filtered[1][k] = static_cast<std::uint8_t>(current[k] - left);
      filtered[2][k] = static_cast<std::uint8_t>(current[k] - up);
      filtered[3][k] = static_cast<std::uint8_t>(current[k] - (left + up) / 2);
      filtered[4][k] = static_cast<std::uint8_t>(current[k] - Paeth(left, up, upLeft));
    }
    std::size_t best = 0;
    std::uint64_t bestSum = UINT64_MAX;
    for (std::size_t filter = 0; filter < filtered.size(); ++filter) {
      std::uint64_t sum = 0;
      for (const std::uint8_t byte : filtered[filter]) sum += byte < 128 ? byte : 256 - byte;
      if (sum < bestSum) {
        best = filter;
        bestSum = sum;
      }
    }
    std::uint8_t* row = rows.data() + y * (1 + rowBytes);
    row[0] = static_cast<std::uint8_t>(best);
    std::copy(filtered[best].begin(), filtered[best].end(), row + 1);
    previous.swap(current);
  }
}

void PutBigEndian(std::string& bytes, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>(value >> shift & 0xFF);
}

// Appends one chunk: its length, its type, its data and the CRC of type and data.
void PutChunk(std::string& bytes, const char (&type)[5], const std::uint8_t* data,
              std::size_t size) {
  PutBigEndian(bytes, static_cast<std::uint32_t>(size));
  const std::size_t start = bytes.size();
  bytes.append(type, 4);
  bytes.append(reinterpret_cast<const char*>(data), size);
  PutBigEndian(bytes, libdeflate_crc32(0, bytes.data() + start, 4 + size));
}

// A palette image of 1, 2, 4 or 8 bits a pixel when the picture has at most 256 colours, an RGB
// image otherwise; its chunks IHDR, PLTE, pHYs, the IDATs and IEND, and no time or name.
std::string EncodePng(const TBitmap& bitmap) {
  TPngEncoder& encoder = PngEncoder;
  std::vector<std::uint8_t>& rows = encoder.Rows();
  std::vector<std::uint32_t> colours;
  colours.reserve(256);
  const int depth = MakeSmallestPalette(bitmap, colours, rows);
  if (depth == 0) MakeRgbRows(bitmap, rows);
  // The zlib stream around the raw deflate: its header as zlib writes it for the level, and
  // the Adler-32 of the rows; the buffer keeps room for both.
  std::vector<std::uint8_t>& stream = encoder.Deflated();
  constexpr std::size_t kHeaderBytes = 2, kAdlerBytes = 4;
  const std::optional<std::size_t> deflatedBytes =
      DeflateRows(encoder.Compressor(), rows, stream, kHeaderBytes);
  if (!deflatedBytes) throw ECanvasError("Cannot encode the picture as PNG");
  const std::size_t streamBytes = kHeaderBytes + *deflatedBytes + kAdlerBytes;
  if (stream.size() < streamBytes) stream.resize(streamBytes);
  constexpr unsigned kLevelFlags = TPngEncoder::kLevel < 2 ? 0 : TPngEncoder::kLevel < 6 ? 1 : 2;
  constexpr unsigned kZlibHeader = 0x7800 | kLevelFlags << 6;
  constexpr unsigned kCheckedHeader = kZlibHeader + 31 - kZlibHeader % 31;
  stream[0] = kCheckedHeader >> 8;
  stream[1] = kCheckedHeader & 0xFF;
  const std::uint32_t adler = libdeflate_adler32(1, rows.data(), rows.size());
  for (std::size_t k = 0; k < kAdlerBytes; ++k)
    stream[kHeaderBytes + *deflatedBytes + k] = static_cast<std::uint8_t>(adler >> (24 - 8 * k));

  // A chunk holds at most 2^31 - 1 bytes; longer streams go on in further IDATs.
  constexpr std::size_t kMostInChunk = std::size_t{1} << 30;
  std::string bytes;
  bytes.reserve(8 + 25 + 12 + 3 * colours.size() + 21 + streamBytes +
                12 * (streamBytes / kMostInChunk + 1) + 12);
  bytes.append("\x89PNG\r\n\x1A\n", 8);
  std::array<std::uint8_t, 13> header{};
  for (int k = 0; k < 4; ++k) {
    header[k] = static_cast<std::uint8_t>(std::uint32_t(bitmap.Width()) >> (24 - 8 * k));
    header[4 + k] = static_cast<std::uint8_t>(std::uint32_t(bitmap.Height()) >> (24 - 8 * k));
  }
  header[8] = static_cast<std::uint8_t>(depth != 0 ? depth : 8);
  header[9] = depth != 0 ? 3 : 2;  // palette, or RGB; compression, filters, interlace all 0
  PutChunk(bytes, "IHDR", header.data(), header.size());
  if (depth != 0) {
    std::vector<std::uint8_t> palette;
    palette.reserve(3 * colours.size());
    for (const std::uint32_t colour : colours)
      for (const int shift : {16, 8, 0}) palette.push_back(colour >> shift & 0xFF);
    PutChunk(bytes, "PLTE", palette.data(), palette.size());
  }
  std::array<std::uint8_t, 9> resolution{};
  for (int k = 0; k < 4; ++k)
    resolution[k] = resolution[4 + k] = static_cast<std::uint8_t>(kPixelsPerMetre >> (24 - 8 * k));
  resolution[8] = 1;  // the unit is the metre
  PutChunk(bytes, "pHYs", resolution.data(), resolution.size());
  for (std::size_t at = 0; at < streamBytes; at += kMostInChunk)
    PutChunk(bytes, "IDAT", stream.data() + at, std::min(kMostInChunk, streamBytes - at));
  PutChunk(bytes, "IEND", header.data(), 0);
  encoder.Trim();
  return bytes;
}

// Each format with the extension of its files and its name in the options.
struct TFormatNames {
  TPictureFormat Format;
  std::string_view Extension;
  std::string_view Name;
};
constexpr std::array<TFormatNames, 3> FormatNames = {{
    {TPictureFormat::Bmp, ".bmp", "bmp"},
    {TPictureFormat::Png, ".png", "png"},
    {TPictureFormat::Svg, ".svg", "svg"},
}};

// The extension and the name of the format.
const TFormatNames& NamesOf(TPictureFormat format) {
  return *std::find_if(FormatNames.begin(), FormatNames.end(),
                       [format](const TFormatNames& names) { return names.Format == format; });
}

}  // namespace

std::string_view PictureExtension(TPictureFormat format) { return NamesOf(format).Extension; }

std::string_view PictureFormatName(TPictureFormat format) { return NamesOf(format).Name; }

TPictureFormat PictureFormatFor(std::string_view fileName) {
  for (const TFormatNames& names : FormatNames)
    if (names.Format != TPictureFormat::Bmp && EndsWithExtension(fileName, names.Extension))
      return names.Format;
  return TPictureFormat::Bmp;
}

std::string TBitmap::Encode(TPictureFormat format) const {
  if (format == TPictureFormat::Svg)
    throw ECanvasError("Cannot encode a bitmap as SVG: only the canvas that drew it can");
  if (pixels_.empty()) throw ECanvasError("Cannot encode an empty bitmap");
  return format == TPictureFormat::Png ? EncodePng(*this) : EncodeBmp(*this);
}
