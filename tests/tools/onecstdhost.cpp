// Plays 1C's fiscal-register processing with the 1C standard object Addin.Tamok1C: the same
// sequence of calls once through the dual interface ITamok1C and once through the object's
// language extender (CallAsFunc with 1C's parameter arrays, out values in 1C's variables).
//
//   onecstdhost offline          the component interfaces, the member tables, the version and
//                                a settings array the object refuses
//   onecstdhost receipt COM      device test, connect, a receipt of three lines paid three ways,
//                                an X report, cash in and out, disconnect; the register's totals
//                                (read through Addin.Tamok) show each run's sales and payments
//   onecstdhost objects COM      two objects keep separate device lists
//   onecstdhost password COM     GetLastError after a wrong user password
//   onecstdhost silent COM       GetLastError on a line that does not answer
//
// Exit code 0 when every check passed; the last line starts with SENTINEL.
#ifndef _WIN32
#include <cstdio>
int main() {
  std::puts("onecstdhost: Windows build only");
  return 0;
}
#else
#include "OneCHost.h"

#include <cmath>
#include <cstdlib>
#include <memory>

#include "TamokGuids.h"
#include "TamokInterfaces.h"

using namespace onechost;

namespace onechost {

// How 1C reaches the standard object.
class TStandard {
 public:
  virtual ~TStandard() = default;
  virtual const char* Way() const = 0;
  virtual bool Open(TValuesArray& values, std::string& id) = 0;
  virtual bool DeviceTest(TValuesArray& values, std::string& description) = 0;
  virtual bool Close(const std::string& id) = 0;
  virtual long GetLastError(std::string& text) = 0;
  virtual std::string GetVersion() = 0;
  virtual bool OpenCheck(const std::string& id, bool fiscal, bool isReturn, bool cancel, long& check,
                         long& session) = 0;
  virtual bool PrintFiscalString(const std::string& id, const wchar_t* name, double quantity, double price,
                                 double amount, long department, float tax) = 0;
  virtual bool CloseCheck(const std::string& id, double cash, double card, double credit) = 0;
  virtual bool CashInOutcome(const std::string& id, double amount) = 0;
  virtual bool PrintXReport(const std::string& id) = 0;
  virtual bool CheckPrintingStatus(const std::string& id) = 0;
};

// Through the dual interface, early bound.
class TEarly : public TStandard {
 public:
  explicit TEarly(tlb::ITamok1C* object) : o_(object) {}
  const char* Way() const override { return "ITamok1C"; }

