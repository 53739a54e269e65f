// Which register command gives which frame, and where every value of a frame comes from.
#include "cashlink/CashControlProtocol.h"

#include <cmath>

#include "link/CommandCodes.h"

TCashCtrlProtocol::TCashCtrlProtocol(TCashDriver& driver) : TCashProtocol(driver) {
  FReceipt.Clear();
}

bool TCashCtrlProtocol::ReadSubTotal() { return FDriver.CheckSubTotal() == 0; }

TDateTime TCashCtrlProtocol::GetFrameTime() {
  return ClockNow() - FLocalOpeningTime + FRegisterOpeningTime;
}

void TCashCtrlProtocol::AfterCommand(uint8_t code) {
  if (FBusy) return;
  FCommandResult = FDriver.GetResultCode();
  RunGuarded([&] {
    switch (code) {
      case CMD_PRINT_WIDE_STRING:
      case CMD_PRINT_STRING:
      case CMD_PRINT_STRING_WITH_FONT:
        PrintText();
        break;
      case CMD_OPEN_DRAWER:
        SendOperatorFrame(fkDrawerOpened);
        break;
      case CMD_CASH_INCOME:
        SendOperatorFrame(fkCashIncome);
        FPrintedLines.clear();
        break;
      case CMD_CASH_OUTCOME:
        SendOperatorFrame(fkCashOutcome);
        FPrintedLines.clear();
        break;
      case CMD_SALE:
      case CMD_BUY:
      case CMD_RETURN_SALE:
      case CMD_RETURN_BUY:
        Sale();
        break;
      case CMD_STORNO:
        CheckReceiptOpened();
        SendOperatorFrame(fkStorno);
        break;
      case CMD_CLOSE_CHECK:
        CloseReceipt();
        break;
      case CMD_DISCOUNT:
      case CMD_STORNO_CHARGE:
        Discount(1);
        break;
      case CMD_CHARGE:
      case CMD_STORNO_DISCOUNT:
        Discount(-1);
        break;
      case CMD_CANCEL_CHECK:
        SendOperatorFrame(fkReceiptCancelled);
        FReceipt.Clear();
        FPrintedLines.clear();
        break;
      case CMD_SUBTOTAL:
        SendOperatorFrame(fkSubtotal);
        break;
      default:
        break;
    }
  });
}

void TCashCtrlProtocol::SendOperatorFrame(TCashFrameKind kind) {
  SetOperator(FDriver.GetOperatorNumber());
  SendFrame(kind);
}

void TCashCtrlProtocol::SetOperator(int32_t number) {
  if (number == FCurrentOperator) return;
  if (FCurrentOperator != 0) SendFrame(fkOperatorLeaves);
  FCurrentOperator = number;
  SendFrame(fkOperatorArrives);
}

TCashMoney TCashCtrlProtocol::RoundAmount(double value) {
  if (FDriver.GetSummFactor() == MoneyScale) return RoundValue(value / MoneyScale) * MoneyScale;
  // Hundredths: a whole count of 100 money units.
  return RoundValue(value * 100.0 / MoneyScale) * (MoneyScale / 100);
}

void TCashCtrlProtocol::SendFrame(TCashFrameKind kind) {
  const TCashMoney price = RoundAmount(double(FDriver.GetPrice()));
  const int32_t factor = FDriver.GetQuantityFactor();
  const double quantity =
      factor != 0 ? double(RoundValue(FDriver.GetQuantity() * 1000000.0 / factor)) / 1000.0 : 0;
  FFrame.Price = price;
  FFrame.Quantity = quantity;
  FFrame.PositionAmount = RoundAmount(double(RoundValue(quantity * double(price))));
  FDriver.ReadDeviceMetrics();
  FModelText = std::to_string(FDriver.GetUModel());
  FFrame.ModelText = FModelText;
  FDriver.ReadEcrStatus();
  FFrame.SerialNumber = FDriver.GetSerialNumber();
  FFrame.ReceiptTotal = RoundValue(FReceipt.Total * MoneyScale);
  FFrame.ReceiptDiscounts = RoundValue(FReceipt.Discounts * MoneyScale);
  FFrame.Summ1 = double(FDriver.GetSumm(1)) / MoneyScale;
  FFrame.DateTime = GetFrameTime();
  FFrame.OperatorName = GetOperatorName(FCurrentOperator);
  FFrame.OperatorNumber = FCurrentOperator;
  FFrame.ResultCode = FCommandResult;
  FFrame.Text = FDriver.GetStringForPrinting();
  FFrame.FrameKind = kind;
  FLines.push_back(FFrame.Build());
}

