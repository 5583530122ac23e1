// Picture files: a 24-bit Windows BMP written directly, a PNG through libpng.
#include "canvas.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <cstring>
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

// The memory libpng and zlib ask for while encoding, kept for the next picture of the thread:
// every PNG of one size asks for the same blocks, which glibc would otherwise hand back to the
// system after each picture and fault in again for the next. A block is kept while the kept
// blocks stay under kMaxKeptBytes, so one huge picture does not pin its memory. The blocks carry
// nothing from one picture to the next but their capacity.
class TEncoderMemory {
 public:
  TEncoderMemory() = default;
  TEncoderMemory(const TEncoderMemory&) = delete;
  TEncoderMemory& operator=(const TEncoderMemory&) = delete;
  ~TEncoderMemory() {
    for (const TBlock& block : free_) std::free(block.Start);
  }

  // A block of at least size bytes; nullptr when the system has no memory left.
  void* Allocate(std::size_t size) {
    for (std::size_t k = 0; k < free_.size(); ++k) {
      if (free_[k].Size != size) continue;
      void* start = free_[k].Start;
      keptBytes_ -= size;
      free_[k] = free_.back();
      free_.pop_back();
      return Remember(start, size);
    }
    return Remember(std::malloc(size), size);
  }

  // Takes back a block Allocate gave.
  void Release(void* start) {
    if (start == nullptr) return;
    const auto used = std::find_if(used_.begin(), used_.end(),
                                   [start](const TBlock& block) { return block.Start == start; });
    if (used == used_.end()) {
      std::free(start);
      return;
    }
    const std::size_t size = used->Size;
    *used = used_.back();
    used_.pop_back();
    if (keptBytes_ + size > kMaxKeptBytes || free_.size() == free_.capacity()) {
      std::free(start);
      return;
    }
    free_.push_back({start, size});
    keptBytes_ += size;
  }

  // The index buffer of the palette pass, kept as the blocks are.
  std::vector<std::uint8_t>& Samples() { return samples_; }
  // Gives up the index buffer when it outgrew what is kept.
  void TrimSamples() {
    if (samples_.capacity() > kMaxKeptBytes) std::vector<std::uint8_t>().swap(samples_);
  }

 private:
  struct TBlock {
    void* Start;
    std::size_t Size;
  };
  // A 529 x 353 picture asks for about 300 KB, a 2000 x 2000 one for a few MB.
  static constexpr std::size_t kMaxKeptBytes = std::size_t{8} << 20;
  static constexpr std::size_t kMaxKeptBlocks = 64;

  void* Remember(void* start, std::size_t size) {
    if (start == nullptr) return nullptr;
    try {
      used_.push_back({start, size});
    } catch (const std::bad_alloc&) {
      std::free(start);
      return nullptr;
    }
    return start;
  }

  std::vector<TBlock> free_ = [] {
    std::vector<TBlock> blocks;
    blocks.reserve(kMaxKeptBlocks);
    return blocks;
  }();
  std::vector<TBlock> used_;
  std::size_t keptBytes_ = 0;
  std::vector<std::uint8_t> samples_;
};

// One per thread, since any bitmap may be encoded on any thread through a const member.
thread_local TEncoderMemory EncoderMemory;

png_voidp AllocateForPng(png_structp png, png_alloc_size_t size) {
  return static_cast<TEncoderMemory*>(png_get_mem_ptr(png))->Allocate(size);
}

void ReleaseForPng(png_structp png, png_voidp start) {
  static_cast<TEncoderMemory*>(png_get_mem_ptr(png))->Release(start);
}

// The first of pixels[from..count-1] that is not raw, or count: sixteen pixels a step, which
// the compiler compares as vectors, while the run lasts.
std::size_t RunEnd(const std::uint32_t* pixels, std::size_t from, std::size_t count,
                   std::uint32_t raw) {
  constexpr std::size_t kStep = 16;
  std::size_t end = from;
  while (end + kStep <= count) {
    std::uint32_t differ = 0;
    for (std::size_t j = 0; j < kStep; ++j) differ |= pixels[end + j] ^ raw;
    if (differ != 0) break;
    end += kStep;
  }
  while (end < count && pixels[end] == raw) ++end;
  return end;
}

// Sets samples [from, to) of a row packed at depth bits a sample (1, 2, 4 or 8), first sample in
// the high bits of its byte as PNG packs them, to index; the other samples keep their bits.
void SetSamples(std::uint8_t* row, std::size_t from, std::size_t to, unsigned index, int depth) {
  if (depth == 8) {
    std::memset(row + from, static_cast<int>(index), to - from);
    return;
  }
  const std::size_t perByte = 8 / static_cast<std::size_t>(depth);
  const unsigned mask = (1u << depth) - 1;
  const auto setOne = [&](std::size_t x) {
    const unsigned shift = 8 - static_cast<unsigned>(depth) * (x % perByte + 1);
    row[x / perByte] = static_cast<std::uint8_t>((row[x / perByte] & ~(mask << shift)) |
                                                 index << shift);
  };
  for (; from < to && from % perByte != 0; ++from) setOne(from);
  const std::size_t wholeEnd = to / perByte * perByte;
  if (from < wholeEnd) {
    // 0xFF / mask repeats the index in every sample of the byte: 0x11 for 4 bits, 0x55 for 2.
    std::memset(row + from / perByte, static_cast<int>(index * (0xFF / mask)),
                (wholeEnd - from) / perByte);
    from = wholeEnd;
  }
  for (; from < to; ++from) setOne(from);
}

