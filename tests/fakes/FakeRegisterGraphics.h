#pragma once
// The fake register's graphics commands: C0h and C4h store 40-byte lines in the graphics
// memory, C1h and C3h record the drawn ranges, C2h the barcode numbers and C5h the dot lines.
// Each answers with the operator number.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "fakes/FakeRegister.h"

namespace fakereg {

struct GraphicsState {
  // Line number to its 40 bytes, as loaded.
  std::map<int, std::string> Lines;
  // Line numbers in the order they were loaded.
  std::vector<int> Loads;
  // First and last line of every draw.
  std::vector<std::pair<int, int>> Draws;
  std::vector<uint64_t> Barcodes;
  // Line number and dots of every printed line.
  std::vector<std::pair<int, std::string>> PrintedLines;
  // Lines the memory holds (C0h reaches 0..255 of them, C4h all).
  int LineCount = 1200;
};

// The graphics state of the register (created by RegisterGraphicsCommands).
GraphicsState& Graphics(FakeRegister& reg);

}  // namespace fakereg
