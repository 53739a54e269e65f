#include "onec/oleAddin.h"

#include <cstdio>
#include <vector>

#include "Units/CodePage.h"

namespace {

template <class F>
HRESULT Guarded(F&& work) noexcept {
  try {
    return work();
  } catch (...) {
    return E_UNEXPECTED;
  }
}

std::string Format(const char* format, long a, long b, long c) {
  char text[160];
  std::snprintf(text, sizeof text, format, a, b, c);
  return text;
}

std::string Narrow(BSTR text) {
  return text ? cp::WideToCp1251(std::wstring(text, SysStringLen(text))) : std::string();
}

HRESULT PutText(BSTR* out, const std::string& text) {
  BSTR b = SysAllocString(cp::Cp1251ToWide(text).c_str());
  if (!b) return E_OUTOFMEMORY;
  SysFreeString(*out);
  *out = b;
  return S_OK;
}

// A value as text for the log; empty when it cannot be converted.
std::string ValueText(const VARIANT& value) {
  VARIANT copy;
  VariantInit(&copy);
  std::string text;
  if (SUCCEEDED(VariantChangeType(&copy, const_cast<VARIANT*>(&value), VARIANT_ALPHABOOL, VT_BSTR)))
    text = Narrow(copy.bstrVal);
  VariantClear(&copy);
  return text;
}

std::string SystemMessage(HRESULT hr) {
  wchar_t* buffer = nullptr;
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                               FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, static_cast<DWORD>(hr), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = n && buffer ? std::wstring(buffer, n) : std::wstring();
  if (buffer) LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
  return cp::WideToCp1251(text);
}

}  // namespace

TLogger& TAddinBridge::Logger() {
  if (!logger_) logger_ = std::make_unique<TLogger>(category_);
  return *logger_;
}

void TAddinBridge::Debug(const std::string& line) {
  try {
    Logger().Debug(line);
  } catch (...) {
  }
}

void TAddinBridge::LoadTables(IDispatch* owner) {
  ITypeInfo* info = nullptr;
  if (owner && FAILED(owner->GetTypeInfo(0, 0, &info))) info = nullptr;
  LoadAddinTables(info, props_, funcs_);
  if (info) info->Release();
}

HRESULT TAddinBridge::RegisterExtensionAs(BSTR* extensionName, const wchar_t* name) {
  return Guarded([&]() -> HRESULT {
    if (!extensionName) return E_POINTER;
    BSTR b = SysAllocString(name);
    if (!b) return E_OUTOFMEMORY;
    SysFreeString(*extensionName);
    *extensionName = b;
    return S_OK;
  });
}

HRESULT TAddinBridge::GetNProps(long* count) {
  return Guarded([&]() -> HRESULT {
    Debug("ToleAddin.GetNProps");
    if (!count) return E_POINTER;
    *count = props_.Count();
    Debug(Format("ToleAddin.GetNProps(%d)=%d", *count, 0, 0));
    return S_OK;
  });
}

HRESULT TAddinBridge::FindProp(BSTR name, long* number) {
  return Guarded([&]() -> HRESULT {
    if (!number) return E_POINTER;
    const std::string text = Narrow(name);
    *number = FindAddinProp(props_, text);
    HRESULT hr = *number < 0 ? S_FALSE : S_OK;
    Debug("FindProp(" + text + Format(", %d)=%d", *number, hr, 0));
    return hr;
  });
}

HRESULT TAddinBridge::GetPropName(long number, long alias, BSTR* name) {
  return Guarded([&]() -> HRESULT {
    Debug("ToleAddin.GetPropName");
    if (!name) return E_POINTER;
    if (!props_.ValidIndex(number)) {
      SysFreeString(*name);
      *name = nullptr;
      return S_FALSE;
    }
    const TAddinProp& p = props_.Items(static_cast<int>(number));
    return PutText(name, alias == 0 ? p.Name : p.RussianName);
  });
}

HRESULT TAddinBridge::GetPropVal(IDispatch* owner, long number, VARIANT* value) {
  return Guarded([&]() -> HRESULT {
    Debug("ToleAddin.GetPropVal");
    if (!props_.ValidIndex(number)) return S_FALSE;
    if (!value || !owner) return E_POINTER;
    const TAddinProp& p = props_.Items(static_cast<int>(number));
    VariantClear(value);
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    HRESULT hr = owner->Invoke(p.DispID, GUID_NULL, 0, DISPATCH_PROPERTYGET, &none, value, nullptr, nullptr);
    if (p.VarType == VT_BOOL) {
      VARIANT flag;
      VariantInit(&flag);
      if (SUCCEEDED(VariantChangeType(&flag, value, 0, VT_BOOL))) {
        VariantClear(value);
        value->vt = VT_I4;
        value->lVal = flag.boolVal ? 1 : 0;
      }
      VariantClear(&flag);
    } else if (p.VarType == VT_CY) {
      VariantChangeType(value, value, 0, VT_R8);
    }
    return hr;
  });
}

