#include "canvas.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <span>
#include <system_error>
#include <utility>

#include "linewalk.h"

using canvas_detail::TLineWalk;

namespace {

// Bounds on the calls kept for the SVG drawing since the last full paint, and on their texts.
constexpr std::size_t kMaxPictureCalls = std::size_t{1} << 18;
constexpr std::size_t kMaxPictureBytes = std::size_t{1} << 24;

using canvas_detail::kPatternCycle;
constexpr std::uint32_t kSolidPattern = (std::uint32_t{1} << kPatternCycle) - 1;

std::uint32_t ToPixel(TColor color) {
  const std::uint32_t red = color & 0xFF;
  const std::uint32_t green = (color >> 8) & 0xFF;
  const std::uint32_t blue = (color >> 16) & 0xFF;
  return 0xFF000000u | red << 16 | green << 8 | blue;
}

TColor FromPixel(std::uint32_t pixel) {
  return RGBColor(static_cast<int>((pixel >> 16) & 0xFF), static_cast<int>((pixel >> 8) & 0xFF),
                  static_cast<int>(pixel & 0xFF));
}

// The pattern of the pen's runs over one cycle: bit k is set when step k (mod kPatternCycle)
// is drawn.
constexpr std::uint32_t CycleMask(std::span<const int> runs) {
  std::uint32_t mask = 0;
  int step = 0;
  while (step < kPatternCycle)
    for (std::size_t k = 0; k < runs.size(); ++k)
      for (int run = 0; run < runs[k]; ++run, ++step)
        if (k % 2 == 0) mask |= std::uint32_t{1} << step;
  return mask;
}

// The steps a one-pixel pen of the style draws, as a cycle mask; every step for a solid pen.
std::uint32_t PatternMask(TPenStyle style) {
  using namespace canvas_detail;
  static constexpr std::uint32_t dot = CycleMask(kDotRuns);
  static constexpr std::uint32_t dash = CycleMask(kDashRuns);
  static constexpr std::uint32_t dashDot = CycleMask(kDashDotRuns);
  static constexpr std::uint32_t dashDotDot = CycleMask(kDashDotDotRuns);
  switch (style) {
    case psDot: return dot;
    case psDash: return dash;
    case psDashDot: return dashDot;
    case psDashDotDot: return dashDotDot;
    default: return kSolidPattern;
  }
}

// Four pixels as one 16-byte vector; may_alias lets it store into the bitmap's uint32 pixels.
using TPixelQuad [[gnu::vector_size(16), gnu::may_alias]] = std::uint32_t;

// Sets count pixels from row on. Rows of a bitmap start at any multiple of 4 bytes, and vector
// stores that straddle cache lines made a full clear a third slower; so single pixels lead up to
// a 16-byte boundary and aligned vectors do the rest (std::fill stays one pixel at a time at -O2).
void FillRun(std::uint32_t* row, std::int64_t count, std::uint32_t pixel) {
  std::uint32_t* const end = row + count;
  while (row < end && reinterpret_cast<std::uintptr_t>(row) % sizeof(TPixelQuad) != 0)
    *row++ = pixel;
  const TPixelQuad quad = {pixel, pixel, pixel, pixel};
  for (; end - row >= 16; row += 16) {
    auto* quads = reinterpret_cast<TPixelQuad*>(row);
    quads[0] = quad;
    quads[1] = quad;
    quads[2] = quad;
    quads[3] = quad;
  }
  for (; end - row >= 4; row += 4) *reinterpret_cast<TPixelQuad*>(row) = quad;
  while (row < end) *row++ = pixel;
}

}  // namespace

// ---- Picture files ------------------------------------------------------------------------

namespace {

ECanvasError CannotWrite(const std::string& fileName, const std::string& reason) {
  return ECanvasError("Cannot write file " + fileName + ": " + reason);
}

// A descriptor closed when its owner ends, unless Close() closed it first.
class TDescriptor {
 public:
  explicit TDescriptor(int descriptor) : descriptor_(descriptor) {}
  TDescriptor(const TDescriptor&) = delete;
  TDescriptor& operator=(const TDescriptor&) = delete;
  ~TDescriptor() {
    if (descriptor_ >= 0) ::close(descriptor_);
  }
  int Get() const { return descriptor_; }
  // 0, or the errno of the failed close: a file system may report a failed write only here.
  int Close() { return ::close(std::exchange(descriptor_, -1)) == 0 ? 0 : errno; }

