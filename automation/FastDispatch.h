#pragma once
// Late binding without the search through the type information. Wine's ITypeInfo::Invoke looks
// a DISPID up by walking the interface and its bases one by one, and most members live in
// ITamok, seventeen bases below ITamok48, which made a property access several times slower
// than on a small object. The generated switch over the DISPIDs (TamokDispatch.cpp) handles the
// common shapes of call here, with the same coercions and error results as the type
// information's Invoke, and leaves everything else (named arguments, argument counts that do
// not fit, unknown DISPIDs) to DispInvoke.
#include <windows.h>
#include <oleauto.h>

#include <cstring>
#include <type_traits>

namespace disp {

// Not an HRESULT that Invoke ever returns: "let DispInvoke answer".
inline constexpr HRESULT kFallback = static_cast<HRESULT>(0x7FFF0001L);

template <class T>
T Take(const VARIANT& v, VARTYPE vt) {
  switch (vt) {
    case VT_BOOL: if constexpr (std::is_same_v<T, VARIANT_BOOL>) return V_BOOL(&v); break;
    case VT_BSTR: if constexpr (std::is_same_v<T, BSTR>) return V_BSTR(&v); break;
    case VT_CY: if constexpr (std::is_same_v<T, CY>) return V_CY(&v); break;
    case VT_R8: if constexpr (std::is_same_v<T, double>) return V_R8(&v); break;
    case VT_DATE: if constexpr (std::is_same_v<T, double>) return V_DATE(&v); break;
    case VT_UI4: if constexpr (std::is_same_v<T, unsigned long>) return V_UI4(&v); break;
    default: break;
  }
  if constexpr (std::is_same_v<T, long> || std::is_enum_v<T>) return static_cast<T>(V_I4(&v));
  return T{};
}

// Puts the value into the caller's result, whose old contents (a text, an object) are
// released first.
inline void Replace(VARIANT* r, const VARIANT& value) {
  VariantClear(r);
  *r = value;
}

// IDispatch::GetTypeInfoCount and GetTypeInfo of an object described by ti (nullptr when the
// type library cannot be loaded).
inline HRESULT TypeInfoCount(ITypeInfo* ti, UINT* count) {
  if (!count) return E_POINTER;
  *count = ti ? 1 : 0;
  return S_OK;
}
inline HRESULT HandOutTypeInfo(ITypeInfo* ti, UINT index, ITypeInfo** info) {
  if (!info) return E_POINTER;
  *info = nullptr;
  if (index != 0) return DISP_E_BADINDEX;
  if (!ti) return TYPE_E_CANTLOADLIBRARY;
  ti->AddRef();
  *info = ti;
  return S_OK;
}

// The call through the type information (DispInvoke) on the object's vtable view. The
// caller's result may still hold a value of its own (1C passes its variable): it is cleared,
// and only when the call has given a value to put in its place.
inline HRESULT InvokeByTypeInfo(void* object, ITypeInfo* ti, DISPID id, WORD flags, DISPPARAMS* p,
                                VARIANT* r, EXCEPINFO* ex, UINT* argErr) {
  if (!ti) return TYPE_E_CANTLOADLIBRARY;
  VARIANT value;
  VariantInit(&value);
  HRESULT hr = DispInvoke(object, ti, id, flags, p, r ? &value : nullptr, ex, argErr);
  if (r) {
    if (SUCCEEDED(hr)) Replace(r, value);
    else VariantClear(&value);
  }
  return hr;
}

template <class T>
void Give(VARIANT* r, VARTYPE vt, T value) {
  VariantClear(r);
  V_VT(r) = vt;
  if constexpr (std::is_same_v<T, VARIANT_BOOL>) V_BOOL(r) = value;
  else if constexpr (std::is_same_v<T, BSTR>) V_BSTR(r) = value;
  else if constexpr (std::is_same_v<T, CY>) V_CY(r) = value;
  else if constexpr (std::is_same_v<T, double>) {
    if (vt == VT_DATE) V_DATE(r) = value;
    else V_R8(r) = value;
  } else if constexpr (std::is_same_v<T, unsigned long>) V_UI4(r) = value;
  else V_I4(r) = static_cast<LONG>(value);
}

// A failed member: its error information becomes the exception record, as DispInvoke does.
inline HRESULT Exception(HRESULT hr, EXCEPINFO* ex) {
  if (ex) {
    std::memset(ex, 0, sizeof *ex);
    ex->scode = hr;
    IErrorInfo* info = nullptr;
    if (GetErrorInfo(0, &info) == S_OK && info) {
      info->GetSource(&ex->bstrSource);
      info->GetDescription(&ex->bstrDescription);
      info->GetHelpFile(&ex->bstrHelpFile);
      info->GetHelpContext(&ex->dwHelpContext);
      info->Release();
    }
  }
  return DISP_E_EXCEPTION;
}

// A property get or a method with its out value: no arguments.
template <class T, VARTYPE VT, class F>
HRESULT Get(DISPPARAMS* p, VARIANT* r, EXCEPINFO* ex, F&& call) {
  if (!p || p->cArgs != 0 || p->cNamedArgs != 0) return kFallback;
  T value{};
  HRESULT hr = call(&value);
  if (FAILED(hr)) return Exception(hr, ex);
  if (r) {
    Give<T>(r, VT, value);
  } else if constexpr (std::is_same_v<T, BSTR>) {
    SysFreeString(value);
  }
  return S_OK;
}

// Coerces the one argument to the member's type, as the type information's Invoke does.
template <class T, VARTYPE VT, class F>
HRESULT CallWithArgument(const VARIANT& arg, UINT* argErr, EXCEPINFO* ex, F&& call) {
  if (V_VT(&arg) == VT) {
    HRESULT hr = call(Take<T>(arg, VT));
    return FAILED(hr) ? Exception(hr, ex) : S_OK;
  }
  VARIANT tmp;
  VariantInit(&tmp);
  HRESULT hr = VariantChangeType(&tmp, const_cast<VARIANT*>(&arg), 0, VT);
  if (FAILED(hr)) {
    if (argErr) *argErr = 0;
    return hr;
  }
  hr = call(Take<T>(tmp, VT));
  VariantClear(&tmp);
  return FAILED(hr) ? Exception(hr, ex) : S_OK;
}

// A property put: one argument, named DISPID_PROPERTYPUT.
template <class T, VARTYPE VT, class F>
HRESULT Put(DISPPARAMS* p, UINT* argErr, EXCEPINFO* ex, F&& call) {
  if (!p || p->cArgs != 1 || p->cNamedArgs != 1 || !p->rgdispidNamedArgs ||
      p->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)
    return kFallback;
  return CallWithArgument<T, VT>(p->rgvarg[0], argErr, ex, call);
}

// A method that takes one input value and gives nothing back.
template <class T, VARTYPE VT, class F>
HRESULT Input(DISPPARAMS* p, VARIANT* r, UINT* argErr, EXCEPINFO* ex, F&& call) {
  if (!p || p->cArgs != 1 || p->cNamedArgs != 0) return kFallback;
  HRESULT hr = CallWithArgument<T, VT>(p->rgvarg[0], argErr, ex, call);
  if (SUCCEEDED(hr) && r) VariantClear(r);
  return hr;
}

}  // namespace disp
