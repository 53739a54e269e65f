// Property validation and parameter encoding: each input property goes through a validator of
// its range and an encoder into the bytes of the register protocol. A value that does not
// fit raises -9 naming the property, before any byte is sent.
#include <cinttypes>
#include <cmath>
#include <cstdio>

#include "engine/FiscalPrinter.h"
#include "link/DriverError.h"
#include "link/StringUtils.h"
#include "link/untUtil.h"
#include "platform/Text.h"

namespace {

// Largest count a 5-byte amount or quantity field holds.
constexpr int64_t MaxField5 = (int64_t(1) << 40) - 1;
constexpr int64_t MaxINN = 999999999999LL;

int32_t CheckRange(int32_t value, int32_t minimum, int32_t maximum, const char* name) {
  if (value < minimum || value > maximum) RaiseInvalidPropertyValue(name);
  return value;
}

// A decimal 64-bit integer with an optional sign; blanks around it are allowed.
bool TryParseInt64(const std::string& text, int64_t& result) {
  const std::optional<int64_t> value = str::ParseInt64(str::Trim(text, str::kBlanks));
  if (value) result = *value;
  return value.has_value();
}

// A floating count for a 5-byte field: finite and within 0..2^40-1 after rounding.
int64_t CountFor5Bytes(double count, const char* name) {
  if (!std::isfinite(count) || count < 0 || count > double(MaxField5) + 0.5)
    RaiseInvalidPropertyValue(name);
  const int64_t rounded = RoundValue(count);
  if (rounded > MaxField5) RaiseInvalidPropertyValue(name);
  return rounded;
}

}  // namespace

// ---- Range validators ---------------------------------------------------------------------

int32_t TFiscalPrinter::CheckTableNumber() { return CheckRange(TableNumber, 0, 255, "TableNumber"); }
int32_t TFiscalPrinter::CheckRowNumber() { return CheckRange(RowNumber, 0, 65535, "RowNumber"); }
int32_t TFiscalPrinter::CheckFieldNumber() { return CheckRange(FieldNumber, 0, 255, "FieldNumber"); }
int32_t TFiscalPrinter::CheckRegisterNumber() {
  return CheckRange(RegisterNumber, 0, 255, "RegisterNumber");
}
int32_t TFiscalPrinter::CheckBaudRate() { return CheckRange(BaudRate, 0, 9, "BaudRate"); }
int32_t TFiscalPrinter::CheckPortNumber() {
  // No lower bound: the low byte is what goes out, and callers send FFh this way.
  if (PortNumber > 32) RaiseInvalidPropertyValue("PortNumber");
  return PortNumber;
}
int32_t TFiscalPrinter::CheckDeviceCode() { return CheckRange(DeviceCode, 0, 255, "DeviceCode"); }
int32_t TFiscalPrinter::CheckRunningPeriod() {
  return CheckRange(RunningPeriod, 0, 255, "RunningPeriod");
}
int32_t TFiscalPrinter::CheckFontType() { return CheckRange(FontType, 0, 255, "FontType"); }
int32_t TFiscalPrinter::CheckPrintingAlignment() {
  return CheckRange(PrintingAlignment, 0, 255, "PrintingAlignment");
}
int32_t TFiscalPrinter::CheckSlipWidth() {
  return CheckRange(SlipDocumentWidth, 0, 65535, "SlipWidth");
}
int32_t TFiscalPrinter::CheckSlipLength() {
  return CheckRange(SlipDocumentLength, 0, 65535, "SlipLength");
}
int32_t TFiscalPrinter::CheckStringNumber() {
  return CheckRange(StringNumber, 0, 255, "StringNumber");
}
int32_t TFiscalPrinter::CheckOperationBlockFirstString() {
  return CheckRange(OperationBlockFirstString, 0, 255, "OperationBlockFirstString");
}
int32_t TFiscalPrinter::CheckTax1() { return CheckRange(Tax1, 0, 255, "Tax1"); }
int32_t TFiscalPrinter::CheckTax2() { return CheckRange(Tax2, 0, 255, "Tax2"); }
int32_t TFiscalPrinter::CheckTax3() { return CheckRange(Tax3, 0, 255, "Tax3"); }
int32_t TFiscalPrinter::CheckTax4() { return CheckRange(Tax4, 0, 255, "Tax4"); }
int32_t TFiscalPrinter::CheckLineNumber() { return CheckRange(LineNumber, 0, 65535, "LineNumber"); }
int32_t TFiscalPrinter::CheckCheckType() { return CheckRange(CheckType, 0, 255, "CheckType"); }
int32_t TFiscalPrinter::CheckDepartment() { return CheckRange(Department, 0, 255, "Department"); }
int32_t TFiscalPrinter::CheckDrawerNumber() {
  return CheckRange(DrawerNumber, 0, 255, "DrawerNumber");
}
int32_t TFiscalPrinter::CheckFirstSessionNumber() {
  return CheckRange(FirstSessionNumber, 0, 65535, "FirstSessionNumber");
}
int32_t TFiscalPrinter::CheckLastSessionNumber() {
  return CheckRange(LastSessionNumber, 0, 65535, "LastSessionNumber");
}