 private:
  int descriptor_;
};

// While it lives, SIGPIPE does not end the program: a write to a fifo whose reader has gone fails
// with EPIPE instead. A SIGPIPE raised meanwhile is taken off the thread before the old signal
// mask returns.
class TPipeSignalBlock {
 public:
  TPipeSignalBlock() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    wasPending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
  }
  TPipeSignalBlock(const TPipeSignalBlock&) = delete;
  TPipeSignalBlock& operator=(const TPipeSignalBlock&) = delete;
  ~TPipeSignalBlock() {
    if (!wasPending_) {
      const timespec noWait{};
      sigtimedwait(&pipe_, nullptr, &noWait);
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }

 private:
  sigset_t pipe_;
  sigset_t old_;
  bool wasPending_ = false;
};

// The folder part of a path, with its slash, and the last component: "a/b" gives "a/" and "b".
std::pair<std::string, std::string> SplitPath(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {std::string(), path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

// The file a symbolic link at path finally names, followed as the system follows it, up to its
// limit of 40 links; path itself when it is no link. 0, or the errno.
int LinkTarget(const std::string& path, std::string& target) {
  target = path;
  for (int links = 0; links <= 40; ++links) {
    struct stat entry {};
    if (lstat(target.c_str(), &entry) != 0) return errno == ENOENT ? 0 : errno;
    if (!S_ISLNK(entry.st_mode)) return 0;
    std::array<char, PATH_MAX> link;
    const ssize_t length = readlink(target.c_str(), link.data(), link.size());
    if (length < 0) return errno;
    if (static_cast<std::size_t>(length) == link.size()) return ENAMETOOLONG;
    const std::string_view linked(link.data(), static_cast<std::size_t>(length));
    if (linked.starts_with('/'))
      target = linked;
    else
      target = SplitPath(target).first.append(linked);
  }
  return ELOOP;
}

// Writes bytes to the device, fifo or socket at path as it stands. 0, or the errno.
int WriteInPlace(const std::string& path, std::string_view bytes) {
  TDescriptor file(::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY));
  if (file.Get() < 0) return errno;
  struct stat opened {};
  if (fstat(file.Get(), &opened) != 0) return errno;
  // A regular file put in the device's place since it was looked at must not be overwritten
  // piecemeal.
  if (S_ISREG(opened.st_mode)) return EAGAIN;
  const TPipeSignalBlock pipeSignal;
  const int error = WriteAllBytes(file.Get(), bytes);
  return error != 0 ? error : file.Close();
}

// Puts a new regular file with the bytes at path: written beside it under a name of its own,
// flushed to disk, then renamed over it. An old file there (old, when given) keeps its
// permissions; a new one gets those of any new file (0666 less the umask). 0, or the errno.
int ReplaceFile(const std::string& path, const struct stat* old, std::string_view bytes) {
  // A file the user may not write is not replaced behind its back.
  if (old != nullptr && access(path.c_str(), W_OK) != 0) return errno;
  const auto [folder, base] = SplitPath(path);
  static constexpr char NameCharacters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device random;
  std::uniform_int_distribution<std::size_t> pick(0, sizeof NameCharacters - 2);
  std::string temporary;
  int descriptor = -1;
  for (int attempt = 0; descriptor < 0; ++attempt) {
    // The name's start is kept short enough that the temporary name fits where the target's does.
    temporary = folder + "." + base.substr(0, 200) + ".";
    for (int k = 0; k < 8; ++k) temporary += NameCharacters[pick(random)];
    descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY,
                        old != nullptr ? S_IRUSR | S_IWUSR : 0666);
    if (descriptor < 0 && (errno != EEXIST || attempt == 100)) return errno;
  }
  TDescriptor file(descriptor);
  int error = 0;
  if (old != nullptr && fchmod(file.Get(), old->st_mode & 07777) != 0) error = errno;
  if (error == 0) error = WriteAllBytes(file.Get(), bytes);
  // Delayed allocation reports a full disk only when the data go out; a file system that cannot
  // sync at all says EINVAL.
  if (error == 0 && fdatasync(file.Get()) != 0 && errno != EINVAL) error = errno;
  if (error == 0) error = file.Close();
  if (error == 0 && rename(temporary.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) unlink(temporary.c_str());
  return error;
}

// 0, or the errno of the step that failed.
int WriteFileAt(const std::string& fileName, std::string_view bytes) {
  if (fileName.empty()) return ENOENT;
  struct stat target {};
  if (stat(fileName.c_str(), &target) != 0) {
    if (errno != ENOENT) return errno;
    // Missing, or a link to a file still to be made: the link's target is created.
    std::string path;
    if (const int error = LinkTarget(fileName, path); error != 0) return error;
    return ReplaceFile(path, nullptr, bytes);
  }
  if (S_ISDIR(target.st_mode)) return EISDIR;
  if (!S_ISREG(target.st_mode)) return WriteInPlace(fileName, bytes);
  std::string path;
  if (const int error = LinkTarget(fileName, path); error != 0) return error;
  return ReplaceFile(path, &target, bytes);
}

}  // namespace

TPictureFormat PictureFormatFor(std::string_view fileName) {
  const auto endsWith = [fileName](std::string_view extension) {
    if (fileName.size() < extension.size()) return false;
    const std::string_view end = fileName.substr(fileName.size() - extension.size());
    return std::equal(end.begin(), end.end(), extension.begin(), [](char a, char b) {
      return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
    });
  };
  if (endsWith(".png")) return TPictureFormat::Png;
  if (endsWith(".svg")) return TPictureFormat::Svg;
  return TPictureFormat::Bmp;
}

int WriteAllBytes(int descriptor, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
    } else if (written == 0) {
      return EIO;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      // A descriptor inherited in non-blocking mode: wait until it takes more.
      pollfd ready{descriptor, POLLOUT, 0};
      if (poll(&ready, 1, -1) < 0 && errno != EINTR) return errno;
    } else if (errno != EINTR) {
      return errno;
    }
  }
  return 0;
}

