#include "onec/oleAddin.h"

#include <cstdio>
#include <vector>

#include "platform/CodePage.h"
#include "automation/TamokMembers.h"
#include "link/StringUtils.h"
#include "platform/Platform.h"

namespace {

std::string Narrow(BSTR text) {
  return text ? cp::WideToCp1251(std::wstring(text, SysStringLen(text))) : std::string();
}

HRESULT PutText(BSTR* out, const std::string& text) {
  BSTR b = conv::MakeBstr(text);
  SysFreeString(*out);
  *out = b;
  return S_OK;
}

void ClearText(BSTR* out) {
  SysFreeString(*out);
  *out = nullptr;
}

// A value as text for the log; empty when it cannot be converted.
std::string ValueText(const VARIANT& value) {
  VARIANT copy;
  VariantInit(&copy);
  std::string text;
  if (SUCCEEDED(VariantChangeType(&copy, const_cast<VARIANT*>(&value), VARIANT_ALPHABOOL, VT_BSTR))) {
    try {
      text = Narrow(copy.bstrVal);
    } catch (...) {
      VariantClear(&copy);
      throw;
    }
  }
  VariantClear(&copy);
  return text;
}

// The names of ITamok1C's members from the member table (the type information gives them in
// the process's ANSI code page).
bool MemberNames(int32_t dispId, std::string& name, std::string& russianName) {
  for (int i = 0; i < tamok::kMemberCountITamok1C; ++i) {
    if (tamok::kMembersITamok1C[i].DispID != dispId) continue;
    name = tamok::kMembersITamok1C[i].Name;
    russianName = tamok::kMembersITamok1C[i].RussianName;
    return true;
  }
  return false;
}

// 1C's array, locked while the call reads and writes its elements.
class TArrayLock {
 public:
  explicit TArrayLock(SAFEARRAY* array) : array_(array) {
    if (array_ && FAILED(SafeArrayLock(array_))) array_ = nullptr, failed_ = true;
  }
  ~TArrayLock() {
    if (array_) SafeArrayUnlock(array_);
  }
  TArrayLock(const TArrayLock&) = delete;
  TArrayLock& operator=(const TArrayLock&) = delete;
  bool Failed() const { return failed_; }

 private:
  SAFEARRAY* array_;
  bool failed_ = false;
};

// The values the call writes into the out parameters, until they go into 1C's variables.
class THolders {
 public:
  explicit THolders(size_t n) : values_(n) {
    for (VARIANT& v : values_) VariantInit(&v);
  }
  ~THolders() {
    for (VARIANT& v : values_) VariantClear(&v);
  }
  THolders(const THolders&) = delete;
  THolders& operator=(const THolders&) = delete;
  VARIANT& operator[](size_t i) { return values_[i]; }

 private:
  std::vector<VARIANT> values_;
};

// An out parameter whose holder is a plain number: it can start as 1C's value, and whether
// the call wrote it shows in its value.
bool IsNumberHolder(int32_t varType) {
  switch (varType) {
    case VT_I1: case VT_UI1: case VT_I2: case VT_UI2: case VT_I4: case VT_UI4: case VT_INT:
    case VT_UINT: case VT_I8: case VT_UI8: case VT_R4: case VT_R8: case VT_BOOL: case VT_CY:
    case VT_DATE:
      return true;
    default:
      return false;
  }
}

}  // namespace

// ---- initialisation -------------------------------------------------------------------------

void ToleAddin::Initialize() {
  TTamok1C::Initialize();
  try {
    if (auto key = platform::CurrentUserSettings().OpenKey(TFiscalPrinter::ParamsKey, false)) {
      if (const auto logOn = key->ReadInteger("LogOn")) SetLogEnabled(*logOn != 0);
    }
  } catch (const std::exception& e) {
    GetLogger().Error("ToleAddin.Initialize", &e);
  } catch (...) {
  }
  // Without tables 1C finds no member; the object stays usable through ITamok1C.
  try {
    LoadTables();
  } catch (const std::exception& e) {
    GetLogger().Error("ToleAddin.LoadTables", &e);
  } catch (...) {
  }
}

void ToleAddin::LoadTables() {
  ITypeInfo* info = nullptr;
  if (FAILED(GetTypeInfo(0, 0, &info))) info = nullptr;
  try {
    LoadAddinTables(info, props_, funcs_, MemberNames);
  } catch (...) {
    if (info) info->Release();
    throw;
  }
  if (info) info->Release();
}

