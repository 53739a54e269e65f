// The 1C adapters in process: the member tables of the 1C standard object, its call bridge
// with arrays that 1C should not pass and with variables of its own in the out places, and the
// log lines of the object and the bridge. No register: every call here fails before the line
// or does not need it.
#include "automation/oleMain.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ComTestKit.h"
#include "platform/CodePage.h"
#include "link/untLogger.h"
#include "onec/ole1Cst.h"
#include "onec/untAddin.h"
#include "ui/PluginManager.h"
#include "tools/OneCHost.h"

namespace {

using onechost::Bool;
using onechost::Element;
using onechost::Empty;
using onechost::I4;
using onechost::Params;
using onechost::R8;
using onechost::Text;

struct TStandardObject {
  IUnknown* unknown = nullptr;
  tlb::ITamok1C* early = nullptr;
  onec::ILanguageExtender* ext = nullptr;
  TStandardObject() {
    unknown = comtest::CreateObject(tamok::kClsidTamok1C);
    if (!unknown) return;
    unknown->QueryInterface(tamok::kIID_ITamok1C, reinterpret_cast<void**>(&early));
    unknown->QueryInterface(onec::kIID_ILanguageExtender, reinterpret_cast<void**>(&ext));
  }
  ~TStandardObject() {
    if (ext) ext->Release();
    if (early) early->Release();
    if (unknown) unknown->Release();
  }
  long Method(const wchar_t* name) const {
    onechost::Bstr b(name);
    long n = -1;
    ext->FindMethod(b.b, &n);
    return n;
  }
  ToleAddin& Object() const { return *static_cast<ToleAddin*>(early); }
};

std::string Utf8(const std::string& text1251) { return cp::Utf16ToUtf8(cp::Cp1251ToUtf16(text1251)); }

std::vector<std::string> Lines(const logging::MemorySink& sink) {
  std::vector<std::string> lines;
  for (const std::string& m : sink.Messages()) lines.push_back(Utf8(m));
  return lines;
}

bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
  for (const std::string& l : lines)
    if (l == line) return true;
  std::string all;
  for (const std::string& l : lines) all += "\n  " + l;
  ADD_FAILURE() << "no line \"" << line << "\" among:" << all;
  return false;
}

TEST(OneCTables, TheBridgesTablesAreTheInterfacesMethodsWithTheirParameters) {
  TStandardObject o;
  ASSERT_NE(o.ext, nullptr);
  ITypeInfo* info = tamok::DispatchTypeInfo1C();
  ASSERT_NE(info, nullptr);
  // The type information as the platform sees it, names in the ANSI code page.
  TAddinProps props;
  TAddinFuncs funcs;
  LoadAddinTables(info, props, funcs);
  const TAddinFuncs& tables = o.Object().Funcs();
  ASSERT_EQ(funcs.Count(), 15) << "the restricted functions of IDispatch are no members";
  ASSERT_EQ(tables.Count(), 15);
  EXPECT_EQ(props.Count(), 0);
  EXPECT_EQ(o.Object().Props().Count(), 0);
  for (int i = 0; i < 15; ++i) {
    const TAddinFunc& a = funcs.Items(i);
    const TAddinFunc& b = tables.Items(i);
    EXPECT_EQ(a.DispID, b.DispID) << i;
    EXPECT_EQ(Utf8(a.Name), Utf8(b.Name)) << i;
    EXPECT_EQ(Utf8(a.RussianName), Utf8(b.RussianName)) << i;
    EXPECT_EQ(a.RetType, b.RetType) << b.Name;
    ASSERT_EQ(a.Params.Count(), b.Params.Count()) << b.Name;
  }
  struct Shape {
    const wchar_t* name;
    int32_t result;
    std::vector<std::pair<int32_t, bool>> params;  // VarType, out
  };
  const Shape shapes[] = {
      {L"Подключить", VT_BOOL, {{VT_DISPATCH, false}, {VT_BSTR, true}}},
      {L"GetLastError", VT_I4, {{VT_BSTR, true}}},
      {L"GetVersion", VT_BSTR, {}},
      {L"ОткрытьЧек",
       VT_BOOL,
       {{VT_BSTR, false}, {VT_BOOL, false}, {VT_BOOL, false}, {VT_BOOL, false}, {VT_I4, true}, {VT_I4, true}}},
      {L"PrintFiscalString",
       VT_BOOL,
       {{VT_BSTR, false}, {VT_BSTR, false}, {VT_R8, false}, {VT_R8, false}, {VT_R8, false}, {VT_I4, false},
        {VT_R4, false}}},
  };
  for (const Shape& s : shapes) {
    const long n = o.Method(s.name);
    ASSERT_GE(n, 0);
    const TAddinFunc& f = tables.Items(int(n));
    EXPECT_EQ(f.RetType, s.result) << f.Name;
    ASSERT_EQ(f.Params.Count(), int(s.params.size())) << f.Name;
    for (size_t k = 0; k < s.params.size(); ++k) {
      EXPECT_EQ(f.Params.Items(int(k)).VarType, s.params[k].first) << f.Name << " " << k;
      EXPECT_EQ(f.Params.Items(int(k)).IsOut(), s.params[k].second) << f.Name << " " << k;
      EXPECT_EQ(f.Params.Items(int(k)).ByRef, s.params[k].second ? 1 : 0) << f.Name << " " << k;
    }
  }
}