void WriteFileBytes(const std::string& fileName, std::string_view bytes) {
  const int error = WriteFileAt(fileName, bytes);
  if (error == EISDIR) throw CannotWrite(fileName, "Filename refers to a directory");
  if (error != 0) throw CannotWrite(fileName, std::generic_category().message(error));
}

// ---- TBitmap ------------------------------------------------------------------------------

TBitmap::TBitmap(int width, int height)
    : width_(std::max(width, 0)), height_(std::max(height, 0)) {
  // The window shows the bitmap through a QImage, which addresses its bytes with int.
  if (width_ != 0 && height_ > INT_MAX / 4 / width_)
    throw ECanvasError("Cannot make a bitmap of " + std::to_string(width_) + " x " +
                       std::to_string(height_) + " pixels: too large");
  fillPixel_ = ToPixel(clBlack);
  pixels_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), fillPixel_);
}

void TBitmap::Fill(TColor color) {
  ++version_;
  DrawingFill(color);
}

void TBitmap::DrawingFill(TColor color) {
  fillPixel_ = ToPixel(color);
  FillRun(pixels_.data(), static_cast<std::int64_t>(pixels_.size()), fillPixel_);
  filled_ = true;
}

bool TBitmap::FilledWith(TColor color) const { return filled_ && fillPixel_ == ToPixel(color); }

bool TBitmap::Uniform(TColor& color) const {
  if (!filled_) return false;
  color = FromPixel(fillPixel_);
  return true;
}

// The version moves on from both old ones, so a canvas of either bitmap sees the change.
TBitmap& TBitmap::operator=(const TBitmap& other) {
  const std::uint64_t version = std::max(version_, other.version_) + 1;
  width_ = other.width_;
  height_ = other.height_;
  pixels_ = other.pixels_;
  filled_ = other.filled_;
  fillPixel_ = other.fillPixel_;
  version_ = version;
  return *this;
}

