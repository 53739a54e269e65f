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
#include <variant>
#include <vector>

#include "engine/FiscalPrinter.h"
#include "link/DriverError.h"
#include "link/untUtil.h"
#include "platform/Text.h"

namespace {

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
    return std::string(str::TrimRight(Text(offset, count), " "));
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
void CheckMoneyUnit(const TFiscalPrinter& e) {
  if (e.FSummFactor == 0) throw std::runtime_error("SummFactor = 0");
}

TMoney MoneyUnits(const TFiscalPrinter& e, const TPayload& p, size_t offset, size_t count) {
  CheckMoneyUnit(e);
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

// ---- Answer layouts --------------------------------------------------------------------------
//
// Most answers are fixed layouts: each field at its offset, of its width, read in its unit into
// one property. They are written as tables below and read by one routine (Decode).

using E = TFiscalPrinter;

enum class TFieldKind : uint8_t {
  Unsigned,        // width bytes, least significant first
  Flag,            // one byte, true when not 0
  Version,         // two characters shown as "c.c"
  Date,            // day, month, year - 2000
  Time,            // hour, minute, second
  DateBytes,       // day, month, year - 2000 as the three bytes
  Text,            // up to width bytes (all that remain for npos), cut at the first zero byte
  Name,            // a name field of the register's tables: text without its trailing blanks
  Bytes,           // width bytes as they are
  Decimal,         // the unsigned value as decimal digits
  IdentityNumber,  // decimal with at least `digits` digits; all FFh (not given yet) is empty
  Inn,             // the unsigned value as the twelve digits of a taxpayer number
  TimeoutByte,     // the register's encoding of a time-out in ms
  Hundredths,      // an amount in hundredths
  Hundredths6or8,  // the same, where 2^48 - 1 and above mean no value (0)
  MoneyUnits,      // an amount in the register's money unit (needs the unit)
};

// The property a field fills: a member of the engine, or the setter that takes a flag word or
// the mode byte apart.
using TTarget =
    std::variant<int32_t E::*, bool E::*, std::string E::*, TDateTime E::*, TDateBytes E::*,
                 TMoney E::*, void (E::*)(uint16_t), void (E::*)(uint8_t)>;

struct TField {
  size_t Offset;
  size_t Width;
  TFieldKind Kind;
  TTarget Target;
  int Digits = 0;  // IdentityNumber only
};

// The fields are built only through these, so a field's kind always fits its property.
namespace field {
using K = TFieldKind;
TField Byte(size_t at, int32_t E::*to) { return {at, 1, K::Unsigned, to}; }
TField Word(size_t at, int32_t E::*to) { return {at, 2, K::Unsigned, to}; }
TField Dword(size_t at, int32_t E::*to) { return {at, 4, K::Unsigned, to}; }
TField Flag(size_t at, bool E::*to) { return {at, 1, K::Flag, to}; }
TField Flags8(size_t at, void (E::*to)(uint8_t)) { return {at, 1, K::Unsigned, to}; }
TField Flags16(size_t at, void (E::*to)(uint16_t)) { return {at, 2, K::Unsigned, to}; }
TField Version(size_t at, std::string E::*to) { return {at, 2, K::Version, to}; }
TField Date(size_t at, TDateTime E::*to) { return {at, 3, K::Date, to}; }
TField Time(size_t at, TDateTime E::*to) { return {at, 3, K::Time, to}; }
TField DateBytes(size_t at, TDateBytes E::*to) { return {at, 3, K::DateBytes, to}; }
TField Text(size_t at, size_t width, std::string E::*to) { return {at, width, K::Text, to}; }
TField Rest(size_t at, std::string E::*to) { return {at, std::string::npos, K::Text, to}; }
TField Name(size_t at, size_t width, std::string E::*to) { return {at, width, K::Name, to}; }
TField Bytes(size_t at, size_t width, std::string E::*to) { return {at, width, K::Bytes, to}; }
TField Decimal(size_t at, size_t width, std::string E::*to) { return {at, width, K::Decimal, to}; }
TField Identity(size_t at, size_t width, int digits, std::string E::*to) {
  return {at, width, K::IdentityNumber, to, digits};
}
TField Inn(size_t at, size_t width, std::string E::*to) { return {at, width, K::Inn, to}; }
TField TimeoutByte(size_t at, int32_t E::*to) { return {at, 1, K::TimeoutByte, to}; }
TField Hundredths(size_t at, size_t width, TMoney E::*to) { return {at, width, K::Hundredths, to}; }
TField Hundredths6or8(size_t at, size_t width, TMoney E::*to) {
  return {at, width, K::Hundredths6or8, to};
}
TField MoneyUnits(size_t at, size_t width, TMoney E::*to) { return {at, width, K::MoneyUnits, to}; }
}  // namespace field

// What a layout cannot say: values made of several fields or of the engine's own state. It
// runs after the fields were written.
using TFinish = void (*)(TFiscalPrinter&, const TPayload&);

struct TLayout {
  size_t Minimum;  // the answer's shortest length
  std::vector<TField> Fields;
  TFinish Finish = nullptr;
};

void Write(TFiscalPrinter& e, const TPayload& p, const TField& f) {
  const size_t at = f.Offset;
  const size_t width = f.Width;
  switch (f.Kind) {
    case TFieldKind::Unsigned: {
      const uint64_t value = p.Unsigned(at, width);
      if (auto* to = std::get_if<int32_t E::*>(&f.Target)) e.*(*to) = int32_t(uint32_t(value));
      else if (auto* set16 = std::get_if<void (E::*)(uint16_t)>(&f.Target)) (e.*(*set16))(uint16_t(value));
      else (e.*std::get<void (E::*)(uint8_t)>(f.Target))(uint8_t(value));
      return;
    }
    case TFieldKind::Flag:
      e.*std::get<bool E::*>(f.Target) = p.Byte(at) != 0;
      return;
    case TFieldKind::Version:
      e.*std::get<std::string E::*>(f.Target) = p.Version(at);
      return;
    case TFieldKind::Date:
      e.*std::get<TDateTime E::*>(f.Target) = p.Date(at);
      return;
    case TFieldKind::Time:
      e.*std::get<TDateTime E::*>(f.Target) = p.Time(at);
      return;
    case TFieldKind::DateBytes:
      e.*std::get<TDateBytes E::*>(f.Target) = p.Bytes3(at);
      return;
    case TFieldKind::Text:
      e.*std::get<std::string E::*>(f.Target) = p.Text(at, width);
      return;
    case TFieldKind::Name:
      e.*std::get<std::string E::*>(f.Target) = p.Name(at, width);
      return;
    case TFieldKind::Bytes:
      e.*std::get<std::string E::*>(f.Target) = p.Field(at, width);
      return;
    case TFieldKind::Decimal:
      e.*std::get<std::string E::*>(f.Target) = Decimal(p.Unsigned(at, width));
      return;
    case TFieldKind::IdentityNumber:
      e.*std::get<std::string E::*>(f.Target) = LongNumberText(p, at, width, f.Digits);
      return;
    case TFieldKind::Inn:
      e.*std::get<std::string E::*>(f.Target) = Int64ToStr12(int64_t(p.Unsigned(at, width)));
      return;
    case TFieldKind::TimeoutByte:
      e.*std::get<int32_t E::*>(f.Target) = DecodeTimeoutByte(p.Byte(at));
      return;
    case TFieldKind::Hundredths:
      e.*std::get<TMoney E::*>(f.Target) = Hundredths(p, at, width);
      return;
    case TFieldKind::Hundredths6or8:
      e.*std::get<TMoney E::*>(f.Target) = Hundredths6or8(p, at, width);
      return;
    case TFieldKind::MoneyUnits:
      e.*std::get<TMoney E::*>(f.Target) = MoneyUnits(e, p, at, width);
      return;
  }
}

// Checks the length, and that every field can be read (an amount needs the money unit),
// before it writes a single property: a refused answer leaves them all as they were.
void Decode(TFiscalPrinter& e, const std::string& data, const TLayout& layout) {
  const TPayload p(data, layout.Minimum);
  for (const TField& f : layout.Fields)
    if (f.Kind == TFieldKind::MoneyUnits) CheckMoneyUnit(e);
  for (const TField& f : layout.Fields) Write(e, p, f);
  if (layout.Finish) layout.Finish(e, p);
}

// ---- Status --------------------------------------------------------------------------------

// Short status, 10h.
const TLayout kShortECRStatus{
    10,
    {field::Byte(0, &E::OperatorNumber), field::Flags16(1, &E::SetECRFlags),
     field::Flags8(3, &E::SetECRMode), field::Byte(4, &E::ECRAdvancedMode),
     field::Byte(8, &E::FMResultCode), field::Byte(9, &E::EKLZResultCode)},
    [](TFiscalPrinter& e, const TPayload& p) {
      // Older firmware answers without the high byte of the operation count.
      const int32_t high = p.Size() > 10 ? p.Byte(10) : 0;
      e.QuantityOfOperations = (high << 8) | p.Byte(5);
      e.BatteryVoltage = double(RoundValue(p.Byte(6) / 255.0 * 100 * 5)) / 100;
      e.PowerSourceVoltage = double(RoundValue(p.Byte(7) * 24 / 216.0 * 100)) / 100;
    }};

// Full status, 11h.
const TLayout kECRStatus{
    46,
    {field::Byte(0, &E::OperatorNumber),          field::Version(1, &E::ECRSoftVersion),
     field::Word(3, &E::ECRBuild),                field::Date(5, &E::ECRSoftDate),
     field::DateBytes(5, &E::FFirmwareDate),      field::Byte(8, &E::LogicalNumber),
     field::Word(9, &E::DocumentNumber),          field::Flags16(11, &E::SetECRFlags),
     field::Flags8(13, &E::SetECRMode),           field::Byte(14, &E::ECRAdvancedMode),
     field::Byte(15, &E::PortNumber),             field::Version(16, &E::FMSoftVersion),
     field::Word(18, &E::FMBuild),                field::Date(20, &E::FMSoftDate),
     field::Date(23, &E::Date),                   field::Time(26, &E::Time),
     field::Flags8(29, &E::SetFMFlags),           field::Word(34, &E::SessionNumber),
     field::Word(36, &E::FreeRecordInFM),         field::Byte(38, &E::RegistrationNumber),
     field::Byte(39, &E::FreeRegistration)},
    [](TFiscalPrinter& e, const TPayload& p) {
      e.FSerialNumberValue = p.Dword(30);
      e.SerialNumber =
          e.FSerialNumberValue == 0xFFFFFFFFu ? std::string() : Decimal(e.FSerialNumberValue);
      e.FINNValue = int64_t(p.Unsigned(40, 6));
      e.INN = Int64ToStr12(e.FINNValue);
      e.FFullStatusRead = true;
    }};

// Device type, FCh.
const TLayout kDeviceMetrics{
    6,
    {field::Byte(0, &E::UMajorType), field::Byte(1, &E::UMinorType),
     field::Byte(2, &E::UMajorProtocolVersion), field::Byte(3, &E::UMinorProtocolVersion),
     field::Byte(4, &E::UModel), field::Byte(5, &E::UCodePage),
     field::Text(6, 255, &E::UDescription)},
    [](TFiscalPrinter& e, const TPayload&) {
      e.FModelCode = GetModelIndex(e.UModel, e.UMajorType, e.UMinorType, e.UMinorProtocolVersion,
                                   e.UMajorProtocolVersion);
      e.FQuantityFactor = 1000;
      e.FDeviceTypeRead = true;
    }};

// Long IBM status, D0h.
const TLayout kIBMStatus{
    42,
    {field::Byte(0, &E::OperatorNumber),
     field::Date(1, &E::Date),
     field::Time(4, &E::Time),
     field::Word(7, &E::SessionNumber),
     field::Dword(9, &E::IBMDocumentNumber),
     field::Word(13, &E::IBMLastSaleReceiptNumber),
     field::Word(15, &E::IBMLastBuyReceiptNumber),
     field::Word(17, &E::IBMLastReturnSaleReceiptNumber),
     field::Word(19, &E::IBMLastReturnBuyReceiptNumber),
     field::Byte(21, &E::IBMSessionDay),
     field::Byte(22, &E::IBMSessionMonth),
     field::Byte(23, &E::IBMSessionYear),
     field::Byte(24, &E::IBMSessionHour),
     field::Byte(25, &E::IBMSessionMin),
     field::Byte(26, &E::IBMSessionSec),
     field::Hundredths(27, 6, &E::Summ1),
     field::Byte(33, &E::IBMStatusByte1),
     field::Byte(34, &E::IBMStatusByte2),
     field::Byte(35, &E::IBMStatusByte3),
     field::Byte(36, &E::IBMStatusByte4),
     field::Byte(37, &E::IBMStatusByte5),
     field::Byte(38, &E::IBMStatusByte6),
     field::Byte(39, &E::IBMStatusByte7),
     field::Byte(40, &E::IBMStatusByte8),
     field::Byte(41, &E::IBMFlags)}};

// Short IBM status, D1h.
const TLayout kShortIBMStatus{
    10,
    {field::Byte(0, &E::OperatorNumber), field::Byte(1, &E::IBMStatusByte1),
     field::Byte(2, &E::IBMStatusByte2), field::Byte(3, &E::IBMStatusByte3),
     field::Byte(4, &E::IBMStatusByte4), field::Byte(5, &E::IBMStatusByte5),
     field::Byte(6, &E::IBMStatusByte6), field::Byte(7, &E::IBMStatusByte7),
     field::Byte(8, &E::IBMStatusByte8), field::Byte(9, &E::IBMFlags)}};

// Printer status, F9h: the operator and the printer's status byte.
const TLayout kPrinterStatus{2,
                             {field::Byte(0, &E::OperatorNumber), field::Byte(1, &E::PrinterStatus)}};

const TLayout kFontMetrics{5,
                           {field::Word(0, &E::PrintWidth), field::Byte(2, &E::CharWidth),
                            field::Byte(3, &E::CharHeight), field::Byte(4, &E::FontCount)}};

// ---- Service, tables and registers ---------------------------------------------------------

const TLayout kDataBlockNumber{2, {field::Word(0, &E::DataBlockNumber)}};

const TLayout kDataBlock{35,
                         {field::Byte(0, &E::DeviceCode), field::Word(1, &E::DataBlockNumber),
                          field::Bytes(3, 32, &E::DataBlock)}};

// Fiscalization (0Dh, 65h).
const TLayout kFiscalization{
    7,
    {field::Byte(0, &E::RegistrationNumber), field::Byte(1, &E::FreeRegistration),
     field::Word(2, &E::SessionNumber), field::Date(4, &E::Date)}};

const TLayout kLongSerialAndRNM{15,
                                {field::Byte(0, &E::OperatorNumber),
                                 field::Identity(1, 7, 14, &E::SerialNumber),
                                 field::Identity(8, 7, 14, &E::RNM)}};

const TLayout kExchangeParam{2, {field::Byte(0, &E::BaudRate), field::TimeoutByte(1, &E::Timeout)}};

const TLayout kOperatorAndDocument{
    3, {field::Byte(0, &E::OperatorNumber), field::Word(1, &E::DocumentNumber)}};

const TLayout kCashRegister{
    7, {field::Byte(0, &E::OperatorNumber), field::MoneyUnits(1, 6, &E::ContentsOfCashRegister)}};

const TLayout kOperationRegister{
    3, {field::Byte(0, &E::OperatorNumber), field::Word(1, &E::ContentsOfOperationRegister)}};

const TLayout kOperatorNumber{1, {field::Byte(0, &E::OperatorNumber)}};

const TLayout kTableStruct{43,
                           {field::Name(0, 40, &E::TableName), field::Word(40, &E::RowNumber),
                            field::Byte(42, &E::FieldNumber)}};

// A value of the register's tables, by the structure in force (FieldType, FieldSize).
void DecodeTableValue(TFiscalPrinter& e, const std::string& data) {
  const size_t size = e.FieldSize > 0 ? size_t(e.FieldSize) : 0;
  const TPayload p(data, size);
  e.ValueOfFieldString = e.FieldType ? p.Text(0, size) : Decimal(p.Unsigned(0, size));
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

const TLayout kFMRecordsSum{
    27,
    {field::Byte(0, &E::OperatorNumber), field::Hundredths6or8(1, 8, &E::Summ1),
     field::Hundredths6or8(9, 6, &E::Summ2), field::Hundredths6or8(15, 6, &E::Summ3),
     field::Hundredths6or8(21, 6, &E::Summ4)}};

const TLayout kLastFMRecordDate{5,
                                {field::Byte(0, &E::OperatorNumber),
                                 field::Flag(1, &E::TypeOfLastEntryFM), field::Date(2, &E::Date)}};

// Range of dates and sessions (64h) and the fiscal reports over a range (66h, 67h).
const TLayout kDatesAndSessions{
    10,
    {field::DateBytes(0, &E::FirstSessionDate), field::DateBytes(3, &E::LastSessionDate),
     field::Word(6, &E::FirstSessionNumber), field::Word(8, &E::LastSessionNumber)}};

// The tax inspector's password is shown, yet the commands keep the caller's own password:
// BinPassword is left as it was.
const TLayout kFiscalizationParameters{
    20,
    {field::Dword(0, &E::Password), field::Identity(4, 5, 10, &E::RNM),
     field::Inn(9, 6, &E::INN), field::Word(15, &E::SessionNumber), field::Date(17, &E::Date)}};

// ---- Receipts ------------------------------------------------------------------------------

const TLayout kChange{6, {field::Byte(0, &E::OperatorNumber), field::MoneyUnits(1, 5, &E::Change)}};

const TLayout kSubTotal{6, {field::Byte(0, &E::OperatorNumber), field::MoneyUnits(1, 5, &E::Summ1)}};

// ---- EKLZ ----------------------------------------------------------------------------------

const TLayout kEKLZNumber{5, {field::Decimal(0, 5, &E::EKLZNumber)}};

const TLayout kEKLZCode1{
    20,
    {field::Hundredths(0, 5, &E::LastKPKDocumentResult), field::Dword(10, &E::LastKPKNumber),
     field::Decimal(14, 5, &E::EKLZNumber), field::Byte(19, &E::EKLZFlags)},
    [](TFiscalPrinter& e, const TPayload& p) {
      // Kept as day, hour, minute, month, year - 2000; the answer gives year, month, day,
      // hour, minute.
      e.LastKPKDateTime = {p.Byte(7), p.Byte(8), p.Byte(9), p.Byte(6), p.Byte(5)};
    }};

const TLayout kEKLZCode2{
    26,
    {field::Word(0, &E::SessionNumber), field::Hundredths(2, 6, &E::Summ1),
     field::Hundredths(8, 6, &E::Summ2), field::Hundredths(14, 6, &E::Summ3),
     field::Hundredths(20, 6, &E::Summ4)}};

const TLayout kEKLZVersion{18, {field::Rest(0, &E::EKLZVersion)}};

const TLayout kEKLZData{1, {field::Bytes(0, std::string::npos, &E::EKLZData)}};

// The EKLZ reports B4h..BBh answer with a line of text.
const TLayout kEKLZReportText{16, {field::Rest(0, &E::UDescription)}};

// Port control: the answer is checked, no property shows it.
const TLayout kPortControl{1, {}};

// Commands whose answer is the operator number alone; an empty answer is accepted.
bool IsOperatorNumberCode(uint8_t code) {
  switch (code) {
    case CMD_PRINT_WIDE_STRING:
    case CMD_BEEP:
    case CMD_PRINT_STRING:
    case CMD_TEST:
    case CMD_CUT_CHECK:
    case CMD_FEED_DOCUMENT:
    case CMD_EJECT_SLIP:
    case CMD_INTERRUPT_TEST:
    case CMD_PRINT_OPERATION_REG:
    case CMD_PRINT_STRING_WITH_FONT:
    case CMD_CONTINUE_PRINT:
      return true;
    default:
      break;
  }
  const auto within = [code](uint8_t first, uint8_t last) { return code >= first && code <= last; };
  return within(CMD_X_REPORT, CMD_TAX_REPORT) ||
         within(CMD_SLIP_REGISTRATION, CMD_SLIP_STANDARD_DISCOUNT_OR_CHARGE) ||
         within(CMD_CONFIGURE_SLIP, CMD_CONFIGURE_GENERAL_SLIP) || within(CMD_SALE, CMD_STORNO) ||
         within(CMD_DISCOUNT, CMD_CANCEL_CHECK) || within(CMD_STORNO_DISCOUNT, CMD_OPEN_CHECK) ||
         within(CMD_LOAD_LINE_DATA, CMD_PRINT_LINE) || within(CMD_OPEN_SESSION, CMD_PRINT_ATTRIBUTE);
}

const TLayout* LayoutOf(uint8_t code) {
  switch (code) {
    case CMD_GET_SHORT_STATUS: return &kShortECRStatus;
    case CMD_GET_STATUS: return &kECRStatus;
    case CMD_GET_DEVICE_METRICS: return &kDeviceMetrics;
    case CMD_GET_IBM_STATUS: return &kIBMStatus;
    case CMD_GET_SHORT_IBM_STATUS: return &kShortIBMStatus;
    case CMD_GET_PRINTER_STATUS: return &kPrinterStatus;
    case CMD_GET_FONT_METRICS: return &kFontMetrics;
    case CMD_DAMP_REQUEST: return &kDataBlockNumber;
    case CMD_GET_DATA: return &kDataBlock;
    case CMD_FISCALIZATION_LONG:
    case CMD_FISCALIZATION: return &kFiscalization;
    case CMD_GET_LONG_SERIAL: return &kLongSerialAndRNM;
    case CMD_GET_EXCHANGE_PARAM: return &kExchangeParam;
    case CMD_PRINT_DOCUMENT_TITLE:
    case CMD_CASH_INCOME:
    case CMD_CASH_OUTCOME:
    case CMD_OPEN_FISCAL_SLIP:
    case CMD_OPEN_STANDARD_FISCAL_SLIP: return &kOperatorAndDocument;
    case CMD_GET_CASH_REG: return &kCashRegister;
    case CMD_GET_OPERATION_REG: return &kOperationRegister;
    case CMD_OPEN_DRAWER:
    case CMD_SCREEN:
    case CMD_PRESENTER: return &kOperatorNumber;
    case CMD_GET_TABLE_STRUCT: return &kTableStruct;
    case CMD_GET_FM_RECORDS_SUM: return &kFMRecordsSum;
    case CMD_GET_LAST_FM_RECORD_DATE: return &kLastFMRecordDate;
    case CMD_GET_RANGE_DATES:
    case CMD_FISCAL_REPORT_DATES:
    case CMD_FISCAL_REPORT_SESSIONS: return &kDatesAndSessions;
    case CMD_GET_FISCALIZATION_PARAMS: return &kFiscalizationParameters;
    case CMD_SLIP_CLOSE_CHECK:
    case CMD_STANDARD_SLIP_CLOSE_CHECK:
    case CMD_CLOSE_CHECK:
    case CMD_CLOSE_CHECK_EX: return &kChange;
    case CMD_SUBTOTAL: return &kSubTotal;
    case CMD_GET_EKLZ_NUMBER: return &kEKLZNumber;
    case CMD_GET_EKLZ_CODE1: return &kEKLZCode1;
    case CMD_GET_EKLZ_CODE2: return &kEKLZCode2;
    case CMD_GET_EKLZ_VERSION: return &kEKLZVersion;
    case CMD_GET_EKLZ_DATA: return &kEKLZData;
    case CMD_PORT_CONTROL: return &kPortControl;
    default:
      break;
  }
  if (code >= CMD_GET_EKLZ_JOURNAL && code <= CMD_GET_EKLZ_ACTIVIZATION_RESULT) return &kEKLZReportText;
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
  if (const TLayout* layout = LayoutOf(code)) {
    Decode(*this, payload, *layout);
    return;
  }
  // Two answers whose layout follows the table structure in force.
  if (code == CMD_READ_TABLE) return DecodeTableValue(*this, payload);
  if (code == CMD_GET_FIELD_STRUCT) return DecodeFieldStruct(*this, payload);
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
  FSummFactor = PointPosition ? MoneyScale / 100 : MoneyScale;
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