bool TFiscalPrinter::IsKPKNumberValid() const { return KPKNumber >= 0 && KPKNumber <= 16777215; }

int32_t TFiscalPrinter::InvalidPropertyValue(const std::string& propertyName) {
  try {
    RaiseInvalidPropertyValue(propertyName);
  } catch (const EDriverError& e) {
    ResultCode = e.Code;
    ResultCodeDescription = e.what();
  }
  return ResultCode;
}

void TFiscalPrinter::CheckInt64Range(const std::string& propertyName, int64_t maximum,
                                     int64_t minimum, int64_t value) {
  if (value < minimum || value > maximum) RaiseInvalidPropertyValue(propertyName);
}

// ---- Encoders -----------------------------------------------------------------------------

void TFiscalPrinter::SetPasswordValue(int32_t value) {
  Password = value;
  BinPassword = LongToBin(uint32_t(value));
}

std::string TFiscalPrinter::IntToBin(int64_t value, int width) { return ::IntToBin(value, width); }

std::string TFiscalPrinter::EncodeAmount(TMoney value, const std::string& propertyName) {
  // What fits no money unit of the register is refused before the unit is asked for.
  if (value < 0 || DivideRounded(value, MoneyScale) > MaxField5)
    RaiseInvalidPropertyValue(propertyName);
  const int64_t count = DivideRounded(value, GetSummFactor());
  CheckInt64Range(propertyName, MaxField5, 0, count);
  return IntToBin(count, 5);
}

std::string TFiscalPrinter::EncodeSumm1() {
  if (Summ1 < 0) RaiseInvalidPropertyValue("Summ1");
  return EncodeAmount(Summ1, "Summ1");
}

std::string TFiscalPrinter::EncodeSumm2() {
  if (Summ2 < 0) RaiseInvalidPropertyValue("Summ2");
  return EncodeAmount(Summ2, "Summ2");
}

std::string TFiscalPrinter::EncodeSumm3() {
  if (Summ3 < 0) RaiseInvalidPropertyValue("Summ3");
  return EncodeAmount(Summ3, "Summ3");
}

std::string TFiscalPrinter::EncodeSumm4() {
  if (Summ4 < 0) RaiseInvalidPropertyValue("Summ4");
  return EncodeAmount(Summ4, "Summ4");
}

std::string TFiscalPrinter::EncodePrice() { return EncodeAmount(Price, "Price"); }

std::string TFiscalPrinter::EncodeQuantity() {
  if (!std::isfinite(Quantity) || Quantity < 0) RaiseInvalidPropertyValue("Quantity");
  CountFor5Bytes(Quantity * 1000, "Quantity");  // the register's quantity unit is 1/1000
  const double count = Quantity * double(GetQuantityFactor());
  return IntToBin(CountFor5Bytes(count, "Quantity"), 5);
}

std::string TFiscalPrinter::EncodeDiscountOnCheck() {
  if (!std::isfinite(DiscountOnCheck) || std::fabs(DiscountOnCheck) > 100)
    RaiseInvalidPropertyValue("DiscountOnCheck");
  return IntToBin(RoundValue(DiscountOnCheck * 100), 2);
}

std::string TFiscalPrinter::EncodeReportType() const {
  return std::string(1, ReportType ? '\x01' : '\x00');
}

std::string TFiscalPrinter::EncodePrintFlags() const {
  uint8_t flags = 0;
  if (UseJournalRibbon) flags |= 0x01;
  if (UseReceiptRibbon) flags |= 0x02;
  if (UseSlipDocument) flags |= 0x04;
  return std::string(1, char(flags));
}

std::string TFiscalPrinter::EncodeText(const std::string& text, int width, int fixedBytes) {
  if (width < 0) width = 0;
  if (text.size() < size_t(width)) return PadOrCut(text, width);
  if (GetModelCode() == 1) return text.substr(0, size_t(width));
  // Whatever the text, the frame keeps within the 253 data bytes the register reads.
  const int room = 253 - fixedBytes;
  return room > 0 ? text.substr(0, size_t(room)) : std::string();
}

