// Status queries and answer decoding: the register's answers become properties here.
//
// CheckAnswer hands the payload of every answer with error byte 0 to DecodeAnswer, which picks
// the decoder of the echoed command code. Each decoder checks the payload's length first and
// reads every field before it writes a single property, so a short or unusable answer (-7, or
// an amount whose money unit is unknown) leaves the properties exactly as they were.
#include <cinttypes>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <vector>

#include "engine/FiscalPrinter.h"
#include "link/DriverError.h"
#include "link/untUtil.h"

namespace {

enum : uint8_t {
  CMD_DAMP_REQUEST = 0x01,
  CMD_GET_DATA = 0x02,
  CMD_FISCALIZATION_LONG = 0x0D,
  CMD_GET_LONG_SERIAL = 0x0F,
  CMD_GET_EXCHANGE_PARAM = 0x15,
  CMD_PRINT_DOCUMENT_TITLE = 0x18,
  CMD_GET_CASH_REG = 0x1A,
  CMD_GET_OPERATION_REG = 0x1B,
  CMD_READ_TABLE = 0x1F,
  CMD_GET_FONT_METRICS = 0x26,
  CMD_OPEN_DRAWER = 0x28,
  CMD_GET_TABLE_STRUCT = 0x2D,
  CMD_GET_FIELD_STRUCT = 0x2E,
  CMD_CASH_INCOME = 0x50,
  CMD_CASH_OUTCOME = 0x51,
  CMD_GET_FM_RECORDS_SUM = 0x62,
  CMD_GET_LAST_FM_RECORD_DATE = 0x63,
  CMD_GET_RANGE_DATES = 0x64,
  CMD_FISCALIZATION = 0x65,
  CMD_FISCAL_REPORT_DATES = 0x66,
  CMD_FISCAL_REPORT_SESSIONS = 0x67,
  CMD_GET_FISCALIZATION_PARAMS = 0x69,
  CMD_OPEN_FISCAL_SLIP = 0x70,
  CMD_OPEN_STANDARD_FISCAL_SLIP = 0x71,
  CMD_SLIP_CLOSE_CHECK = 0x76,
  CMD_STANDARD_SLIP_CLOSE_CHECK = 0x77,
  CMD_CLOSE_CHECK = 0x85,
  CMD_SUBTOTAL = 0x89,
  CMD_CLOSE_CHECK_EX = 0x8E,
  CMD_GET_EKLZ_NUMBER = 0xAB,
  CMD_GET_EKLZ_CODE1 = 0xAD,
  CMD_GET_EKLZ_CODE2 = 0xAE,
  CMD_GET_EKLZ_VERSION = 0xB1,
  CMD_GET_EKLZ_DATA = 0xB3,
  CMD_GET_IBM_STATUS = 0xD0,
  CMD_GET_SHORT_IBM_STATUS = 0xD1,
  CMD_SCREEN = 0xF0,
  CMD_PRESENTER = 0xF1,
  CMD_GET_PRINTER_STATUS = 0xF9,
  CMD_PORT_CONTROL = 0xFD,
};

// Six bytes of hundredths that read 2^48 - 1 (all FFh) carry no value; an eight-byte total at
// or above it is no amount either.
constexpr uint64_t kNoAmount6 = (uint64_t(1) << 48) - 1;
// Money properties hold the amount times 10000: hundredths are worth 100.
constexpr int64_t kHundredth = MoneyScale / 100;
// The register's error "command not supported" stands for a model without known fonts.
constexpr int32_t kNoFontTables = 55;

// Read access to a payload with offsets from 0 at its first byte. The constructor checks the
// length; reads beyond the end give 0, so no field can reach outside the answer.
class TPayload {
 public:
  TPayload(const std::string& data, size_t minimum) : data_(data) {
    TFiscalPrinter::CheckAnswerLength(data, minimum);
  }

  size_t Size() const { return data_.size(); }

  uint8_t Byte(size_t offset) const {
    return offset < data_.size() ? uint8_t(data_[offset]) : uint8_t(0);
  }

  // count bytes, least significant first; at most the low eight bytes count.
  uint64_t Unsigned(size_t offset, size_t count) const {
    uint64_t value = 0;
    for (size_t i = count < 8 ? count : 8; i-- > 0;) value = (value << 8) | Byte(offset + i);
    return value;
  }
  uint16_t Word(size_t offset) const { return uint16_t(Unsigned(offset, 2)); }
  uint32_t Dword(size_t offset) const { return uint32_t(Unsigned(offset, 4)); }