TEST(OneCTables, TypeNamesForTheLog) {
  struct Case {
    VARTYPE vt;
    const char* name;
  } cases[] = {{VT_EMPTY, "VT_EMPTY"},
               {VT_DECIMAL, "VT_DECIMAL"},
               {VT_I1, "VT_I1"},
               {VT_LPWSTR, "VT_LPWSTR"},
               {VT_FILETIME, "VT_FILETIME"},
               {VT_CLSID, "VT_CLSID"},
               {VT_BYREF | VT_BSTR, "VT_BYREF+VT_BSTR"},
               {VT_ARRAY | VT_VARIANT, "VT_ARRAY+VT_VARIANT"},
               {VT_VECTOR | VT_I4, "VT_VECTOR+VT_I4"},
               {VT_RESERVED | VT_I2, "VT_RESERVED+VT_I2"},
               {VT_ARRAY | VT_BYREF | VT_I4, "VT_I4"},
               {15, "Unknown type: 0x000f"},
               {32, "Unknown type: 0x0020"},
               {VT_BYREF | 73, "Unknown type: 0x4049"}};
  for (const Case& c : cases) EXPECT_EQ(VarTypeName(c.vt), c.name) << c.vt;
}

TEST(OneCBridge, AnArrayThatDoesNotFitIsRefusedBeforeTheCall) {
  TStandardObject o;
  ASSERT_NE(o.ext, nullptr);
  BSTR version = nullptr;
  ASSERT_EQ(o.early->GetVersion(&version), S_OK);  // the engine loads the saved LogOn
  SysFreeString(version);
  SetLogEnabled(true);
  logging::MemorySink sink;
  const long close = o.Method(L"Close");
  SAFEARRAYBOUND two[2] = {{1, 0}, {1, 0}};
  SAFEARRAY* matrix = SafeArrayCreate(VT_VARIANT, 2, two);
  SAFEARRAYBOUND one = {1, 0};
  SAFEARRAY* numbers = SafeArrayCreate(VT_I4, 1, &one);
  SAFEARRAY* tooMany = Params({Text(L"1"), Text(L"2")});
  struct Case {
    const char* what;
    SAFEARRAY* array;
    HRESULT hr;
  } cases[] = {{"two dimensions", matrix, E_INVALIDARG},
               {"no variants", numbers, E_INVALIDARG},
               {"more elements than parameters", tooMany, DISP_E_BADPARAMCOUNT}};
  for (const Case& c : cases) {
    sink.Clear();
    VARIANT r = Text(L"1C's variable");
    SAFEARRAY* a = c.array;
    EXPECT_EQ(o.ext->CallAsFunc(close, &r, &a), c.hr) << c.what;
    EXPECT_EQ(V_VT(&r), VT_BSTR) << c.what << ": the result variable was touched";
    for (const std::string& line : Lines(sink))
      EXPECT_EQ(line.find("Invoke "), std::string::npos) << c.what << ": " << line;
    VariantClear(&r);
  }
  SafeArrayDestroy(matrix);
  SafeArrayDestroy(numbers);
  SafeArrayDestroy(tooMany);
  SetLogEnabled(false);
}

