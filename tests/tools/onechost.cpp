// A test double of the 1C host: loads the driver control as an external component the way the
// platform does (IInitDone, then the language extender) and drives it by member numbers found
// by name, English and Russian.
//
//   onechost offline        the component interfaces, names, numbers and property values
//   onechost online COM     status commands against the fake register on COM<COM>
//   onechost tables         the add-in tables read from the object's type information agree
//                           with the language extender's numbering; the log's type names
//   onechost bridge         the add-in call bridge over the object's own dispatch
//
// Exit code 0 when every check passed.
#ifndef _WIN32
#include <cstdio>
int main() {
  std::puts("onechost: Windows build only");
  return 0;
}
#else
#include <windows.h>
#include <oleauto.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>

#include "TamokGuids.h"
#include "Units/CodePage.h"
#include "onec/oleAddin.h"
#include "onec/untAddin.h"

namespace {

// The host's interfaces, as the platform declares them.
const IID IID_IInitDone = {0xAB634001, 0xF13D, 0x11D0, {0xA4, 0x59, 0x00, 0x40, 0x95, 0xE1, 0xDA, 0xEA}};
const IID IID_ILanguageExtender = {0xAB634003, 0xF13D, 0x11D0, {0xA4, 0x59, 0x00, 0x40, 0x95, 0xE1, 0xDA, 0xEA}};

struct IInitDone : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Init(IDispatch* connection) = 0;
  virtual HRESULT STDMETHODCALLTYPE Done() = 0;
  virtual HRESULT STDMETHODCALLTYPE GetInfo(SAFEARRAY** info) = 0;
};

struct ILanguageExtender : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE RegisterExtensionAs(BSTR* name) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetNProps(long* count) = 0;
  virtual HRESULT STDMETHODCALLTYPE FindProp(BSTR name, long* number) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetPropName(long number, long alias, BSTR* name) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetPropVal(long number, VARIANT* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetPropVal(long number, VARIANT* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE IsPropReadable(long number, BOOL* flag) = 0;
  virtual HRESULT STDMETHODCALLTYPE IsPropWritable(long number, BOOL* flag) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetNMethods(long* count) = 0;
  virtual HRESULT STDMETHODCALLTYPE FindMethod(BSTR name, long* number) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetMethodName(long number, long alias, BSTR* name) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetNParams(long number, long* count) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetParamDefValue(long method, long param, VARIANT* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE HasRetVal(long number, BOOL* flag) = 0;
  virtual HRESULT STDMETHODCALLTYPE CallAsProc(long number, SAFEARRAY** params) = 0;
  virtual HRESULT STDMETHODCALLTYPE CallAsFunc(long number, VARIANT* result, SAFEARRAY** params) = 0;
};

// The platform's connection object: only counts its references.
class TConnection : public IDispatch {
 public:
  long refs = 1;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch)) {
      *ppv = this;
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override { *n = 0; return S_OK; }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
};

int g_failures = 0;

std::string U(const wchar_t* w) { return w ? cp::Utf16ToUtf8(cp::FromWide(w)) : std::string("(null)"); }

void Check(bool ok, const std::string& what) {
  if (!ok) {
    std::printf("FAIL %s\n", what.c_str());
    ++g_failures;
  }
}

struct Bstr {
  BSTR b;
  explicit Bstr(const wchar_t* text) : b(SysAllocString(text)) {}
  ~Bstr() { SysFreeString(b); }
};

ILanguageExtender* g_ext = nullptr;

long Method(const wchar_t* name) {
  Bstr b(name);
  long n = -7;
  HRESULT hr = g_ext->FindMethod(b.b, &n);
  Check(hr == S_OK && n >= 0, "FindMethod(" + U(name) + ")");
  return n;
}
long Prop(const wchar_t* name) {
  Bstr b(name);
  long n = -7;
  HRESULT hr = g_ext->FindProp(b.b, &n);
  Check(hr == S_OK && n >= 0, "FindProp(" + U(name) + ")");
  return n;
}
std::string MethodName(long n, long alias) {
  BSTR b = nullptr;
  HRESULT hr = g_ext->GetMethodName(n, alias, &b);
  std::string s = hr == S_OK ? U(b) : "hr" + std::to_string(hr);
  SysFreeString(b);
  return s;
}
std::string PropName(long n, long alias) {
  BSTR b = nullptr;
  HRESULT hr = g_ext->GetPropName(n, alias, &b);
  std::string s = hr == S_OK ? U(b) : "hr" + std::to_string(hr);
  SysFreeString(b);
  return s;
}

HRESULT SetI4(const wchar_t* prop, long value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = value;
  return g_ext->SetPropVal(Prop(prop), &v);
}

// The value that 1C gets; the variant is left for the caller to clear.
VARIANT Get(const wchar_t* prop, HRESULT* hr = nullptr) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;  // whatever 1C had in its variable
  v.lVal = 12345;
  HRESULT r = g_ext->GetPropVal(Prop(prop), &v);
  if (hr) *hr = r;
  else Check(r == S_OK, "GetPropVal(" + U(prop) + ") hr");
  return v;
}