  bool AllFF(size_t offset, size_t count) const {
    for (size_t i = 0; i < count; ++i)
      if (Byte(offset + i) != 0xFF) return false;
    return true;
  }

  // Day, month, year - 2000; a date that does not exist gives 0.
  TDateTime Date(size_t offset) const { return GetDate(Field(offset, 3), 1); }
  // Hour, minute, second; a time that does not exist gives 0.
  TDateTime Time(size_t offset) const { return GetTime(Field(offset, 3), 1); }
  TDateBytes Bytes3(size_t offset) const {
    return {Byte(offset), Byte(offset + 1), Byte(offset + 2)};
  }

  // Two characters shown as "c.c".
  std::string Version(size_t offset) const {
    std::string text;
    text += char(Byte(offset));
    text += '.';
    text += char(Byte(offset + 1));
    return text;
  }

  // Up to count bytes (all that remain by default), cut at the first zero byte.
  std::string Text(size_t offset, size_t count = std::string::npos) const {
    std::string text = Field(offset, count);
    const size_t zero = text.find('\0');
    if (zero != std::string::npos) text.resize(zero);
    return text;
  }

  // A name field of the register's tables: the text without its trailing blanks.
  std::string Name(size_t offset, size_t count) const {
    std::string text = Text(offset, count);
    const size_t last = text.find_last_not_of(' ');
    text.resize(last == std::string::npos ? 0 : last + 1);
    return text;
  }

  std::string Field(size_t offset, size_t count) const {
    return offset < data_.size() ? data_.substr(offset, count) : std::string();
  }

 private:
  const std::string& data_;
};

std::string Decimal(uint64_t value) { return std::to_string(value); }

// The value with at least `digits` digits (leading zeros).
std::string ZeroPadded(uint64_t value, int digits) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*" PRIu64, digits, value);
  return text;
}

// Identity numbers the register has not been given yet are all FFh: no text at all.
std::string LongNumberText(const TPayload& p, size_t offset, size_t count, int digits) {
  if (p.AllFF(offset, count)) return std::string();
  return ZeroPadded(p.Unsigned(offset, count), digits);
}

// Hundredths of six or eight bytes; "no value" reads as 0.
TMoney Hundredths6or8(const TPayload& p, size_t offset, size_t count) {
  const uint64_t value = p.Unsigned(offset, count);
  return value >= kNoAmount6 ? 0 : TMoney(value) * kHundredth;
}

TMoney Hundredths(const TPayload& p, size_t offset, size_t count) {
  return TMoney(p.Unsigned(offset, count)) * kHundredth;
}

// A count of the register's money unit. Without a known unit the amount cannot be told: the
// answer is refused rather than shown as a wrong sum.
TMoney MoneyUnits(const TFiscalPrinter& e, const TPayload& p, size_t offset, size_t count) {
  if (e.FSummFactor == 0) throw std::runtime_error("SummFactor = 0");
  return TMoney(p.Unsigned(offset, count)) * e.FSummFactor;
}

// A limit of a number field kept in 64 bits; an unsigned 8-byte value beyond the signed range
// is held at its greatest value.
int64_t FieldLimit(const TPayload& p, size_t offset, size_t count) {
  const uint64_t value = p.Unsigned(offset, count);
  return value > uint64_t(std::numeric_limits<int64_t>::max())
             ? std::numeric_limits<int64_t>::max()
             : int64_t(value);
}

// The low 32 bits, as the 32-bit properties show a limit.
int32_t Low32(int64_t value) { return int32_t(uint32_t(uint64_t(value))); }

// ---- Status --------------------------------------------------------------------------------

// Short status, 10h.
void DecodeShortECRStatus(TFiscalPrinter& e, const std::string& data) {
  const TPayload p(data, 10);
  e.OperatorNumber = p.Byte(0);
  e.SetECRFlags(p.Word(1));
  e.SetECRMode(p.Byte(3));
  e.ECRAdvancedMode = p.Byte(4);
  // Older firmware answers without the high byte of the operation count.
  const int32_t high = p.Size() > 10 ? p.Byte(10) : 0;
  e.QuantityOfOperations = (high << 8) | p.Byte(5);
  e.BatteryVoltage = double(RoundValue(p.Byte(6) / 255.0 * 100 * 5)) / 100;
  e.PowerSourceVoltage = double(RoundValue(p.Byte(7) * 24 / 216.0 * 100)) / 100;
  e.FMResultCode = p.Byte(8);
  e.EKLZResultCode = p.Byte(9);
}

