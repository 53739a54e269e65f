#pragma once
// A payment component for the engine's tests: it records what the engine sets and calls, in
// order, answers with a scripted result and text, and may run a callback in its payment
// (as the real one drives the register through the automation object).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/PaymentComponent.h"

namespace tamok_test {

struct FakePaymentScript {
  int32_t result = 0;                    // what the payment call returns
  std::string text = "Ошибок нет";       // the text of the last result
  std::function<void()> duringPay;       // runs inside the payment call
  uint32_t failHResult = 0;              // non-zero: every call raises EComError with it
  uint32_t failCreateHResult = 0;        // non-zero: the factory raises EComError with it

  std::vector<std::string> calls;        // "Password=30", "Department=1", "Pay", ...
  void* automationObject = nullptr;      // what the last payment call was given
  int created = 0;
  int destroyed = 0;
};

class FakePayment : public IPaymentComponent {
 public:
  explicit FakePayment(std::shared_ptr<FakePaymentScript> script) : script_(std::move(script)) {}
  ~FakePayment() override;
  int32_t Pay(void* automationObject) override;
  int32_t ShowParams() override;
  void SetDepartment(int32_t value) override;
  void SetParentWnd(int32_t value) override;
  void SetPassword(int32_t value) override;
  std::string ResultDescription() override;

  // A factory for TFiscalPrinter::SetPaymentFactory over the shared script.
  static TPaymentFactory Factory(std::shared_ptr<FakePaymentScript> script);

 private:
  void Call(const std::string& what);
  std::shared_ptr<FakePaymentScript> script_;
};

}  // namespace tamok_test
