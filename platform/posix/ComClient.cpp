// There is no COM natively: no object can be created, and there is no payment control.
#include "platform/ComClient.h"
#include "platform/PaymentControl.h"

namespace platform {

std::unique_ptr<DispatchObject> CreateDispatchObject(const std::string&, const std::string&) {
  constexpr uint32_t kClassNotRegistered = 0x80040154u;  // REGDB_E_CLASSNOTREG
  throw ComError(ComError::Step::Start, kClassNotRegistered, "DCOM недоступен на этой системе");
}

std::unique_ptr<PaymentControl> CreatePaymentControl() { return nullptr; }

std::unique_ptr<PaymentControl> WrapPaymentControl(void*) { return nullptr; }

}  // namespace platform