// Full status, 11h.
void DecodeECRStatus(TFiscalPrinter& e, const std::string& data) {
  const TPayload p(data, 46);
  e.OperatorNumber = p.Byte(0);
  e.ECRSoftVersion = p.Version(1);
  e.ECRBuild = p.Word(3);
  e.ECRSoftDate = p.Date(5);
  e.FFirmwareDate = p.Bytes3(5);
  e.LogicalNumber = p.Byte(8);
  e.DocumentNumber = p.Word(9);
  e.SetECRFlags(p.Word(11));
  e.SetECRMode(p.Byte(13));
  e.ECRAdvancedMode = p.Byte(14);
  e.PortNumber = p.Byte(15);
  e.FMSoftVersion = p.Version(16);
  e.FMBuild = p.Word(18);
  e.FMSoftDate = p.Date(20);
  e.Date = p.Date(23);
  e.Time = p.Time(26);
  e.SetFMFlags(p.Byte(29));
  e.FSerialNumberValue = p.Dword(30);
  e.SerialNumber =
      e.FSerialNumberValue == 0xFFFFFFFFu ? std::string() : Decimal(e.FSerialNumberValue);
  e.SessionNumber = p.Word(34);
  e.FreeRecordInFM = p.Word(36);
  e.RegistrationNumber = p.Byte(38);
  e.FreeRegistration = p.Byte(39);
  e.FINNValue = int64_t(p.Unsigned(40, 6));
  e.INN = Int64ToStr12(e.FINNValue);
  e.FFullStatusRead = true;
}

// Device type, FCh.
void DecodeDeviceMetrics(TFiscalPrinter& e, const std::string& data) {
  const TPayload p(data, 6);
  e.UMajorType = p.Byte(0);
  e.UMinorType = p.Byte(1);
  e.UMajorProtocolVersion = p.Byte(2);
  e.UMinorProtocolVersion = p.Byte(3);
  e.UModel = p.Byte(4);
  e.UCodePage = p.Byte(5);
  e.UDescription = p.Text(6, 255);
  e.FModelCode = GetModelIndex(e.UModel, e.UMajorType, e.UMinorType, e.UMinorProtocolVersion,
                               e.UMajorProtocolVersion);
  e.FQuantityFactor = 1000;
  e.FDeviceTypeRead = true;
}

void SetIBMStatusBytes(TFiscalPrinter& e, const TPayload& p, size_t offset) {
  e.IBMStatusByte1 = p.Byte(offset);
  e.IBMStatusByte2 = p.Byte(offset + 1);
  e.IBMStatusByte3 = p.Byte(offset + 2);
  e.IBMStatusByte4 = p.Byte(offset + 3);
  e.IBMStatusByte5 = p.Byte(offset + 4);
  e.IBMStatusByte6 = p.Byte(offset + 5);
  e.IBMStatusByte7 = p.Byte(offset + 6);
  e.IBMStatusByte8 = p.Byte(offset + 7);
}

// Long IBM status, D0h.
void DecodeIBMStatus(TFiscalPrinter& e, const std::string& data) {
  const TPayload p(data, 42);
  e.OperatorNumber = p.Byte(0);
  e.Date = p.Date(1);
  e.Time = p.Time(4);
  e.SessionNumber = p.Word(7);
  e.IBMDocumentNumber = int32_t(p.Dword(9));
  e.IBMLastSaleReceiptNumber = p.Word(13);
  e.IBMLastBuyReceiptNumber = p.Word(15);
  e.IBMLastReturnSaleReceiptNumber = p.Word(17);
  e.IBMLastReturnBuyReceiptNumber = p.Word(19);
  e.IBMSessionDay = p.Byte(21);
  e.IBMSessionMonth = p.Byte(22);
  e.IBMSessionYear = p.Byte(23);
  e.IBMSessionHour = p.Byte(24);
  e.IBMSessionMin = p.Byte(25);
  e.IBMSessionSec = p.Byte(26);
  e.Summ1 = Hundredths(p, 27, 6);
  SetIBMStatusBytes(e, p, 33);
  e.IBMFlags = p.Byte(41);
}

