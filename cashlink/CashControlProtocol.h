#pragma once
// The cash-control protocol: "#CREP" frames for every receipt operation of the register.
#include <string>
#include <vector>

#include "cashlink/CashFrame.h"
#include "cashlink/CashProtocol.h"
#include "cashlink/CashReceipt.h"

class TCashCtrlProtocol : public TCashProtocol {
 public:
  explicit TCashCtrlProtocol(TCashDriver& driver);

  void AfterCommand(uint8_t code) override;
  TCashProtocolKind GetProtocolType() const override { return cpCashControl; }
  virtual bool ReadSubTotal();
  virtual TDateTime GetFrameTime();

  const TCashReceipt& Receipt() const { return FReceipt; }
  const std::vector<std::string>& PrintedLines() const { return FPrintedLines; }
  int32_t CurrentOperator() const { return FCurrentOperator; }

  static constexpr size_t MaxPrintedLines = 100;

 private:
  void SendOperatorFrame(TCashFrameKind kind);
  void SetOperator(int32_t number);
  void SendFrame(TCashFrameKind kind);
  TCashMoney RoundAmount(double value);
  void CheckReceiptOpened();
  void PrintText();
  void Sale();
  void Discount(double sign);
  void CloseReceipt();
  void Payment(int32_t type, double amount, double change);

  std::string FModelText;
  TCashFrame FFrame;
  TCashReceipt FReceipt;
  TDateTime FLocalOpeningTime = 0;
  std::vector<std::string> FPrintedLines;
  int32_t FCurrentOperator = 0;
  TDateTime FRegisterOpeningTime = 0;
  // The result of the command being reported, taken before the protocol's own queries
  // replace it.
  int32_t FCommandResult = 0;
};
