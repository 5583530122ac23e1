// The canvas's text: the font file found through fontconfig, glyphs hinted and rendered
// monochrome by FreeType, laid out with the font's own advances and kerning.
#include "canvas.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include FT_OUTLINE_H
#include FT_SIZES_H

#include "calls.h"
#include "geometry.h"
#include "picture.h"
#include "svgwrite.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

// The font the canvas's own font configuration takes for kDefaultFontFace: its metric-compatible
// free counterpart.
constexpr char kStandInFace[] = "Liberation Serif";

// The cell height a font draws in.
int CellHeightOf(const TFont& font) { return font.Height > 0 ? font.Height : kDefaultFontHeight; }
// FreeType's largest pixel size (TrueType keeps it in 16 bits).
constexpr int kMaxPixelSize = 0xFFFF;
// A text's glyph pixels are kept for replay while the area they are rendered over (its box with a
// cell height around it) is at most this many pixels; larger texts are rendered at each call,
// only where they meet the bitmap.
constexpr std::int64_t kMaxGlyphArea = std::int64_t{1} << 20;
// Bounds on the cache, so that a stream of distinct texts or heights cannot grow it without limit.
constexpr std::size_t kMaxTexts = 1024;
constexpr std::size_t kMaxFaces = 64;

// The font file fontconfig matched for a face; the same for every size.
struct TFontFile {
  std::string Path;
  int Index = 0;
};

// The font configuration. Building it reads the font folders' caches, some milliseconds, and its
// answers are the same for every canvas, so one lazily made instance serves the whole process.
class TFontLibrary {
 public:
  static TFontLibrary& Shared() {
    static TFontLibrary library;
    return library;
  }

  TFontLibrary(const TFontLibrary&) = delete;
  TFontLibrary& operator=(const TFontLibrary&) = delete;
  ~TFontLibrary() {
    if (lean_ != nullptr) FcConfigDestroy(lean_);
    if (full_ != nullptr) FcConfigDestroy(full_);
  }

  // The outline font file for the face name. The canvas's own configuration knows the standard
  // font folders and one rule, kDefaultFontFace is kStandInFace; when it has no such font,
  // the system's full configuration chooses among its serif fonts. Raises ECanvasError when
  // neither has one.
  TFontFile Find(const std::string& face) {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto found = files_.find(face);
    if (found != files_.end()) return found->second;
    std::optional<TFontFile> file = Match(Lean(), face);
    if (!file) file = Match(Full(), face);
    if (!file)
      throw ECanvasError("Cannot draw text: no font for \"" + face +
                         "\" and no serif font is installed (install the package "
                         "fonts-liberation)");
    if (files_.size() >= kMaxFaces) files_.clear();
    return files_.emplace(face, *file).first->second;
  }

 private:
  TFontLibrary() = default;

  FcConfig* Lean() {
    if (lean_ != nullptr) return lean_;
    const std::string configuration = std::string(R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>/usr/share/fonts</dir>
  <dir>/usr/local/share/fonts</dir>
  <dir prefix="xdg">fonts</dir>
  <dir>~/.fonts</dir>
  <cachedir>/var/cache/fontconfig</cachedir>
  <cachedir prefix="xdg">fontconfig</cachedir>
  <alias binding="same">
    <family>)") + kDefaultFontFace + R"(</family>
    <accept><family>)" + kStandInFace + R"(</family></accept>
  </alias>
</fontconfig>
)";
    lean_ = FcConfigCreate();
    if (lean_ != nullptr &&
        (!FcConfigParseAndLoadFromMemory(
             lean_, reinterpret_cast<const FcChar8*>(configuration.c_str()), FcFalse) ||
         !FcConfigBuildFonts(lean_))) {
      FcConfigDestroy(lean_);
      lean_ = nullptr;
    }
    return lean_;
  }

  FcConfig* Full() {
    if (full_ == nullptr) full_ = FcInitLoadConfigAndFonts();
    return full_;
  }