// Short IBM status, D1h.
void DecodeShortIBMStatus(TFiscalPrinter& e, const std::string& data) {
  const TPayload p(data, 10);
  e.OperatorNumber = p.Byte(0);
  SetIBMStatusBytes(e, p, 1);
  e.IBMFlags = p.Byte(9);
}

// Printer status, F9h: the operator and the printer's status byte.
void DecodePrinterStatus(TFiscalPrinter& e, const std::string& data) {
  const TPayload p(data, 2);
  e.OperatorNumber = p.Byte(0);
  e.PrinterStatus = p.Byte(1);
}

void DecodeFontMetrics(TFiscalPrinter& e, const std::string& data) {
  const TPayload p(data, 5);
  e.PrintWidth = p.Word(0);
  e.CharWidth = p.Byte(2);
  e.CharHeight = p.Byte(3);
  e.FontCount = p.Byte(4);
}

// ---- Service, tables and registers ---------------------------------------------------------

void DecodeDataBlockNumber(TFiscalPrinter& e, const std::string& data) {
  const TPayload p(data, 2);
  e.DataBlockNumber = p.Word(0);
}

void DecodeDataBlock(TFiscalPrinter& e, const std::string& data) {
  const TPayload p(data, 35);
  e.DeviceCode = p.Byte(0);
  e.DataBlockNumber = p.Word(1);
  e.DataBlock = p.Field(3, 32);
}

// Fiscalization (0Dh, 65h).
void DecodeFiscalization(TFiscalPrinter& e, const std::string& data) {
  const TPayload p(data, 7);
  e.RegistrationNumber = p.Byte(0);
  e.FreeRegistration = p.Byte(1);
  e.SessionNumber = p.Word(2);
  e.Date = p.Date(4);
}

void DecodeLongSerialAndRNM(TFiscalPrinter& e, const std::string& data) {
  const TPayload p(data, 15);
  e.OperatorNumber = p.Byte(0);
  e.SerialNumber = LongNumberText(p, 1, 7, 14);
  e.RNM = LongNumberText(p, 8, 7, 14);
}

void DecodeExchangeParam(TFiscalPrinter& e, const std::string& data) {
  const TPayload p(data, 2);
  e.BaudRate = p.Byte(0);
  e.Timeout = DecodeTimeoutByte(p.Byte(1));
}

void DecodeOperatorAndDocument(TFiscalPrinter& e, const std::string& data) {
  const TPayload p(data, 3);
  e.OperatorNumber = p.Byte(0);
  e.DocumentNumber = p.Word(1);
}

void DecodeCashRegister(TFiscalPrinter& e, const std::string& data) {
  const TPayload p(data, 7);
  const TMoney contents = MoneyUnits(e, p, 1, 6);
  e.OperatorNumber = p.Byte(0);
  e.ContentsOfCashRegister = contents;
}

void DecodeOperationRegister(TFiscalPrinter& e, const std::string& data) {
  const TPayload p(data, 3);
  e.OperatorNumber = p.Byte(0);
  e.ContentsOfOperationRegister = p.Word(1);
}

// A value of the register's tables, by the structure in force (FieldType, FieldSize).
void DecodeTableValue(TFiscalPrinter& e, const std::string& data) {
  const size_t size = e.FieldSize > 0 ? size_t(e.FieldSize) : 0;
  const TPayload p(data, size);
  e.ValueOfFieldString = e.FieldType ? p.Text(0, size) : Decimal(p.Unsigned(0, size));
}

void DecodeOperatorNumber(TFiscalPrinter& e, const std::string& data) {
  const TPayload p(data, 1);
  e.OperatorNumber = p.Byte(0);
}

void DecodeTableStruct(TFiscalPrinter& e, const std::string& data) {
  const TPayload p(data, 43);
  e.TableName = p.Name(0, 40);
  e.RowNumber = p.Word(40);
  e.FieldNumber = p.Byte(42);
}

void DecodeFieldStruct(TFiscalPrinter& e, const std::string& data) {
  // The limits of a number field follow in FieldSize bytes each: without them the field's
  // range would read 0..0 and every later write of it would be refused.
  const TPayload head(data, 42);
  const bool text = head.Byte(40) != 0;
  const size_t size = head.Byte(41);
  const TPayload p(data, text ? 42 : 42 + 2 * size);
  e.FieldName = p.Name(0, 40);
  e.FieldType = text;
  e.FieldSize = int32_t(size);
  int64_t minimum = 0;
  int64_t maximum = 0;
  if (!text) {
    minimum = FieldLimit(p, 42, size);
    maximum = FieldLimit(p, 42 + size, size);
    e.MINValueOfField = Low32(minimum);
    e.MAXValueOfField = Low32(maximum);
  }
  e.CacheFieldStruct(minimum, maximum);
}

