#pragma once
// The outside payment component that takes over a Sale in the payment department (mobile
// top-ups). The component shows its own dialog and drives the register itself through the
// automation object it is given, so the engine only sets it up, calls it and maps its result.
//
// Only the mobile payment goes through it; the card-payment settings are stored parameters and
// nothing more.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class IPaymentComponent {
 public:
  virtual ~IPaymentComponent() = default;
  // The payment call: the automation object (its interface, as the COM server holds it) is
  // the way the component reaches the register. 0 for success.
  virtual int32_t Pay(void* automationObject) = 0;
  // The component's own settings dialog; its return value means nothing to the driver.
  virtual int32_t ShowParams() = 0;
  virtual void SetDepartment(int32_t value) = 0;
  virtual void SetParentWnd(int32_t value) = 0;
  // The operator password goes to the component by design; it is never logged.
  virtual void SetPassword(int32_t value) = 0;
  // The text of the last result, 1251.
  virtual std::string ResultDescription() = 0;
};

// Creates the component on first use. Raises (EComError, EDriverError) when it cannot.
using TPaymentFactory = std::function<std::unique_ptr<IPaymentComponent>()>;

// The component of this platform: on Windows the ActiveX control created by its class
// identifier and called through its dual interface IPaymentDrv (platform/PaymentControl.h);
// elsewhere there is none and it raises -12.
std::unique_ptr<IPaymentComponent> CreatePlatformPaymentComponent();

// The same over an IPaymentDrv that the caller already holds (it takes its own reference).
std::unique_ptr<IPaymentComponent> WrapPaymentDrv(void* control);