  // The best outline font of config for face, when it is one of the families the configuration
  // offers for that name (the name itself, its aliases, and "serif" with its members where the
  // configuration says so); nothing otherwise, so that no unrelated font stands in.
  static std::optional<TFontFile> Match(FcConfig* config, const std::string& face) {
    if (config == nullptr) return std::nullopt;
    FcPattern* pattern = FcPatternCreate();
    if (pattern == nullptr) return std::nullopt;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(face.c_str()));
    FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    std::optional<TFontFile> file;
    if (FcConfigSubstitute(config, pattern, FcMatchPattern)) {
      FcDefaultSubstitute(pattern);
      FcResult result = FcResultNoMatch;
      FcPattern* match = FcFontMatch(config, pattern, &result);
      if (match != nullptr) {
        FcChar8* family = nullptr;
        FcChar8* path = nullptr;
        FcBool outline = FcFalse;
        int index = 0;
        if (FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch &&
            FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch &&
            FcPatternGetBool(match, FC_OUTLINE, 0, &outline) == FcResultMatch && outline &&
            Offers(pattern, family)) {
          FcPatternGetInteger(match, FC_INDEX, 0, &index);
          file = TFontFile{reinterpret_cast<const char*>(path), index};
        }
        FcPatternDestroy(match);
      }
    }
    FcPatternDestroy(pattern);
    return file;
  }

  static bool Offers(FcPattern* pattern, const FcChar8* family) {
    FcChar8* offered = nullptr;
    for (int k = 0; FcPatternGetString(pattern, FC_FAMILY, k, &offered) == FcResultMatch; ++k)
      if (FcStrCmpIgnoreCase(offered, family) == 0) return true;
    return false;
  }

  std::mutex mutex_;
  FcConfig* lean_ = nullptr;
  FcConfig* full_ = nullptr;
  std::map<std::string, TFontFile> files_;
};

// The code points of UTF-8 text, each malformed or cut-off sequence replaced by U+FFFD. Line and
// paragraph breaks become blanks: a break would carry glyphs out of the text's cell box.
std::vector<char32_t> SingleLine(const std::string& text) {
  std::vector<char32_t> line;
  line.reserve(text.size());
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  for (std::size_t k = 0; k < text.size();) {
    const unsigned lead = byte(k);
    const int length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2
                     : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    char32_t c = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F
                                                                               : lead & 0x07;
    bool valid = length > 0 && k + length <= text.size();
    for (int n = 1; valid && n < length; ++n) {
      valid = (byte(k + n) & 0xC0) == 0x80;
      c = c << 6 | (byte(k + n) & 0x3F);
    }
    // Overlong forms, surrogates and values beyond U+10FFFF are malformed too.
    if (valid && ((length == 3 && c < 0x800) || (length == 4 && c < 0x10000) ||
                  (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF))
      valid = false;
    if (!valid) {
      line.push_back(U'\uFFFD');
      ++k;
      continue;
    }
    if (c == U'\n' || c == U'\r' || c == U'\u2028' || c == U'\u2029') c = U' ';
    line.push_back(c);
    k += length;
  }
  return line;
}

// Glyphs are hinted for monochrome rendering; outlines only, so every size renders the same way.
constexpr FT_Int32 kLoadFlags = FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP;

// A horizontal run of pixels a text's glyphs cover, relative to the top-left corner of its box.
struct TGlyphRun {
  std::int64_t Left, Top, Length;
};

// Appends the set pixels of a one-bit bitmap whose top-left pixel lies at (left, top).
void AppendRuns(const FT_Bitmap& bitmap, std::int64_t left, std::int64_t top,
                std::vector<TGlyphRun>& runs) {
  for (unsigned row = 0; row < bitmap.rows; ++row) {
    const unsigned char* bits = bitmap.buffer + static_cast<std::ptrdiff_t>(row) * bitmap.pitch;
    for (unsigned column = 0; column < bitmap.width;) {
      if ((bits[column / 8] & (0x80 >> column % 8)) == 0) {
        ++column;
        continue;
      }
      const unsigned start = column;
      while (column < bitmap.width && (bits[column / 8] & (0x80 >> column % 8)) != 0) ++column;
      runs.push_back({left + start, top + row, column - start});
    }
  }
}

}  // namespace

struct TCanvas::TFontCache {
  // A glyph of a laid-out text: its index and the column of its origin in the text's box.
  struct TPlacedGlyph {
    FT_UInt Index;
    std::int64_t Column;
  };
  // A text laid out once: labels repeat at every redraw.
  struct TText {
    int Advance = 0;
    std::vector<TPlacedGlyph> Glyphs;
    // Set at the first TextOut when the text is small enough: its glyph pixels.
    bool Rendered = false;
    std::vector<TGlyphRun> Runs;
  };
  struct TFace {
    FT_Face Face = nullptr;
    FT_Size Size = nullptr;
    int Ascent = 0;
    int CellHeight = 0;  // ascent + descent
    int PixelSize = 0;   // the em in pixels
    std::map<std::string, TText> Texts;
  };

