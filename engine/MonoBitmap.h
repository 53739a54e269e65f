#pragma once
// A Windows bitmap file reduced to one bit per pixel, for loading pictures into the
// register's graphics memory. Reads the file header and the core, info, V4 and V5 headers;
// 1, 4, 8, 16, 24 and 32 bits per pixel, uncompressed or with bit-field masks; bottom-up
// and top-down rows. A pixel is black when its colour is dark (luminance below one half), so
// a two-colour picture keeps its look whatever the order of its palette.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct TMonoBitmap {
  int32_t Width = 0;
  int32_t Height = 0;
  // Rows top first; each row holds (Width + 7) / 8 bytes, the leftmost pixel in bit 7 of the
  // first byte, a set bit for a black pixel; the bits past Width are clear (white).
  std::vector<std::string> Rows;
};

// Pictures come from outside: a file larger than this, or a picture of more pixels, is refused.
inline constexpr size_t kMaxMonoBitmapFileSize = 16u << 20;
inline constexpr int64_t kMaxMonoBitmapPixels = int64_t(1) << 24;

// The picture of a bitmap file's bytes; raises EDriverError -8 with the reason for anything
// that is no bitmap this reader understands, damaged or cut short.
TMonoBitmap DecodeMonoBitmap(const std::string& file);

// Reads the file (name in 1251) and decodes it; a file that cannot be read raises -8 too.
TMonoBitmap LoadMonoBitmap(const std::string& fileName);
TMonoBitmap LoadMonoBitmap(const std::filesystem::path& path);