void ToleAddin::Debug(const std::string& line) noexcept { GetLogger().Debug(line); }

// ---- IUnknown -------------------------------------------------------------------------------

HRESULT STDMETHODCALLTYPE ToleAddin::QueryInterface(REFIID riid, void** ppv) {
  if (ppv && IsEqualIID(riid, onec::kIID_ILanguageExtender)) {
    *ppv = static_cast<onec::ILanguageExtender*>(this);
    AddRef();
    return S_OK;
  }
  return TTamok1C::QueryInterface(riid, ppv);
}

// ---- ILanguageExtender ----------------------------------------------------------------------

HRESULT STDMETHODCALLTYPE ToleAddin::RegisterExtensionAs(BSTR* extensionName) {
  return Guarded([&]() -> HRESULT {
    if (!extensionName) return E_POINTER;
    return PutText(extensionName, "Tamok1C");
  });
}

HRESULT STDMETHODCALLTYPE ToleAddin::GetNProps(long* count) {
  return Guarded([&]() -> HRESULT {
    Debug("ToleAddin.GetNProps");
    if (!count) return E_POINTER;
    *count = props_.Count();
    Debug(FormatText("ToleAddin.GetNProps(%d)=%d", int(*count), 0));
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE ToleAddin::FindProp(BSTR name, long* number) {
  return Guarded([&]() -> HRESULT {
    if (!number) return E_POINTER;
    const std::string text = Narrow(name);
    *number = FindAddinProp(props_, text);
    const HRESULT hr = *number < 0 ? S_FALSE : S_OK;
    Debug("FindProp(" + text + FormatText(", %d)=%d", int(*number), int(hr)));
    return hr;
  });
}

HRESULT STDMETHODCALLTYPE ToleAddin::GetPropName(long number, long alias, BSTR* name) {
  return Guarded([&]() -> HRESULT {
    Debug("ToleAddin.GetPropName");
    if (!name) return E_POINTER;
    if (!props_.ValidIndex(number)) {
      ClearText(name);
      return S_FALSE;
    }
    const TAddinProp& p = props_.Items(int(number));
    return PutText(name, alias == 0 ? p.Name : p.RussianName);
  });
}

HRESULT STDMETHODCALLTYPE ToleAddin::GetPropVal(long number, VARIANT* value) {
  return Guarded([&]() -> HRESULT {
    Debug("ToleAddin.GetPropVal");
    if (!props_.ValidIndex(number)) return S_FALSE;
    if (!value) return E_POINTER;
    const TAddinProp& p = props_.Items(int(number));
    VariantClear(value);
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    const HRESULT hr = Invoke(p.DispID, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, value, nullptr, nullptr);
    if (FAILED(hr)) return hr;
    // 1C has no Boolean or currency of its own here: 0/1 integers and doubles.
    if (p.VarType == VT_BOOL) {
      VARIANT flag;
      VariantInit(&flag);
      if (SUCCEEDED(VariantChangeType(&flag, value, 0, VT_BOOL))) {
        VariantClear(value);
        V_VT(value) = VT_I4;
        V_I4(value) = V_BOOL(&flag) ? 1 : 0;
      }
      VariantClear(&flag);
    } else if (p.VarType == VT_CY) {
      VariantChangeType(value, value, 0, VT_R8);
    }
    return hr;
  });
}

HRESULT STDMETHODCALLTYPE ToleAddin::SetPropVal(long number, VARIANT* value) {
  return Guarded([&]() -> HRESULT {
    Debug("ToleAddin.SetPropVal");
    if (!props_.ValidIndex(number)) return S_FALSE;
    if (!value) return E_POINTER;
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params = {value, &named, 1, 1};
    return Invoke(props_.Items(int(number)).DispID, IID_NULL, 0, DISPATCH_PROPERTYPUT, &params, nullptr,
                  nullptr, nullptr);
  });
}

HRESULT STDMETHODCALLTYPE ToleAddin::IsPropReadable(long number, BOOL* flag) {
  return Guarded([&]() -> HRESULT {
    Debug("ToleAddin.IsPropReadable");
    if (!props_.ValidIndex(number)) return S_FALSE;
    if (!flag) return E_POINTER;
    *flag = props_.Items(int(number)).Readable ? 1 : 0;
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE ToleAddin::IsPropWritable(long number, BOOL* flag) {
  return Guarded([&]() -> HRESULT {
    Debug("ToleAddin.IsPropWritable");
    if (!props_.ValidIndex(number)) return S_FALSE;
    if (!flag) return E_POINTER;
    *flag = props_.Items(int(number)).Writable ? 1 : 0;
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE ToleAddin::GetNMethods(long* count) {
  return Guarded([&]() -> HRESULT {
    Debug("ToleAddin.GetNMethods");
    if (!count) return E_POINTER;
    *count = funcs_.Count();
    Debug(FormatText("ToleAddin.GetNMethods(%d)=%d", int(*count), 0));
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE ToleAddin::FindMethod(BSTR name, long* number) {
  return Guarded([&]() -> HRESULT {
    if (!number) return E_POINTER;
    const std::string text = Narrow(name);
    *number = FindAddinFunc(funcs_, text);
    const HRESULT hr = *number < 0 ? S_FALSE : S_OK;
    Debug("FindMethod(" + text + FormatText(", %d)=%d", int(*number), int(hr)));
    return hr;
  });
}

HRESULT STDMETHODCALLTYPE ToleAddin::GetMethodName(long number, long alias, BSTR* name) {
  return Guarded([&]() -> HRESULT {
    if (!name) return E_POINTER;
    HRESULT hr = S_FALSE;
    std::string text;
    if (!funcs_.ValidIndex(number)) {
      ClearText(name);
    } else {
      const TAddinFunc& f = funcs_.Items(int(number));
      text = alias == 0 ? f.Name : f.RussianName;
      hr = PutText(name, text);
    }
    Debug(FormatText("ToleAddin.GetMethodName(%d,%d,", int(number), int(alias)) + text + FormatText(")=%d", int(hr)));
    return hr;
  });
}

HRESULT STDMETHODCALLTYPE ToleAddin::GetNParams(long number, long* count) {
  return Guarded([&]() -> HRESULT {
    Debug("ToleAddin.GetNParams");
    if (!funcs_.ValidIndex(number)) return S_FALSE;
    if (!count) return E_POINTER;
    *count = funcs_.Items(int(number)).Params.Count();
    Debug(FormatText("ToleAddin.GetNParams(%d, %d)=%d", int(number), int(*count), 0));
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE ToleAddin::GetParamDefValue(long, long, VARIANT*) {
  // No parameter of ITamok1C has a default: the value is left as it is.
  Debug("ToleAddin.GetParamDefValue");
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ToleAddin::HasRetVal(long number, BOOL* flag) {
  return Guarded([&]() -> HRESULT {
    Debug("ToleAddin.HasRetVal");
    if (funcs_.ValidIndex(number) && flag) *flag = funcs_.Items(int(number)).RetType != VT_VOID ? 1 : 0;
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE ToleAddin::CallAsProc(long number, SAFEARRAY** params) {
  return Guarded([&]() -> HRESULT {
    VARIANT result;
    VariantInit(&result);
    V_VT(&result) = VT_I4;
    V_I4(&result) = 0;
    const HRESULT hr = CallAsFunc(number, &result, params);
    VariantClear(&result);
    Debug(FormatText("ToleAddin.CallAsProc(%d)=%d", int(number), int(hr)));
    return hr;
  });
}

// Element i of 1C's array is argument n-1-i (arguments go in reverse order). An in parameter
// points at 1C's element itself, which Invoke coerces to the declared type. An out parameter
// gets a holder of its declared type (whatever 1C's variable held before, an empty value or a
// number of another type); when the call succeeds the holder's value replaces 1C's. A number
// holder starts as 1C's value converted to its type (0 when it does not convert), and it
// replaces 1C's variable only when the call changed it: a method that writes its numbers only
// when it succeeds (OpenCheck) leaves 1C's variables as they were when it fails. A text
// holder starts empty (the methods clear and write their out texts) and always replaces it.
HRESULT STDMETHODCALLTYPE ToleAddin::CallAsFunc(long number, VARIANT* result, SAFEARRAY** params) {
  return Guarded([&]() -> HRESULT {
    Debug(FormatText("%s(%d)", "ToleAddin.CallAsFunc", int(number)));
    if (!funcs_.ValidIndex(number)) return S_FALSE;
    const TAddinFunc& f = funcs_.Items(int(number));
    SAFEARRAY* array = params ? *params : nullptr;
    size_t n = 0;
    if (array) {
      VARTYPE vt = VT_EMPTY;
      if (SafeArrayGetDim(array) != 1 || FAILED(SafeArrayGetVartype(array, &vt)) || vt != VT_VARIANT)
        return E_INVALIDARG;
      n = array->rgsabound[0].cElements;
    }
    if (n > size_t(f.Params.Count())) return DISP_E_BADPARAMCOUNT;
    TArrayLock lock(array);
    if (lock.Failed()) return E_INVALIDARG;
    VARIANT* elements = array ? static_cast<VARIANT*>(array->pvData) : nullptr;
    std::vector<VARIANTARG> args(n);
    THolders holders(n);
    std::vector<bool> out(n, false);
    std::vector<LONGLONG> started(n, 0);  // a number holder's value before the call
    std::string text = "CallAsFunc params:";
    for (size_t i = 0; i < n; ++i) {
      VARIANT& element = elements[i];
      text += FormatText(" %s:%s,", VarTypeName(V_VT(&element)).c_str(), ValueText(element).c_str());
      const TAddinParam& p = f.Params.Items(int(i));
      VARIANTARG& arg = args[n - 1 - i];
      VariantInit(&arg);
      if (!p.IsOut() || p.VarType == VT_VARIANT) {
        V_VT(&arg) = VT_VARIANT | VT_BYREF;
        V_VARIANTREF(&arg) = &element;
      } else {
        VARIANT& holder = holders[i];
        V_VT(&holder) = static_cast<VARTYPE>(p.VarType);
        if (IsNumberHolder(p.VarType)) {
          VARIANT start{};
          if (SUCCEEDED(VariantChangeType(&start, &element, 0, static_cast<VARTYPE>(p.VarType)))) holder = start;
          started[i] = V_I8(&holder);
        }
        V_VT(&arg) = static_cast<VARTYPE>(p.VarType | VT_BYREF);
        V_BYREF(&arg) = p.VarType == VT_DECIMAL ? static_cast<void*>(&V_DECIMAL(&holder))
                                                : static_cast<void*>(&V_I4(&holder));
        out[i] = true;
      }
    }
    if (n > 0) text.pop_back();
    Debug(text);
    Debug(FormatText("%s %s %s", "Invoke ", f.Name.c_str(), f.RussianName.c_str()));
    EXCEPINFO excep = {};
    DISPPARAMS dp = {n ? args.data() : nullptr, nullptr, static_cast<UINT>(n), 0};
    const HRESULT hr = Invoke(f.DispID, IID_NULL, 0x400, DISPATCH_METHOD, &dp, result, &excep, nullptr);
    SysFreeString(excep.bstrSource);
    SysFreeString(excep.bstrDescription);
    SysFreeString(excep.bstrHelpFile);
    if (SUCCEEDED(hr)) {
      for (size_t i = 0; i < n; ++i) {
        if (!out[i]) continue;
        if (IsNumberHolder(f.Params.Items(int(i)).VarType) && V_I8(&holders[i]) == started[i]) continue;
        // 1C's variable, or the variable its element refers to.
        VARIANT* target = &elements[i];
        if (V_VT(target) == (VT_VARIANT | VT_BYREF) && V_VARIANTREF(target)) target = V_VARIANTREF(target);
        VariantClear(target);
        *target = holders[i];
        VariantInit(&holders[i]);  // the text now belongs to 1C's variable
      }
      if (f.RetType == VT_BOOL && result) {
        VARIANT flag;
        VariantInit(&flag);
        const bool on = SUCCEEDED(VariantChangeType(&flag, result, 0, VT_BOOL)) && V_BOOL(&flag) != 0;
        VariantClear(&flag);
        VariantClear(result);
        V_VT(result) = VT_BOOL;
        V_BOOL(result) = on ? VARIANT_TRUE : VARIANT_FALSE;
      }
    }
    Debug("RetValue:" + (result ? ValueText(*result) : std::string()));
    const std::string message = FormatText("Invoke: 0x%.8lx (", static_cast<unsigned long>(hr)) +
                                platform::SystemErrorMessage(static_cast<uint32_t>(hr)) + ")";
    if (hr != S_OK) GetLogger().Error(message);
    else GetLogger().Debug(message);
    return hr;
  });
}