long GetI4(const wchar_t* prop) {
  VARIANT v = Get(prop);
  Check(v.vt == VT_I4, "GetPropVal(" + U(prop) + ") type " + std::to_string(v.vt));
  long n = v.vt == VT_I4 ? v.lVal : -99999;
  VariantClear(&v);
  return n;
}

void ComponentInterfaces(IUnknown* unknown) {
  IInitDone* init = nullptr;
  Check(unknown->QueryInterface(IID_IInitDone, reinterpret_cast<void**>(&init)) == S_OK && init,
        "IInitDone");
  IDispatch* automation = nullptr;
  Check(unknown->QueryInterface(tamok::kInterfaceIds[17], reinterpret_cast<void**>(&automation)) == S_OK,
        "ITamok48 beside the component interfaces");
  if (automation) automation->Release();
  if (!init) return;

  TConnection connection;
  Check(init->Init(&connection) == S_OK, "Init returns 0");
  Check(connection.refs == 1, "Init keeps no reference on the connection");

  SAFEARRAYBOUND bound = {1, 0};
  SAFEARRAY* info = SafeArrayCreate(VT_VARIANT, 1, &bound);
  Check(init->GetInfo(&info) == S_OK, "GetInfo returns 0");
  VARIANT v;
  VariantInit(&v);
  LONG index = 0;
  SafeArrayGetElement(info, &index, &v);
  Check(v.vt == VT_BSTR && U(v.bstrVal) == "1000", "GetInfo stores \"1000\" in element 0");
  VariantClear(&v);
  SafeArrayDestroy(info);
  Check(init->Done() == S_OK, "Done returns 0");
  init->Release();

  BSTR name = SysAllocString(L"whatever the host had");
  Check(g_ext->RegisterExtensionAs(&name) == S_OK && U(name) == "Tamok", "RegisterExtensionAs gives Tamok");
  SysFreeString(name);
}

