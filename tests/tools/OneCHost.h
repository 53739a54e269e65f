#pragma once
// Shared pieces of the programs that play the 1C platform under Wine (onechost, onecstdhost):
// checks, value helpers, the platform's connection object and 1C's settings array. The
// component interfaces themselves are the driver's own declarations (onec/AddinInterfaces.h),
// so that both sides use one declaration of each.
#include <windows.h>
#include <oleauto.h>

#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "fakes/ComStandIns.h"
#include "onec/AddinInterfaces.h"
#include "platform/CodePage.h"

namespace onechost {

inline int g_failures = 0;

inline std::string U(const wchar_t* w) {
  return w ? cp::Utf16ToUtf8(cp::FromWide(w)) : std::string("(null)");
}
inline std::wstring W(const std::string& utf8) { return cp::ToWide(cp::Utf8ToUtf16(utf8)); }

inline void Check(bool ok, const std::string& what) {
  if (!ok) {
    std::printf("FAIL %s\n", what.c_str());
    ++g_failures;
  }
}

struct Bstr {
  BSTR b;
  explicit Bstr(const wchar_t* text) : b(SysAllocString(text)) {}
  ~Bstr() { SysFreeString(b); }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
};

inline VARIANT I4(long n) {
  VARIANT v;
  VariantInit(&v);
  V_VT(&v) = VT_I4;
  V_I4(&v) = n;
  return v;
}
inline VARIANT R8(double d) {
  VARIANT v;
  VariantInit(&v);
  V_VT(&v) = VT_R8;
  V_R8(&v) = d;
  return v;
}
inline VARIANT Bool(bool b) {
  VARIANT v;
  VariantInit(&v);
  V_VT(&v) = VT_BOOL;
  V_BOOL(&v) = b ? VARIANT_TRUE : VARIANT_FALSE;
  return v;
}
// The variant owns a new copy of the text.
inline VARIANT Text(const wchar_t* text) {
  VARIANT v;
  VariantInit(&v);
  V_VT(&v) = VT_BSTR;
  V_BSTR(&v) = SysAllocString(text);
  return v;
}
inline VARIANT Empty() {
  VARIANT v;
  VariantInit(&v);
  return v;
}
// The variant holds a reference of its own on the object.
inline VARIANT Object(IDispatch* d) {
  VARIANT v;
  VariantInit(&v);
  V_VT(&v) = VT_DISPATCH;
  V_DISPATCH(&v) = d;
  d->AddRef();
  return v;
}

// 1C's parameter array; the values are moved in (the caller's variants are left empty).
inline SAFEARRAY* Params(std::initializer_list<VARIANT> values) {
  SAFEARRAYBOUND bound = {static_cast<ULONG>(values.size()), 0};
  SAFEARRAY* a = SafeArrayCreate(VT_VARIANT, 1, &bound);
  LONG i = 0;
  for (VARIANT v : values) {
    SafeArrayPutElement(a, &i, &v);
    VariantClear(&v);
    ++i;
  }
  return a;
}
inline VARIANT Element(SAFEARRAY* a, LONG i) {
  VARIANT v;
  VariantInit(&v);
  SafeArrayGetElement(a, &i, &v);
  return v;
}

// An automation object that counts its references and has no members: the platform's
// connection object, and the base of the test doubles below.
class TConnection : public tamok_test::CountingDispatch {};

// 1C's settings array ("МассивЗначений"): methods Get(index) and Set(index, value); the
// fourteen elements as 1C keeps them (numbers as doubles, flags as Booleans).
class TValuesArray : public TConnection {
 public:
  static constexpr DISPID kGet = 1, kSet = 2;
  VARIANT Elements[14];
  int sets = 0;

  TValuesArray(long port, long speed, const wchar_t* userPassword, const wchar_t* adminPassword) {
    for (VARIANT& v : Elements) VariantInit(&v);
    Elements[0] = R8(port);
    Elements[1] = R8(speed);
    Elements[2] = Text(userPassword);
    Elements[3] = Text(adminPassword);
    Elements[4] = R8(100);
    Elements[5] = Text(L"");
    Elements[6] = R8(18);
    Elements[7] = R8(10);
    Elements[8] = R8(0);
    Elements[9] = R8(0);
    Elements[10] = Bool(false);
    Elements[11] = Bool(false);
    Elements[12] = Text(L"ПЛАТ. КАРТОЙ");
    Elements[13] = Text(L"КРЕДИТОМ");
  }
  ~TValuesArray() override {
    for (VARIANT& v : Elements) VariantClear(&v);
  }
  TValuesArray(const TValuesArray&) = delete;
  TValuesArray& operator=(const TValuesArray&) = delete;