// ---- Fiscal memory -------------------------------------------------------------------------

void DecodeFMRecordsSum(TFiscalPrinter& e, const std::string& data) {
  const TPayload p(data, 27);
  e.OperatorNumber = p.Byte(0);
  e.Summ1 = Hundredths6or8(p, 1, 8);
  e.Summ2 = Hundredths6or8(p, 9, 6);
  e.Summ3 = Hundredths6or8(p, 15, 6);
  e.Summ4 = Hundredths6or8(p, 21, 6);
}

void DecodeLastFMRecordDate(TFiscalPrinter& e, const std::string& data) {
  const TPayload p(data, 5);
  e.OperatorNumber = p.Byte(0);
  e.TypeOfLastEntryFM = p.Byte(1) != 0;
  e.Date = p.Date(2);
}

// Range of dates and sessions (64h) and the fiscal reports over a range (66h, 67h).
void DecodeDatesAndSessions(TFiscalPrinter& e, const std::string& data) {
  const TPayload p(data, 10);
  e.FirstSessionDate = p.Bytes3(0);
  e.LastSessionDate = p.Bytes3(3);
  e.FirstSessionNumber = p.Word(6);
  e.LastSessionNumber = p.Word(8);
}

void DecodeFiscalizationParameters(TFiscalPrinter& e, const std::string& data) {
  const TPayload p(data, 20);
  // The tax inspector's password is shown, yet the commands keep the caller's own password:
  // BinPassword is left as it was.
  e.Password = int32_t(p.Dword(0));
  e.RNM = LongNumberText(p, 4, 5, 10);
  e.INN = Int64ToStr12(int64_t(p.Unsigned(9, 6)));
  e.SessionNumber = p.Word(15);
  e.Date = p.Date(17);
}

// ---- Receipts ------------------------------------------------------------------------------

void DecodeChange(TFiscalPrinter& e, const std::string& data) {
  const TPayload p(data, 6);
  const TMoney change = MoneyUnits(e, p, 1, 5);
  e.OperatorNumber = p.Byte(0);
  e.Change = change;
}

void DecodeSubTotal(TFiscalPrinter& e, const std::string& data) {
  const TPayload p(data, 6);
  const TMoney subtotal = MoneyUnits(e, p, 1, 5);
  e.OperatorNumber = p.Byte(0);
  e.Summ1 = subtotal;
}

// ---- EKLZ ----------------------------------------------------------------------------------

void DecodeEKLZNumber(TFiscalPrinter& e, const std::string& data) {
  const TPayload p(data, 5);
  e.EKLZNumber = Decimal(p.Unsigned(0, 5));
}

void DecodeEKLZCode1(TFiscalPrinter& e, const std::string& data) {
  const TPayload p(data, 20);
  e.LastKPKDocumentResult = Hundredths(p, 0, 5);
  // Kept as day, hour, minute, month, year - 2000; the answer gives year, month, day, hour,
  // minute.
  e.LastKPKDateTime = {p.Byte(7), p.Byte(8), p.Byte(9), p.Byte(6), p.Byte(5)};
  e.LastKPKNumber = int32_t(p.Dword(10));
  e.EKLZNumber = Decimal(p.Unsigned(14, 5));
  e.EKLZFlags = p.Byte(19);
}

void DecodeEKLZCode2(TFiscalPrinter& e, const std::string& data) {
  const TPayload p(data, 26);
  e.SessionNumber = p.Word(0);
  e.Summ1 = Hundredths(p, 2, 6);
  e.Summ2 = Hundredths(p, 8, 6);
  e.Summ3 = Hundredths(p, 14, 6);
  e.Summ4 = Hundredths(p, 20, 6);
}

void DecodeEKLZVersion(TFiscalPrinter& e, const std::string& data) {
  const TPayload p(data, 18);
  e.EKLZVersion = p.Text(0);
}

void DecodeEKLZData(TFiscalPrinter& e, const std::string& data) {
  TFiscalPrinter::CheckAnswerLength(data, 1);
  e.EKLZData = data;
}

