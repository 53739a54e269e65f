// Slip-document commands: fiscal receipts printed on a loose form (70h..77h), the form's
// configuration (78h, 79h, 7Eh), its buffer of non-fiscal lines (7Ah..7Dh) and its ejection
// (2Ah), and the line-interval accessors.
//
// The standard commands use the layout kept in the register; the others carry the layout in
// the request, as blocks of one byte per item (the low byte of the property of the same name).
// Every range check runs before the first byte of the request is built, so a bad value never
// costs an exchange, not even the status query that learns the register's money unit.
#include <cmath>

#include "engine/FiscalPrinter.h"
#include "link/DriverError.h"
#include "link/StringUtils.h"
#include "link/untUtil.h"

namespace {

// Bytes in front of the print text of each request.
constexpr int kRegistrationTextOffset = 42;
constexpr int kStandardRegistrationTextOffset = 21;
constexpr int kDiscountTextOffset = 28;
constexpr int kStandardDiscountTextOffset = 16;
constexpr int kCloseTextOffset = 142;
constexpr int kStandardCloseTextOffset = 32;
// The longest line of the slip buffer a request carries.
constexpr size_t kMaxUnfiscalLine = 247;

// The operation-type byte of 74h and 75h.
constexpr uint8_t kDiscount = 0x00;
constexpr uint8_t kCharge = 0x01;

std::string Byte(int32_t value) { return std::string(1, char(value & 0xFF)); }

// The low bytes of the layout items, in the order given.
std::string Block(std::initializer_list<int32_t> items) {
  std::string bytes;
  bytes.reserve(items.size());
  for (int32_t item : items) bytes += char(item & 0xFF);
  return bytes;
}

std::string CopiesBlock(const TFiscalPrinter& p) {
  return Block({p.CopyType, p.NumberOfCopies, p.CopyOffset1, p.CopyOffset2, p.CopyOffset3,
                p.CopyOffset4, p.CopyOffset5});
}

std::string HeaderBlock(const TFiscalPrinter& p) {
  return Block({p.ClicheFont, p.HeaderFont, p.EKLZFont, p.KPKFont, p.ClicheStringNumber,
                p.HeaderStringNumber, p.EKLZStringNumber, p.FMStringNumber, p.ClicheOffset,
                p.HeaderOffset, p.EKLZOffset, p.KPKOffset, p.FMOffset});
}

std::string RegistrationBlock(const TFiscalPrinter& p) {
  return Block({p.QuantityFormat, p.StringQuantityInOperation, p.TextStringNumber,
                p.QuantityStringNumber, p.SummStringNumber, p.DepartmentStringNumber, p.TextFont,
                p.QuantityFont, p.MultiplicationFont, p.PriceFont, p.SummFont, p.DepartmentFont,
                p.TextSymbolNumber, p.QuantitySymbolNumber, p.PriceSymbolNumber,
                p.SummSymbolNumber, p.DepartmentSymbolNumber, p.TextOffset, p.QuantityOffset,
                p.SummOffset, p.DepartmentOffset});
}

std::string DiscountBlock(const TFiscalPrinter& p) {
  return Block({p.StringQuantityInOperation, p.TextStringNumber, p.OperationNameStringNumber,
                p.SummStringNumber, p.TextFont, p.OperationNameFont, p.SummFont,
                p.TextSymbolNumber, p.SummSymbolNumber, p.TextOffset, p.OperationNameOffset,
                p.SummOffset});
}

std::string ClosingBlock(const TFiscalPrinter& p) {
  // Line numbers.
  std::string bytes = Block(
      {p.StringQuantityInOperation, p.TotalStringNumber, p.TextStringNumber, p.Summ1StringNumber,
       p.Summ2StringNumber, p.Summ3StringNumber, p.Summ4StringNumber, p.ChangeStringNumber,
       p.Tax1TurnOverStringNumber, p.Tax2TurnOverStringNumber, p.Tax3TurnOverStringNumber,
       p.Tax4TurnOverStringNumber, p.Tax1SumStringNumber, p.Tax2SumStringNumber,
       p.Tax3SumStringNumber, p.Tax4SumStringNumber, p.SubTotalStringNumber,
       p.DiscountOnCheckStringNumber});
  // Fonts.
  bytes += Block({p.TextFont, p.TotalFont, p.TotalSumFont, p.Summ1NameFont, p.Summ1Font,
                  p.Summ2NameFont, p.Summ2Font, p.Summ3NameFont, p.Summ3Font, p.Summ4NameFont,
                  p.Summ4Font, p.ChangeFont, p.ChangeSumFont, p.Tax1NameFont,
                  p.Tax1TurnOverFont, p.Tax1RateFont, p.Tax1SumFont, p.Tax2NameFont,
                  p.Tax2TurnOverFont, p.Tax2RateFont, p.Tax2SumFont, p.Tax3NameFont,
                  p.Tax3TurnOverFont, p.Tax3RateFont, p.Tax3SumFont, p.Tax4NameFont,
                  p.Tax4TurnOverFont, p.Tax4RateFont, p.Tax4SumFont, p.SubTotalFont,
                  p.SubTotalSumFont, p.DiscountOnCheckFont, p.DiscountOnCheckSumFont});
  // Character counts.
  bytes += Block({p.TextSymbolNumber, p.TotalSymbolNumber, p.Summ1SymbolNumber,
                  p.Summ2SymbolNumber, p.Summ3SymbolNumber, p.Summ4SymbolNumber,
                  p.ChangeSymbolNumber, p.Tax1NameSymbolNumber, p.Tax1TurnOverSymbolNumber,
                  p.Tax1RateSymbolNumber, p.Tax1SumSymbolNumber, p.Tax2NameSymbolNumber,
                  p.Tax2TurnOverSymbolNumber, p.Tax2RateSymbolNumber, p.Tax2SumSymbolNumber,
                  p.Tax3NameSymbolNumber, p.Tax3TurnOverSymbolNumber, p.Tax3RateSymbolNumber,
                  p.Tax3SumSymbolNumber, p.Tax4NameSymbolNumber, p.Tax4TurnOverSymbolNumber,
                  p.Tax4RateSymbolNumber, p.Tax4SumSymbolNumber, p.SubTotalSymbolNumber,
                  p.DiscountOnCheckSymbolNumber, p.DiscountOnCheckSumSymbolNumber});
  // Column offsets.
  bytes += Block({p.TextOffset, p.TotalOffset, p.TotalSumOffset, p.Summ1NameOffset,
                  p.Summ1Offset, p.Summ2NameOffset, p.Summ2Offset, p.Summ3NameOffset,
                  p.Summ3Offset, p.Summ4NameOffset, p.Summ4Offset, p.ChangeOffset,
                  p.ChangeSumOffset, p.Tax1NameOffset, p.Tax1TurnOverOffset, p.Tax1RateOffset,
                  p.Tax1SumOffset, p.Tax2NameOffset, p.Tax2TurnOverOffset, p.Tax2RateOffset,
                  p.Tax2SumOffset, p.Tax3NameOffset, p.Tax3TurnOverOffset, p.Tax3RateOffset,
                  p.Tax3SumOffset, p.Tax4NameOffset, p.Tax4TurnOverOffset, p.Tax4RateOffset,
                  p.Tax4SumOffset, p.SubTotalOffset, p.SubTotalSumOffset,
                  p.DiscountOnCheckOffset, p.DiscountOnCheckSumOffset});
  return bytes;
}

// ---- Checks that need no exchange ----------------------------------------------------------

void CheckByte(int32_t value, const char* name) {
  if (value < 0 || value > 255) RaiseInvalidPropertyValue(name);
}

void CheckTaxes(TFiscalPrinter& p) {
  p.CheckTax1();
  p.CheckTax2();
  p.CheckTax3();
  p.CheckTax4();
}

std::string EncodeTaxes(TFiscalPrinter& p) {
  return Byte(p.CheckTax1()) + Byte(p.CheckTax2()) + Byte(p.CheckTax3()) + Byte(p.CheckTax4());
}

void CheckRegistrationInputs(TFiscalPrinter& p) {
  p.CheckOperationBlockFirstString();
  if (!std::isfinite(p.Quantity) || p.Quantity < 0) RaiseInvalidPropertyValue("Quantity");
  if (p.Price < 0) RaiseInvalidPropertyValue("Price");
  p.CheckDepartment();
  CheckTaxes(p);
}

void CheckSumms(const TFiscalPrinter& p, int count) {
  const TMoney summs[4] = {p.Summ1, p.Summ2, p.Summ3, p.Summ4};
  static const char* const names[4] = {"Summ1", "Summ2", "Summ3", "Summ4"};
  for (int i = 0; i < count; ++i)
    if (summs[i] < 0) RaiseInvalidPropertyValue(names[i]);
}

void CheckCloseInputs(TFiscalPrinter& p) {
  p.CheckOperationBlockFirstString();
  CheckSumms(p, 4);
  p.EncodeDiscountOnCheck();
  CheckTaxes(p);
}

// ---- Request families ----------------------------------------------------------------------

// [layout], OperationBlockFirstString, Quantity, Price, Department, four taxes, text.
int32_t Registration(TFiscalPrinter& p, uint8_t code, bool withLayout, int textOffset) {
  return p.Checked([&] {
    CheckRegistrationInputs(p);
    std::string data = p.PasswordCommand(code);
    if (withLayout) data += RegistrationBlock(p);
    data += Byte(p.CheckOperationBlockFirstString());
    data += p.EncodeQuantity();
    data += p.EncodePrice();
    data += Byte(p.CheckDepartment());
    data += EncodeTaxes(p);
    data += p.EncodeStringForPrinting(textOffset);
    return p.ExecuteCommand(data);
  });
}

// [layout], operation type, OperationBlockFirstString, Summ1, four taxes, text.
int32_t DiscountOrCharge(TFiscalPrinter& p, uint8_t code, bool withLayout, uint8_t type,
                         int textOffset) {
  return p.Checked([&] {
    p.CheckOperationBlockFirstString();
    CheckSumms(p, 1);
    CheckTaxes(p);
    std::string data = p.PasswordCommand(code);
    if (withLayout) data += DiscountBlock(p);
    data += Byte(type);
    data += Byte(p.CheckOperationBlockFirstString());
    data += p.EncodeSumm1();
    data += EncodeTaxes(p);
    data += p.EncodeStringForPrinting(textOffset);
    return p.ExecuteCommand(data);
  });
}

// [layout], OperationBlockFirstString, four payments, DiscountOnCheck, four taxes, text.
int32_t SlipCloseCheck(TFiscalPrinter& p, uint8_t code, bool withLayout, int textOffset) {
  return p.Checked([&] {
    CheckCloseInputs(p);
    // The change in the answer is an amount in the register's money unit.
    p.GetSummFactor();
    std::string data = p.PasswordCommand(code);
    if (withLayout) data += ClosingBlock(p);
    data += Byte(p.CheckOperationBlockFirstString());
    data += p.EncodeSumm1();
    data += p.EncodeSumm2();
    data += p.EncodeSumm3();
    data += p.EncodeSumm4();
    data += p.EncodeDiscountOnCheck();
    data += EncodeTaxes(p);
    data += p.EncodeStringForPrinting(textOffset);
    return p.ExecuteCommand(data);
  });
}

// SlipDocumentWidth, SlipDocumentLength, PrintingAlignment.
std::string EncodeSlipGeometry(TFiscalPrinter& p) {
  std::string data = TFiscalPrinter::IntToBin(p.CheckSlipWidth(), 2);
  data += TFiscalPrinter::IntToBin(p.CheckSlipLength(), 2);
  data += Byte(p.CheckPrintingAlignment());
  return data;
}

int32_t PasswordOnly(TFiscalPrinter& p, uint8_t code) {
  return p.Checked([&] { return p.ExecuteCommand(p.PasswordCommand(code)); });
}

}  // namespace