TBitmap& TBitmap::operator=(TBitmap&& other) noexcept {
  const std::uint64_t version = std::max(version_, other.version_) + 1;
  width_ = other.width_;
  height_ = other.height_;
  pixels_ = std::move(other.pixels_);
  filled_ = other.filled_;
  fillPixel_ = other.fillPixel_;
  version_ = version;
  other.version_ = version;
  return *this;
}

TColor TBitmap::Pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return clBlack;
  return FromPixel(pixels_[static_cast<std::size_t>(y) * width_ + x]);
}

void TBitmap::SetPixel(int x, int y, TColor color) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  filled_ = false;
  ++version_;
  pixels_[static_cast<std::size_t>(y) * width_ + x] = ToPixel(color);
}

void TBitmap::SaveToFile(const std::string& fileName) const {
  SaveToFile(fileName, PictureFormatFor(fileName));
}

void TBitmap::SaveToFile(const std::string& fileName, TPictureFormat format) const {
  if (pixels_.empty()) throw CannotWrite(fileName, "the bitmap is empty");
  if (format == TPictureFormat::Svg)
    throw CannotWrite(fileName, "only the canvas that drew the picture can write it as SVG");
  WriteFileBytes(fileName, Encode(format));
}

// ---- TCanvas ------------------------------------------------------------------------------

void TCanvas::StartRecording() { recording_ = true; }

void TCanvas::RecordChecked(const TPictureStep& step, bool paintsAll, const std::string* text) {
  if (recording_)
    calls_.push_back({step.Kind, step.X, step.Y, step.X2, step.Y2, step.Value,
                      text != nullptr ? *text : std::string()});
  RecordPicture(step, paintsAll, text);
}

void TCanvas::RecordPicture(TPictureStep step, bool paintsAll, const std::string* text) {
  // A write by anyone else leaves pixels that no call tells.
  if (bitmap_.Version() != bitmapVersion_) pictureKnown_ = false;
  if (paintsAll) {
    bitmapVersion_ = bitmap_.Version();
    picture_.clear();
    pictureTexts_.clear();
    pictureBytes_ = 0;
    pictureStart_ = {pen_, brush_, font_, penX_, penY_, styleStep_};
    pictureOnBackground_ = false;
    pictureKnown_ = true;
  }
  if (!pictureKnown_) return;
  // Drawing over and over without a full paint would grow the record without limit; past its
  // bound the drawing falls back to the pixels.
  const std::size_t textBytes = text != nullptr ? text->size() : 0;
  if (picture_.size() >= kMaxPictureCalls || pictureBytes_ + textBytes > kMaxPictureBytes) {
    pictureKnown_ = false;
    std::vector<TPictureStep>().swap(picture_);
    std::vector<std::string>().swap(pictureTexts_);
    pictureBytes_ = 0;
    return;
  }
  if (text != nullptr) {
    step.Text = static_cast<std::uint32_t>(pictureTexts_.size());
    pictureTexts_.push_back(*text);
    pictureBytes_ += textBytes;
  }
  picture_.push_back(step);
}

void TCanvas::SetPenColor(TColor color) {
  Record({.Kind = TCanvasCall::PenColor, .Value = color});
  pen_.Color = color;
}

void TCanvas::SetPenWidth(int width) {
  Record({.Kind = TCanvasCall::PenWidth, .Value = static_cast<std::uint32_t>(width)});
  pen_.Width = width;
}

void TCanvas::SetPenStyle(TPenStyle style) {
  Record({.Kind = TCanvasCall::PenStyle, .Value = style});
  pen_.Style = style;
}

void TCanvas::SetBrushColor(TColor color) {
  Record({.Kind = TCanvasCall::BrushColor, .Value = color});
  brush_.Color = color;
}

void TCanvas::SetFontColor(TColor color) {
  Record({.Kind = TCanvasCall::FontColor, .Value = color});
  font_.Color = color;
}

