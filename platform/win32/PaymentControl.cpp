// The mobile-payment control on Windows: created by its class identifier and called through
// its dual interface IPaymentDrv (PaymentDrv.h), member by member. The class identifier is a
// constant of the driver: a writable setting would choose which code is loaded into this
// process.
#include "platform/PaymentControl.h"

#include <windows.h>
#include <oleauto.h>

#include <string>

#include "platform/CodePage.h"
#include "platform/Platform.h"
#include "platform/win32/PaymentDrv.h"

namespace platform {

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

class Win32PaymentControl : public PaymentControl {
 public:
  // Takes over the reference.
  explicit Win32PaymentControl(IPaymentDrv* control) : control_(control) {}
  ~Win32PaymentControl() override {
    if (control_ != nullptr) control_->Release();
  }
  Win32PaymentControl(const Win32PaymentControl&) = delete;
  Win32PaymentControl& operator=(const Win32PaymentControl&) = delete;

  int32_t Pay(void* automationObject) override {
    // The control gets the automation object as a variant holding its interface; the caller
    // keeps its own reference, so the variant is not cleared.
    VARIANT driver;
    VariantInit(&driver);
    driver.vt = VT_DISPATCH;
    driver.pdispVal = static_cast<IDispatch*>(automationObject);
    LONG result = 0;
    Check(control_->Pay(driver, &result));
    return int32_t(result);
  }

  int32_t ShowParams() override {
    LONG result = 0;
    Check(control_->ShowParams(&result));
    return int32_t(result);
  }

  void SetDepartment(int32_t value) override { Check(control_->put_Department(LONG(value))); }
  void SetParentWnd(int32_t value) override { Check(control_->put_ParentWnd(LONG(value))); }
  void SetPassword(int32_t value) override { Check(control_->put_Password(LONG(value))); }

  std::string ResultDescription() override {
    TBstr text;
    Check(control_->get_ResultDescription(&text.s));
    return FromBstr(text.s);
  }

 private:
  void Check(HRESULT hr) {
    if (SUCCEEDED(hr)) return;
    throw ComError(ComError::Step::Call, uint32_t(hr), ErrorText(control_));
  }

  IPaymentDrv* control_;
};

}  // namespace

std::unique_ptr<PaymentControl> WrapPaymentControl(void* control) {
  auto* c = static_cast<IPaymentDrv*>(control);
  c->AddRef();
  return std::make_unique<Win32PaymentControl>(c);
}

std::unique_ptr<PaymentControl> CreatePaymentControl() {
  IPaymentDrv* control = nullptr;
  const HRESULT hr = CoCreateInstance(kCLSID_PaymentDrv, nullptr, CLSCTX_INPROC_SERVER,
                                      kIID_IPaymentDrv, reinterpret_cast<void**>(&control));
  if (FAILED(hr) || control == nullptr)
    throw ComError(ComError::Step::Create, uint32_t(FAILED(hr) ? hr : E_NOINTERFACE),
                   SystemErrorMessage(uint32_t(hr)));
  return std::make_unique<Win32PaymentControl>(control);
}

}  // namespace platform