// ---- Opening -------------------------------------------------------------------------------

int32_t TFiscalPrinter::OpenFiscalSlipDocument() {
  return Checked([&] {
    std::string data = PasswordCommand(CMD_OPEN_FISCAL_SLIP);
    data += Byte(CheckCheckType());
    data += CopiesBlock(*this);
    data += HeaderBlock(*this);
    return ExecuteCommand(data);
  });
}

int32_t TFiscalPrinter::OpenStandardFiscalSlipDocument() {
  return Checked([&] {
    std::string data = PasswordCommand(CMD_OPEN_STANDARD_FISCAL_SLIP);
    data += Byte(CheckCheckType());
    data += CopiesBlock(*this);
    return ExecuteCommand(data);
  });
}

// ---- Operations ----------------------------------------------------------------------------

int32_t TFiscalPrinter::RegistrationOnSlipDocument() {
  return Registration(*this, CMD_SLIP_REGISTRATION, true, kRegistrationTextOffset);
}

int32_t TFiscalPrinter::StandardRegistrationOnSlipDocument() {
  return Registration(*this, CMD_SLIP_STANDARD_REGISTRATION, false,
                      kStandardRegistrationTextOffset);
}

int32_t TFiscalPrinter::DiscountOnSlipDocument() {
  return DiscountOrCharge(*this, CMD_SLIP_DISCOUNT_OR_CHARGE, true, kDiscount,
                          kDiscountTextOffset);
}