// The EKLZ reports B4h..BBh answer with a line of text.
void DecodeEKLZReportText(TFiscalPrinter& e, const std::string& data) {
  const TPayload p(data, 16);
  e.UDescription = p.Text(0);
}

// Port control: the answer is checked, no property shows it.
void DecodePortControl(TFiscalPrinter&, const std::string& data) {
  TFiscalPrinter::CheckAnswerLength(data, 1);
}

// Commands whose answer is the operator number alone; an empty answer is accepted.
bool IsOperatorNumberCode(uint8_t code) {
  switch (code) {
    case 0x12: case 0x13: case 0x17: case 0x19: case 0x25: case 0x29: case 0x2A: case 0x2B:
    case 0x2C: case 0x2F: case 0xB0:
      return true;
    default:
      break;
  }
  return (code >= 0x40 && code <= 0x43) || (code >= 0x72 && code <= 0x75) ||
         (code >= 0x78 && code <= 0x7E) || (code >= 0x80 && code <= 0x84) ||
         (code >= 0x86 && code <= 0x88) || (code >= 0x8A && code <= 0x8D) ||
         (code >= 0xC0 && code <= 0xC5) || (code >= 0xE0 && code <= 0xE4);
}

using TDecoder = void (*)(TFiscalPrinter&, const std::string&);

TDecoder DecoderOf(uint8_t code) {
  switch (code) {
    case CMD_GET_SHORT_STATUS: return DecodeShortECRStatus;
    case CMD_GET_STATUS: return DecodeECRStatus;
    case CMD_GET_DEVICE_METRICS: return DecodeDeviceMetrics;
    case CMD_GET_IBM_STATUS: return DecodeIBMStatus;
    case CMD_GET_SHORT_IBM_STATUS: return DecodeShortIBMStatus;
    case CMD_GET_PRINTER_STATUS: return DecodePrinterStatus;
    case CMD_GET_FONT_METRICS: return DecodeFontMetrics;
    case CMD_DAMP_REQUEST: return DecodeDataBlockNumber;
    case CMD_GET_DATA: return DecodeDataBlock;
    case CMD_FISCALIZATION_LONG:
    case CMD_FISCALIZATION: return DecodeFiscalization;
    case CMD_GET_LONG_SERIAL: return DecodeLongSerialAndRNM;
    case CMD_GET_EXCHANGE_PARAM: return DecodeExchangeParam;
    case CMD_PRINT_DOCUMENT_TITLE:
    case CMD_CASH_INCOME:
    case CMD_CASH_OUTCOME:
    case CMD_OPEN_FISCAL_SLIP:
    case CMD_OPEN_STANDARD_FISCAL_SLIP: return DecodeOperatorAndDocument;
    case CMD_GET_CASH_REG: return DecodeCashRegister;
    case CMD_GET_OPERATION_REG: return DecodeOperationRegister;
    case CMD_READ_TABLE: return DecodeTableValue;
    case CMD_OPEN_DRAWER:
    case CMD_SCREEN:
    case CMD_PRESENTER: return DecodeOperatorNumber;
    case CMD_GET_TABLE_STRUCT: return DecodeTableStruct;
    case CMD_GET_FIELD_STRUCT: return DecodeFieldStruct;
    case CMD_GET_FM_RECORDS_SUM: return DecodeFMRecordsSum;
    case CMD_GET_LAST_FM_RECORD_DATE: return DecodeLastFMRecordDate;
    case CMD_GET_RANGE_DATES:
    case CMD_FISCAL_REPORT_DATES:
    case CMD_FISCAL_REPORT_SESSIONS: return DecodeDatesAndSessions;
    case CMD_GET_FISCALIZATION_PARAMS: return DecodeFiscalizationParameters;
    case CMD_SLIP_CLOSE_CHECK:
    case CMD_STANDARD_SLIP_CLOSE_CHECK:
    case CMD_CLOSE_CHECK:
    case CMD_CLOSE_CHECK_EX: return DecodeChange;
    case CMD_SUBTOTAL: return DecodeSubTotal;
    case CMD_GET_EKLZ_NUMBER: return DecodeEKLZNumber;
    case CMD_GET_EKLZ_CODE1: return DecodeEKLZCode1;
    case CMD_GET_EKLZ_CODE2: return DecodeEKLZCode2;
    case CMD_GET_EKLZ_VERSION: return DecodeEKLZVersion;
    case CMD_GET_EKLZ_DATA: return DecodeEKLZData;
    case CMD_PORT_CONTROL: return DecodePortControl;
    default:
      break;
  }
  if (code >= 0xB4 && code <= 0xBB) return DecodeEKLZReportText;
  return nullptr;
}

