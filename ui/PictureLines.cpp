#include "ui/PictureLines.h"

#include <algorithm>

namespace ui {

namespace {

uint8_t Reversed(uint8_t b) {
  b = uint8_t((b & 0xF0) >> 4 | (b & 0x0F) << 4);
  b = uint8_t((b & 0xCC) >> 2 | (b & 0x33) << 2);
  return uint8_t((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

}  // namespace

std::vector<std::string> PictureLines(const TMonoBitmap& bitmap) {
  const int32_t height = std::clamp<int32_t>(bitmap.Height, 0, kPictureMaxLines);
  const int32_t width = std::clamp<int32_t>(bitmap.Width, 0, kPictureMaxDots);
  const size_t bytes = size_t(width + 7) / 8;
  std::vector<std::string> lines;
  lines.reserve(size_t(height));
  for (int32_t y = 0; y < height && size_t(y) < bitmap.Rows.size(); ++y) {
    const std::string& row = bitmap.Rows[size_t(y)];
    std::string line(bytes, '\0');
    for (size_t i = 0; i < bytes && i < row.size(); ++i) line[i] = char(Reversed(uint8_t(row[i])));
    // Dots past the picture's width stay white, whatever the row held there.
    if (width % 8 != 0) line[bytes - 1] = char(uint8_t(line[bytes - 1]) & ((1u << (width % 8)) - 1));
    lines.push_back(std::move(line));
  }
  return lines;
}

int32_t PictureProgress(int32_t index, int32_t count) {
  if (count <= 1) return 100;
  return int32_t(int64_t(index) * 100 / (count - 1));
}

}  // namespace ui