TEST(OneCBridge, OutValuesReplace1CsVariablesOnlyWhenTheCallSucceeds) {
  TStandardObject o;
  ASSERT_NE(o.ext, nullptr);
  // GetLastError into a variable that holds a text, and one that holds a number.
  for (VARIANT before : {Text(L"an old text"), R8(2.5), Empty()}) {
    SAFEARRAY* a = Params({before});
    VARIANT r = Empty();
    ASSERT_EQ(o.ext->CallAsFunc(o.Method(L"ПолучитьОшибку"), &r, &a), S_OK);
    VARIANT text = Element(a, 0);
    EXPECT_EQ(V_VT(&text), VT_BSTR);
    EXPECT_EQ(onechost::U(V_BSTR(&text)), "00h, " + Utf8("Ошибок нет"));
    EXPECT_EQ(V_VT(&r), VT_I4);
    VariantClear(&text);
    SafeArrayDestroy(a);
  }
  // An argument the dispatch cannot coerce fails the call: the out variables stay as they were.
  IDispatch* notAText = nullptr;
  o.unknown->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&notAText));
  SAFEARRAY* a = Params({onechost::Object(notAText), Bool(true), Bool(false), Bool(false), R8(-1), Text(L"keep")});
  notAText->Release();
  VARIANT r = Text(L"1C's variable");
  EXPECT_TRUE(FAILED(o.ext->CallAsFunc(o.Method(L"OpenCheck"), &r, &a)));
  VARIANT check = Element(a, 4), session = Element(a, 5);
  EXPECT_TRUE(V_VT(&check) == VT_R8 && V_R8(&check) == -1);
  EXPECT_TRUE(V_VT(&session) == VT_BSTR && onechost::U(V_BSTR(&session)) == "keep");
  VariantClear(&session);
  VariantClear(&r);
  SafeArrayDestroy(a);
}

// A receipt that cannot be opened (no such device) leaves 1C's number variables as they were,
// through the bridge and through the early-bound interface.
TEST(OneCBridge, AFailedOpenCheckLeaves1CsNumbersAlone) {
  TStandardObject o;
  ASSERT_NE(o.ext, nullptr);
  for (VARIANT before : {I4(41), R8(7.5), Text(L"keep"), Empty()}) {
    SAFEARRAY* a = Params({Text(L"1"), Bool(true), Bool(false), Bool(false), before, I4(42)});
    VARIANT r = Empty();
    ASSERT_EQ(o.ext->CallAsFunc(o.Method(L"OpenCheck"), &r, &a), S_OK);
    EXPECT_TRUE(V_VT(&r) == VT_BOOL && V_BOOL(&r) == VARIANT_FALSE);
    VARIANT check = Element(a, 4), session = Element(a, 5);
    EXPECT_EQ(V_VT(&check), V_VT(&before));
    if (V_VT(&before) == VT_I4) {
      EXPECT_EQ(V_I4(&check), 41);
    } else if (V_VT(&before) == VT_R8) {
      EXPECT_EQ(V_R8(&check), 7.5);
    } else if (V_VT(&before) == VT_BSTR) {
      EXPECT_EQ(onechost::U(V_BSTR(&check)), "keep");
    }
    EXPECT_TRUE(V_VT(&session) == VT_I4 && V_I4(&session) == 42);
    VariantClear(&check);
    VariantClear(&session);
    VariantClear(&r);
    SafeArrayDestroy(a);
  }
  long check = 41, session = 42;
  VARIANT_BOOL ok = VARIANT_TRUE;
  BSTR id = SysAllocString(L"1");
  ASSERT_EQ(o.early->OpenCheck(id, VARIANT_TRUE, VARIANT_FALSE, VARIANT_FALSE, &check, &session, &ok), S_OK);
  SysFreeString(id);
  EXPECT_EQ(ok, VARIANT_FALSE);
  EXPECT_EQ(check, 41);
  EXPECT_EQ(session, 42);
}

// The standard object's engine is assembled as the driver object's: it has its cash-monitoring
// link, and a command (here one that fails: there is no register) takes its use of the plug-ins.
TEST(OneCStandardObject, ItsEngineHasTheCashLinkAndNotifiesThePlugins) {
  ASSERT_EQ(ui::PluginManagerUsers(), 0);
  {
    TStandardObject o;
    ASSERT_NE(o.early, nullptr);
    TFiscalPrinter& engine = o.Object().GetDriver().Engine();
    EXPECT_NE(engine.GetCashControl(), nullptr);
    engine.ComNumber = 250;  // no such port
    EXPECT_NE(engine.GetShortECRStatus(), 0);
    EXPECT_EQ(ui::PluginManagerUsers(), 1);
  }
  EXPECT_EQ(ui::PluginManagerUsers(), 0);
}