  std::string SerialNumber() const {
    return V_VT(&Elements[5]) == VT_BSTR ? U(V_BSTR(&Elements[5])) : std::string("(not a text)");
  }

  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID,
                                          DISPID* ids) override {
    if (count != 1) return DISP_E_UNKNOWNNAME;
    if (lstrcmpiW(names[0], L"Get") == 0) ids[0] = kGet;
    else if (lstrcmpiW(names[0], L"Set") == 0) ids[0] = kSet;
    else return DISP_E_UNKNOWNNAME;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* p, VARIANT* result,
                                   EXCEPINFO*, UINT*) override {
    // Arguments arrive in reverse order: the index is the last one.
    if (!p || p->cArgs < 1) return DISP_E_BADPARAMCOUNT;
    VARIANT index;
    VariantInit(&index);
    if (FAILED(VariantChangeType(&index, &p->rgvarg[p->cArgs - 1], 0, VT_I4))) return DISP_E_TYPEMISMATCH;
    const long i = V_I4(&index);
    if (i < 0 || i >= 14) return DISP_E_BADINDEX;
    if (id == kGet && p->cArgs == 1) {
      if (!result) return E_POINTER;
      VariantClear(result);
      return VariantCopy(result, &Elements[i]);
    }
    if (id == kSet && p->cArgs == 2) {
      ++sets;
      VariantClear(&Elements[i]);
      return VariantCopyInd(&Elements[i], &p->rgvarg[0]);
    }
    return DISP_E_MEMBERNOTFOUND;
  }
};

// A new object of the registered class by its ProgID, asked for IUnknown.
inline IUnknown* CreateByProgId(const wchar_t* progId, CLSID& clsid) {
  IUnknown* unknown = nullptr;
  HRESULT hr = CLSIDFromProgID(progId, &clsid);
  if (SUCCEEDED(hr))
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&unknown));
  if (FAILED(hr) || !unknown) {
    std::printf("FAIL creating %s: %08lx\n", U(progId).c_str(), static_cast<unsigned long>(hr));
    return nullptr;
  }
  return unknown;
}

// The component interfaces as the platform uses them right after creating the object:
// IInitDone with a connection object of its own, GetInfo, and the extension's name.
inline void InitComponent(IUnknown* unknown, onec::ILanguageExtender* ext, const char* extensionName) {
  onec::IInitDone* init = nullptr;
  Check(unknown->QueryInterface(onec::kIID_IInitDone, reinterpret_cast<void**>(&init)) == S_OK && init,
        "IInitDone");
  if (!init) return;
  TConnection connection;
  Check(init->Init(&connection) == S_OK, "Init returns 0");
  Check(connection.refs == 1, "Init keeps no reference on the connection");
  SAFEARRAYBOUND bound = {1, 0};
  SAFEARRAY* info = SafeArrayCreate(VT_VARIANT, 1, &bound);
  Check(init->GetInfo(&info) == S_OK, "GetInfo returns 0");
  VARIANT v = Element(info, 0);
  Check(V_VT(&v) == VT_BSTR && U(V_BSTR(&v)) == "1000", "GetInfo stores \"1000\" in element 0");
  VariantClear(&v);
  SafeArrayDestroy(info);
  // An empty array: nothing to store, and no failure.
  bound.cElements = 0;
  info = SafeArrayCreate(VT_VARIANT, 1, &bound);
  Check(init->GetInfo(&info) == S_OK, "GetInfo on an empty array returns 0");
  SafeArrayDestroy(info);
  Check(init->Done() == S_OK, "Done returns 0");
  init->Release();

  BSTR name = SysAllocString(L"whatever the host had");
  Check(ext->RegisterExtensionAs(&name) == S_OK && U(name) == extensionName,
        std::string("RegisterExtensionAs gives ") + extensionName);
  SysFreeString(name);
}

inline long FindMethod(onec::ILanguageExtender* ext, const wchar_t* name) {
  Bstr b(name);
  long n = -7;
  HRESULT hr = ext->FindMethod(b.b, &n);
  Check(hr == S_OK && n >= 0, "FindMethod(" + U(name) + ")");
  return n;
}

}  // namespace onechost