// ---- Font metrics from the built-in tables -------------------------------------------------

struct TFontRow {
  int32_t PrintWidth;
  int32_t CharWidth;
  int32_t CharHeight;
};
using TFontTable = std::vector<TFontRow>;

// The seven fonts of the thermal models: the narrow variant when the register's setting is
// non-zero, the tall one when it is 0. Font 5 may have a print width of its own.
TFontTable SevenFonts(bool narrow, int32_t width, int32_t font5Width) {
  if (narrow)
    return {{width, 12, 12}, {width, 24, 22}, {width, 12, 12}, {width, 24, 25},
            {font5Width, 10, 19}, {width, 12, 12}, {width, 12, 12}};
  return {{width, 12, 25}, {width, 24, 45}, {width, 12, 12}, {width, 24, 25},
          {font5Width, 10, 19}, {width, 12, 25}, {width, 12, 25}};
}

int32_t HalfRounded(int64_t value) { return int32_t(RoundValue(double(value) / 2)); }

}  // namespace

void TFiscalPrinter::DecodeAnswer(uint8_t code, const std::string& payload) {
  if (const TDecoder decoder = DecoderOf(code)) {
    decoder(*this, payload);
    return;
  }
  if (IsOperatorNumberCode(code) && !payload.empty()) OperatorNumber = uint8_t(payload[0]);
}

// ---- Status commands ---------------------------------------------------------------------------

int32_t TFiscalPrinter::GetShortECRStatus() {
  return ExecuteCommand(PasswordCommand(CMD_GET_SHORT_STATUS));
}

int32_t TFiscalPrinter::GetECRStatus() { return ExecuteCommand(PasswordCommand(CMD_GET_STATUS)); }

int32_t TFiscalPrinter::GetDeviceMetrics() {
  // The device type is asked for before any password is known to be right: it carries none.
  return ExecuteCommand(std::string(1, char(CMD_GET_DEVICE_METRICS)));
}

int32_t TFiscalPrinter::GetECRPrinterStatus() {
  return ExecuteCommand(PasswordCommand(CMD_GET_PRINTER_STATUS));
}

int32_t TFiscalPrinter::GetIBMStatus() { return ExecuteCommand(PasswordCommand(CMD_GET_IBM_STATUS)); }

int32_t TFiscalPrinter::GetShortIBMStatus() {
  return ExecuteCommand(PasswordCommand(CMD_GET_SHORT_IBM_STATUS));
}

// ---- Font metrics ------------------------------------------------------------------------------