void TCanvas::SetFontHeight(int height) {
  Record({.Kind = TCanvasCall::FontHeight, .Value = static_cast<std::uint32_t>(height)});
  font_.Height = height;
}

void TCanvas::SetFont(const TFont& font) {
  Record({.Kind = TCanvasCall::Font, .Value = static_cast<std::uint32_t>(font.Height)}, false,
         &font.Name);
  font_ = font;
  // The record keeps the face and height; the colour comes with it as a call of its own.
  RecordPicture({.Kind = TCanvasCall::FontColor, .Value = font.Color}, false, nullptr);
}

void TCanvas::MoveTo(int x, int y) {
  Record({.Kind = TCanvasCall::MoveTo, .X = x, .Y = y});
  penX_ = x;
  penY_ = y;
  styleStep_ = 0;
}

void TCanvas::LineTo(int x, int y) {
  Record({.Kind = TCanvasCall::LineTo, .X = x, .Y = y});
  const std::int64_t x0 = penX_, y0 = penY_;
  penX_ = x;
  penY_ = y;
  const std::int64_t steps = std::max(std::abs(x - x0), std::abs(y - y0));
  const std::int64_t firstStep = styleStep_;
  styleStep_ = (styleStep_ + steps) % kPatternCycle;
  if (steps == 0 || pen_.Style == psClear) return;
  if (pen_.Width > 1)
    DrawWideLine(x0, y0, x, y);
  else
    DrawThinLine(x0, y0, x, y, firstStep);
}

void TCanvas::DrawThinLine(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
                           std::int64_t firstStep) {
  const TLineWalk line(x0, y0, x1, y1);
  // Only the steps inside the bitmap are walked, so a line to a far-away point costs no more
  // than one across the bitmap, and the walk itself needs no bounds check.
  const auto [first, last] = line.StepsInside(bitmap_.Width(), bitmap_.Height(), 0);
  if (first > last) return;

  const std::int64_t denominator = 2 * line.Steps;
  std::int64_t offset = 0;
  std::int64_t remainder = line.Bias;  // bias < 2n: offset(0) = 0
  if (first > 0) {
    const __int128 numerator = line.Numerator(first);
    offset = static_cast<std::int64_t>(numerator / denominator);
    remainder = static_cast<std::int64_t>(numerator % denominator);
  }
  const std::int64_t width = bitmap_.Width();
  const std::int64_t major = line.Major(first), minor = line.N0 + line.MinorSign * offset;
  std::int64_t index = line.XMajor ? minor * width + major : major * width + minor;
  const std::int64_t majorStride = line.XMajor ? line.MajorSign : line.MajorSign * width;
  const std::int64_t minorStride = line.XMajor ? line.MinorSign * width : line.MinorSign;
  const std::int64_t count = last - first + 1;
  const std::int64_t rise = 2 * line.Rise;
  const std::uint32_t pixel = ToPixel(pen_.Color);
  std::uint32_t* bits = bitmap_.DrawingBits();
  const std::uint32_t pattern = PatternMask(pen_.Style);

  if (pattern == kSolidPattern && line.Rise == 0 && majorStride == 1) {
    FillRun(bits + index, count, pixel);
    return;
  }
  int phase = static_cast<int>((firstStep + first) % kPatternCycle);
  for (std::int64_t k = 0; k < count; ++k) {
    if ((pattern >> phase & 1) != 0) bits[index] = pixel;
    if (++phase == kPatternCycle) phase = 0;
    index += majorStride;
    remainder += rise;
    if (remainder >= denominator) {
      remainder -= denominator;
      index += minorStride;
    }
  }
}