  TFontCache() {
    if (FT_Init_FreeType(&library) != 0) library = nullptr;
  }
  TFontCache(const TFontCache&) = delete;
  TFontCache& operator=(const TFontCache&) = delete;
  ~TFontCache() {
    // Closing the library closes its faces and their sizes.
    if (library != nullptr) FT_Done_FreeType(library);
  }

  // The face whose ascent + descent is the cell height: the largest pixel size that does not
  // exceed it (pixel sizes and cell heights grow together). Ascent and descent are the font's
  // hhea values scaled to the size, each rounded to whole pixels.
  TFace& Get(const std::string& name, int cellHeight) {
    const auto key = std::make_pair(name, cellHeight);
    auto found = faces.find(key);
    if (found != faces.end()) {
      FT_Activate_Size(found->second.Size);
      return found->second;
    }
    FT_Face face = Open(TFontLibrary::Shared().Find(name));
    if (faces.size() >= kMaxFaces) {
      for (auto& [unused, cached] : faces) FT_Done_Size(cached.Size);
      faces.clear();
    }
    FT_Size size = nullptr;
    if (FT_New_Size(face, &size) != 0) throw ECanvasError("Cannot draw text: out of memory");
    FT_Activate_Size(size);
    // Start a little above the size the font's proportions predict, then step down.
    const std::int64_t units = std::max<std::int64_t>(face->ascender - face->descender, 1);
    const std::int64_t guess = static_cast<std::int64_t>(cellHeight) * face->units_per_EM / units + 2;
    int pixels = static_cast<int>(std::clamp<std::int64_t>(guess, 1, std::min(cellHeight, kMaxPixelSize)));
    auto [ascent, descent] = Metrics(face, pixels);
    while (pixels > 1 && ascent + descent > cellHeight) std::tie(ascent, descent) = Metrics(face, --pixels);
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixels)) != 0)
      throw ECanvasError("Cannot draw text: the font has no size of " + std::to_string(pixels) +
                         " pixels");
    return faces.emplace(key, TFace{face, size, ascent, ascent + descent, pixels, {}})
        .first->second;
  }

  // The text laid out in face: each glyph at the floor of its pen position, which runs on by the
  // font's unhinted advances and kerning in 1/64 pixel; the advance is the pen's end, rounded.
  TText& Layout(TFace& face, const std::string& text) {
    auto found = face.Texts.find(text);
    if (found != face.Texts.end()) return found->second;
    if (face.Texts.size() >= kMaxTexts) face.Texts.clear();
    TText laidOut;
    const FT_Face font = face.Face;
    // Kerning in font units becomes 1/64 pixel as a shaper scales it: v * (64 ppem / em), the
    // factor in 16.16 fixed point, rounded half up.
    const std::int64_t kerningScale =
        (static_cast<std::int64_t>(font->size->metrics.y_ppem) * 64 << 16) / font->units_per_EM;
    std::int64_t pen = 0;
    FT_UInt previous = 0;
    for (const char32_t c : SingleLine(text)) {
      const FT_UInt glyph = FT_Get_Char_Index(font, c);
      if (previous != 0 && glyph != 0 && FT_HAS_KERNING(font)) {
        FT_Vector kerning{};
        if (FT_Get_Kerning(font, previous, glyph, FT_KERNING_UNSCALED, &kerning) == 0)
          pen += (kerning.x * kerningScale + 0x8000) >> 16;
      }
      laidOut.Glyphs.push_back({glyph, pen >> 6});
      if (FT_Load_Glyph(font, glyph, kLoadFlags) == 0) pen += font->glyph->linearHoriAdvance >> 10;
      previous = glyph;
    }
    laidOut.Advance = static_cast<int>(std::clamp<std::int64_t>((pen + 32) >> 6, 0, INT32_MAX));
    return face.Texts.emplace(text, std::move(laidOut)).first->second;
  }

  // The glyph pixels of text within columns clipLeft..clipRight-1 and rows clipTop..clipBottom-1
  // of its box, each glyph as FreeType renders it monochrome.
  static std::vector<TGlyphRun> Render(const TFace& face, const TText& text,
                                       std::int64_t clipLeft, std::int64_t clipTop,
                                       std::int64_t clipRight, std::int64_t clipBottom) {
    std::vector<TGlyphRun> runs;
    const FT_Face font = face.Face;
    FT_GlyphSlot slot = font->glyph;
    for (const TPlacedGlyph& glyph : text.Glyphs) {
      if (FT_Load_Glyph(font, glyph.Index, kLoadFlags) != 0 ||
          slot->format != FT_GLYPH_FORMAT_OUTLINE || slot->outline.n_points == 0)
        continue;
      // The glyph's pixels as FreeType's monochrome renderer bounds them: the columns and rows
      // whose centres the outline's box holds.
      FT_BBox box;
      FT_Outline_Get_CBox(&slot->outline, &box);
      const std::int64_t left = (box.xMin + 31) >> 6, right = (box.xMax + 32) >> 6;
      const std::int64_t bottom = (box.yMin + 31) >> 6, top = (box.yMax + 32) >> 6;
      const std::int64_t boxLeft = glyph.Column + left, boxTop = face.Ascent - top;
      const std::int64_t boxRight = glyph.Column + right, boxBottom = face.Ascent - bottom;
      if (right <= left || top <= bottom) {
        // A glyph thinner than a pixel: the renderer decides which pixels it keeps.
        if (FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) == 0)
          AppendClipped(slot->bitmap, glyph.Column + slot->bitmap_left,
                        face.Ascent - slot->bitmap_top, clipLeft, clipTop, clipRight, clipBottom,
                        runs);
        continue;
      }
      if (std::max(boxLeft, clipLeft) >= std::min(boxRight, clipRight) ||
          std::max(boxTop, clipTop) >= std::min(boxBottom, clipBottom))
        continue;
      // The rasterizer decides the pixels at a target's edge differently from those inside, so
      // the target reaches a little beyond the clip, whose pixels alone are kept.
      constexpr std::int64_t kEdge = 2;
      const std::int64_t x0 = std::max(boxLeft, clipLeft - kEdge);
      const std::int64_t x1 = std::min(boxRight, clipRight + kEdge);
      const std::int64_t y0 = std::max(boxTop, clipTop - kEdge);
      const std::int64_t y1 = std::min(boxBottom, clipBottom + kEdge);
      // The outline moved so that pixel (x0, y0) of the box is the target's top-left pixel.
      FT_Bitmap target;
      FT_Bitmap_Init(&target);
      target.width = static_cast<unsigned>(x1 - x0);
      target.rows = static_cast<unsigned>(y1 - y0);
      target.pitch = static_cast<int>((target.width + 7) / 8);
      target.pixel_mode = FT_PIXEL_MODE_MONO;
      target.num_grays = 2;
      std::vector<unsigned char> bits(static_cast<std::size_t>(target.pitch) * target.rows);
      target.buffer = bits.data();
      FT_Outline_Translate(&slot->outline, static_cast<FT_Pos>(-(x0 - glyph.Column) * 64),
                           static_cast<FT_Pos>((y1 - face.Ascent) * 64));
      if (FT_Outline_Get_Bitmap(slot->library, &slot->outline, &target) == 0)
        AppendClipped(target, x0, y0, clipLeft, clipTop, clipRight, clipBottom, runs);
    }
    return runs;
  }

  static void AppendClipped(const FT_Bitmap& bitmap, std::int64_t left, std::int64_t top,
                            std::int64_t clipLeft, std::int64_t clipTop, std::int64_t clipRight,
                            std::int64_t clipBottom, std::vector<TGlyphRun>& runs) {
    std::vector<TGlyphRun> all;
    AppendRuns(bitmap, left, top, all);
    for (TGlyphRun run : all) {
      if (run.Top < clipTop || run.Top >= clipBottom) continue;
      const std::int64_t from = std::max<std::int64_t>(run.Left, clipLeft);
      const std::int64_t to = std::min<std::int64_t>(run.Left + run.Length, clipRight);
      if (from < to)
        runs.push_back({from, run.Top, to - from});
    }
  }

  FT_Face Open(const TFontFile& file) {
    if (library == nullptr) throw ECanvasError("Cannot draw text: FreeType did not start");
    const auto key = std::make_pair(file.Path, file.Index);
    const auto found = files.find(key);
    if (found != files.end()) return found->second;
    FT_Face face = nullptr;
    if (FT_New_Face(library, file.Path.c_str(), file.Index, &face) != 0 || !FT_IS_SCALABLE(face)) {
      if (face != nullptr) FT_Done_Face(face);
      throw ECanvasError("Cannot draw text: cannot read the font file " + file.Path);
    }
    return files.emplace(key, face).first->second;
  }

  // Ascent and descent in whole pixels at the pixel size, scaled as FreeType scales a size of
  // that many pixels (without setting it up, which runs the font's hinting program).
  static std::pair<int, int> Metrics(FT_Face face, int pixels) {
    const FT_Fixed scale = FT_DivFix(static_cast<FT_Long>(pixels) * 64, face->units_per_EM);
    const FT_Long ascent = FT_MulFix(face->ascender, scale);
    const FT_Long descent = FT_MulFix(-face->descender, scale);
    return {static_cast<int>((ascent + 32) >> 6), static_cast<int>((descent + 32) >> 6)};
  }

  FT_Library library = nullptr;
  std::map<std::pair<std::string, int>, FT_Face> files;
  std::map<std::pair<std::string, int>, TFace> faces;
};