void Names() {
  long methods = 0, props = 0;
  Check(g_ext->GetNMethods(&methods) == S_OK && methods > 100, "GetNMethods " + std::to_string(methods));
  Check(g_ext->GetNProps(&props) == S_OK && props > 100, "GetNProps " + std::to_string(props));

  // One member, every spelling.
  const long beep = Method(L"Beep");
  for (const wchar_t* name : {L"beep", L"BEEP", L"bEeP", L"Гудок", L"гудок", L"ГУДОК"})
    Check(Method(name) == beep, "FindMethod(" + U(name) + ") is Beep");
  Check(MethodName(beep, 0) == "Beep", "GetMethodName alias 0");
  for (long alias : {1L, 7L, -1L})
    Check(MethodName(beep, alias) == U(L"Гудок"), "GetMethodName alias " + std::to_string(alias));
  const long password = Prop(L"пароль");
  Check(Prop(L"PASSWORD") == password, "FindProp Password in both languages");
  Check(PropName(password, 0) == "Password" && PropName(password, 2) == U(L"Пароль"), "GetPropName");

  // Names that belong to the other list, or to none.
  struct Miss {
    bool method;
    const wchar_t* name;
  };
  for (const Miss& m : {Miss{false, L"Beep"}, Miss{false, L"Гудок"}, Miss{true, L"Password"},
                        Miss{true, L"Пароль"}, Miss{true, L"NoSuchMember"}, Miss{false, L""}}) {
    Bstr b(m.name);
    long n = 5;
    HRESULT hr = m.method ? g_ext->FindMethod(b.b, &n) : g_ext->FindProp(b.b, &n);
    Check(hr == S_FALSE && n == -1, std::string(m.method ? "FindMethod(" : "FindProp(") + U(m.name) +
                                        ") gives -1 and 1");
  }

  // Invalid numbers: 1, out values untouched.
  for (long n : {-1L, methods, methods + 1000}) {
    BSTR keep = SysAllocString(L"keep");
    BSTR before = keep;
    Check(g_ext->GetMethodName(n, 0, &keep) == S_FALSE && keep == before && U(keep) == "keep",
          "GetMethodName(" + std::to_string(n) + ")");
    SysFreeString(keep);
    long count = 77;
    Check(g_ext->GetNParams(n, &count) == S_FALSE && count == 77, "GetNParams(" + std::to_string(n) + ")");
    VARIANT r;
    VariantInit(&r);
    Check(g_ext->CallAsFunc(n, &r, nullptr) == S_FALSE && r.vt == VT_EMPTY, "CallAsFunc(" + std::to_string(n) + ")");
    Check(g_ext->CallAsProc(n, nullptr) == S_FALSE, "CallAsProc(" + std::to_string(n) + ")");
  }
  for (long n : {-1L, props, props + 1000}) {
    BSTR keep = SysAllocString(L"keep");
    Check(g_ext->GetPropName(n, 1, &keep) == S_FALSE && U(keep) == "keep", "GetPropName(" + std::to_string(n) + ")");
    SysFreeString(keep);
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = 3;
    Check(g_ext->GetPropVal(n, &v) == S_FALSE && v.vt == VT_I4 && v.lVal == 3, "GetPropVal(" + std::to_string(n) + ")");
    Check(g_ext->SetPropVal(n, &v) == S_FALSE, "SetPropVal(" + std::to_string(n) + ")");
    BOOL flag = 9;
    Check(g_ext->IsPropReadable(n, &flag) == S_FALSE && flag == 9, "IsPropReadable(" + std::to_string(n) + ")");
    Check(g_ext->IsPropWritable(n, &flag) == S_FALSE && flag == 9, "IsPropWritable(" + std::to_string(n) + ")");
  }

  long count = 77;
  Check(g_ext->GetNParams(beep, &count) == S_OK && count == 0, "GetNParams(Beep) is 0");
  for (long n : {beep, 100000L, -5L}) {
    BOOL flag = 0;
    Check(g_ext->HasRetVal(n, &flag) == S_OK && flag == 1, "HasRetVal(" + std::to_string(n) + ")");
  }
  VARIANT def;
  VariantInit(&def);
  def.vt = VT_I4;
  Check(g_ext->GetParamDefValue(beep, 3, &def) == S_OK && def.vt == VT_EMPTY, "GetParamDefValue clears");

  // Readable and writable flags.
  struct Access {
    const wchar_t* name;
    BOOL readable, writable;
  };
  for (const Access& a : {Access{L"ECRModeDescription", 1, 0}, Access{L"Пароль", 1, 1},
                          Access{L"UseJournalRibbon", 1, 1}, Access{L"ResultCode", 1, 0}}) {
    BOOL r = 9, w = 9;
    const long n = Prop(a.name);
    Check(g_ext->IsPropReadable(n, &r) == S_OK && r == a.readable, "IsPropReadable(" + U(a.name) + ")");
    Check(g_ext->IsPropWritable(n, &w) == S_OK && w == a.writable, "IsPropWritable(" + U(a.name) + ")");
  }
}