int32_t TFiscalPrinter::ChargeOnSlipDocument() {
  return DiscountOrCharge(*this, CMD_SLIP_DISCOUNT_OR_CHARGE, true, kCharge, kDiscountTextOffset);
}

int32_t TFiscalPrinter::StandardDiscountOnSlipDocument() {
  return DiscountOrCharge(*this, CMD_SLIP_STANDARD_DISCOUNT_OR_CHARGE, false, kDiscount,
                          kStandardDiscountTextOffset);
}

int32_t TFiscalPrinter::StandardChargeOnSlipDocument() {
  return DiscountOrCharge(*this, CMD_SLIP_STANDARD_DISCOUNT_OR_CHARGE, false, kCharge,
                          kStandardDiscountTextOffset);
}

int32_t TFiscalPrinter::CloseCheckOnSlipDocument() {
  return SlipCloseCheck(*this, CMD_SLIP_CLOSE_CHECK, true, kCloseTextOffset);
}

int32_t TFiscalPrinter::StandardCloseCheckOnSlipDocument() {
  return SlipCloseCheck(*this, CMD_STANDARD_SLIP_CLOSE_CHECK, false, kStandardCloseTextOffset);
}

// ---- Configuration -------------------------------------------------------------------------

int32_t TFiscalPrinter::ConfigureSlipDocument() {
  return Checked([&] {
    std::string data = PasswordCommand(CMD_CONFIGURE_SLIP);
    data += EncodeSlipGeometry(*this);
    data += GetSlipStringIntervals();
    return ExecuteCommand(data);
  });
}

