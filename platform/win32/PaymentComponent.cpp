// The payment control on Windows, reached late-bound through its IDispatch. Its class is found
// by a fixed ProgID only: a writable setting would choose which code is loaded into this
// process. The names of the members that the control publishes without a name of ours
// (the payment call, the settings dialog, the text of the last result) are "Pay",
// "ShowParams" and "ResultDescription".
#include <windows.h>
#include <oleauto.h>

#include <string>

#include "engine/PaymentComponent.h"
#include "link/ComError.h"
#include "Units/CodePage.h"

namespace {

constexpr const wchar_t* kPaymentProgID = L"Addin.PaymentDrv";

[[noreturn]] void RaiseCom(HRESULT hr, const std::string& what) {
  throw EComError(uint32_t(hr), what);
}

std::string FromBstr(BSTR s) {
  if (s == nullptr) return std::string();
  return cp::Utf16ToCp1251(std::u16string_view(reinterpret_cast<const char16_t*>(s), SysStringLen(s)));
}

// Owns a VARIANT for the length of one call.
class TVariant {
 public:
  TVariant() { VariantInit(&v); }
  ~TVariant() { VariantClear(&v); }
  TVariant(const TVariant&) = delete;
  TVariant& operator=(const TVariant&) = delete;
  VARIANT v;
};

class TComPaymentComponent : public IPaymentComponent {
 public:
  explicit TComPaymentComponent(IDispatch* dispatch) : dispatch_(dispatch) {}
  ~TComPaymentComponent() override {
    if (dispatch_ != nullptr) dispatch_->Release();
  }
  TComPaymentComponent(const TComPaymentComponent&) = delete;
  TComPaymentComponent& operator=(const TComPaymentComponent&) = delete;

  int32_t Pay(void* automationObject) override {
    if (automationObject == nullptr) RaiseCom(E_POINTER, "Нет объекта драйвера для оплаты");
    TVariant arg;
    arg.v.vt = VT_DISPATCH;
    // The variant borrows the owner's reference: VT_DISPATCH is cleared with a Release.
    arg.v.pdispVal = static_cast<IDispatch*>(automationObject);
    arg.v.pdispVal->AddRef();
    TVariant result;
    Invoke(L"Pay", DISPATCH_METHOD, &arg.v, &result.v);
    return ToInt(result.v, "Pay");
  }

  int32_t ShowParams() override {
    TVariant result;
    Invoke(L"ShowParams", DISPATCH_METHOD, nullptr, &result.v);
    return 0;
  }

  void SetDepartment(int32_t value) override { Put(L"Department", value); }
  void SetParentWnd(int32_t value) override { Put(L"ParentWnd", value); }
  void SetPassword(int32_t value) override { Put(L"Password", value); }

  std::string ResultDescription() override {
    TVariant result;
    Invoke(L"ResultDescription", DISPATCH_PROPERTYGET, nullptr, &result.v);
    const HRESULT hr = VariantChangeType(&result.v, &result.v, 0, VT_BSTR);
    if (FAILED(hr)) RaiseCom(hr, "ResultDescription");
    return FromBstr(result.v.bstrVal);
  }

 private:
  void Put(const wchar_t* name, int32_t value) {
    TVariant arg;
    arg.v.vt = VT_I4;
    arg.v.lVal = value;
    Invoke(name, DISPATCH_PROPERTYPUT, &arg.v, nullptr);
  }

  static int32_t ToInt(VARIANT& v, const char* name) {
    const HRESULT hr = VariantChangeType(&v, &v, 0, VT_I4);
    if (FAILED(hr)) RaiseCom(hr, name);
    return v.lVal;
  }

  void Invoke(const wchar_t* name, WORD flags, VARIANT* arg, VARIANT* result) {
    LPOLESTR names[1] = {const_cast<LPOLESTR>(name)};
    DISPID id = DISPID_UNKNOWN;
    const std::string member = cp::Utf16ToCp1251(reinterpret_cast<const char16_t*>(name));
    HRESULT hr = dispatch_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) RaiseCom(hr, member);
    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS params{};
    if (arg != nullptr) {
      params.rgvarg = arg;
      params.cArgs = 1;
    }
    if (flags == DISPATCH_PROPERTYPUT) {
      params.rgdispidNamedArgs = &putId;
      params.cNamedArgs = 1;
    }
    EXCEPINFO info{};
    UINT argError = 0;
    hr = dispatch_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, &info,
                           &argError);
    if (FAILED(hr)) {
      std::string text = member;
      if (hr == DISP_E_EXCEPTION) {
        if (info.pfnDeferredFillIn != nullptr) info.pfnDeferredFillIn(&info);
        if (info.bstrDescription != nullptr) text += ": " + FromBstr(info.bstrDescription);
        if (FAILED(info.scode)) hr = info.scode;
      }
      SysFreeString(info.bstrSource);
      SysFreeString(info.bstrDescription);
      SysFreeString(info.bstrHelpFile);
      RaiseCom(hr, text);
    }
  }

  IDispatch* dispatch_;
};

}  // namespace

std::unique_ptr<IPaymentComponent> WrapPaymentDispatch(void* dispatch) {
  if (dispatch == nullptr) RaiseCom(E_POINTER, "Нет компонента оплаты");
  auto* d = static_cast<IDispatch*>(dispatch);
  d->AddRef();
  return std::make_unique<TComPaymentComponent>(d);
}

std::unique_ptr<IPaymentComponent> CreatePlatformPaymentComponent() {
  CLSID clsid{};
  HRESULT hr = CLSIDFromProgID(kPaymentProgID, &clsid);
  if (FAILED(hr)) RaiseCom(hr, "Компонент оплаты не установлен");
  IDispatch* dispatch = nullptr;
  hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                        reinterpret_cast<void**>(&dispatch));
  if (FAILED(hr) || dispatch == nullptr) RaiseCom(FAILED(hr) ? hr : E_NOINTERFACE,
                                                  "Компонент оплаты не создан");
  return std::make_unique<TComPaymentComponent>(dispatch);
}
