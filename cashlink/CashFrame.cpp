// Frame lines of the cash-control protocol.
#include "cashlink/CashFrame.h"

#include <cstdio>

#include "platform/CodePage.h"

namespace {

const char* const MakerName = "КОРВЕЛА";

const int32_t FrameCodes[CashFrameKindCount] = {
    2022,  // fkReceiptClosing
    2024,  // fkPayment
    3002,  // fkCashIncome
    3001,  // fkCashOutcome
    2002,  // fkSale
    2006,  // fkStorno
    2018,  // fkSubtotal
    3000,  // fkDrawerOpened
    2027,  // fkDiscount
    2001,  // fkClosingEnd
    9001,  // fkPrintedText
    2015,  // fkReceiptCancelled
    2000,  // fkReceiptOpened
    2025,  // fkReceiptClosed
    1003,  // fkOperatorLeaves
    1001,  // fkOperatorArrives
};

}  // namespace

int32_t TCashFrame::FrameCode(uint8_t kind) { return kind < CashFrameKindCount ? FrameCodes[kind] : 0; }

std::string TCashFrame::CleanText(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  }
  return out;
}

std::string TCashFrame::FieldText(std::string_view text) {
  std::string out = CleanText(text);
  for (char& c : out) {
    if (c == ';' || c == '"') c = ' ';
  }
  return out;
}

std::string TCashFrame::Checksum(std::string_view text) {
  uint8_t sum = 0;
  for (size_t i = 6; i < text.size(); ++i) sum ^= static_cast<uint8_t>(text[i]);
  char buf[3];
  std::snprintf(buf, sizeof buf, "%.2X", unsigned(sum));
  return buf;
}

std::string TCashFrame::FormatFrameDateTime(TDateTime value) {
  TDateTimeParts p;
  try {
    p = DecodeDateTime(value);
  } catch (...) {
    p = TDateTimeParts{};
  }
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2d%.2d%.4d%.2d%.2d%.2d", p.Day, p.Month, p.Year, p.Hour,
                p.Minute, p.Second);
  return buf;
}

void TCashFrame::AddInt(int64_t value) { FFields.push_back(std::to_string(value)); }
void TCashFrame::AddQuoted(std::string_view text) {
  FFields.push_back("\"" + FieldText(text) + "\"");
}
void TCashFrame::AddDateTime(TDateTime value) { FFields.push_back(FormatFrameDateTime(value)); }
void TCashFrame::AddAmount(double value) { FFields.push_back(FloatToStr2(value)); }
void TCashFrame::AddQuantity(double value) { FFields.push_back(FloatToStr3(value)); }
void TCashFrame::AddPlain(std::string_view text) { FFields.push_back(FieldText(text)); }
void TCashFrame::AddEmpty() { FFields.emplace_back(); }

void TCashFrame::AddDevice(int32_t code) {
  FFields.clear();
  AddPlain("#CREP");
  AddInt(code);
  AddQuoted(MakerName);
  AddPlain(ModelText);
  AddEmpty();
  AddPlain(SerialNumber);
  AddDateTime(DateTime);
}

void TCashFrame::AddHeader(int32_t code) {
  AddDevice(code);
  AddInt(OperatorNumber);
  AddQuoted(OperatorName);
  AddInt(OperatorNumber == 29 || OperatorNumber == 30 ? 99 : 1);
}

std::string TCashFrame::BuildLine() const {
  std::string line;
  for (size_t i = 0; i < FFields.size(); ++i) {
    if (i) line += ';';
    line += FFields[i];
  }
  line += '*';
  // The checksum covers the 1251 bytes; the peer converts back before it checks.
  line += Checksum(line);
  line += "\r\n";
  return cp::Cp1251ToCp866(line);
}

std::string TCashFrame::Build() {
  if (FrameKind >= CashFrameKindCount) throw ECashFrameError("Неизвестный тип кадра");
  const int32_t code = FrameCodes[FrameKind];
  if (FrameKind == fkPrintedText) {
    AddDevice(code);
    AddInt(int64_t(Text.size()));
    AddPlain(Text);
    AddInt(ResultCode);
    return BuildLine();
  }
  AddHeader(code);
  auto typeAndNumber = [&] {
    AddPlain(ReceiptType);
    AddPlain(DocumentNumber);
  };
  switch (FrameKind) {
    case fkOperatorLeaves:
    case fkOperatorArrives:
      break;
    case fkReceiptOpened:
      typeAndNumber();
      AddEmpty();
      break;
    case fkSale:
    case fkStorno:
      typeAndNumber();
      AddInt(-1);
      AddEmpty();
      AddEmpty();
      AddQuoted(Text);
      AddAmount(MoneyToAmount(Price));
      AddQuantity(Quantity);
      if (FrameKind == fkSale) {
        AddAmount(MoneyToAmount(PositionAmount));
      } else {
        AddEmpty();
      }
      AddAmount(MoneyToAmount(ReceiptTotal));
      for (int i = 0; i < 4; ++i) AddEmpty();
      AddAmount(MoneyToAmount(ReceiptDiscounts));
      break;
    case fkDiscount:
      typeAndNumber();
      AddAmount(MoneyToAmount(ReceiptTotal));
      AddEmpty();
      AddEmpty();
      AddAmount(MoneyToAmount(ReceiptDiscounts));
      break;
    case fkReceiptClosing:
      typeAndNumber();
      AddInt(1);
      AddAmount(Summ1);
      AddAmount(MoneyToAmount(ReceiptDiscounts));
      AddEmpty();
      AddEmpty();
      AddEmpty();
      break;
    case fkPayment:
      typeAndNumber();
      AddAmount(MoneyToAmount(ReceiptTotal));
      AddAmount(MoneyToAmount(ReceiptDiscounts));
      AddInt(PaymentType);
      AddEmpty();
      AddEmpty();
      AddAmount(PaymentAmount);
      AddAmount(Change);
      break;
    case fkReceiptClosed:
      typeAndNumber();
      AddInt(1);
      AddEmpty();
      AddEmpty();
      break;
    case fkClosingEnd:
      typeAndNumber();
      AddQuoted(Text);
      break;
    case fkCashIncome:
    case fkCashOutcome:
      typeAndNumber();
      AddInt(1);
      AddAmount(Summ1);
      break;
    case fkSubtotal:
    case fkReceiptCancelled:
      typeAndNumber();
      AddAmount(MoneyToAmount(ReceiptTotal));
      AddAmount(MoneyToAmount(ReceiptDiscounts));
      break;
    case fkDrawerOpened:
      typeAndNumber();
      break;
  }
  AddInt(FrameKind == fkOperatorArrives ? 0 : ResultCode);
  return BuildLine();
}
