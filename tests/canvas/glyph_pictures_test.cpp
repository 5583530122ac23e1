// The pixels of known texts, compared with pictures in glyphs.txt. Each picture shows one text
// drawn in red on a blue brush at the top-left corner (0, 0) of a white bitmap: '#' a glyph pixel,
// '+' the text's box, '.' an untouched pixel; its first row and column lie at "origin".
#include "canvas.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct TGlyphPicture {
  std::string Text;
  int Height = 0;
  int Left = 0, Top = 0;
  std::vector<std::string> Rows;
};

// The pictures of the fixture file, in its order.
std::vector<TGlyphPicture> ReadPictures(const std::string& fileName) {
  std::ifstream file(fileName);
  std::vector<TGlyphPicture> pictures;
  std::string line;
  while (std::getline(file, line)) {
    if (line.empty()) continue;
    if (line.starts_with("text \"")) {
      const std::size_t close = line.rfind('"');
      TGlyphPicture picture;
      picture.Text = line.substr(6, close - 6);
      std::istringstream rest(line.substr(close + 1));
      std::string heightWord, originWord;
      rest >> heightWord >> picture.Height >> originWord >> picture.Left >> picture.Top;
      pictures.push_back(picture);
    } else if (!pictures.empty()) {
      pictures.back().Rows.push_back(line);
    }
  }
  return pictures;
}

// The picture of text as the canvas draws it, over the same area as expected.
std::vector<std::string> Draw(const TGlyphPicture& expected) {
  const int width = static_cast<int>(expected.Rows.front().size());
  const int height = static_cast<int>(expected.Rows.size());
  // Margins show any pixel drawn outside the expected area.
  constexpr int margin = 40;
  TBitmap bitmap(width + 2 * margin, height + 2 * margin);
  TCanvas canvas(bitmap);
  canvas.SetPenColor(clWhite);
  canvas.SetBrushColor(clWhite);
  canvas.Rectangle(0, 0, bitmap.Width(), bitmap.Height());
  canvas.SetFont(TFont{.Name = "Times New Roman", .Height = expected.Height,
                       .Color = clRed});
  canvas.SetBrushColor(clBlue);
  const int x = margin - expected.Left, y = margin - expected.Top;
  canvas.TextOut(x, y, expected.Text);
  std::vector<std::string> rows;
  for (int row = 0; row < bitmap.Height(); ++row) {
    std::string line;
    for (int column = 0; column < bitmap.Width(); ++column) {
      const TColor pixel = bitmap.Pixel(column, row);
      line += pixel == clRed ? '#' : pixel == clBlue ? '+' : pixel == clWhite ? '.' : '?';
    }
    rows.push_back(line);
  }
  for (int row = 0; row < bitmap.Height(); ++row) {
    const bool inside = row >= margin && row < margin + height;
    const std::string& line = rows[row];
    const std::string outside =
        inside ? line.substr(0, margin) + line.substr(margin + width) : line;
    EXPECT_EQ(outside.find_first_not_of('.'), std::string::npos)
        << "a pixel outside the expected picture, in row " << row - margin + expected.Top;
  }
  std::vector<std::string> drawn;
  for (int row = margin; row < margin + height; ++row) drawn.push_back(rows[row].substr(margin, width));
  return drawn;
}

TEST(GlyphPictureTest, KnownTextsDrawAsRecorded) {
  const auto pictures = ReadPictures(CURVANA_CANVAS_TESTS_DIR "/glyphs.txt");
  ASSERT_GE(pictures.size(), 10u);
  for (const TGlyphPicture& expected : pictures) {
    SCOPED_TRACE(testing::Message() << '"' << expected.Text << "\" height " << expected.Height);
    const std::vector<std::string> drawn = Draw(expected);
    if (drawn == expected.Rows) continue;
    std::string both = "drawn, then expected:\n";
    for (std::size_t row = 0; row < drawn.size(); ++row)
      both += drawn[row] + "   " + expected.Rows[row] + "\n";
    ADD_FAILURE() << both;
  }
}

}  // namespace
