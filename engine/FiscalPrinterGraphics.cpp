// Graphics, barcodes and pictures: the graphics memory of numbered dot lines (loading and
// drawing), the dot line sent with the command, the register's own barcode, Code 128 drawn
// by the driver, and bitmap files loaded into the graphics memory.
#include <algorithm>
#include <memory>

#include "engine/Code128.h"
#include "engine/FiscalPrinter.h"
#include "engine/MonoBitmap.h"
#include "link/DriverError.h"
#include "link/untUtil.h"
#include "platform/Text.h"

namespace {

// One graphics line: 320 dots, 40 bytes.
constexpr size_t kLineBytes = 40;
constexpr int32_t kLineDots = 320;
// The register's barcode number fills five bytes.
constexpr uint64_t kMaxBarcodeNumber = (uint64_t(1) << 40) - 1;
// The font whose print width the barcode line takes.
constexpr int32_t kBarcodeFont = 1;

int32_t CheckRange(int32_t value, int32_t maximum, const char* name) {
  if (value < 0 || value > maximum) RaiseInvalidPropertyValue(name);
  return value;
}

std::string LineField(const std::string& data) {
  std::string field = data.substr(0, kLineBytes);
  field.resize(kLineBytes, '\0');
  return field;
}

// Decimal digits with blanks around them allowed (no sign); false for anything else or an
// overflow.
bool ParseBarcodeNumber(const std::string& text, uint64_t& value) {
  const std::string_view digits = str::Trim(text, str::kBlanks);
  if (digits.empty() || digits.front() < '0' || digits.front() > '9') return false;
  const std::optional<int64_t> number = str::ParseInt64(digits);
  if (number) value = uint64_t(*number);
  return number.has_value();
}

}  // namespace

// ---- Line commands --------------------------------------------------------------------------

int32_t TFiscalPrinter::LoadLineData() {
  return Checked([&] {
    std::string data = PasswordCommand(CMD_LOAD_LINE_DATA);
    data += IntToBin(CheckRange(LineNumber, 255, "LineNumber"), 1);
    data += LineField(LineData);
    return ExecuteCommand(data);
  });
}

int32_t TFiscalPrinter::Draw() {
  return Checked([&] {
    std::string data = PasswordCommand(CMD_DRAW);
    data += IntToBin(CheckRange(FirstLineNumber, 255, "FirstLineNumber"), 1);
    data += IntToBin(CheckRange(LastLineNumber, 255, "LastLineNumber"), 1);
    return ExecuteCommand(data);
  });
}

int32_t TFiscalPrinter::PrintBarCode() {
  return Checked([&] {
    // A number beyond five bytes would be cut into another barcode: refused like any text
    // that is no number.
    uint64_t number = 0;
    if (!ParseBarcodeNumber(BarCode, number) || number > kMaxBarcodeNumber)
      RaiseInvalidPropertyValue("Barcode");
    std::string data = PasswordCommand(CMD_PRINT_BARCODE);
    data += IntToBin(int64_t(number), 5);
    return ExecuteCommand(data);
  });
}

int32_t TFiscalPrinter::DrawEx() {
  return Checked([&] {
    std::string data = PasswordCommand(CMD_DRAW_EX);
    data += IntToBin(CheckRange(FirstLineNumber, 65535, "FirstLineNumber"), 2);
    data += IntToBin(CheckRange(LastLineNumber, 65535, "LastLineNumber"), 2);
    return ExecuteCommand(data);
  });
}

int32_t TFiscalPrinter::LoadLineDataEx() {
  return Checked([&] {
    std::string data = PasswordCommand(CMD_LOAD_LINE_DATA_EX);
    data += IntToBin(CheckRange(LineNumber, 65535, "LineNumber"), 2);
    data += LineField(LineData);
    return ExecuteCommand(data);
  });
}

int32_t TFiscalPrinter::PrintLine() {
  return Checked([&] {
    std::string data = PasswordCommand(CMD_PRINT_LINE);
    data += IntToBin(LineNumber & 0xFFFF, 2);
    data += LineSwapBytes ? ReverseBitsStr(LineData) : LineData;
    return ExecuteCommand(data);
  });
}

// ---- Composite operations -------------------------------------------------------------------