std::string TFiscalPrinter::EncodeStringForPrinting(int fixedBytes) {
  return EncodeText(DecodeCharRefs(StringForPrinting), 40, fixedBytes);
}

int64_t TFiscalPrinter::ParseSerialNumber() {
  int64_t value = 0;
  if (!TryParseInt64(SerialNumber, value)) RaiseInvalidPropertyValue("SerialNumber");
  return value;
}

int64_t TFiscalPrinter::ParseRNM() {
  int64_t value = 0;
  if (!TryParseInt64(RNM, value)) RaiseInvalidPropertyValue("RNM");
  return value;
}

int64_t TFiscalPrinter::GetINNValue() const {
  int64_t value = 0;
  return TryParseInt64(INN, value) && value >= 0 && value <= MaxINN ? value : 0;
}

std::string TFiscalPrinter::EncodeINN() {
  int64_t value = 0;
  if (!TryParseInt64(INN, value)) RaiseInvalidPropertyValue("INN");
  CheckInt64Range("INN", MaxINN, 0, value);
  return IntToBin(value, 6);
}

int64_t TFiscalPrinter::GetValueOfFieldInteger() const {
  int64_t value = 0;
  return TryParseInt64(ValueOfFieldString, value) ? value : 0;
}

void TFiscalPrinter::SetValueOfFieldInteger(int64_t value) {
  ValueOfFieldString = std::to_string(value);
}

void TFiscalPrinter::CheckFieldRange() {
  // A typing error must not write 0 into the register's table; only the empty text means 0.
  int64_t value = 0;
  if (!ValueOfFieldString.empty() && !TryParseInt64(ValueOfFieldString, value))
    RaiseInvalidPropertyValue("ValueOfFieldString");
  // The structure read last holds the field's full limits; the properties show 32 bits only.
  const int64_t minimum = FFieldCache.Valid ? FFieldCache.MinValue : int64_t(MINValueOfField);
  const int64_t maximum = FFieldCache.Valid ? FFieldCache.MaxValue : int64_t(MAXValueOfField);
  if (value < minimum || value > maximum) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "Неверное значение поля (%" PRId64 "). Допустимые значения: %" PRId64
                  "..%" PRId64,
                  value, minimum, maximum);
    RaiseError(E_INVALIDPARAM, text);
  }
}

void TFiscalPrinter::CacheFieldStruct(int64_t minValue, int64_t maxValue) {
  FFieldCache.Valid = true;
  FFieldCache.TableNumber = TableNumber;
  FFieldCache.FieldNumber = FieldNumber;
  FFieldCache.FieldName = FieldName;
  FFieldCache.FieldType = FieldType;
  FFieldCache.FieldSize = FieldSize;
  FFieldCache.MinValue = minValue;
  FFieldCache.MaxValue = maxValue;
}

bool TFiscalPrinter::RestoreCachedFieldStruct() {
  if (!FFieldCache.Valid || FFieldCache.TableNumber != TableNumber ||
      FFieldCache.FieldNumber != FieldNumber)
    return false;
  FieldName = FFieldCache.FieldName;
  FieldType = FFieldCache.FieldType;
  FieldSize = FFieldCache.FieldSize;
  MINValueOfField = int32_t(uint32_t(uint64_t(FFieldCache.MinValue)));
  MAXValueOfField = int32_t(uint32_t(uint64_t(FFieldCache.MaxValue)));
  return true;
}

std::string TFiscalPrinter::EncodeFieldValue() {
  if (FieldType) return PadOrCut(ValueOfFieldString, FieldSize);
  CheckFieldRange();
  return IntToBin(GetValueOfFieldInteger(), FieldSize);
}

std::string TFiscalPrinter::EncodeDate(TDateTime value, const std::string& propertyName) const {
  int year = 0, month = 0, day = 0;
  try {
    DecodeDate(value, year, month, day);
  } catch (const EDriverError&) {
    RaiseInvalidPropertyValue(propertyName);
  }
  std::string bytes;
  bytes += char(day);
  bytes += char(month);
  bytes += char(year % 100);
  return bytes;
}

std::string TFiscalPrinter::EncodeTime(TDateTime value, const std::string& propertyName) const {
  int hour = 0, minute = 0, second = 0, msec = 0;
  try {
    DecodeTime(value, hour, minute, second, msec);
  } catch (const EDriverError&) {
    RaiseInvalidPropertyValue(propertyName);
  }
  std::string bytes;
  bytes += char(hour);
  bytes += char(minute);
  bytes += char(second);
  return bytes;
}