  bool Open(TValuesArray& values, std::string& id) override {
    BSTR out = nullptr;
    VARIANT_BOOL r = 5;
    Check(o_->Open(&values, &out, &r) == S_OK, "Open hr");
    id = U(out);
    SysFreeString(out);
    return Result(r, "Open");
  }
  bool DeviceTest(TValuesArray& values, std::string& description) override {
    BSTR out = nullptr;
    VARIANT_BOOL r = 5;
    Check(o_->DeviceTest(&values, &out, &r) == S_OK, "DeviceTest hr");
    description = U(out);
    SysFreeString(out);
    return Result(r, "DeviceTest");
  }
  bool Close(const std::string& id) override {
    Bstr b(W(id).c_str());
    VARIANT_BOOL r = 5;
    Check(o_->Close(b.b, &r) == S_OK, "Close hr");
    return Result(r, "Close");
  }
  long GetLastError(std::string& text) override {
    BSTR out = nullptr;
    long code = 12345;
    Check(o_->GetLastError(&out, &code) == S_OK, "GetLastError hr");
    text = U(out);
    SysFreeString(out);
    return code;
  }
  std::string GetVersion() override {
    BSTR out = nullptr;
    Check(o_->GetVersion(&out) == S_OK, "GetVersion hr");
    std::string v = U(out);
    SysFreeString(out);
    return v;
  }
  bool OpenCheck(const std::string& id, bool fiscal, bool isReturn, bool cancel, long& check,
                 long& session) override {
    Bstr b(W(id).c_str());
    VARIANT_BOOL r = 5;
    Check(o_->OpenCheck(b.b, fiscal ? VARIANT_TRUE : VARIANT_FALSE, isReturn ? VARIANT_TRUE : VARIANT_FALSE,
                        cancel ? VARIANT_TRUE : VARIANT_FALSE, &check, &session, &r) == S_OK,
          "OpenCheck hr");
    return Result(r, "OpenCheck");
  }
  bool PrintFiscalString(const std::string& id, const wchar_t* name, double quantity, double price, double amount,
                         long department, float tax) override {
    Bstr b(W(id).c_str());
    Bstr n(name);
    VARIANT_BOOL r = 5;
    Check(o_->PrintFiscalString(b.b, n.b, quantity, price, amount, department, tax, &r) == S_OK,
          "PrintFiscalString hr");
    return Result(r, "PrintFiscalString");
  }
  bool CloseCheck(const std::string& id, double cash, double card, double credit) override {
    Bstr b(W(id).c_str());
    VARIANT_BOOL r = 5;
    Check(o_->CloseCheck(b.b, cash, card, credit, &r) == S_OK, "CloseCheck hr");
    return Result(r, "CloseCheck");
  }
  bool CashInOutcome(const std::string& id, double amount) override {
    Bstr b(W(id).c_str());
    VARIANT_BOOL r = 5;
    Check(o_->CashInOutcome(b.b, amount, &r) == S_OK, "CashInOutcome hr");
    return Result(r, "CashInOutcome");
  }
  bool PrintXReport(const std::string& id) override {
    Bstr b(W(id).c_str());
    VARIANT_BOOL r = 5;
    Check(o_->PrintXReport(b.b, &r) == S_OK, "PrintXReport hr");
    return Result(r, "PrintXReport");
  }
  bool CheckPrintingStatus(const std::string& id) override {
    Bstr b(W(id).c_str());
    VARIANT_BOOL r = 5;
    Check(o_->CheckPrintingStatus(b.b, &r) == S_OK, "CheckPrintingStatus hr");
    return Result(r, "CheckPrintingStatus");
  }

 private:
  static bool Result(VARIANT_BOOL r, const char* what) {
    Check(r == VARIANT_TRUE || r == VARIANT_FALSE, std::string(what) + " gives a BOOL");
    return r == VARIANT_TRUE;
  }
  tlb::ITamok1C* o_;
};

// Through the language extender, as 1C's external-component machinery calls: the method found
// by name (Russian or English), its parameter count and result asked for, then CallAsFunc with
// 1C's own variables in the array.
class TBridge : public TStandard {
 public:
  explicit TBridge(onec::ILanguageExtender* ext) : ext_(ext) {}
  const char* Way() const override { return "ILanguageExtender"; }

