// The mobile-payment control on Windows: created by its class identifier and called through
// its dual interface IPaymentDrv (PaymentDrv.h), member by member. The class identifier is a
// constant of the driver: a writable setting would choose which code is loaded into this
// process.
#include <windows.h>
#include <oleauto.h>

#include <string>

#include "platform/CodePage.h"
#include "engine/PaymentComponent.h"
#include "link/ComError.h"
#include "platform/win32/PaymentDrv.h"

namespace {

std::string FromBstr(BSTR s) {
  if (s == nullptr) return std::string();
  return cp::Utf16ToCp1251(std::u16string_view(reinterpret_cast<const char16_t*>(s), SysStringLen(s)));
}

// Owns a BSTR for the length of one call.
class TBstr {
 public:
  TBstr() = default;
  ~TBstr() { SysFreeString(s); }
  TBstr(const TBstr&) = delete;
  TBstr& operator=(const TBstr&) = delete;
  BSTR s = nullptr;
};

// The text of the error the control left for its interface, when it says it leaves one.
std::string ErrorText(IUnknown* control) {
  ISupportErrorInfo* support = nullptr;
  if (FAILED(control->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&support))) ||
      support == nullptr)
    return std::string();
  const bool supported = support->InterfaceSupportsErrorInfo(kIID_IPaymentDrv) == S_OK;
  support->Release();
  if (!supported) return std::string();
  IErrorInfo* info = nullptr;
  if (GetErrorInfo(0, &info) != S_OK || info == nullptr) return std::string();
  TBstr description;
  std::string text;
  if (SUCCEEDED(info->GetDescription(&description.s))) text = FromBstr(description.s);
  info->Release();
  return text;
}

class TComPaymentComponent : public IPaymentComponent {
 public:
  // Takes over the reference.
  explicit TComPaymentComponent(IPaymentDrv* control) : control_(control) {}
  ~TComPaymentComponent() override {
    if (control_ != nullptr) control_->Release();
  }
  TComPaymentComponent(const TComPaymentComponent&) = delete;
  TComPaymentComponent& operator=(const TComPaymentComponent&) = delete;

  // A failed member: its name, the control's own text of the error, the HRESULT.
  void Check(HRESULT hr, const char* member) {
    if (SUCCEEDED(hr)) return;
    std::string text = member;
    const std::string why = ErrorText(control_);
    if (!why.empty()) text += ": " + why;
    throw EComError(uint32_t(hr), text);
  }

  int32_t Pay(void* automationObject) override {
    if (automationObject == nullptr) throw EComError(uint32_t(E_POINTER), "Нет объекта драйвера для оплаты");
    // The control gets the automation object as a variant holding its interface; the caller
    // keeps its own reference, so the variant is not cleared.
    VARIANT driver;
    VariantInit(&driver);
    driver.vt = VT_DISPATCH;
    driver.pdispVal = static_cast<IDispatch*>(automationObject);
    LONG result = 0;
    Check(control_->Pay(driver, &result), "Pay");
    return int32_t(result);
  }

  int32_t ShowParams() override {
    LONG result = 0;
    Check(control_->ShowParams(&result), "ShowParams");
    return 0;
  }

  void SetDepartment(int32_t value) override {
    Check(control_->put_Department(LONG(value)), "Department");
  }
  void SetParentWnd(int32_t value) override {
    Check(control_->put_ParentWnd(LONG(value)), "ParentWnd");
  }
  void SetPassword(int32_t value) override { Check(control_->put_Password(LONG(value)), "Password"); }

  std::string ResultDescription() override {
    TBstr text;
    Check(control_->get_ResultDescription(&text.s), "ResultDescription");
    return FromBstr(text.s);
  }

 private:
  IPaymentDrv* control_;
};

}  // namespace

std::unique_ptr<IPaymentComponent> WrapPaymentDrv(void* control) {
  if (control == nullptr) throw EComError(uint32_t(E_POINTER), "Нет компонента оплаты");
  auto* c = static_cast<IPaymentDrv*>(control);
  c->AddRef();
  return std::make_unique<TComPaymentComponent>(c);
}

std::unique_ptr<IPaymentComponent> CreatePlatformPaymentComponent() {
  IPaymentDrv* control = nullptr;
  const HRESULT hr = CoCreateInstance(kCLSID_PaymentDrv, nullptr, CLSCTX_INPROC_SERVER,
                                      kIID_IPaymentDrv, reinterpret_cast<void**>(&control));
  if (FAILED(hr) || control == nullptr)
    throw EComError(uint32_t(FAILED(hr) ? hr : E_NOINTERFACE), "Компонент оплаты не создан");
  return std::make_unique<TComPaymentComponent>(control);
}
