// Bitmap files reduced to one bit per pixel (see MonoBitmap.h).
#include "engine/MonoBitmap.h"

#include <filesystem>
#include <fstream>

#include "platform/CodePage.h"
#include "link/DriverError.h"

namespace {

// Turns the bytes of a BMP file into rows of one bit per pixel, top row first, with a set bit for
// a dark pixel. Loading by name converts the name to a path, loading by path reads a bounded
// amount into memory, and both end in DecodeMonoBitmap. The decoder settles the header first, then
// the channel masks or palette, then the extent of the pixel data, and only then walks the pixels.
// A failed check throws EDriverError, so the caller never gets a partly filled bitmap.
constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kCoreHeaderSize = 12;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiBitfields = 3;
constexpr uint32_t kBiAlphaBitfields = 6;
// Line numbers of the graphics memory are 16-bit; wider pictures are cut to the print line
// anyway, this only keeps a damaged header from asking for absurd memory.
constexpr int64_t kMaxHeight = 65535;
constexpr int64_t kMaxWidth = 65535;

[[noreturn]] void Fail(const std::string& reason) {
  throw EDriverError(E_UNKNOWN, "Ошибка загрузки картинки: " + reason);
}

[[noreturn]] void Damaged() { Fail("файл повреждён или не является точечным рисунком"); }

class TReader {
 public:
  explicit TReader(const std::string& bytes) : bytes_(bytes) {}
  // Little-endian read of up to 4 bytes: 28 00 (hex) gives 40. The 64-bit offset keeps the bounds
  // test from wrapping for offsets built from 32-bit header fields.
  uint32_t U(uint64_t offset, int size) const {
    if (offset + uint64_t(size) > bytes_.size()) Damaged();
    uint32_t v = 0;
    for (int i = 0; i < size; ++i) v |= uint32_t(uint8_t(bytes_[size_t(offset) + i])) << (8 * i);
    return v;
  }
  int32_t S32(uint64_t offset) const { return int32_t(U(offset, 4)); }
  uint8_t Byte(uint64_t offset) const { return uint8_t(U(offset, 1)); }
  uint64_t Size() const { return bytes_.size(); }

 private:
  // Held by reference, so the string must outlive the reader.
  const std::string& bytes_;
};

struct TRgb {
  uint32_t R = 0, G = 0, B = 0;
};

// The weights add up to 1000, so brightness is compared with 128 without division: grey 127 is
// dark, grey 128 is not, pure red (76245) is dark and pure green (149685) is light.
bool IsDark(const TRgb& c) { return c.R * 299 + c.G * 587 + c.B * 114 < 128 * 1000; }

// A channel of a masked pixel scaled to 0..255.
uint32_t Channel(uint32_t pixel, uint32_t mask) {
  // Without a set bit the shift search below would never find its end; an absent channel counts as
  // 0.
  if (mask == 0) return 0;
  int shift = 0;
  while (((mask >> shift) & 1u) == 0) ++shift;
  // For mask 0x7C00 the shift is 10 and the maximum 31, so a value of 16 becomes 16 * 255 / 31 =
  // 131. 64 bits keep the product from overflowing with a wide mask.
  const uint64_t maxValue = uint64_t(mask) >> shift;
  const uint64_t value = (uint64_t(pixel) & mask) >> shift;
  return uint32_t(value * 255 / maxValue);
}

}  // namespace