// The bytes of a row of width samples of depth bits, padded to a whole byte.
std::size_t RowBytes(int width, int depth) { return (std::size_t(width) * depth + 7) / 8; }

// The picture's colours in the order they first appear, and each pixel's index among them,
// packed depth bits a sample in rows of RowBytes(width, depth); false when there are more
// colours than 2^depth.
bool MakePalette(const TBitmap& bitmap, int depth, std::vector<std::uint32_t>& colours,
                 std::vector<std::uint8_t>& samples) {
  const std::size_t width = std::size_t(bitmap.Width()), height = std::size_t(bitmap.Height());
  const std::size_t rowBytes = RowBytes(bitmap.Width(), depth);
  const std::size_t most = std::size_t{1} << depth;
  colours.clear();
  samples.resize(rowBytes * height);
  // Pixels come in long runs of one colour: each run is found by a plain comparison of whole
  // pixels and its samples set at once; only the colour that starts a run is looked up. Runs
  // stop at the end of a row, where a packed row is padded to a whole byte.
  for (std::size_t y = 0; y < height; ++y) {
    const std::uint32_t* pixels = bitmap.Bits() + y * width;
    std::uint8_t* row = samples.data() + y * rowBytes;
    // The bits past the row's last sample are written as they stand: zero, never what the
    // buffer held from the thread's last picture, so the bytes depend on the picture alone.
    row[rowBytes - 1] = 0;
    for (std::size_t x = 0; x < width;) {
      const std::uint32_t raw = pixels[x];
      const std::uint32_t pixel = raw & 0xFFFFFF;
      const auto found = std::find(colours.begin(), colours.end(), pixel);
      const std::size_t index = static_cast<std::size_t>(found - colours.begin());
      if (found == colours.end()) {
        if (colours.size() == most) return false;
        colours.push_back(pixel);
      }
      const std::size_t end = RunEnd(pixels, x + 1, width, raw);
      SetSamples(row, x, end, static_cast<unsigned>(index), depth);
      x = end;
    }
  }
  return true;
}

// The fewest bits a sample (1, 2, 4 or 8) whose palette holds the picture's colours, with the
// samples made at that depth; 0 when the picture has more than 256 colours. Fewer bits decode to
// the same pixels and leave zlib less to scan: the diagram's few colours fit in 4 bits.
int MakeSmallestPalette(const TBitmap& bitmap, std::vector<std::uint32_t>& colours,
                        std::vector<std::uint8_t>& samples) {
  if (!MakePalette(bitmap, 4, colours, samples))
    return MakePalette(bitmap, 8, colours, samples) ? 8 : 0;
  const int depth = colours.size() <= 2 ? 1 : colours.size() <= 4 ? 2 : 4;
  if (depth != 4) MakePalette(bitmap, depth, colours, samples);
  return depth;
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
// depth is the palette's bits a sample, 0 for an RGB image.
bool WritePngRows(png_structp png, png_infop info, int width, int height, int depth,
                  const png_color* colours, int colourCount, png_bytep* rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  const bool palette = depth != 0;
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
               palette ? depth : 8, palette ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (palette) png_set_PLTE(png, info, colours, colourCount);
  png_set_pHYs(png, info, kPixelsPerMetre, kPixelsPerMetre, PNG_RESOLUTION_METER);
  // Fast deflate: on the diagram's packed palette rows level 2 took no longer than level 1 and
  // made files about a tenth smaller; level 3 was slower already, level 6 near three times.
  png_set_compression_level(png, 2);
  if (palette) png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  // The indices come from the palette the picture was given, so libpng's scan of every row for
  // an index beyond it would find nothing.
  png_set_check_for_invalid_index(png, 0);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, info);
  return true;
}

// A palette image of 1, 2, 4 or 8 bits a pixel when the picture has at most 256 colours, an RGB
// image otherwise.
std::string EncodePng(const TBitmap& bitmap) {
  TEncoderMemory& memory = EncoderMemory;
  const int width = bitmap.Width(), height = bitmap.Height();
  std::vector<std::uint32_t> colours;
  colours.reserve(256);
  std::vector<std::uint8_t>& samples = memory.Samples();
  const int depth = MakeSmallestPalette(bitmap, colours, samples);
  const bool palette = depth != 0;
  const std::size_t rowBytes = palette ? RowBytes(width, depth) : 3 * std::size_t(width);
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
  entries.reserve(colours.size());
  for (const std::uint32_t colour : colours)
    entries.push_back({static_cast<png_byte>(colour >> 16), static_cast<png_byte>(colour >> 8),
                       static_cast<png_byte>(colour)});
  std::vector<png_bytep> rows(static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) rows[y] = samples.data() + rowBytes * y;

  TPngOutput output;
  output.Bytes.reserve(rowBytes * height / 8 + 1024);
  png_structp png = png_create_write_struct_2(PNG_LIBPNG_VER_STRING, nullptr, StopOnError,
                                              IgnoreWarning, &memory, AllocateForPng,
                                              ReleaseForPng);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  bool written = false;
  if (info != nullptr) {
    png_set_write_fn(png, &output, AppendPngBytes, FlushNothing);
    written = WritePngRows(png, info, width, height, depth, entries.data(),
                           static_cast<int>(entries.size()), rows.data());
  }
  png_destroy_write_struct(&png, &info);
  memory.TrimSamples();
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