void TCanvas::DrawWideLine(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1) {
  const TLineWalk line(x0, y0, x1, y1);
  const std::int64_t before = pen_.Width / 2, after = pen_.Width - 1 - pen_.Width / 2;
  const std::int64_t majorSize = line.XMajor ? bitmap_.Width() : bitmap_.Height();
  const std::int64_t majorEnd = line.Major(line.Steps - 1);
  const std::int64_t lo = std::max<std::int64_t>(std::min(line.M0, majorEnd) - before, 0);
  const std::int64_t hi = std::min(std::max(line.M0, majorEnd) + after, majorSize - 1);
  // Column by column (row by row for a steep line): the squares that reach column c are those of
  // the steps with major coordinate in c-after..c+before, and as the minor coordinate moves by
  // at most one per step their union in that column is one run from the first to the last.
  for (std::int64_t c = lo; c <= hi; ++c) {
    const auto [first, last] = line.StepsWithin(c - after, c + before);
    if (first > last) continue;
    const std::int64_t a = line.Minor(first), b = line.Minor(last);
    const std::int64_t top = std::min(a, b) - before, bottom = std::max(a, b) + after;
    if (line.XMajor)
      FillBox(c, top, c, bottom, pen_.Color);
    else
      FillBox(top, c, bottom, c, pen_.Color);
  }
}

void TCanvas::FillBox(std::int64_t left, std::int64_t top, std::int64_t right,
                      std::int64_t bottom, TColor color) {
  left = std::max<std::int64_t>(left, 0);
  top = std::max<std::int64_t>(top, 0);
  right = std::min<std::int64_t>(right, bitmap_.Width() - 1);
  bottom = std::min<std::int64_t>(bottom, bitmap_.Height() - 1);
  if (left > right || top > bottom) return;
  // A bitmap known to be all one colour needs no fill in that colour, and a fill of the whole
  // bitmap lets it know.
  if (bitmap_.FilledWith(color)) return;
  if (left == 0 && top == 0 && right == bitmap_.Width() - 1 && bottom == bitmap_.Height() - 1) {
    bitmap_.DrawingFill(color);
    return;
  }
  const std::uint32_t pixel = ToPixel(color);
  std::uint32_t* bits = bitmap_.DrawingBits();
  for (std::int64_t y = top; y <= bottom; ++y) {
    FillRun(bits + y * bitmap_.Width() + left, right - left + 1, pixel);
  }
}

void TCanvas::Rectangle(int left, int top, int right, int bottom) {
  std::int64_t l = left, t = top, r = right, b = bottom;
  if (l > r) std::swap(l, r);
  if (t > b) std::swap(t, b);
  // Each outline pixel carries the pen's square, so each side becomes a band.
  const std::int64_t before = pen_.Width > 1 ? pen_.Width / 2 : 0;
  const std::int64_t after = pen_.Width > 1 ? pen_.Width - 1 - pen_.Width / 2 : 0;
  // Outline and inside paint the whole box; without an outline, the inside alone.
  const std::int64_t reach = pen_.Style == psClear ? -1 : before;
  const std::int64_t reachAfter = pen_.Style == psClear ? -1 : after;
  const bool paintsAll = l != r && t != b && l - reach <= 0 && t - reach <= 0 &&
                         r - 1 + reachAfter >= bitmap_.Width() - 1 &&
                         b - 1 + reachAfter >= bitmap_.Height() - 1;
  Record({.Kind = TCanvasCall::Rectangle, .X = left, .Y = top, .X2 = right, .Y2 = bottom},
         paintsAll);
  if (l == r || t == b) return;
  // An outline in the brush's colour makes one box with the inside: every pixel of the box
  // within the bands' width of a side lies on that side's band, every other one inside.
  if (pen_.Style != psClear && ToPixel(pen_.Color) == ToPixel(brush_.Color)) {
    FillBox(l - before, t - before, r - 1 + after, b - 1 + after, brush_.Color);
    return;
  }
  FillBox(l + 1, t + 1, r - 2, b - 2, brush_.Color);
  if (pen_.Style == psClear) return;
  FillBox(l - before, t - before, r - 1 + after, t + after, pen_.Color);
  FillBox(l - before, b - 1 - before, r - 1 + after, b - 1 + after, pen_.Color);
  FillBox(l - before, t - before, l + after, b - 1 + after, pen_.Color);
  FillBox(r - 1 - before, t - before, r - 1 + after, b - 1 + after, pen_.Color);
}
