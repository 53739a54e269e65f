// Which register command gives which frame, and where every value of a frame comes from.
#include "cashlink/CashControlProtocol.h"

#include <cmath>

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
      case 0x12:
      case 0x17:
      case 0x2F:
        PrintText();
        break;
      case 0x28:
        SendOperatorFrame(7);
        break;
      case 0x50:
        SendOperatorFrame(2);
        FPrintedLines.clear();
        break;
      case 0x51:
        SendOperatorFrame(3);
        FPrintedLines.clear();
        break;
      case 0x80:
      case 0x81:
      case 0x82:
      case 0x83:
        Sale();
        break;
      case 0x84:
        CheckReceiptOpened();
        SendOperatorFrame(5);
        break;
      case 0x85:
        CloseReceipt();
        break;
      case 0x86:
      case 0x8B:
        Discount(1);
        break;
      case 0x87:
      case 0x8A:
        Discount(-1);
        break;
      case 0x88:
        SendOperatorFrame(11);
        FReceipt.Clear();
        FPrintedLines.clear();
        break;
      case 0x89:
        SendOperatorFrame(6);
        break;
      default:
        break;
    }
  });
}

void TCashCtrlProtocol::SendOperatorFrame(uint8_t kind) {
  SetOperator(FDriver.GetOperatorNumber());
  SendFrame(kind);
}

void TCashCtrlProtocol::SetOperator(int32_t number) {
  if (number == FCurrentOperator) return;
  if (FCurrentOperator != 0) SendFrame(14);
  FCurrentOperator = number;
  SendFrame(15);
}

TCashMoney TCashCtrlProtocol::RoundAmount(double value) {
  if (FDriver.GetSummFactor() == MoneyScale) return RoundValue(value / MoneyScale) * MoneyScale;
  // Hundredths: a whole count of 100 money units.
  return RoundValue(value * 100.0 / MoneyScale) * (MoneyScale / 100);
}

void TCashCtrlProtocol::SendFrame(uint8_t kind) {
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
  SendOperatorFrame(12);
  if (ReadSubTotal()) FReceipt.Open(double(FDriver.GetSumm(1)) / MoneyScale);
}

void TCashCtrlProtocol::PrintText() {
  if (FPrintedLines.size() < MaxPrintedLines) FPrintedLines.push_back(FDriver.GetStringForPrinting());
  SendOperatorFrame(10);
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
    SendOperatorFrame(4);
    FPrintedLines.clear();
  } catch (...) {
    FDriver.SetStringForPrinting(kept);
    throw;
  }
  FDriver.SetStringForPrinting(kept);
}

void TCashCtrlProtocol::Discount(double sign) {
  if (FCommandResult == 0) FReceipt.TakeOff(sign * double(FDriver.GetSumm(1)) / MoneyScale);
  SendOperatorFrame(8);
}

void TCashCtrlProtocol::Payment(int32_t type, double amount, double change) {
  FFrame.PaymentType = type;
  FFrame.PaymentAmount = amount;
  FFrame.Change = change;
  SendOperatorFrame(1);
}

void TCashCtrlProtocol::CloseReceipt() {
  if (FCommandResult == 0) {
    const double s1 = double(FDriver.GetSumm(1)) / MoneyScale;
    const double percent = FDriver.GetDiscountOnCheck();
    if (percent > 0) {
      FReceipt.TakeOffPercent(percent);
      SendOperatorFrame(8);
    }
    SendOperatorFrame(0);
    if (FDriver.GetSumm(1) != 0) Payment(1, s1, double(FDriver.GetChange()) / MoneyScale);
    for (int i = 2; i <= 4; ++i) {
      const TCashMoney summ = FDriver.GetSumm(i);
      if (summ != 0) Payment(i, double(summ) / MoneyScale, 0);
    }
    SendOperatorFrame(13);
    SendOperatorFrame(9);
    FReceipt.Clear();
  } else {
    SendOperatorFrame(9);
  }
  FPrintedLines.clear();
}
