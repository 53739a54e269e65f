// Frame lines of the cash-control protocol.
#include "cashlink/CashFrame.h"

#include <cstdio>

#include "platform/CodePage.h"

namespace {

const char* const MakerName = "КОРВЕЛА";

const int32_t FrameCodes[16] = {
    2022,  // 0  receipt closing
    2024,  // 1  one payment
    3002,  // 2  cash income
    3001,  // 3  cash outcome
    2002,  // 4  sale, purchase and returns
    2006,  // 5  storno
    2018,  // 6  subtotal
    3000,  // 7  cash drawer opened
    2027,  // 8  discount or surcharge
    2001,  // 9  end of the closing
    9001,  // 10 printed text line
    2015,  // 11 receipt cancelled
    2000,  // 12 receipt opened
    2025,  // 13 receipt closed
    1003,  // 14 operator leaves
    1001,  // 15 operator arrives
};

}  // namespace

int32_t TCashFrame::FrameCode(uint8_t kind) { return kind < 16 ? FrameCodes[kind] : 0; }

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
  if (FrameKind > 15) throw ECashFrameError("Неизвестный тип кадра");
  const int32_t code = FrameCodes[FrameKind];
  if (FrameKind == 10) {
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
    case 14:  // operator leaves
      break;
    case 15:  // operator arrives
      break;
    case 12:  // receipt opened
      typeAndNumber();
      AddEmpty();
      break;
    case 4:  // sale
    case 5:  // storno
      typeAndNumber();
      AddInt(-1);
      AddEmpty();
      AddEmpty();
      AddQuoted(Text);
      AddAmount(MoneyToAmount(Price));
      AddQuantity(Quantity);
      if (FrameKind == 4) {
        AddAmount(MoneyToAmount(PositionAmount));
      } else {
        AddEmpty();
      }
      AddAmount(MoneyToAmount(ReceiptTotal));
      for (int i = 0; i < 4; ++i) AddEmpty();
      AddAmount(MoneyToAmount(ReceiptDiscounts));
      break;
    case 8:  // discount or surcharge
      typeAndNumber();
      AddAmount(MoneyToAmount(ReceiptTotal));
      AddEmpty();
      AddEmpty();
      AddAmount(MoneyToAmount(ReceiptDiscounts));
      break;
    case 0:  // receipt closing
      typeAndNumber();
      AddInt(1);
      AddAmount(Summ1);
      AddAmount(MoneyToAmount(ReceiptDiscounts));
      AddEmpty();
      AddEmpty();
      AddEmpty();
      break;
    case 1:  // one payment
      typeAndNumber();
      AddAmount(MoneyToAmount(ReceiptTotal));
      AddAmount(MoneyToAmount(ReceiptDiscounts));
      AddInt(PaymentType);
      AddEmpty();
      AddEmpty();
      AddAmount(PaymentAmount);
      AddAmount(Change);
      break;
    case 13:  // receipt closed
      typeAndNumber();
      AddInt(1);
      AddEmpty();
      AddEmpty();
      break;
    case 9:  // end of the closing
      typeAndNumber();
      AddQuoted(Text);
      break;
    case 2:  // cash income
    case 3:  // cash outcome
      typeAndNumber();
      AddInt(1);
      AddAmount(Summ1);
      break;
    case 6:   // subtotal
    case 11:  // receipt cancelled
      typeAndNumber();
      AddAmount(MoneyToAmount(ReceiptTotal));
      AddAmount(MoneyToAmount(ReceiptDiscounts));
      break;
    case 7:  // cash drawer opened
      typeAndNumber();
      break;
  }
  AddInt(FrameKind == 15 ? 0 : ResultCode);
  return BuildLine();
}
