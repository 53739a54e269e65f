#pragma once
// The mobile-payment control, the outside ActiveX component to which a sale in the payment
// department is handed over: on Windows created by its class identifier and called
// early-bound through its dual interface IPaymentDrv (platform/win32/PaymentDrv.h), member by
// member. Natively there is none.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/ComClient.h"

namespace platform {

// Every member throws ComError (Step::Call) when the control fails it: Code is the HRESULT,
// the message the control's own text of the error, empty when it left none.
class PaymentControl {
 public:
  virtual ~PaymentControl() = default;
  // automationObject: the IDispatch the control drives the register through; the caller
  // keeps its reference.
  virtual int32_t Pay(void* automationObject) = 0;
  virtual int32_t ShowParams() = 0;
  virtual void SetDepartment(int32_t value) = 0;
  virtual void SetParentWnd(int32_t value) = 0;
  virtual void SetPassword(int32_t value) = 0;
  // The text of the last result, 1251.
  virtual std::string ResultDescription() = 0;
};

// The control of its class; throws ComError (Step::Create) when it cannot be created.
// nullptr natively.
std::unique_ptr<PaymentControl> CreatePaymentControl();
// The same over an IPaymentDrv that the caller holds (not null; it takes its own reference).
// nullptr natively.
std::unique_ptr<PaymentControl> WrapPaymentControl(void* control);

}  // namespace platform