void Values() {
  // Integers, and what the dispatch coerces from 1C's values.
  struct IntCase {
    const wchar_t* name;
    VARTYPE vt;
    long i;
    double d;
    const wchar_t* s;
    long expected;
  };
  for (const IntCase& c : {IntCase{L"Password", VT_I4, 30, 0, nullptr, 30},
                           IntCase{L"Пароль", VT_R8, 0, 17.0, nullptr, 17},
                           IntCase{L"ComNumber", VT_BSTR, 0, 0, L"12", 12},
                           IntCase{L"НомерCOMпорта", VT_I2, 7, 0, nullptr, 7}}) {
    VARIANT v;
    VariantInit(&v);
    v.vt = c.vt;
    if (c.vt == VT_I4) v.lVal = c.i;
    if (c.vt == VT_I2) v.iVal = static_cast<SHORT>(c.i);
    if (c.vt == VT_R8) v.dblVal = c.d;
    if (c.vt == VT_BSTR) v.bstrVal = SysAllocString(c.s);
    Check(g_ext->SetPropVal(Prop(c.name), &v) == S_OK, "SetPropVal(" + U(c.name) + ")");
    VariantClear(&v);
    Check(GetI4(c.name) == c.expected, "GetPropVal(" + U(c.name) + ") after the put");
  }

  // Booleans come to 1C as integers 1 and 0.
  for (VARIANT_BOOL b : {VARIANT_TRUE, VARIANT_FALSE, VARIANT_TRUE}) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BOOL;
    v.boolVal = b;
    Check(g_ext->SetPropVal(Prop(L"UseJournalRibbon"), &v) == S_OK, "SetPropVal(UseJournalRibbon)");
    Check(GetI4(L"ИспользоватьОперационныйЖурнал") == (b ? 1 : 0), "UseJournalRibbon as 1/0");
  }

  // Currency comes as a double.
  for (double price : {12.34, 0.0, 99999.99}) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_R8;
    v.dblVal = price;
    Check(g_ext->SetPropVal(Prop(L"Цена"), &v) == S_OK, "SetPropVal(Price)");
    VARIANT got = Get(L"Price");
    Check(got.vt == VT_R8 && std::fabs(got.dblVal - price) < 1e-9,
          "Price as a double: type " + std::to_string(got.vt));
    VariantClear(&got);
  }

  // A value the dispatch cannot coerce fails with the dispatch's HRESULT.
  VARIANT bad;
  VariantInit(&bad);
  bad.vt = VT_BSTR;
  bad.bstrVal = SysAllocString(L"not a number");
  HRESULT hr = g_ext->SetPropVal(Prop(L"ComNumber"), &bad);
  Check(FAILED(hr), "SetPropVal with an uncoercible text fails");
  VariantClear(&bad);
}

int Offline() {
  long n = 0;
  VARIANT r;
  VariantInit(&r);
  // A method without a register: it reports through its result, not through the HRESULT.
  Check(SetI4(L"ComNumber", 240) == S_OK && SetI4(L"Timeout", 50) == S_OK, "setting an absent port");
  n = Method(L"Beep");
  Check(g_ext->CallAsFunc(n, &r, nullptr) == S_OK && r.vt == VT_I4 && r.lVal < 0,
        "Beep without a register gives a negative result code");
  Check(r.vt == VT_I4 && GetI4(L"ResultCode") == r.lVal, "ResultCode agrees with the result");
  VariantClear(&r);
  Check(g_ext->CallAsProc(Method(L"Гудок"), nullptr) == S_OK, "CallAsProc(Гудок)");
  return 0;
}

int Online(long com) {
  Check(SetI4(L"НомерCOMпорта", com) == S_OK, "ComNumber");
  Check(SetI4(L"BaudRate", 6) == S_OK && SetI4(L"Timeout", 100) == S_OK && SetI4(L"Пароль", 30) == S_OK,
        "connection properties");
  struct Call {
    const wchar_t* name;
    bool func;
  };
  for (const Call& c : {Call{L"GetShortECRStatus", true}, Call{L"ПолучитьКороткийЗапросСостоянияККМ", false},
                        Call{L"getdevicemetrics", true}}) {
    VARIANT r;
    VariantInit(&r);
    r.vt = VT_BSTR;  // 1C's variable held something else before
    r.bstrVal = SysAllocString(L"old");
    SAFEARRAYBOUND bound = {0, 0};
    SAFEARRAY* none = SafeArrayCreate(VT_VARIANT, 1, &bound);
    HRESULT hr = c.func ? g_ext->CallAsFunc(Method(c.name), &r, &none) : g_ext->CallAsProc(Method(c.name), &none);
    SafeArrayDestroy(none);
    Check(hr == S_OK, "call " + U(c.name));
    if (c.func) Check(r.vt == VT_I4 && r.lVal == 0, "result of " + U(c.name));
    VariantClear(&r);
    Check(GetI4(L"ResultCode") == 0, "ResultCode after " + U(c.name));
    std::printf("%s: ECRMode=%ld\n", U(c.name).c_str(), GetI4(L"РежимККМ"));
  }
  VARIANT d = Get(L"ECRModeDescription");
  Check(d.vt == VT_BSTR && SysStringLen(d.bstrVal) > 0, "ECRModeDescription is a text");
  VariantClear(&d);
  VARIANT r;
  VariantInit(&r);
  Check(g_ext->CallAsFunc(Method(L"Disconnect"), &r, nullptr) == S_OK && r.vt == VT_I4 && r.lVal == 0, "Disconnect");
  return 0;
}

