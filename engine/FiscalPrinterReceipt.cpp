// Receipt commands: registrations, storno, discounts and charges, subtotal, closing,
// cancelling and opening a receipt, cash in and out, and the composite forms built on them.
// Every request is the code, the operator password, the fields, and the print text last.
#include <cinttypes>
#include <cmath>
#include <cstdio>

#include "engine/FiscalPrinter.h"
#include "link/DriverError.h"
#include "link/StringUtils.h"
#include "link/untLogger.h"
#include "link/untUtil.h"

namespace {

// Bytes in front of the text of each request family: code, password and fields.
constexpr int kRegistrationTextOffset = 20;
constexpr int kAmountTextOffset = 14;
constexpr int kCloseTextOffset = 31;

// Operators of table 2 whose passwords SysAdminCancelCheck tries.
constexpr int32_t kOperatorCount = 30;

std::string Byte(int32_t value) { return std::string(1, char(value & 0xFF)); }

// Keeps Quantity, Price and StringForPrinting of the caller through an Ex registration,
// whatever way it ends.
class TExShadow {
 public:
  explicit TExShadow(TFiscalPrinter& p)
      : p_(p), price_(p.Price), quantity_(p.Quantity), text_(p.StringForPrinting) {}
  ~TExShadow() {
    p_.Price = price_;
    p_.Quantity = quantity_;
    p_.StringForPrinting = text_;
  }
  TExShadow(const TExShadow&) = delete;
  TExShadow& operator=(const TExShadow&) = delete;

 private:
  TFiscalPrinter& p_;
  TMoney price_;
  double quantity_;
  std::string text_;
};

}  // namespace

// ---- Building blocks ----------------------------------------------------------------------

namespace {

// The notices tell a register server that a receipt was opened or closed. The command itself
// has run by then: a failing notice is logged and never turns a done sale into a failure that
// a cash desk would repeat.
void Notify(TFiscalPrinter& p, bool opened) {
  try {
    if (opened)
      p.NotifyCheckOpened();
    else
      p.NotifyCheckClosed();
  } catch (const std::exception& e) {
    p.GetLogger().Error("Ошибка", &e);
  } catch (...) {
  }
}

// The range checks of the inputs that need no exchange, in the order of the request's fields,
// so that a bad value ends the operation before the factors are asked for.
void CheckQuantityAndPrice(const TFiscalPrinter& p) {
  if (!std::isfinite(p.Quantity) || p.Quantity < 0) RaiseInvalidPropertyValue("Quantity");
  if (p.Price < 0) RaiseInvalidPropertyValue("Price");
}

void CheckSumms(const TFiscalPrinter& p, int count) {
  const TMoney summs[4] = {p.Summ1, p.Summ2, p.Summ3, p.Summ4};
  static const char* const names[4] = {"Summ1", "Summ2", "Summ3", "Summ4"};
  for (int i = 0; i < count; ++i)
    if (summs[i] < 0) RaiseInvalidPropertyValue(names[i]);
}

}  // namespace

