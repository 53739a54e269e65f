// Receipt text for the POS-control monitoring systems.
#include "cashlink/PosControlProtocol.h"

#include <cstdio>

#include "link/CommandCodes.h"

namespace {

struct TKindInfo {
  const char* Title;
  int32_t Register;
};
const TKindInfo KindInfo[4] = {
    {"ПРОДАЖА", 148},
    {"ПОКУПКА", 149},
    {"ВОЗВРАТ ПРОДАЖИ", 150},
    {"ВОЗВРАТ ПОКУПКИ", 151},
};

std::string NumberText(int32_t number) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "№%.4d", number);
  return buf;
}

}  // namespace

int32_t TPosControlProtocol::LineWidthOf(int32_t model) {
  switch (model) {
    case 0: case 1: case 4: case 8: return 36;
    case 6: return 32;
    case 7: case 14: return 50;
    case 9: return 48;
    default: return 40;
  }
}

std::vector<std::string> TPosControlProtocol::JustifyLines(const std::string& left,
                                                           const std::string& right,
                                                           int32_t width) {
  const int64_t gap = int64_t(width) - int64_t(left.size()) - int64_t(right.size());
  if (gap > 0) return {left + std::string(size_t(gap), ' ') + right};
  std::vector<std::string> out{left.substr(0, size_t(width))};
  if (!right.empty()) {
    const int64_t pad = int64_t(width) - int64_t(right.size());
    out.push_back(pad > 0 ? std::string(size_t(pad), ' ') + right : right);
  }
  return out;
}

std::string TPosControlProtocol::FormatSum(double value) { return "=" + FloatToStr2(value); }

std::string TPosControlProtocol::TaxLetters(const int32_t taxes[4]) {
  static const char* const Letters[4] = {"А", "Б", "В", "Г"};
  std::string out;
  for (int i = 0; i < 4; ++i) {
    if (taxes[i] <= 0 || taxes[i] > 4) break;
    out += Letters[taxes[i] - 1];
  }
  return out.empty() ? out : "_" + out;
}

int32_t TPosControlProtocol::GetLineWidth() { return LineWidthOf(FDriver.GetUModel()); }

std::string TPosControlProtocol::GetTaxLetters() {
  const int32_t taxes[4] = {FDriver.GetTax(1), FDriver.GetTax(2), FDriver.GetTax(3),
                            FDriver.GetTax(4)};
  return TaxLetters(taxes);
}

void TPosControlProtocol::AddLine(const std::string& text) {
  const size_t width = size_t(GetLineWidth());
  std::string line = TCashFrame::CleanText(text);
  if (line.size() > width) line = line.substr(line.size() - width);
  FLines.push_back(line);
}

void TPosControlProtocol::JustifyLine(const std::string& left, const std::string& right) {
  for (const std::string& line : JustifyLines(TCashFrame::CleanText(left),
                                              TCashFrame::CleanText(right), GetLineWidth()))
    FLines.push_back(line);
}

int32_t TPosControlProtocol::ReadOperationReg(int32_t number) {
  FDriver.SetRegisterNumber(number);
  if (FDriver.GetOperationReg() == 0) return FDriver.GetContentsOfOperationRegister();
  return 0;
}

void TPosControlProtocol::BeforeCommand(uint8_t code) {
  if (FBusy || FDriver.GetResultCode() != 0) return;
  RunGuarded([&] {
    switch (code) {
      case CMD_CASH_INCOME:
        FDocumentNumber = ReadOperationReg(155) + 1;
        break;
      case CMD_CASH_OUTCOME:
        FDocumentNumber = ReadOperationReg(156) + 1;
        break;
      case CMD_CLOSE_CHECK:
        FSubtotal = 0;
        if (FDriver.CheckSubTotal() == 0) FSubtotal = double(FDriver.GetSumm(1)) / MoneyScale;
        FDocumentNumber = ReadOperationReg(KindInfo[FReceiptKind].Register) + 1;
        break;
      default:
        break;
    }
  });
}

void TPosControlProtocol::CashOperation(const char* title) {
  AddHeader();
  JustifyLine(title, NumberText(FDocumentNumber));
  JustifyLine("", FormatSum(double(FDriver.GetSumm(1)) / MoneyScale));
}

void TPosControlProtocol::Position(const std::string& left, bool withTax) {
  AddLine(FDriver.GetStringForPrinting());
  const double price = double(FDriver.GetPrice()) / MoneyScale;
  const double quantity = FDriver.GetQuantity();
  JustifyLine(left, FloatToStr3(quantity) + " X " + FloatToStr2(price));
  char dep[16];
  std::snprintf(dep, sizeof dep, "%.2d", FDriver.GetDepartment());
  JustifyLine(dep, FormatSum(price * quantity) + (withTax ? GetTaxLetters() : std::string()));
}