std::shared_ptr<TCanvas::TFontCache> TCanvas::MakeFontCache() {
  return std::make_shared<TFontCache>();
}

void PrepareFont(const std::string& face) {
  try {
    TFontLibrary::Shared().Find(face);
  } catch (const ECanvasError&) {
    // Drawing text in the face reports it.
  }
}

int TCanvas::TextWidth(const std::string& text) const {
  TFontCache::TFace& face = fonts_->Get(font_.Name, CellHeightOf(font_));
  return fonts_->Layout(face, text).Advance;
}

int TCanvas::TextHeight() const {
  return fonts_->Get(font_.Name, CellHeightOf(font_)).CellHeight;
}

void TCanvas::TextOut(int x, int y, const std::string& text) {
  const TCanvasStep step{.Kind = TCanvasStep::TextOut, .X = x, .Y = y};
  if (listener_ != nullptr) Tell(step, &text);
  const int cellHeight = CellHeightOf(font_);
  TFontCache::TFace& face = fonts_->Get(font_.Name, cellHeight);
  TFontCache::TText& laidOut = fonts_->Layout(face, text);
  const std::int64_t advance = laidOut.Advance;
  Keep(step,
       advance > 0 && x <= 0 && y <= 0 && x + advance >= bitmap_.Width() &&
           static_cast<std::int64_t>(y) + cellHeight >= bitmap_.Height(),
       &text);
  FillBox(x, y, x + advance - 1, static_cast<std::int64_t>(y) + cellHeight - 1, brush_.Color);
  if (!canvas_detail::GlyphsMayShow(x, y, advance, cellHeight, bitmap_.Width(),
                                    bitmap_.Height()) ||
      bitmap_.Width() == 0 || bitmap_.Height() == 0)
    return;
  const std::int64_t margin = canvas_detail::GlyphMargin(cellHeight);
  const std::vector<TGlyphRun>* runs = &laidOut.Runs;
  std::vector<TGlyphRun> visible;
  if ((advance + 2 * margin) * (cellHeight + 2 * margin) <= kMaxGlyphArea) {
    if (!laidOut.Rendered) {
      laidOut.Runs = TFontCache::Render(face, laidOut, -margin, -margin, advance + margin,
                                        cellHeight + margin);
      laidOut.Rendered = true;
    }
  } else {
    visible = TFontCache::Render(face, laidOut, -static_cast<std::int64_t>(x),
                                 -static_cast<std::int64_t>(y), bitmap_.Width() - std::int64_t{x},
                                 bitmap_.Height() - std::int64_t{y});
    runs = &visible;
  }
  for (const TGlyphRun& run : *runs) {
    const std::int64_t row = static_cast<std::int64_t>(y) + run.Top;
    const std::int64_t left = static_cast<std::int64_t>(x) + run.Left;
    FillBox(left, row, left + run.Length - 1, row, font_.Color);
  }
}

