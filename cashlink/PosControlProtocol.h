#pragma once
// The POS-control protocol: the text image of the receipt, line by line, in Windows-1251, cut
// to the paper width of the register model.
#include <string>

#include "cashlink/CashProtocol.h"

class TPosControlProtocol : public TCashProtocol {
 public:
  enum TReceiptKind : uint8_t { rkSale, rkPurchase, rkRetSale, rkRetPurchase };

  explicit TPosControlProtocol(TCashDriver& driver) : TCashProtocol(driver) {}

  void BeforeCommand(uint8_t code) override;
  void AfterCommand(uint8_t code) override;
  TCashProtocolKind GetProtocolType() const override { return cpPOSControl; }

  static int32_t LineWidthOf(int32_t model);
  // Left and right text on one line of the width. When they do not fit, the left text (cut
  // to the width) and the right text right-aligned on a line of its own, so that no amount
  // disappears from the report.
  static std::vector<std::string> JustifyLines(const std::string& left, const std::string& right,
                                               int32_t width);
  static std::string FormatSum(double value);
  // "_" and the letters of the tax groups up to the first that is 0 or less; a group above
  // 4 has no letter and ends the list too.
  static std::string TaxLetters(const int32_t taxes[4]);

  void AddLine(const std::string& text);
  void JustifyLine(const std::string& left, const std::string& right);
  int32_t GetLineWidth();
  std::string GetTaxLetters();
  void AddHeader();

 private:
  int32_t ReadOperationReg(int32_t number);
  void CashOperation(const char* title);
  void Position(const std::string& left, bool withTax);
  void AmountLine(const char* title);
  void CloseReceipt();

  double FSubtotal = 0;
  TReceiptKind FReceiptKind = rkSale;
  int32_t FDocumentNumber = 0;
};