TEST(OneCLog, TheObjectAndTheBridgeWriteTheirLines) {
  TStandardObject o;
  ASSERT_NE(o.ext, nullptr);
  // The object's engine, made by its first call, loads the saved LogOn; the switch comes after.
  BSTR version = nullptr;
  ASSERT_EQ(o.early->GetVersion(&version), S_OK);
  SysFreeString(version);
  SetLogEnabled(true);
  logging::MemorySink sink;
  onechost::TValuesArray values(1, 14400, L"7777", L"8888");
  BSTR id = nullptr;
  VARIANT_BOOL ok = VARIANT_TRUE;
  ASSERT_EQ(o.early->Open(&values, &id, &ok), S_OK);
  EXPECT_EQ(ok, VARIANT_FALSE);
  SysFreeString(id);
  const std::string settings =
      "Port: 1, Speed: 14400, UserPassword: ********, AdminPassword: ********, Timeout: 100, Tax1: 18.00, "
      "Tax2: 10.00, Tax3: 0.00, Tax4: 0.00, CloseSession: False, EnableLog: FalsePayName1: " +
      Utf8("ПЛАТ. КАРТОЙ") + ", PayName2: " + Utf8("КРЕДИТОМ");
  std::vector<std::string> lines = Lines(sink);
  EXPECT_TRUE(HasLine(lines, "Open(ValuesArray:(" + settings + "))"));
  EXPECT_TRUE(HasLine(lines, "Open(ValuesArray: (" + settings + ", SerialNumber: ); DeviceID: ): False"));
  for (const std::string& line : lines) EXPECT_EQ(line.find("7777"), std::string::npos) << line;

  sink.Clear();
  SAFEARRAY* a = Params({Text(L"1"), R8(10), I4(0), R8(5)});
  VARIANT r = Empty();
  ASSERT_EQ(o.ext->CallAsFunc(o.Method(L"CloseCheck"), &r, &a), S_OK);
  SafeArrayDestroy(a);
  EXPECT_EQ(V_VT(&r), VT_BOOL);
  lines = Lines(sink);
  EXPECT_TRUE(HasLine(lines, "ToleAddin.CallAsFunc(" + std::to_string(o.Method(L"CloseCheck")) + ")"));
  EXPECT_TRUE(HasLine(lines, "CallAsFunc params: VT_BSTR:1, VT_R8:10, VT_I4:0, VT_R8:5"));
  EXPECT_TRUE(HasLine(lines, "Invoke  CloseCheck " + Utf8("ЗакрытьЧек")));
  EXPECT_TRUE(HasLine(lines, "CloseCheck(DeviceID: 1, Cash: 10.00, PayByCard: 0.00, PayByCredit: 5.00)"));
  EXPECT_TRUE(HasLine(lines, "CloseCheck: False"));
  EXPECT_TRUE(HasLine(lines, "RetValue:False"));
  bool invokeLine = false;
  for (const std::string& line : lines) invokeLine = invokeLine || line.rfind("Invoke: 0x00000000 (", 0) == 0;
  EXPECT_TRUE(invokeLine);
  SetLogEnabled(false);
}

TEST(OneCLog, TheStandardObjectTakesTheLogSwitchFromTheRegistry) {
  HKEY root = nullptr;
  const std::wstring path = L"Software\\TamokComTests\\user" + std::to_wstring(GetCurrentProcessId());
  RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &root, nullptr);
  RegOverridePredefKey(HKEY_CURRENT_USER, root);
  for (DWORD logOn : {1u, 0u}) {
    RegSetKeyValueW(HKEY_CURRENT_USER, L"SOFTWARE\\Korvela\\Tamok\\Param", L"LogOn", REG_DWORD, &logOn,
                    sizeof logOn);
    SetLogEnabled(logOn == 0);
    TStandardObject o;
    EXPECT_EQ(LogEnabled(), logOn != 0);
  }
  RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
  RegCloseKey(root);
  RegDeleteTreeW(HKEY_CURRENT_USER, path.c_str());
  RegDeleteKeyW(HKEY_CURRENT_USER, path.c_str());
  SetLogEnabled(false);
}

}  // namespace