  bool Open(TValuesArray& values, std::string& id) override {
    SAFEARRAY* a = Params({Object(&values), Empty()});
    const bool ok = Call(L"Подключить", a);
    id = TextOf(a, 1);
    SafeArrayDestroy(a);
    return ok;
  }
  bool DeviceTest(TValuesArray& values, std::string& description) override {
    // 1C's variable for the description held a text before: it is replaced.
    SAFEARRAY* a = Params({Object(&values), Text(L"old text")});
    const bool ok = Call(L"DeviceTest", a);
    description = TextOf(a, 1);
    SafeArrayDestroy(a);
    return ok;
  }
  bool Close(const std::string& id) override { return Simple(L"Отключить", id); }
  long GetLastError(std::string& text) override {
    SAFEARRAY* a = Params({Empty()});
    VARIANT r = Text(L"old");
    HRESULT hr = ext_->CallAsFunc(Number(L"ПолучитьОшибку", 1), &r, &a);
    Check(hr == S_OK && V_VT(&r) == VT_I4, "GetLastError through the bridge");
    text = TextOf(a, 0);
    const long code = V_VT(&r) == VT_I4 ? V_I4(&r) : 12345;
    VariantClear(&r);
    SafeArrayDestroy(a);
    return code;
  }
  std::string GetVersion() override {
    VARIANT r = I4(7);
    HRESULT hr = ext_->CallAsFunc(Number(L"GetVersion", 0), &r, nullptr);
    Check(hr == S_OK && V_VT(&r) == VT_BSTR, "GetVersion through the bridge");
    std::string v = V_VT(&r) == VT_BSTR ? U(V_BSTR(&r)) : std::string();
    VariantClear(&r);
    return v;
  }
  bool OpenCheck(const std::string& id, bool fiscal, bool isReturn, bool cancel, long& check,
                 long& session) override {
    // 1C's variables for the numbers: a number of another type and an empty one.
    SAFEARRAY* a = Params({Text(W(id).c_str()), Bool(fiscal), Bool(isReturn), Bool(cancel), R8(-1), Empty()});
    const bool ok = Call(L"ОткрытьЧек", a);
    check = NumberOf(a, 4);
    session = NumberOf(a, 5);
    SafeArrayDestroy(a);
    return ok;
  }
  bool PrintFiscalString(const std::string& id, const wchar_t* name, double quantity, double price, double amount,
                         long department, float tax) override {
    SAFEARRAY* a = Params({Text(W(id).c_str()), Text(name), R8(quantity), R8(price), R8(amount), R8(department),
                           R8(tax)});
    const bool ok = Call(L"НапечататьФискСтроку", a);
    SafeArrayDestroy(a);
    return ok;
  }
  bool CloseCheck(const std::string& id, double cash, double card, double credit) override {
    SAFEARRAY* a = Params({Text(W(id).c_str()), R8(cash), R8(card), R8(credit)});
    const bool ok = Call(L"ЗакрытьЧек", a);
    SafeArrayDestroy(a);
    return ok;
  }
  bool CashInOutcome(const std::string& id, double amount) override {
    SAFEARRAY* a = Params({Text(W(id).c_str()), R8(amount)});
    const bool ok = Call(L"CashInOutcome", a);
    SafeArrayDestroy(a);
    return ok;
  }
  bool PrintXReport(const std::string& id) override { return Simple(L"НапечататьОтчетБезГашения", id); }
  bool CheckPrintingStatus(const std::string& id) override { return Simple(L"ПроверитьСостояниеПечати", id); }

 private:
  long Number(const wchar_t* name, long params) {
    const long n = FindMethod(ext_, name);
    long count = -1;
    BOOL ret = 9;
    Check(ext_->GetNParams(n, &count) == S_OK && count == params,
          "GetNParams(" + U(name) + ") is " + std::to_string(count));
    Check(ext_->HasRetVal(n, &ret) == S_OK && ret == 1, "HasRetVal(" + U(name) + ")");
    return n;
  }
  bool Call(const wchar_t* name, SAFEARRAY* a) {
    const long params = long(a->rgsabound[0].cElements);
    VARIANT r = Text(L"what 1C's variable held");
    HRESULT hr = ext_->CallAsFunc(Number(name, params), &r, &a);
    Check(hr == S_OK, "CallAsFunc(" + U(name) + ") hr " + std::to_string(hr));
    Check(V_VT(&r) == VT_BOOL, "CallAsFunc(" + U(name) + ") gives a Boolean, type " + std::to_string(V_VT(&r)));
    const bool ok = V_VT(&r) == VT_BOOL && V_BOOL(&r) == VARIANT_TRUE;
    VariantClear(&r);
    return ok;
  }
  bool Simple(const wchar_t* name, const std::string& id) {
    SAFEARRAY* a = Params({Text(W(id).c_str())});
    const bool ok = Call(name, a);
    SafeArrayDestroy(a);
    return ok;
  }
  static std::string TextOf(SAFEARRAY* a, LONG i) {
    VARIANT v = Element(a, i);
    Check(V_VT(&v) == VT_BSTR, "out element " + std::to_string(i) + " is a text, type " + std::to_string(V_VT(&v)));
    std::string s = V_VT(&v) == VT_BSTR ? U(V_BSTR(&v)) : std::string();
    VariantClear(&v);
    return s;
  }
  static long NumberOf(SAFEARRAY* a, LONG i) {
    VARIANT v = Element(a, i);
    Check(V_VT(&v) == VT_I4, "out element " + std::to_string(i) + " is a number, type " + std::to_string(V_VT(&v)));
    const long n = V_VT(&v) == VT_I4 ? V_I4(&v) : -1;
    VariantClear(&v);
    return n;
  }
  onec::ILanguageExtender* ext_;
};

// One Addin.Tamok1C object with both ways to it.
struct TObject {
  IUnknown* unknown = nullptr;
  tlb::ITamok1C* early = nullptr;
  onec::ILanguageExtender* ext = nullptr;
  std::unique_ptr<TStandard> way;