namespace {

bool IsBlank(char32_t c) { return c == U' ' || c == U'\t'; }

// The font-family list for the face: the face itself, the stand-in where the canvas takes one for
// it, and serif, which the canvas falls back to as well.
void AppendFontFamily(std::string& svg, const std::string& face) {
  svg += '\'';
  for (const char32_t c : SingleLine(face))
    if (c != U'\'' && c != U'\\') canvas_detail::AppendEscaped(svg, c);
  svg += "', ";
  if (FcStrCmpIgnoreCase(reinterpret_cast<const FcChar8*>(face.c_str()),
                         reinterpret_cast<const FcChar8*>(kDefaultFontFace)) == 0)
    svg += std::string("'") + kStandInFace + "', ";
  svg += "serif";
}

// FT_Outline_Decompose's callbacks, writing path data with the origin at (X, Y) and y down.
struct TOutlineWriter {
  std::string* Path;
  double X, Y;

  void Point(char command, const FT_Vector* v) const {
    *Path += command;
    canvas_detail::AppendNumber(*Path, X + static_cast<double>(v->x) / 64);
    *Path += ' ';
    canvas_detail::AppendNumber(*Path, Y - static_cast<double>(v->y) / 64);
  }
  static int MoveTo(const FT_Vector* to, void* user) {
    static_cast<TOutlineWriter*>(user)->Point('M', to);
    return 0;
  }
  static int LineTo(const FT_Vector* to, void* user) {
    static_cast<TOutlineWriter*>(user)->Point('L', to);
    return 0;
  }
  static int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
    const auto* writer = static_cast<TOutlineWriter*>(user);
    writer->Point('Q', control);
    writer->Point(' ', to);
    return 0;
  }
  static int CubicTo(const FT_Vector* control1, const FT_Vector* control2, const FT_Vector* to,
                     void* user) {
    const auto* writer = static_cast<TOutlineWriter*>(user);
    writer->Point('C', control1);
    writer->Point(' ', control2);
    writer->Point(' ', to);
    return 0;
  }
};

}  // namespace