void TPosControlProtocol::AmountLine(const char* title) {
  AddLine(FDriver.GetStringForPrinting());
  JustifyLine(title, FormatSum(double(FDriver.GetSumm(1)) / MoneyScale));
}

void TPosControlProtocol::AfterCommand(uint8_t code) {
  if (FBusy || FDriver.GetResultCode() != 0) return;
  RunGuarded([&] {
    switch (code) {
      case CMD_PRINT_WIDE_STRING:
      case CMD_PRINT_STRING:
      case CMD_PRINT_STRING_WITH_FONT:
        AddLine(FDriver.GetStringForPrinting());
        break;
      case CMD_CASH_INCOME:
        CashOperation("ВНЕСЕНИЕ");
        break;
      case CMD_CASH_OUTCOME:
        CashOperation("ВЫПЛАТА");
        break;
      case CMD_SALE:
      case CMD_BUY:
      case CMD_RETURN_SALE:
      case CMD_RETURN_BUY:
        Position("", true);
        FReceiptKind = TReceiptKind(code - CMD_SALE);
        break;
      case CMD_STORNO:
        Position("СТОРНО", false);
        break;
      case CMD_CLOSE_CHECK:
        CloseReceipt();
        break;
      case CMD_DISCOUNT:
        AmountLine("СКИДКА");
        break;
      case CMD_CHARGE:
        AmountLine("НАДБАВКА");
        break;
      case CMD_STORNO_DISCOUNT:
        AmountLine("СТОРНО СКИДКИ");
        break;
      case CMD_STORNO_CHARGE:
        AmountLine("СТОРНО НАДБАВКИ");
        break;
      case CMD_CANCEL_CHECK:
        AddLine("ЧЕК АННУЛИРОВАН");
        break;
      default:
        break;
    }
  });
}

void TPosControlProtocol::CloseReceipt() {
  double total = FSubtotal;
  AddLine(FDriver.GetStringForPrinting());
  const double percent = FDriver.GetDiscountOnCheck();
  if (percent >= 0.005) {
    JustifyLine("ВСЕГО", FormatSum(total));
    const double discount = double(RoundValue(percent * total)) / 100.0;
    JustifyLine("СКИДКА " + FloatToStr2(percent) + " %", FormatSum(discount) + GetTaxLetters());
    total -= discount;
  }
  JustifyLine("ИТОГ", FormatSum(total));
  static const char* const Payments[4] = {"НАЛИЧНЫМИ", "КРЕДИТОМ", "ТАРОЙ", "ПЛАТ. КАРТОЙ"};
  for (int i = 1; i <= 4; ++i) {
    const TCashMoney summ = FDriver.GetSumm(i);
    if (summ > 0) JustifyLine(Payments[i - 1], FormatSum(double(summ) / MoneyScale));
  }
  const TCashMoney change = FDriver.GetChange();
  if (change > 0) JustifyLine("СДАЧА", FormatSum(double(change) / MoneyScale));
  AddHeader();
  JustifyLine(KindInfo[FReceiptKind].Title, NumberText(FDocumentNumber));
}

void TPosControlProtocol::AddHeader() {
  std::unique_ptr<TCashDriverState> saved = FDriver.SaveState();
  try {
    FDriver.GetECRStatus();
    const int32_t serial = FDriver.GetSerialNumberAsInteger();
    char serialText[16];
    if (serial == -1) {
      std::snprintf(serialText, sizeof serialText, "????????");
    } else {
      std::snprintf(serialText, sizeof serialText, "%.8d", serial);
    }
    char innText[32];
    std::snprintf(innText, sizeof innText, "%.12lld", (long long)FDriver.GetINN());
    char line[96];
    std::snprintf(line, sizeof line, "ККМ %s ИНН %s  #%.4d", serialText, innText,
                  FDriver.GetDocumentNumber() + 1);
    AddLine(line);
    std::string when;
    try {
      const TDateTimeParts p =
          DecodeDateTime(CombineDateTime(FDriver.GetECRDate(), FDriver.GetECRTime()));
      char buf[32];
      std::snprintf(buf, sizeof buf, "%.2d.%.2d.%.2d %.2d:%.2d", p.Day, p.Month, p.Year % 100,
                    p.Hour, p.Minute);
      when = buf;
    } catch (...) {
      when.clear();
    }
    JustifyLine(when, GetOperatorName(FDriver.GetOperatorNumber()));
  } catch (...) {
    FDriver.RestoreState(*saved);
    throw;
  }
  FDriver.RestoreState(*saved);
}
