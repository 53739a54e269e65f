#pragma once
// Code 128 as one raster line of dots: the barcode text is encoded in one code set, every
// module is widened to BarWidth dots, the barcode is placed on a line of PrintWidth dots and
// the line is packed eight dots to a byte, the leftmost dot in the lowest bit.
#include <cstdint>
#include <string>

enum TBarcodeAlignment : int32_t {
  baCenter = 0,
  baLeft = 1,
  baRight = 2,
};

class TBarcodeRender {
 public:
  TBarcodeRender() = default;

  // The barcode's content (1251 bytes).
  std::string Text;
  // Code set: 0 Code 128 A, 1 Code 128 B, 2 Code 128 C.
  uint8_t BarcodeType = 0;
  // Dots per module.
  int32_t BarWidth = 2;
  // Dots of the print line.
  int32_t PrintWidth = 0;
  int32_t Alignment = baCenter;

  // The line under construction, one byte per dot: 1 for a bar, anything else white.
  std::string Modules;
  // Dots of the scaled barcode before alignment.
  int32_t Width = 0;
  // The finished line, eight dots to a byte.
  std::string Data;

  // Fills Modules, Width and Data; raises EDriverError -8 with the reason on failure, and
  // Data then keeps what it held.
  void Render();

  // The bar/space widths of the symbols (start, values, check, stop) for Text in the code set
  // of BarcodeType; raises like Render.
  std::string Encode() const;

  // "Code128A", "Code128B", "Code128C"; "Неизвестный штрих-код" for any other type.
  static std::string GetTypeName(int32_t type);
  // The three type names joined by CR LF.
  static std::string GetTypeNames();
  static std::string GetAlignmentName(int32_t alignment);
  // The three alignment names joined by CR LF.
  static std::string GetAlignmentNames();
  // The width pattern of a symbol value 0..105 ("212222" for 0).
  static std::string GetPattern(int value);
  static const char* StopPattern();
  // Dots 1 (bar) and other values (white) packed eight to a byte, bit 0 leftmost.
  static std::string Pack(const std::string& dots);
};
