#pragma once
// The lines of a picture as the picture dialog writes them into the register's graphics
// memory: what it cuts, how a row of pixels becomes a line of dots, and the progress it shows.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/MonoBitmap.h"

namespace ui {

// The part of the graphics memory the dialog uses: lines and dots per line.
inline constexpr int32_t kPictureMaxLines = 200;
inline constexpr int32_t kPictureMaxDots = 320;

// The picture cut to at most 200 lines of at most 320 dots: for each row from the top,
// (w + 7) / 8 bytes for w the cut width, a set bit for a black dot, the leftmost dot in bit 0,
// and the bits past w clear (white).
std::vector<std::string> PictureLines(const TMonoBitmap& bitmap);

// The graphics line number under which line i (0 = the top row) is loaded, and the range the
// test print draws: the same numbers, 1..count, as the engine's own picture load uses.
inline int32_t PictureLineNumber(int32_t index) { return index + 1; }

// The progress bar after line i of count lines: i * 100 / (count - 1); 100 for one line.
int32_t PictureProgress(int32_t index, int32_t count);

}  // namespace ui
