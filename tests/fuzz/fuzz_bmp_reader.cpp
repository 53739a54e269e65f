// Arbitrary bytes as a bitmap file, as the picture dialog and the engine's picture load read
// one: the reader either gives a picture whose rows agree with its size, with the bits past
// the width white, or refuses with -8; it never reads outside the bytes it was given.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/MonoBitmap.h"
#include "link/DriverError.h"
#include "ui/PictureLines.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string file(reinterpret_cast<const char*>(data), size);
  TMonoBitmap b;
  try {
    b = DecodeMonoBitmap(file);
  } catch (const EDriverError& e) {
    if (e.Code != E_UNKNOWN) std::abort();
    return 0;
  }
  if (b.Width <= 0 || b.Height <= 0 || b.Rows.size() != size_t(b.Height)) std::abort();
  const size_t bytes = size_t(b.Width + 7) / 8;
  for (const std::string& row : b.Rows) {
    if (row.size() != bytes) std::abort();
    if (b.Width % 8 != 0 && (uint8_t(row.back()) & (0xFFu >> (b.Width % 8))) != 0) std::abort();
  }
  for (const std::string& line : ui::PictureLines(b))
    if (line.size() > 40) std::abort();
  return 0;
}
