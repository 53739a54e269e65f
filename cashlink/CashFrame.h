#pragma once
// One "#CREP" line of the cash-control protocol: the values of one event are kept in slots,
// and Build turns them into the line of the kind chosen. The frame knows nothing of the
// register or the network.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "link/untUtil.h"

// An unknown frame kind (message "Неизвестный тип кадра").
class ECashFrameError : public std::runtime_error {
 public:
  explicit ECashFrameError(const std::string& message) : std::runtime_error(message) {}
};

// Money as the automation interface holds it: ten-thousandths of the currency unit.
using TCashMoney = int64_t;

// The sixteen kinds of line, the value of the frame kind slot; each goes out under its code.
enum TCashFrameKind : uint8_t {
  fkReceiptClosing = 0,     // 2022
  fkPayment = 1,            // 2024 one payment
  fkCashIncome = 2,         // 3002
  fkCashOutcome = 3,        // 3001
  fkSale = 4,               // 2002 sale, purchase and returns
  fkStorno = 5,             // 2006
  fkSubtotal = 6,           // 2018
  fkDrawerOpened = 7,       // 3000
  fkDiscount = 8,           // 2027 discount or surcharge
  fkClosingEnd = 9,         // 2001 end of the closing
  fkPrintedText = 10,       // 9001 a printed text line, without the operator's fields
  fkReceiptCancelled = 11,  // 2015
  fkReceiptOpened = 12,     // 2000
  fkReceiptClosed = 13,     // 2025
  fkOperatorLeaves = 14,    // 1003
  fkOperatorArrives = 15,   // 1001
};
inline constexpr uint8_t CashFrameKindCount = 16;

class TCustomCashFrame {
 public:
  virtual ~TCustomCashFrame() = default;
  const std::vector<std::string>& Fields() const { return FFields; }

 protected:
  std::vector<std::string> FFields;
};

class TCashFrame : public TCustomCashFrame {
 public:
  // Value slots, in the order the protocol fills them.
  double Summ1 = 0;                 // currency units
  std::string ModelText;
  std::string SerialNumber;
  double PaymentAmount = 0;         // currency units
  TCashMoney Price = 0;
  int32_t PaymentType = 0;
  double Quantity = 0;
  TCashMoney ReceiptTotal = 0;
  TCashMoney PositionAmount = 0;
  TCashMoney ReceiptDiscounts = 0;
  double Change = 0;                // currency units
  int32_t ResultCode = 0;
  std::string OperatorName;
  std::string ReceiptType;
  std::string DocumentNumber;
  TDateTime DateTime = 0;
  int32_t OperatorNumber = 0;
  uint8_t FrameKind = fkReceiptClosing;  // a TCashFrameKind
  std::string Text;

  // The whole line of the kind in FrameKind, ending in CR LF, in code page 866. Raises
  // ECashFrameError for a kind outside 0..15 (the field list then keeps what it held).
  std::string Build();

  // Wire code of a kind (1001 .. 9001); 0 for an unknown kind.
  static int32_t FrameCode(uint8_t kind);
  // XOR of the bytes after the first six characters, as two upper-case hex digits: the line's
  // own checksum, which the monitoring system checks (the register's frame has its check byte
  // in link/PrinterFrame.h).
  static std::string Checksum(std::string_view text);
  // "DDMMYYYYHHNNSS".
  static std::string FormatFrameDateTime(TDateTime value);
  // Line breaks and other control characters in a text would split the line and let whoever
  // writes the text forge frames; they go out as blanks.
  static std::string CleanText(std::string_view text);
  // A text field of a frame: CleanText, and ";" and '"' as blanks too, since either would
  // move the fields after it (the price, quantity and total the monitoring system reads).
  static std::string FieldText(std::string_view text);

  void AddInt(int64_t value);
  void AddQuoted(std::string_view text);
  void AddDateTime(TDateTime value);
  void AddAmount(double value);
  void AddQuantity(double value);
  void AddPlain(std::string_view text);
  void AddEmpty();
  // Clears the field list and adds the ten header fields.
  void AddHeader(int32_t code);

 private:
  // Clears the field list and adds the fields every frame starts with: the mark, the frame's
  // code and the device with its clock.
  void AddDevice(int32_t code);
  std::string BuildLine() const;
  static double MoneyToAmount(TCashMoney value) { return double(value) / MoneyScale; }
};
