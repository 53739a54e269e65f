// COM objects called by the names of their methods, through IDispatch.
#include "platform/ComClient.h"

#include <objbase.h>
#include <oleauto.h>
#include <windows.h>

#include <map>
#include <utility>

#include "platform/CodePage.h"
#include "platform/Platform.h"
#include "platform/win32/ComOwners.h"

namespace platform {

namespace {

// An owned VARIANT.
struct Variant {
  VARIANT v;
  Variant() { VariantInit(&v); }
  ~Variant() { VariantClear(&v); }
  Variant(const Variant&) = delete;
  Variant& operator=(const Variant&) = delete;
};

std::string HrMessage(HRESULT hr) { return SystemErrorMessage(static_cast<uint32_t>(hr)); }

std::wstring Wide(std::u16string_view chars) { return std::wstring(chars.begin(), chars.end()); }

class Win32DispatchObject : public DispatchObject {
 public:
  explicit Win32DispatchObject(TComPtr<IDispatch> dispatch) : dispatch_(std::move(dispatch)) {}

  void Call(const std::string& method, const std::vector<DispatchArg>& args) override {
    Variant result;
    Invoke(method, args, result.v);
  }

  int32_t CallForInteger(const std::string& method, const std::vector<DispatchArg>& args) override {
    Variant result;
    Invoke(method, args, result.v);
    Variant converted;
    const HRESULT hr = VariantChangeType(&converted.v, &result.v, 0, VT_I4);
    if (FAILED(hr)) throw ComError(ComError::Step::Result, static_cast<uint32_t>(hr), HrMessage(hr));
    return converted.v.lVal;
  }

  std::u16string CallForText(const std::string& method, const std::vector<DispatchArg>& args) override {
    Variant result;
    Invoke(method, args, result.v);
    if (result.v.vt == VT_EMPTY || result.v.vt == VT_NULL) return {};
    Variant converted;
    const HRESULT hr = VariantChangeType(&converted.v, &result.v, 0, VT_BSTR);
    if (FAILED(hr)) throw ComError(ComError::Step::Result, static_cast<uint32_t>(hr), HrMessage(hr));
    if (!converted.v.bstrVal) return {};
    const auto* chars = reinterpret_cast<const char16_t*>(converted.v.bstrVal);
    return std::u16string(chars, SysStringLen(converted.v.bstrVal));
  }

 private:
  DISPID Id(const std::string& method) {
    auto it = ids_.find(method);
    if (it != ids_.end()) return it->second;
    DISPID id = DISPID_UNKNOWN;
    std::wstring name = cp::Cp1251ToWide(method);
    LPOLESTR names[1] = {name.data()};
    const HRESULT hr = dispatch_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) throw ComError(ComError::Step::Name, static_cast<uint32_t>(hr), HrMessage(hr));
    ids_[method] = id;
    return id;
  }

  // DISPPARAMS wants the arguments last first. Texts live in BSTRs owned here; by-reference
  // integers in copies that are handed back once the call succeeded.
  void Invoke(const std::string& method, const std::vector<DispatchArg>& args, VARIANT& result) {
    const DISPID id = Id(method);
    std::vector<LONG> refs(args.size());
    std::vector<Variant> values(args.size());
    for (size_t i = 0; i < args.size(); ++i) {
      VARIANT& v = values[args.size() - 1 - i].v;
      const DispatchArg& a = args[i];
      switch (a.ArgKind) {
        case DispatchArg::Kind::Integer:
          v.vt = VT_I4;
          v.lVal = a.Value;
          break;
        case DispatchArg::Kind::Text: {
          const std::wstring chars = Wide(a.Chars);
          v.vt = VT_BSTR;
          v.bstrVal = SysAllocStringLen(chars.data(), static_cast<UINT>(chars.size()));
          break;
        }
        case DispatchArg::Kind::IntegerRef:
          refs[i] = *a.Ref;
          v.vt = VT_BYREF | VT_I4;
          v.plVal = &refs[i];
          break;
      }
    }
    std::vector<VARIANT> lastFirst;
    lastFirst.reserve(values.size());
    for (Variant& value : values) lastFirst.push_back(value.v);
    DISPPARAMS params{};
    params.rgvarg = lastFirst.empty() ? nullptr : lastFirst.data();
    params.cArgs = static_cast<UINT>(lastFirst.size());
    EXCEPINFO info{};
    UINT argError = 0;
    const HRESULT hr = dispatch_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD,
                                         &params, &result, &info, &argError);
    if (FAILED(hr)) {
      std::string message = HrMessage(hr);
      if (hr == DISP_E_EXCEPTION && info.bstrDescription)
        message = cp::WideToCp1251(
            std::wstring_view(info.bstrDescription, SysStringLen(info.bstrDescription)));
      const uint32_t code = hr == DISP_E_EXCEPTION && info.scode ? static_cast<uint32_t>(info.scode)
                                                                 : static_cast<uint32_t>(hr);
      SysFreeString(info.bstrSource);
      SysFreeString(info.bstrDescription);
      SysFreeString(info.bstrHelpFile);
      throw ComError(ComError::Step::Call, code, message);
    }
    for (size_t i = 0; i < args.size(); ++i)
      if (args[i].ArgKind == DispatchArg::Kind::IntegerRef) *args[i].Ref = refs[i];
  }

  TComPtr<IDispatch> dispatch_;
  std::map<std::string, DISPID> ids_;
};

}  // namespace

std::unique_ptr<DispatchObject> CreateDispatchObject(const std::string& classId,
                                                     const std::string& computerName) {
  CLSID clsid;
  const std::wstring guid = cp::Cp1251ToWide(classId);
  HRESULT hr = CLSIDFromString(const_cast<LPOLESTR>(guid.c_str()), &clsid);
  if (FAILED(hr)) throw ComError(ComError::Step::Start, static_cast<uint32_t>(hr), HrMessage(hr));
  TComPtr<IDispatch> dispatch;
  if (computerName.empty()) {
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IDispatch,
                          dispatch.OutVoid());
  } else {
    std::wstring name = cp::Cp1251ToWide(computerName);
    COSERVERINFO info{};
    info.pwszName = name.data();
    MULTI_QI qi{&IID_IDispatch, nullptr, S_OK};
    hr = CoCreateInstanceEx(clsid, nullptr, CLSCTX_REMOTE_SERVER, &info, 1, &qi);
    if (SUCCEEDED(hr)) hr = qi.hr;
    if (SUCCEEDED(hr)) dispatch.Attach(static_cast<IDispatch*>(qi.pItf));
  }
  if (FAILED(hr) || !dispatch)
    throw ComError(ComError::Step::Create, static_cast<uint32_t>(FAILED(hr) ? hr : E_NOINTERFACE),
                   HrMessage(hr));
  return std::make_unique<Win32DispatchObject>(std::move(dispatch));
}

}  // namespace platform
