#pragma once
// Byte helpers the engine's tests share: the data field of a sent frame, bytes as hex, and
// the padded print text.
#include <cstdio>
#include <string>

namespace tamok_test {

// The data field of a frame: STX, length and check byte dropped.
inline std::string DataOf(const std::string& frame) { return frame.substr(2, frame.size() - 3); }

// Bytes as upper-case hex pairs, one blank between them.
inline std::string HexOf(const std::string& bytes) {
  std::string hex;
  for (unsigned char c : bytes) {
    char pair[4];
    std::snprintf(pair, sizeof pair, hex.empty() ? "%02X" : " %02X", c);
    hex += pair;
  }
  return hex;
}

// The print text as it goes out: zero bytes up to 40.
inline std::string Text40(const std::string& text) {
  std::string t = text;
  t.resize(40, '\0');
  return t;
}

}  // namespace tamok_test
