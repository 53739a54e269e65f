// The mobile-payment hand-over and the payment members of the engine.
//
// A Sale in PayDepartment (while MobilePayEnabled) is not registered here: the payment
// component shows its dialog and registers the payment itself, through the automation object,
// which reaches this engine again (usually with Sale2). So the engine gives up the port
// first and afterwards only maps the component's answer to the result.
#include <utility>

#include "engine/FiscalPrinter.h"
#include "link/DriverError.h"

namespace {

// The component while it is in use; created once, kept for the engine's life. A failed
// creation leaves nothing behind, so the next call tries again.
IPaymentComponent& PaymentComponent(TFiscalPrinter& e) {
  if (!e.FPaymentComponent) {
    std::unique_ptr<IPaymentComponent> created = e.FPaymentFactory();
    if (!created) RaiseError(E_NOTSUPPORTED, GetDriverText(E_NOTSUPPORTED));
    e.FPaymentComponent = std::move(created);
  }
  return *e.FPaymentComponent;
}

// Clears the running mark however the hand-over ends.
class TPaymentRunning {
 public:
  explicit TPaymentRunning(bool& flag) : flag_(flag) { flag_ = true; }
  ~TPaymentRunning() { flag_ = false; }
  TPaymentRunning(const TPaymentRunning&) = delete;
  TPaymentRunning& operator=(const TPaymentRunning&) = delete;

 private:
  bool& flag_;
};

}  // namespace

void TFiscalPrinter::SetPaymentFactory(TPaymentFactory factory) {
  FPaymentComponent.reset();
  FPaymentFactory = std::move(factory);
  if (FPaymentFactory)
    FMobilePayment = [](TFiscalPrinter& e) { return e.HandOverMobilePayment(); };
  else
    FMobilePayment = nullptr;
}

void TFiscalPrinter::UsePlatformPayment() { SetPaymentFactory(&CreatePlatformPaymentComponent); }

int32_t TFiscalPrinter::HandOverMobilePayment() {
  if (!FPaymentFactory) return NotSupported();
  if (FPaymentRunning) {
    // The component sold in the payment department again from inside its own payment: handing
    // that over once more would never end.
    ResultCode = E_PAYMENTERROR;
    ResultCodeDescription = "Оплата уже выполняется";
    return ResultCode;
  }
  return Checked([&] {
    TPaymentRunning running(FPaymentRunning);
    // The component drives the register itself: the port must be free and nothing that
    // this engine remembers of the device may outlive what the component does with it.
    // Commands of the receipt that may not have reached the register stop the payment.
    if (const int32_t dropped = Disconnect(); dropped != 0) return dropped;
    IPaymentComponent& component = PaymentComponent(*this);
    component.SetPassword(Password);
    component.SetDepartment(RealPayDepartment);
    const int32_t result = component.Pay(Owner());
    if (result != 0) {
      ResultCode = E_PAYMENTERROR;
      ResultCodeDescription = component.ResultDescription();
    } else if (SaleError) {
      // The payment closed its receipt already; the caller's Sale must not go on to close one.
      ResultCode = E_PAYMENTOK;
      ResultCodeDescription = GetDriverText(E_PAYMENTOK);
    } else {
      ClearResult();
    }
    return ResultCode;
  });
}

int32_t TFiscalPrinter::ShowPayParams() {
  if (!FPaymentFactory) return NotSupported();
  return Checked([&] {
    if (const int32_t dropped = Disconnect(); dropped != 0) return dropped;
    IPaymentComponent& component = PaymentComponent(*this);
    component.SetParentWnd(ParentWnd);
    component.ShowParams();
    return ClearResult();
  });
}

int32_t TFiscalPrinter::CardPayProperties() { return ClearResult(); }