std::string U1251(const std::string& text) { return cp::Utf16ToUtf8(cp::Cp1251ToUtf16(text)); }

int Tables(IUnknown* unknown) {
  struct NameCase {
    VARTYPE vt;
    const char* name;
  };
  for (const NameCase& c : {NameCase{VT_EMPTY, "VT_EMPTY"}, NameCase{VT_DECIMAL, "VT_DECIMAL"},
                            NameCase{VT_I1, "VT_I1"}, NameCase{VT_LPWSTR, "VT_LPWSTR"},
                            NameCase{VT_FILETIME, "VT_FILETIME"}, NameCase{VT_CLSID, "VT_CLSID"},
                            NameCase{VT_BYREF | VT_BSTR, "VT_BYREF+VT_BSTR"},
                            NameCase{VT_ARRAY | VT_VARIANT, "VT_ARRAY+VT_VARIANT"},
                            NameCase{VT_VECTOR | VT_I4, "VT_VECTOR+VT_I4"},
                            NameCase{VT_RESERVED | VT_I2, "VT_RESERVED+VT_I2"},
                            NameCase{VT_ARRAY | VT_BYREF | VT_I4, "VT_I4"},
                            NameCase{15, "Unknown type: 0x000f"}, NameCase{32, "Unknown type: 0x0020"},
                            NameCase{VT_BYREF | 73, "Unknown type: 0x4049"}}) {
    const std::string got = VarTypeName(c.vt);
    Check(got == c.name, "VarTypeName(" + std::to_string(c.vt) + ") = " + got);
  }

  IDispatch* dispatch = nullptr;
  ITypeInfo* info = nullptr;
  unknown->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch));
  if (!dispatch || FAILED(dispatch->GetTypeInfo(0, 0, &info)) || !info) {
    Check(false, "type information of the object");
    if (dispatch) dispatch->Release();
    return 1;
  }
  TAddinProps props;
  TAddinFuncs funcs;
  LoadAddinTables(info, props, funcs);
  info->Release();
  dispatch->Release();
  // The methods of IUnknown and IDispatch come first in the dispatch view, when it lists them.
  int skip = 0;
  while (skip < funcs.Count() && funcs.Items(skip).DispID >= 0x60000000) ++skip;
  std::printf("tables: %d methods (%d of IDispatch), %d properties\n", funcs.Count(), skip, props.Count());
  long methods = 0, count = 0;
  g_ext->GetNMethods(&methods);
  g_ext->GetNProps(&count);
  Check(funcs.Count() - skip == methods, "method count " + std::to_string(funcs.Count() - skip));
  Check(props.Count() == count, "property count " + std::to_string(props.Count()));
  for (int i = 0; i + skip < funcs.Count() && i < methods; ++i) {
    const TAddinFunc& f = funcs.Items(i + skip);
    if (U1251(f.Name) != MethodName(i, 0) || U1251(f.RussianName) != MethodName(i, 1)) {
      Check(false, "method " + std::to_string(i) + " " + U1251(f.Name) + " / " + MethodName(i, 0));
      break;
    }
  }
  for (int i = 0; i < props.Count() && i < count; ++i) {
    const TAddinProp& p = props.Items(i);
    BOOL r = 0, w = 0;
    g_ext->IsPropReadable(i, &r);
    g_ext->IsPropWritable(i, &w);
    if (U1251(p.Name) != PropName(i, 0) || U1251(p.RussianName) != PropName(i, 1) || p.Readable != r ||
        p.Writable != w) {
      Check(false, "property " + std::to_string(i) + " " + U1251(p.Name) + " / " + PropName(i, 0));
      break;
    }
  }
  // Parameters: the few members with an input argument, and a plain method.
  struct ParamCase {
    const char* name;
    int count;
    VARTYPE ret, param;
  };
  for (const ParamCase& c : {ParamCase{"SetIsString", 1, VT_VOID, VT_BOOL}, ParamCase{"SetFieldSize", 1, VT_VOID, VT_I4},
                             ParamCase{"Beep", 0, VT_I4, 0}}) {
    const int n = FindAddinFunc(funcs, c.name);
    Check(n >= 0 && funcs.Items(n).Params.Count() == c.count && funcs.Items(n).RetType == c.ret,
          std::string("parameters and result of ") + c.name);
    if (n >= 0 && c.count > 0) Check(funcs.Items(n).Params.Items(0).VarType == c.param, std::string("parameter type of ") + c.name);
    if (n >= 0 && c.count > 0) {
      const TAddinParam& p = funcs.Items(n).Params.Items(0);
      Check(!p.IsOut() && p.Owner == &funcs.Items(n).Params, std::string("input parameter of ") + c.name);
    }
  }
  // Lookup over the tables, as the add-in answers FindMethod.
  const int beep = FindAddinFunc(funcs, cp::Utf16ToCp1251(cp::Utf8ToUtf16(U(L"гУДОК"))));
  Check(beep >= 0 && funcs.Items(beep).Name == "Beep", "FindAddinFunc(гУДОК)");
  Check(FindAddinProp(props, "beep") == -1 && FindAddinFunc(funcs, "password") == -1, "names of the other table");
  const int price = FindAddinProp(props, "PRICE");
  Check(price >= 0 && props.Items(price).VarType == VT_CY && props.Items(price).Writable, "Price in the tables");
  return 0;
}