int32_t TFiscalPrinter::ConfigureStandardSlipDocument() {
  return PasswordOnly(*this, CMD_CONFIGURE_STANDARD_SLIP);
}

int32_t TFiscalPrinter::ConfigureGeneralSlipDocument() {
  return Checked([&] {
    std::string data = PasswordCommand(CMD_CONFIGURE_GENERAL_SLIP);
    data += EncodeSlipGeometry(*this);
    CheckByte(SlipEqualStringIntervals, "SlipEqualStringIntervals");
    data += Byte(SlipEqualStringIntervals);
    return ExecuteCommand(data);
  });
}

// ---- The slip buffer -----------------------------------------------------------------------

int32_t TFiscalPrinter::FillSlipDocumentWithUnfiscalInfo() {
  return Checked([&] {
    std::string data = PasswordCommand(CMD_FILL_SLIP_BUFFER);
    data += Byte(CheckStringNumber());
    data += DecodeCharRefs(StringForPrinting).substr(0, kMaxUnfiscalLine);
    return ExecuteCommand(data);
  });
}

int32_t TFiscalPrinter::ClearSlipDocumentBufferString() {
  return Checked([&] {
    return ExecuteCommand(PasswordCommand(CMD_CLEAR_SLIP_BUFFER_STRING) +
                          Byte(CheckStringNumber()));
  });
}

int32_t TFiscalPrinter::ClearSlipDocumentBuffer() {
  return PasswordOnly(*this, CMD_CLEAR_SLIP_BUFFER);
}

int32_t TFiscalPrinter::PrintSlipDocument() {
  return Checked([&] {
    std::string data = PasswordCommand(CMD_PRINT_SLIP);
    data += Byte(IsClearUnfiscalInfo ? 1 : 0);
    CheckByte(InfoType, "InfoType");
    data += Byte(InfoType);
    return ExecuteCommand(data);
  });
}

int32_t TFiscalPrinter::EjectSlipDocument() {
  return Checked([&] {
    CheckByte(EjectDirection, "EjectDirection");
    return ExecuteCommand(PasswordCommand(CMD_EJECT_SLIP) + Byte(EjectDirection));
  });
}

// ---- Line intervals ------------------------------------------------------------------------

int32_t TFiscalPrinter::GetInterval() {
  return Checked([&] {
    if (IntervalNumber < 1 || IntervalNumber > int32_t(FSlipStringIntervals.size()))
      RaiseInvalidPropertyValue("IntervalNumber");
    IntervalValue = FSlipStringIntervals[size_t(IntervalNumber - 1)];
    return ClearResult();
  });
}

int32_t TFiscalPrinter::SetInterval() {
  return Checked([&] {
    if (IntervalNumber < 1 || IntervalNumber > int32_t(FSlipStringIntervals.size()))
      RaiseInvalidPropertyValue("IntervalNumber");
    CheckByte(IntervalValue, "IntervalValue");
    FSlipStringIntervals[size_t(IntervalNumber - 1)] = uint8_t(IntervalValue);
    return ClearResult();
  });
}
