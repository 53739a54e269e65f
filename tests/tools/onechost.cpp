// Plays the 1C platform with the driver control Addin.Tamok, as a 1C configuration uses it
// through the external-component interfaces: IInitDone with a connection object of its own,
// then the language extender, members found by their English and Russian names and reached by
// number.
//
//   onechost offline        the component interfaces, names, numbers and property values
//   onechost online COM     a receipt through SetPropVal and CallAsFunc against the fake
//                           register on COM<COM>; the register's totals show the sales made
//
// Exit code 0 when every check passed; the last line starts with SENTINEL.
#ifndef _WIN32
#include <cstdio>
int main() {
  std::puts("onechost: Windows build only");
  return 0;
}
#else
#include "OneCHost.h"

#include <cmath>
#include <cstdlib>

#include "TamokGuids.h"

using namespace onechost;

namespace onechost {

onec::ILanguageExtender* g_ext = nullptr;

long Method(const wchar_t* name) { return FindMethod(g_ext, name); }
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

HRESULT SetProp(const wchar_t* prop, VARIANT v) {
  HRESULT hr = g_ext->SetPropVal(Prop(prop), &v);
  VariantClear(&v);
  return hr;
}
HRESULT SetI4(const wchar_t* prop, long value) { return SetProp(prop, I4(value)); }

// The value that 1C gets; the variant is left for the caller to clear.
VARIANT Get(const wchar_t* prop, HRESULT* hr = nullptr) {
  VARIANT v = Text(L"what 1C's variable held before");
  HRESULT r = g_ext->GetPropVal(Prop(prop), &v);
  if (hr) *hr = r;
  else Check(r == S_OK, "GetPropVal(" + U(prop) + ") hr");
  return v;
}

long GetI4(const wchar_t* prop) {
  VARIANT v = Get(prop);
  Check(V_VT(&v) == VT_I4, "GetPropVal(" + U(prop) + ") type " + std::to_string(V_VT(&v)));
  long n = V_VT(&v) == VT_I4 ? V_I4(&v) : -99999;
  VariantClear(&v);
  return n;
}

double GetR8(const wchar_t* prop) {
  VARIANT v = Get(prop);
  Check(V_VT(&v) == VT_R8, "GetPropVal(" + U(prop) + ") type " + std::to_string(V_VT(&v)));
  double d = V_VT(&v) == VT_R8 ? V_R8(&v) : -99999;
  VariantClear(&v);
  return d;
}

// A method through CallAsFunc, as 1C calls one: an empty parameter array, and a result
// variable that held a text before. The result code.
long Call(const wchar_t* name) {
  SAFEARRAY* none = Params({});
  VARIANT r = Text(L"old");
  HRESULT hr = g_ext->CallAsFunc(Method(name), &r, &none);
  SafeArrayDestroy(none);
  Check(hr == S_OK, "CallAsFunc(" + U(name) + ") hr " + std::to_string(hr));
  Check(V_VT(&r) == VT_I4, "CallAsFunc(" + U(name) + ") result type " + std::to_string(V_VT(&r)));
  const long code = V_VT(&r) == VT_I4 ? V_I4(&r) : -99999;
  VariantClear(&r);
  return code;
}

}  // namespace onechost

namespace {

void ComponentInterfaces(IUnknown* unknown) {
  IDispatch* automation = nullptr;
  Check(unknown->QueryInterface(tamok::kInterfaceIds[17], reinterpret_cast<void**>(&automation)) == S_OK,
        "ITamok48 beside the component interfaces");
  if (automation) automation->Release();
  InitComponent(unknown, g_ext, "Tamok");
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
    VARIANT v = R8(price);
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

// A receipt as a 1C configuration drives the control: properties written with SetPropVal,
// operations called with CallAsFunc; then the register's own totals (its cash registers, read
// back through the control) show exactly the sales made.
long CashRegister(long number) {
  Check(SetI4(L"НомерРегистра", number) == S_OK, "RegisterNumber");
  Check(Call(L"ПолучитьДенежныйРегистр") == 0, "GetCashReg " + std::to_string(number));
  return std::lround(GetR8(L"СодержимоеДенежногоРегистра") * 100);
}

int Online(long com) {
  Check(SetI4(L"НомерCOMпорта", com) == S_OK, "ComNumber");
  Check(SetI4(L"BaudRate", 6) == S_OK && SetI4(L"Timeout", 100) == S_OK && SetI4(L"Пароль", 30) == S_OK,
        "connection properties");
  Check(Call(L"GetShortECRStatus") == 0, "GetShortECRStatus");
  // Sales of department 1 (cash register 121) and cash payments (193), in kopecks.
  const long salesBefore = CashRegister(121);
  const long cashBefore = CashRegister(193);

  struct Sale {
    const wchar_t* name;
    double price;
    double quantity;
  } sales[] = {{L"Молоко", 45.5, 2}, {L"Хлеб", 28.9, 1}, {L"Сыр", 310.2, 0.5}};
  long total = 0;
  for (const Sale& s : sales) {
    Check(SetProp(L"Количество", R8(s.quantity)) == S_OK, "Quantity");
    Check(SetProp(L"Цена", R8(s.price)) == S_OK, "Price");
    Check(SetI4(L"Department", 1) == S_OK, "Department");
    for (const wchar_t* tax : {L"Tax1", L"Tax2", L"Tax3", L"Tax4"}) SetI4(tax, 0);
    Check(SetProp(L"StringForPrinting", Text(s.name)) == S_OK, "StringForPrinting");
    Check(Call(L"Продажа") == 0, "Sale " + U(s.name));
    total += std::lround(s.price * s.quantity * 100);
  }
  Check(SetProp(L"Сумма1", R8(1000)) == S_OK, "Summ1");
  for (const wchar_t* summ : {L"Summ2", L"Summ3", L"Summ4"}) SetProp(summ, R8(0));
  SetProp(L"StringForPrinting", Text(L""));
  Check(Call(L"ЗакрытьЧек") == 0, "CloseCheck");
  Check(std::lround(GetR8(L"Сдача") * 100) == 100000 - total, "Change");

  const long sales1 = CashRegister(121) - salesBefore;
  const long cash = CashRegister(193) - cashBefore;
  std::printf("sales of department 1: %ld, cash payments: %ld (kopecks)\n", sales1, cash);
  Check(sales1 == total, "the register's department total is the sum of the sales: " + std::to_string(sales1));
  Check(cash == total, "the register's cash payments are the receipt's total: " + std::to_string(cash));
  Check(Call(L"Disconnect") == 0, "Disconnect");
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
  IUnknown* unknown = CreateByProgId(L"Addin.Tamok", clsid);
  if (!unknown) return 1;
  Check(IsEqualCLSID(clsid, tamok::kClsidTamok), "the ProgID names the CLSID of Tamok");
  if (unknown->QueryInterface(onec::kIID_ILanguageExtender, reinterpret_cast<void**>(&g_ext)) != S_OK || !g_ext) {
    std::printf("FAIL no ILanguageExtender\n");
    return 1;
  }
  ComponentInterfaces(unknown);
  if (mode == "offline") {
    Names();
    Values();
    Offline();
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
