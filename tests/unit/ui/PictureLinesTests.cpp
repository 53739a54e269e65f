// The lines the picture dialog writes: cut to 200 lines of 320 dots, each row's bytes with the
// leftmost dot in bit 0 and black set, the dots past the width white; and its progress.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ui/PictureLines.h"

namespace {

using Pixel = std::function<bool(int x, int y)>;

// A picture as the bitmap reader gives it (leftmost pixel in bit 7, black set); the bits past
// the width hold garbage when asked, as a careless reader might leave them.
TMonoBitmap Picture(int width, int height, const Pixel& black, bool garbagePadding = false) {
  TMonoBitmap b;
  b.Width = width;
  b.Height = height;
  const size_t bytes = size_t(width + 7) / 8;
  for (int y = 0; y < height; ++y) {
    std::string row(bytes, '\0');
    for (int x = 0; x < int(bytes * 8); ++x) {
      const bool set = x < width ? black(x, y) : garbagePadding;
      if (set) row[size_t(x / 8)] = char(uint8_t(row[size_t(x / 8)]) | (0x80u >> (x % 8)));
    }
    b.Rows.push_back(row);
  }
  return b;
}

bool Pattern(int x, int y) { return (x * 7 + y * 3) % 5 < 2; }

TEST(PictureLines, RowsBecomeDotLinesCutToTheGraphicsMemory) {
  struct Case {
    int width, height;
    bool garbage;
    size_t lines, bytes;
  } cases[] = {
      {1, 1, false, 1, 1},        {100, 10, false, 10, 13}, {400, 300, false, 200, 40},
      {320, 5, false, 5, 40},     {13, 4, true, 4, 2},      {330, 2, true, 2, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const auto lines = ui::PictureLines(Picture(c.width, c.height, Pattern, c.garbage));
    ASSERT_EQ(lines.size(), c.lines);
    for (size_t y = 0; y < lines.size(); ++y) {
      ASSERT_EQ(lines[y].size(), c.bytes);
      for (int d = 0; d < int(c.bytes * 8); ++d) {
        const bool dot = (uint8_t(lines[y][size_t(d / 8)]) >> (d % 8)) & 1;
        const bool want = d < c.width && d < 320 && Pattern(d, int(y));
        ASSERT_EQ(dot, want) << "line " << y << " dot " << d;
      }
    }
  }
}

TEST(PictureLines, ProgressRunsToAHundred) {
  EXPECT_EQ(ui::PictureProgress(0, 1), 100);
  EXPECT_EQ(ui::PictureProgress(0, 10), 0);
  EXPECT_EQ(ui::PictureProgress(4, 10), 44);
  EXPECT_EQ(ui::PictureProgress(9, 10), 100);
  EXPECT_EQ(ui::PictureProgress(199, 200), 100);
  EXPECT_EQ(ui::PictureLineNumber(0), 1);
}

}  // namespace