void TCanvas::AppendSvgText(std::string& svg, const TFont& font, TColor brush, int x, int y,
                            const std::string& text, TSvgText mode) const {
  const int cellHeight = CellHeightOf(font);
  TFontCache::TFace& face = fonts_->Get(font.Name, cellHeight);
  const TFontCache::TText& laidOut = fonts_->Layout(face, text);
  const std::int64_t advance = laidOut.Advance;
  const std::int64_t width = bitmap_.Width(), height = bitmap_.Height();
  canvas_detail::AppendFilledBox(
      svg, {x, y, x + advance, static_cast<std::int64_t>(y) + face.CellHeight}, brush, width,
      height);
  if (!canvas_detail::GlyphsMayShow(x, y, advance, cellHeight, width, height)) return;
  const std::vector<char32_t> characters = SingleLine(text);
  const std::size_t count = std::min(characters.size(), laidOut.Glyphs.size());
  std::size_t first = 0, end = count;
  while (first < end && IsBlank(characters[first])) ++first;
  while (end > first && IsBlank(characters[end - 1])) --end;
  if (first == end) return;
  const double baseline = static_cast<double>(y) + face.Ascent;

  if (mode == TSvgText::Text) {
    // Blanks at either end only move the text, which x says; those inside are kept.
    svg += "<text x=\"";
    canvas_detail::AppendNumber(svg, static_cast<double>(x + laidOut.Glyphs[first].Column));
    svg += "\" y=\"";
    canvas_detail::AppendNumber(svg, baseline);
    svg += "\" font-family=\"";
    AppendFontFamily(svg, font.Name);
    svg += "\" font-size=\"" + std::to_string(face.PixelSize) + "\" fill=\"";
    canvas_detail::AppendColor(svg, font.Color);
    svg += "\" xml:space=\"preserve\">";
    for (std::size_t k = first; k < end; ++k) canvas_detail::AppendEscaped(svg, characters[k]);
    svg += "</text>\n";
    return;
  }

  // The glyphs as the bitmap's rasterizer gets them: hinted outlines at their columns.
  std::string path;
  const FT_Face ftFace = face.Face;
  static const FT_Outline_Funcs callbacks{TOutlineWriter::MoveTo, TOutlineWriter::LineTo,
                                          TOutlineWriter::ConicTo, TOutlineWriter::CubicTo, 0, 0};
  for (std::size_t k = first; k < end; ++k) {
    if (FT_Load_Glyph(ftFace, laidOut.Glyphs[k].Index, kLoadFlags) != 0 ||
        ftFace->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
      continue;
    TOutlineWriter writer{&path, static_cast<double>(x + laidOut.Glyphs[k].Column), baseline};
    FT_Outline_Decompose(&ftFace->glyph->outline, &callbacks, &writer);
  }
  if (path.empty()) return;
  svg += "<path d=\"" + path + "\" fill=\"";
  canvas_detail::AppendColor(svg, font.Color);
  // The title keeps the text for readers of the drawing.
  svg += "\"><title>";
  for (std::size_t k = first; k < end; ++k) canvas_detail::AppendEscaped(svg, characters[k]);
  svg += "</title></path>\n";
}