void TCashCtrlProtocol::CheckReceiptOpened() {
  if (FCommandResult != 0 || FReceipt.Opened) return;
  if (FDriver.GetECRStatus() == 0) {
    const int32_t mode = FDriver.GetECRModeStatus();
    int32_t type = -1;
    if (mode == 0 || mode == 3) type = 1;
    else if (mode == 1 || mode == 2) type = 2;
    FFrame.ReceiptType = std::to_string(type);
    FFrame.DocumentNumber = std::to_string(int64_t(FDriver.GetDocumentNumber()) + 1);
    FLocalOpeningTime = ClockNow();
    try {
      FRegisterOpeningTime = CombineDateTime(FDriver.GetECRDate(), FDriver.GetECRTime());
    } catch (...) {
      FRegisterOpeningTime = 0;
    }
  } else {
    FFrame.ReceiptType.clear();
    FFrame.DocumentNumber.clear();
  }
  SendOperatorFrame(fkReceiptOpened);
  if (ReadSubTotal()) FReceipt.Open(double(FDriver.GetSumm(1)) / MoneyScale);
}

void TCashCtrlProtocol::PrintText() {
  if (FPrintedLines.size() < MaxPrintedLines) FPrintedLines.push_back(FDriver.GetStringForPrinting());
  SendOperatorFrame(fkPrintedText);
}

void TCashCtrlProtocol::Sale() {
  const std::string kept = FDriver.GetStringForPrinting();
  try {
    if (UseTextAsWareName) {
      int64_t n = WareNameLineNumber;
      if (!FReceipt.Opened) n += HeaderLineCount;
      if (n >= 1 && n <= int64_t(FPrintedLines.size()))
        FDriver.SetStringForPrinting(FPrintedLines[size_t(n - 1)]);
    }
    CheckReceiptOpened();
    SendOperatorFrame(fkSale);
    FPrintedLines.clear();
  } catch (...) {
    FDriver.SetStringForPrinting(kept);
    throw;
  }
  FDriver.SetStringForPrinting(kept);
}

void TCashCtrlProtocol::Discount(double sign) {
  if (FCommandResult == 0) FReceipt.TakeOff(sign * double(FDriver.GetSumm(1)) / MoneyScale);
  SendOperatorFrame(fkDiscount);
}

void TCashCtrlProtocol::Payment(int32_t type, double amount, double change) {
  FFrame.PaymentType = type;
  FFrame.PaymentAmount = amount;
  FFrame.Change = change;
  SendOperatorFrame(fkPayment);
}

void TCashCtrlProtocol::CloseReceipt() {
  if (FCommandResult == 0) {
    const double s1 = double(FDriver.GetSumm(1)) / MoneyScale;
    const double percent = FDriver.GetDiscountOnCheck();
    if (percent > 0) {
      FReceipt.TakeOffPercent(percent);
      SendOperatorFrame(fkDiscount);
    }
    SendOperatorFrame(fkReceiptClosing);
    if (FDriver.GetSumm(1) != 0) Payment(1, s1, double(FDriver.GetChange()) / MoneyScale);
    for (int i = 2; i <= 4; ++i) {
      const TCashMoney summ = FDriver.GetSumm(i);
      if (summ != 0) Payment(i, double(summ) / MoneyScale, 0);
    }
    SendOperatorFrame(fkReceiptClosed);
    SendOperatorFrame(fkClosingEnd);
    FReceipt.Clear();
  } else {
    SendOperatorFrame(fkClosingEnd);
  }
  FPrintedLines.clear();
}
