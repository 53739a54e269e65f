#include "fakes/FakePayment.h"

#include "link/ComError.h"

namespace tamok_test {

FakePayment::~FakePayment() { ++script_->destroyed; }

void FakePayment::Call(const std::string& what) {
  script_->calls.push_back(what);
  if (script_->failHResult != 0) throw EComError(script_->failHResult, "сбой компонента");
}

int32_t FakePayment::Pay(void* automationObject) {
  Call("Pay");
  script_->automationObject = automationObject;
  if (script_->duringPay) script_->duringPay();
  return script_->result;
}

int32_t FakePayment::ShowParams() {
  Call("ShowParams");
  return 1;
}

void FakePayment::SetDepartment(int32_t value) { Call("Department=" + std::to_string(value)); }
void FakePayment::SetParentWnd(int32_t value) { Call("ParentWnd=" + std::to_string(value)); }
void FakePayment::SetPassword(int32_t value) { Call("Password=" + std::to_string(value)); }

std::string FakePayment::ResultDescription() {
  Call("ResultDescription");
  return script_->text;
}

TPaymentFactory FakePayment::Factory(std::shared_ptr<FakePaymentScript> script) {
  return [script]() -> std::unique_ptr<IPaymentComponent> {
    if (script->failCreateHResult != 0)
      throw EComError(script->failCreateHResult, "Класс не зарегистрирован");
    ++script->created;
    return std::make_unique<FakePayment>(script);
  };
}

}  // namespace tamok_test
