// The payment component over the platform's payment control: a member the control fails
// becomes a failed call (EComError) named after the member, with the control's own text.
#include "engine/PaymentComponent.h"

#include "link/ComError.h"
#include "link/DriverError.h"
#include "platform/PaymentControl.h"

namespace {

constexpr uint32_t kHrPointer = 0x80004003u;  // E_POINTER

// Owns the platform control for as long as the component lives. Calls that reach the control go
// through Member, so a caller of this interface meets the control's failures as EComError and not
// as platform::ComError.
class TControlPaymentComponent : public IPaymentComponent {
 public:
  explicit TControlPaymentComponent(std::unique_ptr<platform::PaymentControl> control)
      : control_(std::move(control)) {}

  int32_t Pay(void* automationObject) override {
    // Refused before the control is touched; unlike a failure inside Member, this text carries no
    // member name in front.
    if (automationObject == nullptr) throw EComError(kHrPointer, "Нет объекта драйвера для оплаты");
    return Member("Pay", [&] { return control_->Pay(automationObject); });
  }
  int32_t ShowParams() override {
    // The control's own return value is dropped here, but a failure still raises.
    Member("ShowParams", [&] { return control_->ShowParams(); });
    return 0;
  }
  void SetDepartment(int32_t value) override {
    Member("Department", [&] { control_->SetDepartment(value); });
  }
  void SetParentWnd(int32_t value) override {
    Member("ParentWnd", [&] { control_->SetParentWnd(value); });
  }
  void SetPassword(int32_t value) override {
    Member("Password", [&] { control_->SetPassword(value); });
  }
  std::string ResultDescription() override {
    return Member("ResultDescription", [&] { return control_->ResultDescription(); });
  }

 private:
  // One wrapper serves void, number and string members, since the return type is taken from the
  // call itself. A failed Pay with the text "abc" becomes "Pay: abc"; with an empty text it is
  // just "Pay". The code is kept as it came.
  template <typename F>
  static auto Member(const char* member, F call) -> decltype(call()) {
    try {
      return call();
    } catch (const platform::ComError& e) {
      std::string text = member;
      if (*e.what() != '\0') text += std::string(": ") + e.what();
      throw EComError(e.Code, text);
    }
  }

  std::unique_ptr<platform::PaymentControl> control_;
};

std::unique_ptr<IPaymentComponent> Over(std::unique_ptr<platform::PaymentControl> control) {
  // There is no ActiveX on this system to put behind the interface.
  if (!control) RaiseError(E_NOTSUPPORTED, GetDriverText(E_NOTSUPPORTED));
  return std::make_unique<TControlPaymentComponent>(std::move(control));
}

}  // namespace

std::unique_ptr<IPaymentComponent> CreatePlatformPaymentComponent() {
  try {
    return Over(platform::CreatePaymentControl());
  } catch (const platform::ComError& e) {
    // Here the code survives but the platform's text gives way to this fixed one.
    throw EComError(e.Code, "Компонент оплаты не создан");
  }
}

std::unique_ptr<IPaymentComponent> WrapPaymentDrv(void* control) {
  if (control == nullptr) throw EComError(kHrPointer, "Нет компонента оплаты");
  return Over(platform::WrapPaymentControl(control));
}