TMonoBitmap DecodeMonoBitmap(const std::string& file) {
  const TReader r(file);
  if (file.size() > kMaxMonoBitmapFileSize) Fail("файл слишком велик");
  if (file.size() < kFileHeaderSize + kCoreHeaderSize || file[0] != 'B' || file[1] != 'M')
    Damaged();
  const uint64_t offBits = r.U(10, 4);
  const uint32_t headerSize = r.U(14, 4);
  int64_t width = 0, height = 0;
  uint32_t bitCount = 0, compression = kBiRgb, colorsUsed = 0;
  uint32_t paletteEntrySize = 4;
  bool topDown = false;
  if (headerSize == kCoreHeaderSize) {
    width = r.U(18, 2);
    height = r.U(20, 2);
    bitCount = r.U(24, 2);
    paletteEntrySize = 3;
  } else if (headerSize >= kInfoHeaderSize && headerSize <= 1024) {
    width = r.S32(18);
    height = r.S32(22);
    bitCount = r.U(28, 2);
    compression = r.U(30, 4);
    colorsUsed = r.U(46, 4);
    // A negative height marks rows stored top first. The 64-bit type makes the negation valid even
    // for the lowest 32-bit value.
    if (height < 0) {
      topDown = true;
      height = -height;
    }
  } else {
    Damaged();
  }
  if (width <= 0 || height <= 0 || width > kMaxWidth || height > kMaxHeight) Damaged();
  // A picture comes from anywhere: its size bounds the memory and the time it may cost.
  if (width * height > kMaxMonoBitmapPixels) Fail("рисунок слишком велик");

  uint32_t masks[3] = {0, 0, 0};
  uint64_t paletteOffset = kFileHeaderSize + headerSize;
  if (compression == kBiBitfields || compression == kBiAlphaBitfields) {
    if (bitCount != 16 && bitCount != 32) Damaged();
    // The masks follow a plain info header; the larger headers hold them inside.
    const uint64_t at = kFileHeaderSize + kInfoHeaderSize;
    // Both layouts put the red, green and blue masks at byte 54; an alpha mask is not read.
    for (int i = 0; i < 3; ++i) masks[i] = r.U(at + 4 * i, 4);
    if (headerSize == kInfoHeaderSize) paletteOffset += compression == kBiBitfields ? 12 : 16;
  } else if (compression != kBiRgb) {
    Fail("сжатые точечные рисунки не поддерживаются");
  } else if (bitCount == 16) {
    masks[0] = 0x7C00;
    masks[1] = 0x03E0;
    masks[2] = 0x001F;
  } else if (bitCount == 32) {
    masks[0] = 0x00FF0000;
    masks[1] = 0x0000FF00;
    masks[2] = 0x000000FF;
  }
  // From here on the shifts by bitCount and the division into bytes per pixel rely on one of these
  // six depths.
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 &&
      bitCount != 32)
    Fail("неподдерживаемое число бит на точку");

  std::vector<bool> darkIndex;
  if (bitCount <= 8) {
    const uint32_t maxColors = 1u << bitCount;
    // Zero means a full palette, for example 16 colours at 4 bits.
    const uint32_t count = colorsUsed == 0 ? maxColors : colorsUsed;
    if (count > maxColors) Damaged();
    for (uint32_t i = 0; i < count; ++i) {
      const uint64_t at = paletteOffset + uint64_t(i) * paletteEntrySize;
      TRgb c;
      c.B = r.Byte(at);
      c.G = r.Byte(at + 1);
      c.R = r.Byte(at + 2);
      darkIndex.push_back(IsDark(c));
    }
  }

  // File rows are padded to 4 bytes: 10 pixels at 24 bits take 30 bytes, and the stride is (240 +
  // 31) / 32 * 4 = 32.
  const uint64_t stride = ((uint64_t(width) * bitCount + 31) / 32) * 4;
  // offBits is compared with the size before the subtraction, which would otherwise wrap.
  if (offBits < kFileHeaderSize + headerSize || offBits > r.Size() ||
      stride * uint64_t(height) > r.Size() - offBits)
    Damaged();

  TMonoBitmap bitmap;
  bitmap.Width = int32_t(width);
  bitmap.Height = int32_t(height);
  // Output rows are padded only to a whole byte, and the spare low bits stay zero: 10 pixels take
  // 2 bytes.
  const size_t rowBytes = size_t((width + 7) / 8);
  bitmap.Rows.reserve(size_t(height));
  for (int64_t y = 0; y < height; ++y) {
    const int64_t fileRow = topDown ? y : height - 1 - y;
    const uint64_t base = offBits + uint64_t(fileRow) * stride;
    std::string row(rowBytes, '\0');
    for (int64_t x = 0; x < width; ++x) {
      bool dark = false;
      if (bitCount <= 8) {
        const uint64_t bit = uint64_t(x) * bitCount;
        const uint8_t byte = r.Byte(base + bit / 8);
        // The leftmost pixel sits in the high bits: at 4 bits, x = 0 shifts by 4 and x = 1 by 0.
        // The palette may be shorter than the depth allows, hence the check that follows.
        const uint32_t index = (byte >> (8 - bitCount - bit % 8)) & ((1u << bitCount) - 1);
        if (index >= darkIndex.size()) Damaged();
        dark = darkIndex[index];
      } else if (bitCount == 24) {
        const uint64_t at = base + uint64_t(x) * 3;
        dark = IsDark({r.Byte(at + 2), r.Byte(at + 1), r.Byte(at)});
      } else {
        const uint32_t pixel = r.U(base + uint64_t(x) * (bitCount / 8), int(bitCount / 8));
        dark = IsDark({Channel(pixel, masks[0]), Channel(pixel, masks[1]), Channel(pixel, masks[2])});
      }
      // Pixel 10 sets 0x20 in byte 1.
      if (dark) row[size_t(x / 8)] = char(uint8_t(row[size_t(x / 8)]) | (0x80u >> (x % 8)));
    }
    bitmap.Rows.push_back(std::move(row));
  }
  return bitmap;
}

TMonoBitmap LoadMonoBitmap(const std::string& fileName) {
#ifdef _WIN32
  return LoadMonoBitmap(std::filesystem::path(cp::Cp1251ToWide(fileName)));
#else
  return LoadMonoBitmap(std::filesystem::path(cp::Cp1251ToUtf8(fileName)));
#endif
}

TMonoBitmap LoadMonoBitmap(const std::filesystem::path& path) {
#ifdef _WIN32
  const std::string fileName = cp::WideToCp1251(path.wstring());
#else
  const std::string fileName = cp::Utf8ToCp1251(path.string());
#endif
  std::ifstream stream(path, std::ios::binary);
  if (!stream) Fail("не удалось открыть файл \"" + fileName + "\"");
  // Read no more than the limit allows (one byte over tells that the file is too large), so a
  // huge file or a device that never ends costs nothing.
  std::string bytes;
  char buffer[65536];
  // The last, short read sets the fail state yet still delivers bytes, so gcount decides whether
  // to go on, not the stream state.
  while (bytes.size() <= kMaxMonoBitmapFileSize &&
         stream.read(buffer, sizeof buffer).gcount() > 0)
    bytes.append(buffer, size_t(stream.gcount()));
  // Reaching the end sets only the eof and fail bits; bad means a real read error.
  if (stream.bad()) Fail("не удалось прочитать файл \"" + fileName + "\"");
  if (bytes.size() > kMaxMonoBitmapFileSize) Fail("файл \"" + fileName + "\" слишком велик");
  return DecodeMonoBitmap(bytes);
}
