#pragma once
// Bitmap files made by the tests: a picture given as a pixel rule, written with an info header
// at 1 bit per pixel (palette black and white in the order asked) or 24 bits per pixel in two
// colours of its own, bottom-up unless asked otherwise.
#include <cstdint>
#include <functional>
#include <string>

namespace testbmp {

using Pixel = std::function<bool(int x, int y)>;  // true for black, y = 0 the top row

inline void Put16(std::string& s, size_t at, uint32_t v) {
  s[at] = char(v & 0xFF);
  s[at + 1] = char((v >> 8) & 0xFF);
}
inline void Put32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = char((v >> (8 * i)) & 0xFF);
}

// dark and light are the 24-bit colours (0xRRGGBB) of black and white pixels.
inline std::string MakeBmp(int width, int height, int bits, const Pixel& black, bool topDown = false,
                           bool whiteFirst = false, uint32_t dark = 0x000000, uint32_t light = 0xFFFFFF) {
  const size_t stride = ((size_t(width) * bits + 31) / 32) * 4;
  const size_t palette = bits == 1 ? 8 : 0;
  const size_t off = 14 + 40 + palette;
  std::string f(off + stride * size_t(height), '\0');
  f[0] = 'B';
  f[1] = 'M';
  Put32(f, 2, uint32_t(f.size()));
  Put32(f, 10, uint32_t(off));
  Put32(f, 14, 40);
  Put32(f, 18, uint32_t(width));
  Put32(f, 22, uint32_t(topDown ? -height : height));
  Put16(f, 26, 1);
  Put16(f, 28, uint32_t(bits));
  if (bits == 1) {
    const uint32_t white = 0x00FFFFFF;
    Put32(f, 54, whiteFirst ? white : 0);
    Put32(f, 58, whiteFirst ? 0 : white);
  }
  for (int y = 0; y < height; ++y) {
    const size_t row = off + size_t(topDown ? y : height - 1 - y) * stride;
    for (int x = 0; x < width; ++x) {
      const bool b = black(x, y);
      if (bits == 1) {
        // Index 0 is black unless white comes first.
        const bool setBit = whiteFirst ? b : !b;
        if (setBit) f[row + size_t(x) / 8] = char(uint8_t(f[row + size_t(x) / 8]) | (0x80u >> (x % 8)));
      } else {
        const uint32_t c = b ? dark : light;
        f[row + size_t(x) * 3] = char(c & 0xFF);
        f[row + size_t(x) * 3 + 1] = char((c >> 8) & 0xFF);
        f[row + size_t(x) * 3 + 2] = char((c >> 16) & 0xFF);
      }
    }
  }
  return f;
}

// The 40-byte graphics line the register should hold for row y of a picture width dots wide:
// dot d (bit d mod 8 of byte d div 8) is pixel d - 8 * indent; nothing past the width.
inline std::string ExpectedLine(int width, int y, size_t indent, const Pixel& black) {
  std::string line(40, '\0');
  for (int d = 0; d < 320; ++d) {
    const int x = d - int(indent) * 8;
    if (x >= 0 && x < width && black(x, y)) line[size_t(d / 8)] = char(uint8_t(line[size_t(d / 8)]) | (1u << (d % 8)));
  }
  return line;
}

inline bool Pattern(int x, int y) { return (x * 7 + y * 3) % 5 < 2; }

}  // namespace testbmp