namespace {

// code, password, quantity, price, department, four taxes, text: StringForPrinting with its
// references resolved, or the text given, which is sent as it stands.
int32_t Registration(TFiscalPrinter& p, uint8_t code, bool notifyOpened,
                     const std::string* text = nullptr) {
  return p.Checked([&] {
    CheckQuantityAndPrice(p);
    p.CheckDepartment();
    p.CheckTax1();
    p.CheckTax2();
    p.CheckTax3();
    p.CheckTax4();
    std::string data = p.PasswordCommand(code);
    data += p.EncodeQuantity();
    data += p.EncodePrice();
    data += Byte(p.CheckDepartment());
    data += Byte(p.CheckTax1());
    data += Byte(p.CheckTax2());
    data += Byte(p.CheckTax3());
    data += Byte(p.CheckTax4());
    data += text ? p.EncodeText(*text, 40, kRegistrationTextOffset)
                 : p.EncodeStringForPrinting(kRegistrationTextOffset);
    const int32_t result = p.ExecuteCommand(data);
    if (notifyOpened) Notify(p, true);
    return result;
  });
}

// code, password, Summ1, four taxes, text.
int32_t AmountOperation(TFiscalPrinter& p, uint8_t code) {
  return p.Checked([&] {
    CheckSumms(p, 1);
    p.CheckTax1();
    p.CheckTax2();
    p.CheckTax3();
    p.CheckTax4();
    std::string data = p.PasswordCommand(code);
    data += p.EncodeSumm1();
    data += Byte(p.CheckTax1());
    data += Byte(p.CheckTax2());
    data += Byte(p.CheckTax3());
    data += Byte(p.CheckTax4());
    data += p.EncodeStringForPrinting(kAmountTextOffset);
    return p.ExecuteCommand(data);
  });
}

int32_t PasswordOnly(TFiscalPrinter& p, uint8_t code) {
  return p.Checked([&] { return p.ExecuteCommand(p.PasswordCommand(code)); });
}

int32_t CashOperation(TFiscalPrinter& p, uint8_t code) {
  return p.Checked([&] {
    CheckSumms(p, 1);
    std::string data = p.PasswordCommand(code);
    data += p.EncodeSumm1();
    return p.ExecuteCommand(data);
  });
}

// The Ex form of a registration: the line "text  q X p" at quantity 1 and the line's total.
int32_t ExRegistration(TFiscalPrinter& p, uint8_t code, bool notifyAgain) {
  return p.Checked([&] {
    CheckQuantityAndPrice(p);
    // Both the line and the new price depend on the register: learn it before anything
    // changes, so a failure leaves the properties as they were.
    const int32_t width = GetLineWidth(p.GetModelCode());
    const int32_t factor = p.GetSummFactor();
    const std::string line = p.FormatExLine(width);

    // The quantity to six decimals times the price in the register's unit, in roubles; the
    // product is taken to four decimals as currency holds it, and the encoder rounds that to
    // the register's unit as every amount.
    const int64_t q6 = RoundValue(p.Quantity * 1e6);
    const double unitPrice = double(DivideRounded(p.Price, factor)) * factor / double(MoneyScale);
    TMoney price = 0;
    if (!DoubleToMoney(double(q6) / 1e6 * unitPrice, price)) RaiseInvalidPropertyValue("Price");

    int32_t result = 0;
    {
      TExShadow shadow(p);
      // What the hooks, the journal, the cash link and a payment component see is the line as
      // it is printed; it is sent as it stands, its references resolved once above.
      p.StringForPrinting = line;
      p.Quantity = 1;
      p.Price = price;
      // In the payment department a sale is the payment component's, as with Sale.
      if (code == CMD_SALE && p.IsMobilePaymentSale())
        result = p.MobilePaymentSale();
      else
        result = Registration(p, code, code != CMD_STORNO, &line);
    }
    // A server that follows the receipts hears of the registration twice; it relies on that.
    if (notifyAgain) Notify(p, true);
    return result;
  });
}

}  // namespace


std::string TFiscalPrinter::FormatExLine(int32_t width) {
  const int64_t q6 = RoundValue(Quantity * 1e6);
  char q[48];
  std::snprintf(q, sizeof q, "%" PRId64 ".%06" PRId64, q6 / 1000000, q6 % 1000000);
  char price[48];
  if (GetSummFactor() == 100) {
    const int64_t cents = DivideRounded(Price, MoneyScale / 100);
    std::snprintf(price, sizeof price, "%" PRId64 ".%02" PRId64, cents / 100, cents % 100);
  } else {
    std::snprintf(price, sizeof price, "%" PRId64, DivideRounded(Price, MoneyScale));
  }
  const std::string s = std::string(q) + " X " + price;
  const int32_t room = width - int32_t(s.size()) - 1;
  // Without room for the text the product alone is printed, whole.
  if (room <= 0) return s;
  std::string text = DecodeCharRefs(StringForPrinting).substr(0, size_t(room));
  text.resize(size_t(room), ' ');
  return text + " " + s;
}

// ---- Registrations ------------------------------------------------------------------------

bool TFiscalPrinter::IsMobilePaymentSale() const {
  return MobilePayEnabled && Department == PayDepartment;
}

int32_t TFiscalPrinter::MobilePaymentSale() {
  // The payment component registers the payment itself; an 80h here would register it twice.
  if (!FMobilePayment) return NotSupported();
  return Checked([&] { return FMobilePayment(*this); });
}

int32_t TFiscalPrinter::Sale() { return IsMobilePaymentSale() ? MobilePaymentSale() : Sale2(); }

int32_t TFiscalPrinter::Sale2() { return Registration(*this, CMD_SALE, true); }
int32_t TFiscalPrinter::Buy() { return Registration(*this, CMD_BUY, true); }
int32_t TFiscalPrinter::ReturnSale() { return Registration(*this, CMD_RETURN_SALE, true); }
int32_t TFiscalPrinter::ReturnBuy() { return Registration(*this, CMD_RETURN_BUY, true); }
int32_t TFiscalPrinter::Storno() { return Registration(*this, CMD_STORNO, false); }

int32_t TFiscalPrinter::SaleEx() { return ExRegistration(*this, CMD_SALE, true); }
int32_t TFiscalPrinter::BuyEx() { return ExRegistration(*this, CMD_BUY, true); }
int32_t TFiscalPrinter::ReturnSaleEx() { return ExRegistration(*this, CMD_RETURN_SALE, true); }
int32_t TFiscalPrinter::ReturnBuyEx() { return ExRegistration(*this, CMD_RETURN_BUY, true); }
int32_t TFiscalPrinter::StornoEx() { return ExRegistration(*this, CMD_STORNO, false); }