HRESULT TAddinBridge::SetPropVal(IDispatch* owner, long number, VARIANT* value) {
  return Guarded([&]() -> HRESULT {
    Debug("ToleAddin.SetPropVal");
    if (!props_.ValidIndex(number)) return S_FALSE;
    if (!value || !owner) return E_POINTER;
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params = {value, &named, 1, 1};
    return owner->Invoke(props_.Items(static_cast<int>(number)).DispID, GUID_NULL, 0, DISPATCH_PROPERTYPUT,
                         &params, nullptr, nullptr, nullptr);
  });
}

HRESULT TAddinBridge::IsPropReadable(long number, BOOL* flag) {
  return Guarded([&]() -> HRESULT {
    Debug("ToleAddin.IsPropReadable");
    if (!props_.ValidIndex(number)) return S_FALSE;
    if (!flag) return E_POINTER;
    *flag = props_.Items(static_cast<int>(number)).Readable ? 1 : 0;
    return S_OK;
  });
}

HRESULT TAddinBridge::IsPropWritable(long number, BOOL* flag) {
  return Guarded([&]() -> HRESULT {
    Debug("ToleAddin.IsPropWritable");
    if (!props_.ValidIndex(number)) return S_FALSE;
    if (!flag) return E_POINTER;
    *flag = props_.Items(static_cast<int>(number)).Writable ? 1 : 0;
    return S_OK;
  });
}

HRESULT TAddinBridge::GetNMethods(long* count) {
  return Guarded([&]() -> HRESULT {
    Debug("ToleAddin.GetNMethods");
    if (!count) return E_POINTER;
    *count = funcs_.Count();
    Debug(Format("ToleAddin.GetNMethods(%d)=%d", *count, 0, 0));
    return S_OK;
  });
}

HRESULT TAddinBridge::FindMethod(BSTR name, long* number) {
  return Guarded([&]() -> HRESULT {
    if (!number) return E_POINTER;
    const std::string text = Narrow(name);
    *number = FindAddinFunc(funcs_, text);
    HRESULT hr = *number < 0 ? S_FALSE : S_OK;
    Debug("FindMethod(" + text + Format(", %d)=%d", *number, hr, 0));
    return hr;
  });
}

HRESULT TAddinBridge::GetMethodName(long number, long alias, BSTR* name) {
  return Guarded([&]() -> HRESULT {
    if (!name) return E_POINTER;
    HRESULT hr;
    std::string text;
    if (!funcs_.ValidIndex(number)) {
      SysFreeString(*name);
      *name = nullptr;
      hr = S_FALSE;
    } else {
      const TAddinFunc& f = funcs_.Items(static_cast<int>(number));
      text = alias == 0 ? f.Name : f.RussianName;
      hr = PutText(name, text);
    }
    Debug(Format("ToleAddin.GetMethodName(%d,%d,", number, alias, 0) + text + Format(")=%d", hr, 0, 0));
    return hr;
  });
}

HRESULT TAddinBridge::GetNParams(long number, long* count) {
  return Guarded([&]() -> HRESULT {
    Debug("ToleAddin.GetNParams");
    if (!funcs_.ValidIndex(number)) return S_FALSE;
    if (!count) return E_POINTER;
    *count = funcs_.Items(static_cast<int>(number)).Params.Count();
    Debug(Format("ToleAddin.GetNParams(%d, %d)=%d", number, *count, 0));
    return S_OK;
  });
}

HRESULT TAddinBridge::GetParamDefValue(long, long, VARIANT*) {
  Debug("ToleAddin.GetParamDefValue");
  return S_OK;  // no method of the interface declares a default
}

HRESULT TAddinBridge::HasRetVal(long number, BOOL* flag) {
  return Guarded([&]() -> HRESULT {
    Debug("ToleAddin.HasRetVal");
    if (funcs_.ValidIndex(number) && flag) *flag = funcs_.Items(static_cast<int>(number)).RetType != VT_VOID ? 1 : 0;
    return S_OK;
  });
}