  explicit TObject(bool bridge) {
    CLSID clsid;
    unknown = CreateByProgId(L"Addin.Tamok1C", clsid);
    if (!unknown) return;
    Check(IsEqualCLSID(clsid, tamok::kClsidTamok1C), "the ProgID names the CLSID of Tamok1C");
    unknown->QueryInterface(tamok::kIID_ITamok1C, reinterpret_cast<void**>(&early));
    unknown->QueryInterface(onec::kIID_ILanguageExtender, reinterpret_cast<void**>(&ext));
    Check(early && ext, "ITamok1C and ILanguageExtender");
    if (early && ext) {
      if (bridge) way = std::make_unique<TBridge>(ext);
      else way = std::make_unique<TEarly>(early);
    }
  }
  ~TObject() {
    if (ext) ext->Release();
    if (early) early->Release();
    if (unknown) unknown->Release();
  }
  TStandard* operator->() { return way.get(); }
  bool ok() const { return way != nullptr; }
};

std::string LastError(TStandard& s) {
  std::string text;
  s.GetLastError(text);
  return text;
}

// The register's totals, read through the driver control on the same port.
struct TTotals {
  long sales = 0, discounts = 0, charges = 0, cash = 0, card = 0, credit = 0, cashIn = 0, cashOut = 0;
};

TTotals ReadTotals(long com) {
  TTotals t;
  CLSID clsid;
  IUnknown* unknown = CreateByProgId(L"Addin.Tamok", clsid);
  tlb::ITamok48* d = nullptr;
  if (unknown) unknown->QueryInterface(tamok::kInterfaceIds[17], reinterpret_cast<void**>(&d));
  if (!d) {
    Check(false, "Addin.Tamok for the register's totals");
    if (unknown) unknown->Release();
    return t;
  }
  d->put_ComNumber(com);
  d->put_BaudRate(6);
  d->put_Timeout(100);
  d->put_Password(30);
  auto reg = [&](long number) {
    long r = -1;
    CY cy{};
    d->put_RegisterNumber(number);
    d->GetCashReg(&r);
    Check(r == 0, "GetCashReg " + std::to_string(number) + ": " + std::to_string(r));
    d->get_ContentsOfCashRegister(&cy);
    return long(cy.int64 / 100);  // kopecks
  };
  // Sales of department 1, discounts and charges of sales, payments 1..3, cash in and out.
  t.sales = reg(121);
  t.discounts = reg(185);
  t.charges = reg(189);
  t.cash = reg(193);
  t.card = reg(197);
  t.credit = reg(201);
  t.cashIn = reg(242);
  t.cashOut = reg(243);
  long r = 0;
  d->Disconnect(&r);
  d->Release();
  unknown->Release();
  return t;
}

}  // namespace onechost