// ---- Discounts, charges, subtotal ---------------------------------------------------------

int32_t TFiscalPrinter::Discount() { return AmountOperation(*this, CMD_DISCOUNT); }
int32_t TFiscalPrinter::Charge() { return AmountOperation(*this, CMD_CHARGE); }
int32_t TFiscalPrinter::StornoDiscount() { return AmountOperation(*this, CMD_STORNO_DISCOUNT); }
int32_t TFiscalPrinter::StornoCharge() { return AmountOperation(*this, CMD_STORNO_CHARGE); }

int32_t TFiscalPrinter::CheckSubTotal() {
  return Checked([&] {
    // The answer is an amount in the register's unit.
    GetSummFactor();
    return ExecuteCommand(PasswordCommand(CMD_SUBTOTAL));
  });
}

// ---- Closing, cancelling, opening ---------------------------------------------------------

int32_t TFiscalPrinter::CloseCheck() {
  return Checked([&] {
    // The change in the answer is an amount in the register's unit.
    GetSummFactor();
    CheckSumms(*this, 4);
    EncodeDiscountOnCheck();
    CheckTax1();
    CheckTax2();
    CheckTax3();
    CheckTax4();
    std::string data = PasswordCommand(CMD_CLOSE_CHECK);
    data += EncodeSumm1();
    data += EncodeSumm2();
    data += EncodeSumm3();
    data += EncodeSumm4();
    data += EncodeDiscountOnCheck();
    data += Byte(CheckTax1());
    data += Byte(CheckTax2());
    data += Byte(CheckTax3());
    data += Byte(CheckTax4());
    data += EncodeStringForPrinting(kCloseTextOffset);
    const int32_t result = ExecuteCommand(data);
    Notify(*this, false);
    return result;
  });
}

int32_t TFiscalPrinter::CancelCheck() { return PasswordOnly(*this, CMD_CANCEL_CHECK); }
int32_t TFiscalPrinter::RepeatDocument() { return PasswordOnly(*this, CMD_REPEAT_DOCUMENT); }

int32_t TFiscalPrinter::OpenCheck() {
  return Checked([&] {
    std::string data = PasswordCommand(CMD_OPEN_CHECK);
    data += Byte(CheckCheckType());
    const int32_t result = ExecuteCommand(data);
    Notify(*this, true);
    return result;
  });
}

int32_t TFiscalPrinter::CashIncome() { return CashOperation(*this, CMD_CASH_INCOME); }
int32_t TFiscalPrinter::CashOutcome() { return CashOperation(*this, CMD_CASH_OUTCOME); }

// ---- Cancelling with every operator's password --------------------------------------------

int32_t TFiscalPrinter::SysAdminCancelCheck() {
  return Checked([&] {
    // The passwords are read with the caller's (the system administrator's) password.
    TableNumber = 2;
    FieldNumber = 1;
    int32_t result = GetFieldStruct();
    if (result != 0) return result;
    int32_t passwords[kOperatorCount] = {};
    for (int32_t row = 1; row <= kOperatorCount; ++row) {
      RowNumber = row;
      result = ReadTable();
      if (result != 0) return result;
      passwords[row - 1] = int32_t(GetValueOfFieldInteger());
    }

    // Whatever happens, the caller goes on as the caller: both forms of the password return.
    struct TPasswordKeeper {
      TFiscalPrinter& p;
      int32_t password;
      std::string binary;
      ~TPasswordKeeper() {
        p.Password = password;
        p.BinPassword = binary;
      }
    } keeper{*this, Password, BinPassword};

    for (int32_t password : passwords) {
      SetPasswordValue(password);
      result = CancelCheck();
      // Cancelled, or the link failed: no other password can do better.
      if (result <= 0) break;
    }
    return result;
  });
}

// ---- Fuel-dispenser members ---------------------------------------------------------------

int32_t TFiscalPrinter::Correction() { return NotSupported(); }
int32_t TFiscalPrinter::OilSale() { return NotSupported(); }
int32_t TFiscalPrinter::DozeOilCheck() { return NotSupported(); }
int32_t TFiscalPrinter::SummOilCheck() { return NotSupported(); }
int32_t TFiscalPrinter::SetDozeInMilliliters() { return NotSupported(); }
int32_t TFiscalPrinter::SetDozeInMoney() { return NotSupported(); }
int32_t TFiscalPrinter::SetRKParameters() { return NotSupported(); }
int32_t TFiscalPrinter::LaunchRK() { return NotSupported(); }
int32_t TFiscalPrinter::StopRK() { return NotSupported(); }
int32_t TFiscalPrinter::ResetRK() { return NotSupported(); }
int32_t TFiscalPrinter::ResetAllTRK() { return NotSupported(); }
int32_t TFiscalPrinter::GetRKStatus() { return NotSupported(); }
int32_t TFiscalPrinter::GetLiterSumCounter() { return NotSupported(); }