HRESULT TAddinBridge::CallAsProc(IDispatch* owner, long number, SAFEARRAY** params) {
  return Guarded([&]() -> HRESULT {
    VARIANT result;
    VariantInit(&result);
    result.vt = VT_I4;
    result.lVal = 0;
    HRESULT hr = CallAsFunc(owner, number, &result, params);
    VariantClear(&result);
    Debug(Format("ToleAddin.CallAsProc(%d)=%d", number, hr, 0));
    return hr;
  });
}

HRESULT TAddinBridge::CallAsFunc(IDispatch* owner, long number, VARIANT* result, SAFEARRAY** params) {
  return Guarded([&]() -> HRESULT {
    Debug(Format("ToleAddin.CallAsFunc(%d)", number, 0, 0));
    if (!funcs_.ValidIndex(number)) return S_FALSE;
    if (!owner) return E_POINTER;
    const TAddinFunc& f = funcs_.Items(static_cast<int>(number));
    EXCEPINFO excep = {};
    SAFEARRAY* array = params ? *params : nullptr;
    VARIANT* elements = nullptr;
    long n = 0;
    if (array) {
      if (FAILED(SafeArrayLock(array))) return E_INVALIDARG;
      if (array->cDims >= 1 && (array->fFeatures & FADF_VARIANT)) {
        n = static_cast<long>(array->rgsabound[0].cElements);
        elements = static_cast<VARIANT*>(array->pvData);
      }
    }
    // Only elements that have a declared parameter are handed over.
    if (n > f.Params.Count()) n = f.Params.Count();
    std::vector<VARIANTARG> args(static_cast<size_t>(n));
    std::vector<BSTR> texts(static_cast<size_t>(n), nullptr);
    std::string text = "CallAsFunc params:";
    for (long i = 0; i < n; ++i) {
      VARIANT& element = elements[i];
      text += " " + VarTypeName(element.vt) + ":" + ValueText(element) + ",";
      const TAddinParam& p = f.Params.Items(static_cast<int>(i));
      VARIANTARG& arg = args[static_cast<size_t>(n - 1 - i)];
      VariantInit(&arg);
      if (!p.IsOut() || p.VarType == VT_VARIANT || (element.vt & VT_BYREF) != 0) {
        arg.vt = VT_VARIANT | VT_BYREF;
        arg.pvarVal = &element;
      } else if (element.vt != VT_EMPTY || p.VarType != VT_BSTR) {
        arg.vt = static_cast<VARTYPE>(element.vt | VT_BYREF);
        // the value part of 1C's variable (a decimal fills the whole variant)
        arg.byref = element.vt == VT_DECIMAL ? static_cast<void*>(&element.decVal) : static_cast<void*>(&element.lVal);
      } else {
        arg.vt = VT_BSTR | VT_BYREF;
        arg.pbstrVal = &texts[static_cast<size_t>(n - 1 - i)];
      }
    }
    if (n > 0) text.pop_back();
    Debug(text);
    Debug("Invoke  " + f.Name + " " + f.RussianName);
    DISPPARAMS dp = {n ? args.data() : nullptr, nullptr, static_cast<UINT>(n), 0};
    HRESULT hr = owner->Invoke(f.DispID, GUID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &dp, result, &excep, nullptr);
    for (long j = 0; j < n; ++j) {
      if (args[static_cast<size_t>(j)].vt != (VT_BSTR | VT_BYREF)) continue;
      VARIANT& element = elements[n - 1 - j];
      VariantClear(&element);
      element.vt = VT_BSTR;
      element.bstrVal = texts[static_cast<size_t>(j)];  // 1C's variable takes the text over
      texts[static_cast<size_t>(j)] = nullptr;
    }
    if (f.RetType == VT_BOOL && result) {
      VARIANT flag;
      VariantInit(&flag);
      const bool on = SUCCEEDED(VariantChangeType(&flag, result, 0, VT_BOOL)) && flag.boolVal != 0;
      VariantClear(result);
      result->vt = VT_BOOL;
      result->boolVal = on ? VARIANT_TRUE : VARIANT_FALSE;
    }
    Debug("RetValue:" + (result ? ValueText(*result) : std::string()));
    char line[64];
    std::snprintf(line, sizeof line, "Invoke: 0x%.8lx (", static_cast<unsigned long>(hr));
    const std::string message = line + SystemMessage(hr) + ")";
    try {
      if (hr != S_OK) Logger().Error(message);
      else Logger().Debug(message);
    } catch (...) {
    }
    SysFreeString(excep.bstrSource);
    SysFreeString(excep.bstrDescription);
    SysFreeString(excep.bstrHelpFile);
    for (BSTR b : texts) SysFreeString(b);
    if (array) SafeArrayUnlock(array);
    return hr;
  });
}