SAFEARRAY* Params(std::initializer_list<VARIANT> values) {
  SAFEARRAYBOUND bound = {static_cast<ULONG>(values.size()), 0};
  SAFEARRAY* a = SafeArrayCreate(VT_VARIANT, 1, &bound);
  LONG i = 0;
  for (VARIANT v : values) {
    SafeArrayPutElement(a, &i, &v);
    ++i;
  }
  return a;
}
VARIANT I4(long n) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = n;
  return v;
}

int Bridge(IUnknown* unknown) {
  IDispatch* owner = nullptr;
  unknown->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&owner));
  if (!owner) return 1;
  TAddinBridge bridge("TAddinBridge");
  bridge.LoadTables(owner);
  auto find = [&](const wchar_t* name) {
    Bstr b(name);
    long n = -7;
    Check(bridge.FindMethod(b.b, &n) == S_OK && n >= 0, "bridge FindMethod(" + U(name) + ")");
    return n;
  };
  auto findProp = [&](const wchar_t* name) {
    Bstr b(name);
    long n = -7;
    Check(bridge.FindProp(b.b, &n) == S_OK && n >= 0, "bridge FindProp(" + U(name) + ")");
    return n;
  };
  long count = 0;
  Check(bridge.GetNMethods(&count) == S_OK && count == bridge.Funcs().Count() && count > 100, "bridge GetNMethods");
  Check(bridge.GetNProps(&count) == S_OK && count == bridge.Props().Count() && count > 100, "bridge GetNProps");
  BSTR name = SysAllocString(L"x");
  Check(bridge.RegisterExtensionAs(&name, L"Tamok1C") == S_OK && U(name) == "Tamok1C", "bridge RegisterExtensionAs");
  Check(bridge.GetMethodName(-1, 0, &name) == S_FALSE && name == nullptr, "bridge GetMethodName(-1) clears");
  SysFreeString(name);

  // Parameters and results, as 1C asks for them before a call.
  struct Shape {
    const wchar_t* name;
    long params;
    BOOL ret;
  };
  for (const Shape& s : {Shape{L"гудок", 0, 1}, Shape{L"SetFieldSize", 1, 0}, Shape{L"setisstring", 1, 0},
                         Shape{L"ПолучитьКороткийЗапросСостоянияККМ", 0, 1}}) {
    const long n = find(s.name);
    long p = -1;
    BOOL r = 9;
    Check(bridge.GetNParams(n, &p) == S_OK && p == s.params, "bridge GetNParams(" + U(s.name) + ")");
    Check(bridge.HasRetVal(n, &r) == S_OK && r == s.ret, "bridge HasRetVal(" + U(s.name) + ")");
  }
  BOOL flag = 9;
  long p = 5;
  Check(bridge.HasRetVal(100000, &flag) == S_OK && flag == 9, "bridge HasRetVal(100000) leaves the flag");
  Check(bridge.GetNParams(100000, &p) == S_FALSE && p == 5, "bridge GetNParams(100000)");

  // An input parameter reaches the member through the array; the value is read back.
  for (long size : {7L, 40L}) {
    SAFEARRAY* a = Params({I4(size)});
    VARIANT r;
    VariantInit(&r);
    HRESULT hr = bridge.CallAsFunc(owner, find(L"SetFieldSize"), &r, &a);
    Check(hr == S_OK, "bridge CallAsFunc(SetFieldSize) " + std::to_string(hr));
    VariantClear(&r);
    SafeArrayDestroy(a);
    VARIANT v;
    VariantInit(&v);
    Check(bridge.GetPropVal(owner, findProp(L"РазмерПоля"), &v) == S_OK && v.vt == VT_I4 && v.lVal == size,
          "FieldSize after SetFieldSize(" + std::to_string(size) + ")");
    VariantClear(&v);
  }

  // Without a register: the result code comes back as the result; CallAsProc gives the same HRESULT.
  Bstr port(L"ComNumber");
  VARIANT v = I4(240);
  Check(bridge.SetPropVal(owner, findProp(L"ComNumber"), &v) == S_OK, "bridge SetPropVal(ComNumber)");
  SAFEARRAY* empty = Params({});
  VARIANT r;
  VariantInit(&r);
  HRESULT func = bridge.CallAsFunc(owner, find(L"Beep"), &r, &empty);
  Check(func == S_OK && r.vt == VT_I4 && r.lVal < 0, "bridge CallAsFunc(Beep)");
  VariantClear(&r);
  Check(bridge.CallAsProc(owner, find(L"Beep"), &empty) == func, "bridge CallAsProc(Beep)");
  Check(bridge.CallAsFunc(owner, -1, &r, &empty) == S_FALSE && r.vt == VT_EMPTY, "bridge CallAsFunc(-1)");
  SafeArrayDestroy(empty);

  // A wrong argument fails the call with the dispatch's HRESULT.
  VARIANT bad;
  VariantInit(&bad);
  bad.vt = VT_BSTR;
  bad.bstrVal = SysAllocString(L"seven");
  SAFEARRAY* a = Params({bad});
  VariantClear(&bad);
  Check(FAILED(bridge.CallAsFunc(owner, find(L"SetFieldSize"), &r, &a)), "bridge CallAsFunc with a wrong argument");
  SafeArrayDestroy(a);
  VariantClear(&r);

  VARIANT b;
  VariantInit(&b);
  Check(bridge.GetPropVal(owner, findProp(L"UseJournalRibbon"), &b) == S_OK && b.vt == VT_I4, "bridge Boolean as integer");
  VariantClear(&b);
  owner->Release();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: onechost offline | online COM\n");
    return 2;
  }
  CoInitialize(nullptr);
  const std::string mode = argv[1];
  CLSID clsid;
  IUnknown* unknown = nullptr;
  HRESULT hr = CLSIDFromProgID(L"Addin.Tamok", &clsid);
  if (SUCCEEDED(hr))
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&unknown));
  if (FAILED(hr) || !unknown) {
    std::printf("FAIL creating Addin.Tamok: %08lx\n", static_cast<unsigned long>(hr));
    return 1;
  }
  Check(IsEqualCLSID(clsid, tamok::kClsidTamok), "the ProgID names the CLSID of Tamok");
  if (unknown->QueryInterface(IID_ILanguageExtender, reinterpret_cast<void**>(&g_ext)) != S_OK || !g_ext) {
    std::printf("FAIL no ILanguageExtender\n");
    return 1;
  }
  if (mode == "offline") {
    ComponentInterfaces(unknown);
    Names();
    Values();
    Offline();
  } else if (mode == "bridge") {
    Bridge(unknown);
  } else if (mode == "tables") {
    Tables(unknown);
  } else if (mode == "online" && argc > 2) {
    Online(std::atol(argv[2]));
  } else {
    Check(false, "unknown mode " + mode);
  }
  g_ext->Release();
  unknown->Release();
  CoUninitialize();
  std::printf("SENTINEL onechost %s: %d failure(s)\n", mode.c_str(), g_failures);
  std::fflush(stdout);
  return g_failures ? 1 : 0;
}
#endif
