// The mobile-payment control on Windows: created by its class identifier and called through
// its dual interface IPaymentDrv (PaymentDrv.h), member by member. The class identifier is a
// constant of the driver: a writable setting would choose which code is loaded into this
// process.
#include "platform/PaymentControl.h"

#include <windows.h>
#include <oleauto.h>

#include <string>
#include <utility>

#include "platform/CodePage.h"
#include "platform/Platform.h"
#include "platform/win32/ComOwners.h"
#include "platform/win32/PaymentDrv.h"

namespace platform {

namespace {

std::string FromBstr(BSTR s) {
  if (s == nullptr) return std::string();
  return cp::Utf16ToCp1251(std::u16string_view(reinterpret_cast<const char16_t*>(s), SysStringLen(s)));
}

// The text of the error the control left for its interface, when it says it leaves one.
std::string ErrorText(IUnknown* control) {
  TComPtr<ISupportErrorInfo> support;
  if (FAILED(control->QueryInterface(IID_ISupportErrorInfo, support.OutVoid())) || !support ||
      support->InterfaceSupportsErrorInfo(kIID_IPaymentDrv) != S_OK)
    return std::string();
  TComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, info.Out()) != S_OK || !info) return std::string();
  TBstr description;
  if (FAILED(info->GetDescription(description.Out()))) return std::string();
  return FromBstr(description.Get());
}

class Win32PaymentControl : public PaymentControl {
 public:
  explicit Win32PaymentControl(TComPtr<IPaymentDrv> control) : control_(std::move(control)) {}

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
    Check(control_->get_ResultDescription(text.Out()));
    return FromBstr(text.Get());
  }

 private:
  void Check(HRESULT hr) {
    if (SUCCEEDED(hr)) return;
    throw ComError(ComError::Step::Call, uint32_t(hr), ErrorText(control_.Get()));
  }

  TComPtr<IPaymentDrv> control_;
};

}  // namespace

std::unique_ptr<PaymentControl> WrapPaymentControl(void* control) {
  TComPtr<IPaymentDrv> own(static_cast<IPaymentDrv*>(control));  // the caller keeps his reference
  return std::make_unique<Win32PaymentControl>(std::move(own));
}

std::unique_ptr<PaymentControl> CreatePaymentControl() {
  TComPtr<IPaymentDrv> control;
  const HRESULT hr = CoCreateInstance(kCLSID_PaymentDrv, nullptr, CLSCTX_INPROC_SERVER,
                                      kIID_IPaymentDrv, control.OutVoid());
  if (FAILED(hr) || !control)
    throw ComError(ComError::Step::Create, uint32_t(FAILED(hr) ? hr : E_NOINTERFACE),
                   SystemErrorMessage(uint32_t(hr)));
  return std::make_unique<Win32PaymentControl>(std::move(control));
}

}  // namespace platform
