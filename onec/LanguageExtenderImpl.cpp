// The language extender of the driver control: 1C numbers the members by their index in the
// automation object's method and property lists; every access is a call of the object's own
// Invoke, so 1C sees what every other automation client sees.
#include "onec/LanguageExtenderImpl.h"

#include <string>

#include "platform/CodePage.h"
#include "automation/ComServer.h"

namespace onec {

void StoreComponentVersion(SAFEARRAY** info) noexcept {
  if (!info || !*info) return;
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(L"1000");
  LONG index = 0;
  // Bounds checked; the array keeps its own copy.
  if (v.bstrVal) SafeArrayPutElement(*info, &index, &v);
  VariantClear(&v);
}

}  // namespace onec

namespace {

HRESULT Lookup(const TDispItems& items, BSTR name, long* number) {
  if (!number) return E_POINTER;
  *number = -1;
  const std::wstring text = name ? std::wstring(name, SysStringLen(name)) : std::wstring();
  const int index = items.IndexOf(cp::WideToCp1251(text));
  if (index < 0) return S_FALSE;
  *number = index;
  return S_OK;
}

HRESULT NameOf(const TDispItems& items, long number, long alias, BSTR* name) {
  if (!name) return E_POINTER;
  if (number < 0 || number >= items.Count()) return S_FALSE;
  const TDispItem& item = items.Items(static_cast<int>(number));
  BSTR text = SysAllocString(cp::Cp1251ToWide(alias == 0 ? item.Name : item.RussianName).c_str());
  if (!text) return E_OUTOFMEMORY;
  SysFreeString(*name);
  *name = text;
  return S_OK;
}

}  // namespace

HRESULT STDMETHODCALLTYPE TLanguageExtenderImpl::QueryInterface(REFIID riid, void** ppv) {
  if (ppv && IsEqualIID(riid, onec::kIID_ILanguageExtender)) {
    *ppv = static_cast<onec::ILanguageExtender*>(this);
    AddRef();
    return S_OK;
  }
  return TTamok::QueryInterface(riid, ppv);
}

HRESULT STDMETHODCALLTYPE TLanguageExtenderImpl::RegisterExtensionAs(BSTR* extensionName) {
  return Guarded([&]() -> HRESULT {
    if (!extensionName) return E_POINTER;
    BSTR text = SysAllocString(L"Tamok");
    if (!text) return E_OUTOFMEMORY;
    SysFreeString(*extensionName);
    *extensionName = text;
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE TLanguageExtenderImpl::GetNProps(long* count) {
  return Guarded([&]() -> HRESULT {
    if (!count) return E_POINTER;
    *count = PropertyItems().Count();
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE TLanguageExtenderImpl::FindProp(BSTR name, long* number) {
  return Guarded([&] { return Lookup(PropertyItems(), name, number); });
}

HRESULT STDMETHODCALLTYPE TLanguageExtenderImpl::GetPropName(long number, long alias, BSTR* name) {
  return Guarded([&] { return NameOf(PropertyItems(), number, alias, name); });
}

HRESULT STDMETHODCALLTYPE TLanguageExtenderImpl::GetPropVal(long number, VARIANT* value) {
  return Guarded([&]() -> HRESULT {
    if (!ValidPropNumber(number)) return S_FALSE;
    if (!value) return E_POINTER;
    const TDispItem& item = PropertyItems().Items(static_cast<int>(number));
    VariantClear(value);
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    HRESULT hr = Invoke(item.DispID, GUID_NULL, 0, DISPATCH_PROPERTYGET, &none, value, nullptr, nullptr);
    if (FAILED(hr)) return hr;
    // 1C has no Boolean or currency of its own here: 0/1 integers and doubles.
    if (item.VarType == VT_BOOL) {
      VARIANT flag;
      VariantInit(&flag);
      if (SUCCEEDED(VariantChangeType(&flag, value, 0, VT_BOOL))) {
        VariantClear(value);
        value->vt = VT_I4;
        value->lVal = flag.boolVal ? 1 : 0;
      }
      VariantClear(&flag);
    } else if (item.VarType == VT_CY) {
      VariantChangeType(value, value, 0, VT_R8);
    }
    return hr;
  });
}

HRESULT STDMETHODCALLTYPE TLanguageExtenderImpl::SetPropVal(long number, VARIANT* value) {
  return Guarded([&]() -> HRESULT {
    if (!ValidPropNumber(number)) return S_FALSE;
    if (!value) return E_POINTER;
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params = {value, &named, 1, 1};
    return Invoke(PropertyItems().Items(static_cast<int>(number)).DispID, GUID_NULL, 0,
                  DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr);
  });
}

HRESULT STDMETHODCALLTYPE TLanguageExtenderImpl::IsPropReadable(long number, BOOL* flag) {
  return Guarded([&]() -> HRESULT {
    if (!ValidPropNumber(number)) return S_FALSE;
    if (!flag) return E_POINTER;
    *flag = PropertyItems().Items(static_cast<int>(number)).Readable ? 1 : 0;
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE TLanguageExtenderImpl::IsPropWritable(long number, BOOL* flag) {
  return Guarded([&]() -> HRESULT {
    if (!ValidPropNumber(number)) return S_FALSE;
    if (!flag) return E_POINTER;
    *flag = PropertyItems().Items(static_cast<int>(number)).Writable ? 1 : 0;
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE TLanguageExtenderImpl::GetNMethods(long* count) {
  return Guarded([&]() -> HRESULT {
    if (!count) return E_POINTER;
    *count = MethodItems().Count();
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE TLanguageExtenderImpl::FindMethod(BSTR name, long* number) {
  return Guarded([&] { return Lookup(MethodItems(), name, number); });
}

HRESULT STDMETHODCALLTYPE TLanguageExtenderImpl::GetMethodName(long number, long alias, BSTR* name) {
  return Guarded([&] { return NameOf(MethodItems(), number, alias, name); });
}

HRESULT STDMETHODCALLTYPE TLanguageExtenderImpl::GetNParams(long number, long* count) {
  return Guarded([&]() -> HRESULT {
    if (!ValidMethodNumber(number)) return S_FALSE;
    if (!count) return E_POINTER;
    *count = 0;  // every member works through properties
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE TLanguageExtenderImpl::GetParamDefValue(long, long, VARIANT* value) {
  // No method takes parameters: there is no default to hand out.
  if (value) VariantClear(value);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE TLanguageExtenderImpl::HasRetVal(long, BOOL* flag) {
  if (!flag) return E_POINTER;
  *flag = 1;  // every method gives its result, unchecked number or not
  return S_OK;
}

HRESULT STDMETHODCALLTYPE TLanguageExtenderImpl::CallAsProc(long number, SAFEARRAY**) {
  return Guarded([&]() -> HRESULT {
    if (!ValidMethodNumber(number)) return S_FALSE;
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    return Invoke(MethodItems().Items(static_cast<int>(number)).DispID, GUID_NULL, 0,
                  DISPATCH_METHOD, &none, nullptr, nullptr, nullptr);
  });
}

HRESULT STDMETHODCALLTYPE TLanguageExtenderImpl::CallAsFunc(long number, VARIANT* result, SAFEARRAY**) {
  return Guarded([&]() -> HRESULT {
    if (!ValidMethodNumber(number)) return S_FALSE;
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    return Invoke(MethodItems().Items(static_cast<int>(number)).DispID, GUID_NULL, 0,
                  DISPATCH_METHOD, &none, result, nullptr, nullptr);
  });
}