int32_t TFiscalPrinter::GetFontMetrics() {
  return Checked([&]() -> int32_t {
    ClearResult();
    const int32_t fontType = CheckFontType();
    if (!FDeviceTypeRead) {
      const int32_t result = GetDeviceMetrics();
      if (result != 0) return result;
    }
    // Protocol 1.5 and later answer the metrics themselves.
    if (UMajorProtocolVersion >= 2 || (UMajorProtocolVersion == 1 && UMinorProtocolVersion >= 5)) {
      std::string data = PasswordCommand(CMD_GET_FONT_METRICS);
      data += char(uint8_t(fontType));
      return ExecuteCommand(data);
    }

    // Older firmware: the metrics are the model's, some of them set by a byte of table 1.
    int32_t result = 0;
    const auto readSetting = [&](int32_t field, int32_t& value) {
      TableNumber = 1;
      RowNumber = 1;
      FieldNumber = field;
      FieldSize = 1;
      FieldType = false;
      result = ReadTable2();
      if (result == 0) value = int32_t(GetValueOfFieldInteger());
      return result == 0;
    };

    TFontTable table;
    int32_t value = 0;
    switch (FModelCode & 0x7F) {
      case 1:
        table = {{432, 12, 25}, {432, 24, 45}};
        break;
      case 2: case 3: case 4: case 6: case 12: case 15: {
        int32_t field = 0;
        if (UseJournalRibbon) field = 31;
        else if (UseReceiptRibbon) field = 32;
        else return InvalidPropertyValue("TapeType");
        if (!readSetting(field, value)) return result;
        table = SevenFonts(value != 0, 432, 400);
        break;
      }
      case 7: case 8:
        if (!readSetting(36, value)) return result;
        table = {{360, 9, 9}, {360, 18, 9}, {360, 9, 9}, {360, 18, 9},
                 {360, 11, 9}, {360, 22, 9}, {360, 7, 9}};
        for (TFontRow& row : table) row.CharHeight += HalfRounded(value);
        break;
      case 9:
        if (!readSetting(25, value)) return result;
        table = SevenFonts(value != 0, 384, 384);
        break;
      case 10:
        if (!readSetting(25, value)) return result;
        table = SevenFonts(value != 0, 600, 600);
        break;
      case 11:
        if (!readSetting(25, value)) return result;
        table = SevenFonts(value != 0, 432, 432);
        break;
      case 13: case 14: {
        int32_t flag = 0;
        if (!readSetting(33, flag)) return result;
        if (!readSetting(31, value)) return result;
        table = SevenFonts(flag != 0, 600, 600);
        const int32_t raise = flag != 0 ? HalfRounded(value) : value;
        for (TFontRow& row : table) row.CharHeight = (row.CharHeight + raise - 5) & 0xFF;
        break;
      }
      case 16: {
        if (!readSetting(9, value)) return result;
        table = SevenFonts(value != 0, 384, 380);
        if (value != 0) table.insert(table.end(), {{384, 12, 12}, {384, 24, 22}});
        else table.insert(table.end(), {{384, 12, 25}, {384, 24, 45}});
        break;
      }
      default:
        ResultCode = kNoFontTables;
        ResultCodeDescription = TPrinterError::GetErrorText(kNoFontTables);
        return ResultCode;
    }

    FontCount = int32_t(table.size());
    if (fontType < 1 || fontType > FontCount) return InvalidPropertyValue("FontType");
    const TFontRow& row = table[size_t(fontType - 1)];
    PrintWidth = row.PrintWidth;
    CharWidth = row.CharWidth;
    CharHeight = row.CharHeight;
    return ClearResult();
  });
}

// ---- Flag words and the mode byte -------------------------------------------------------------

void TFiscalPrinter::SetECRFlags(uint16_t flags) {
  const auto bit = [flags](int n) { return ((flags >> n) & 1) != 0; };
  ECRFlags = flags;
  JournalRibbonIsPresent = bit(0);
  ReceiptRibbonIsPresent = bit(1);
  SlipDocumentIsMoving = bit(2);
  SlipDocumentIsPresent = bit(3);
  // The money unit follows the point position of every status read, so a position changed at
  // the register (or by SetPointPosition) is never applied to amounts in the old unit.
  PointPosition = bit(4);
  FSummFactor = PointPosition ? 100 : 10000;
  EKLZIsPresent = bit(5);
  JournalRibbonOpticalSensor = bit(6);
  ReceiptRibbonOpticalSensor = bit(7);
  JournalRibbonLever = bit(8);
  ReceiptRibbonLever = bit(9);
  LidPositionSensor = bit(10);
  IsDrawerOpen = bit(11);
  IsPrinterRightSensorFailure = bit(12);
  PresenterIn = bit(12);
  IsPrinterLeftSensorFailure = bit(13);
  PresenterOut = bit(13);
  IsEKLZOverflow = bit(14);
  QuantityPointPosition = bit(15);
  FStatusRead = true;
}

void TFiscalPrinter::SetFMFlags(uint8_t flags) {
  const auto bit = [flags](int n) { return ((flags >> n) & 1) != 0; };
  FMFlags = flags;
  FM1IsPresent = bit(0);
  FM2IsPresent = bit(1);
  FMOverflow = bit(3);
  IsBatteryLow = bit(4);
  BatteryCondition = bit(4);
  IsLastFMRecordCorrupted = bit(5);
  IsFMSessionOpen = bit(6);
  IsFM24HoursOver = bit(7);
}

void TFiscalPrinter::SetECRMode(uint8_t mode) {
  FModeByte = mode;
  ECRMode = mode & 0x0F;
  ECRModeStatus = mode >> 4;
  ECRMode8Status = mode >> 4;
}

std::string TFiscalPrinter::GetECRModeDescription() const { return GetModeName(FModeByte); }

std::string TFiscalPrinter::GetECRAdvancedModeDescription() const {
  return GetSubmodeName(ECRAdvancedMode);
}

std::string TFiscalPrinter::GetDeviceCodeDescription() const { return GetDeviceName(DeviceCode); }