int32_t TFiscalPrinter::WideLoadLineData() {
  ClearResult();
  const std::string data = LineData;
  const int32_t first = LineNumber;
  const size_t pieces = data.empty() ? 1 : (data.size() + kLineBytes - 1) / kLineBytes;
  int32_t result = 0;
  for (size_t k = 0; k < pieces; ++k) {
    LineNumber = first + int32_t(k);
    LineData = data.substr(std::min(data.size(), k * kLineBytes), kLineBytes);
    result = LoadLineDataEx();
    if (result != 0) break;
  }
  LineData = data;
  LineNumber = first;
  return result;
}

int32_t TFiscalPrinter::PrintBarcodeLine() {
  return Checked([&] {
    FontType = kBarcodeFont;
    int32_t result = GetFontMetrics();
    if (result != 0) return result;
    TBarcodeRender& render = GetBarcodeRender();
    render.Text = BarCode;
    render.PrintWidth = PrintWidth;
    render.Render();
    LineSwapBytes = false;
    LineData = render.Data;
    return PrintLine();
  });
}

int32_t TFiscalPrinter::PrintBarcodeGraph() {
  return Checked([&]() -> int32_t {
    ClearResult();
    // The barcode goes into lines 1..n and those lines are drawn: loading 0..n-1 would draw
    // one line of whatever the memory held before.
    const int32_t n = LineNumber;
    if (n < 1 || n > 255) RaiseInvalidPropertyValue("LineNumber");
    TBarcodeRender& render = GetBarcodeRender();
    render.Text = BarCode;
    render.PrintWidth = kLineDots;
    render.Render();
    LineData = render.Data;
    for (int32_t i = 1; i <= n; ++i) {
      LineNumber = i;
      const int32_t result = LoadLineData();
      if (result != 0) return result;
    }
    FirstLineNumber = 1;
    LastLineNumber = n;
    return Draw();
  });
}

int32_t TFiscalPrinter::LoadImage() {
  return Checked([&]() -> int32_t {
    ClearResult();
    const TMonoBitmap bitmap = LoadMonoBitmap(FileName);
    std::unique_ptr<TProgressView> progress;
    FirstLineNumber = 1;
    LastLineNumber = bitmap.Height;
    // A narrower picture is centred on the 320-dot line in whole bytes.
    const size_t indent =
        CenterImage && bitmap.Width < kLineDots ? size_t((kLineDots - bitmap.Width) / 16) : 0;
    int32_t result = 0;
    for (int32_t row = 0; row < bitmap.Height; ++row) {
      LineNumber = row + 1;
      // Every pixel of the row is sent; the bits past the width are white.
      std::string line(indent, '\0');
      line += ReverseBitsStr(bitmap.Rows[size_t(row)]);
      LineData = line;
      result = LoadLineDataEx();
      if (result != 0) break;
      if (ShowProgress) {
        if (row == 0 && FProgressFactory) {
          progress = FProgressFactory();
          if (progress) progress->Show("Загрузка картинки", bitmap.Height);
        }
        if (progress) {
          progress->Step();
          if (progress->Cancelled()) {
            const bool stop = !FYesNoPrompt || FYesNoPrompt("Прервать выполнение ?", "Тамок");
            if (stop) RaiseDriverError(E_USERBREAK);
            progress->ClearCancel();
          }
        }
      }
    }
    return result;
  });
}

// ---- Barcode properties ---------------------------------------------------------------------

TBarcodeRender& TFiscalPrinter::GetBarcodeRender() {
  if (!FBarcodeRender) FBarcodeRender = std::make_shared<TBarcodeRender>();
  return *FBarcodeRender;
}

int32_t TFiscalPrinter::GetBarcodeType() { return GetBarcodeRender().BarcodeType; }
void TFiscalPrinter::SetBarcodeType(int32_t value) {
  GetBarcodeRender().BarcodeType = uint8_t(value & 0xFF);
}
int32_t TFiscalPrinter::GetBarWidth() { return GetBarcodeRender().BarWidth; }
void TFiscalPrinter::SetBarWidth(int32_t value) { GetBarcodeRender().BarWidth = value; }
int32_t TFiscalPrinter::GetBarcodeAlignment() { return GetBarcodeRender().Alignment; }
void TFiscalPrinter::SetBarcodeAlignment(int32_t value) { GetBarcodeRender().Alignment = value; }
std::string TFiscalPrinter::GetBarcodeTypes() const { return TBarcodeRender::GetTypeNames(); }
std::string TFiscalPrinter::GetBarcodeAlignments() const {
  return TBarcodeRender::GetAlignmentNames();
}