namespace {

void Offline() {
  TObject o(false);
  if (!o.ok()) return;
  InitComponent(o.unknown, o.ext, "Tamok1C");
  // The member tables: the fifteen methods, no properties.
  long methods = 0, props = -1;
  Check(o.ext->GetNMethods(&methods) == S_OK && methods == 15, "GetNMethods " + std::to_string(methods));
  Check(o.ext->GetNProps(&props) == S_OK && props == 0, "GetNProps " + std::to_string(props));
  const long open = FindMethod(o.ext, L"Подключить");
  Check(FindMethod(o.ext, L"open") == open && FindMethod(o.ext, L"ПОДКЛЮЧИТЬ") == open, "Open by both names");
  BSTR name = nullptr;
  Check(o.ext->GetMethodName(open, 0, &name) == S_OK && U(name) == "Open", "GetMethodName alias 0");
  Check(o.ext->GetMethodName(open, 1, &name) == S_OK && U(name) == U(L"Подключить"), "GetMethodName alias 1");
  Check(o.ext->GetMethodName(-1, 0, &name) == S_FALSE && name == nullptr, "GetMethodName(-1) clears the text");
  name = SysAllocString(L"keep");
  Check(o.ext->GetPropName(0, 0, &name) == S_FALSE && name == nullptr, "GetPropName(0) clears the text");
  Bstr queryInterface(L"QueryInterface");
  long n = 0;
  Check(o.ext->FindMethod(queryInterface.b, &n) == S_FALSE && n == -1, "IUnknown's methods are no members");

  TObject bridge(true);
  for (TStandard* s : {o.way.get(), bridge.way.get()}) {
    if (!s) continue;
    const std::string way = s->Way();
    Check(s->GetVersion() == "1.3.0.0", way + ": GetVersion " + s->GetVersion());
    TValuesArray values(1, 14400, L"30", L"30");
    std::string id = "unchanged";
    Check(!s->Open(values, id), way + ": Open with the speed 14400");
    std::string text;
    Check(s->GetLastError(text) == -9, way + ": the code of a wrong speed");
    Check(text == U(L"FFFFFFF7h, Некорректное значение параметра \"Скорость\""), way + ": " + text);
  }
}

// The whole sequence of 1C's fiscal-register processing.
void Receipt(TStandard& s, long com) {
  const std::string way = s.Way();
  // The error text is asked for after the call it belongs to.
  auto expect = [&](bool ok, const std::string& what) { Check(ok, way + ": " + what + (ok ? "" : " " + LastError(s))); };
  TValuesArray values(com, 115200, L"30", L"30");
  std::string description;
  expect(s.DeviceTest(values, description), "DeviceTest");
  Check(description.find(U(L" № ")) != std::string::npos, way + ": the description " + description);
  Check(values.sets == 1, way + ": DeviceTest writes the serial number back");
  std::string id;
  expect(s.Open(values, id), "Open");
  Check(!id.empty(), way + ": a DeviceID");
  Check(values.sets == 2, way + ": Open writes the serial number back");
  expect(s.CheckPrintingStatus(id), "CheckPrintingStatus");

  const TTotals before = ReadTotals(com);
  long check = 0, session = 0;
  expect(s.OpenCheck(id, true, false, false, check, session), "OpenCheck");
  Check(check > 0 && session > 0, way + ": receipt and shift numbers " + std::to_string(check) + " " +
                                      std::to_string(session));
  // 91.00; 28.90 less 3.00; 300.00 and 10.00 more: 426.90 in all.
  expect(s.PrintFiscalString(id, L"Молоко", 2, 45.5, 91, 1, 18), "line 1");
  expect(s.PrintFiscalString(id, L"Хлеб", 1, 28.9, 25.9, 1, 10), "line 2");
  expect(s.PrintFiscalString(id, L"Сыр", 1, 300, 310, 1, 0), "line 3");
  expect(s.CloseCheck(id, 300, 100, 26.9), "CloseCheck");
  expect(s.PrintXReport(id), "PrintXReport");
  expect(s.CashInOutcome(id, 500), "cash in");
  expect(s.CashInOutcome(id, -200), "cash out");
  std::string text;
  Check(s.GetLastError(text) == 0 && text == U(L"00h, Ошибок нет"), way + ": GetLastError after success " + text);
  expect(s.Close(id), "Close");
  Check(!s.Close(id), way + ": Close again");
  Check(LastError(s) == U(L"FFFFFFF7h, Устройство с таким ИДУстройства не подключено"), way + ": " + LastError(s));

  const TTotals after = ReadTotals(com);
  std::printf("%s: sales %ld, discounts %ld, charges %ld, cash %ld, card %ld, credit %ld, in %ld, out %ld\n",
              way.c_str(), after.sales - before.sales, after.discounts - before.discounts,
              after.charges - before.charges, after.cash - before.cash, after.card - before.card,
              after.credit - before.credit, after.cashIn - before.cashIn, after.cashOut - before.cashOut);
  Check(after.sales - before.sales == 41990, way + ": the register's sales");
  Check(after.discounts - before.discounts == 300, way + ": the register's discounts");
  Check(after.charges - before.charges == 1000, way + ": the register's charges");
  Check(after.cash - before.cash == 30000 && after.card - before.card == 10000 &&
            after.credit - before.credit == 2690,
        way + ": the register's payments");
  Check(after.cashIn - before.cashIn == 50000 && after.cashOut - before.cashOut == 20000,
        way + ": the register's cash in and out");
}

void TwoObjects(long com) {
  TObject a(false), b(true);
  if (!a.ok() || !b.ok()) return;
  TValuesArray values(com, 115200, L"30", L"30");
  std::string a1, a2, b1;
  Check(a->Open(values, a1) && a->Open(values, a2), "the first object opens two devices");
  Check(b->Open(values, b1), "the second object opens one");
  Check(a1 != a2, "two devices of one object have two numbers");
  Check(b1 == a1, "the second object numbers its devices from the start: " + b1);
  Check(!b->PrintXReport(a2), "the second object does not know the first one's other device");
  Check(LastError(*b.way) == U(L"FFFFFFF7h, Устройство с таким ИДУстройства не подключено"), LastError(*b.way));
  Check(b->Close(b1), "the second object closes its device");
  Check(a->PrintXReport(a1), "the first object's device of the same number is still there " + LastError(*a.way));
  Check(a->Close(a1) && a->Close(a2), "the first object closes its devices");
}

void Failure(long com, const wchar_t* userPassword, const wchar_t* expected) {
  for (bool bridge : {false, true}) {
    TObject o(bridge);
    if (!o.ok()) continue;
    TValuesArray values(com, 115200, userPassword, L"30");
    std::string id;
    Check(!o->Open(values, id), std::string(o->Way()) + ": Open fails");
    Check(LastError(*o.way) == U(expected), std::string(o->Way()) + ": " + LastError(*o.way));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: onecstdhost offline | receipt COM | objects COM | password COM | silent COM\n");
    return 2;
  }
  CoInitialize(nullptr);
  const std::string mode = argv[1];
  const long com = argc > 2 ? std::atol(argv[2]) : 0;
  if (mode == "offline") {
    Offline();
  } else if (mode == "receipt" && com) {
    for (bool bridge : {false, true}) {
      TObject o(bridge);
      if (o.ok()) Receipt(*o.way, com);
    }
  } else if (mode == "objects" && com) {
    TwoObjects(com);
  } else if (mode == "password" && com) {
    Failure(com, L"1234", L"4Fh, Неверный пароль пользователя");
  } else if (mode == "silent" && com) {
    Failure(com, L"30", L"FFFFFFFFh, Нет связи");
  } else {
    Check(false, "unknown mode " + mode);
  }
  CoUninitialize();
  std::printf("SENTINEL onecstdhost %s: %d failure(s)\n", mode.c_str(), g_failures);
  std::fflush(stdout);
  return g_failures ? 1 : 0;
}
#endif
