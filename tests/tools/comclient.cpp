// A C++ client of the registered driver object, for the Wine scenarios.
//
//   comclient typeinfo TABLE      compares the registered type library with Tamok.tsv
//   comclient early PHASE [COM]   drives the object early-bound through the ITamok48 method
//                                 table and prints the same "key=value" lines as the JScript
//                                 scenario (tests/wine/tamok.js) of that phase
//   comclient names TABLE         MethodSupported / PropertySupported over every member
//   comclient unregistered        checks that the object can no longer be created
//   comclient dll PATH            the module's entry points, loaded without registration
//
// Exit code 0 when every check passed.
#ifndef _WIN32
#include <cstdio>
int main() {
  std::puts("comclient: Windows build only");
  return 0;
}
#else
#include <windows.h>
#include <oleauto.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "TamokGuids.h"
#include "TamokInterfaces.h"
#include "platform/CodePage.h"

namespace {

int g_failures = 0;

void Fail(const std::string& what) {
  std::printf("FAIL %s\n", what.c_str());
  ++g_failures;
}

std::wstring W(const std::string& utf8) { return cp::ToWide(cp::Utf8ToUtf16(utf8)); }
std::string U(const wchar_t* w) { return w ? cp::Utf16ToUtf8(cp::FromWide(w)) : std::string(); }

struct Row {
  std::string iface, name, russian, kind, type, flags;
  int dispid = 0;
};
struct Table {
  std::vector<Row> members;
  std::vector<std::vector<std::string>> interfaces, enums, values;
  std::vector<std::string> library, coclass;
};

std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> out;
  std::string cell;
  std::istringstream in(line);
  while (std::getline(in, cell, '\t')) out.push_back(cell == "-" ? std::string() : cell);
  return out;
}

// The chain ITamok ... ITamok48 and the coclass Tamok; an interface of its own (the 1C
// standard interface, straight on IDispatch after the first) and its coclass are not read.
bool LoadTable(const char* path, Table& t) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string line;
  std::vector<std::string> standalone;
  auto isStandalone = [&](const std::string& name) {
    for (const std::string& s : standalone)
      if (s == name) return true;
    return false;
  };
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    auto c = Split(line);
    if (c[0] == "interface" && c.size() > 3 && !t.interfaces.empty() && c[3] == "IDispatch") {
      standalone.push_back(c[1]);
      continue;
    }
    if ((c[0] == "member" || c[0] == "param") && c.size() > 1 && isStandalone(c[1])) continue;
    if (c[0] == "coclass" && !t.coclass.empty()) continue;
    if (c[0] == "member" && c.size() >= 9) {
      Row r;
      r.iface = c[1];
      r.dispid = std::stoi(c[2]);
      r.name = c[3];
      r.russian = c[4];
      r.kind = c[5];
      r.type = c[6];
      r.flags = c[8];
      t.members.push_back(r);
    } else if (c[0] == "interface") {
      t.interfaces.push_back(c);
    } else if (c[0] == "enum") {
      t.enums.push_back(c);
    } else if (c[0] == "value") {
      t.values.push_back(c);
    } else if (c[0] == "library") {
      t.library = c;
    } else if (c[0] == "coclass") {
      t.coclass = c;
    }
  }
  return !t.members.empty();
}

VARTYPE VarTypeOf(const std::string& type) {
  if (type == "I4") return VT_I4;
  if (type == "BOOL") return VT_BOOL;
  if (type == "BSTR") return VT_BSTR;
  if (type == "CY") return VT_CY;
  if (type == "DATE") return VT_DATE;
  if (type == "R8") return VT_R8;
  if (type == "UI4") return VT_UI4;
  return VT_USERDEFINED;
}

GUID ParseGuid(const std::string& text) {
  GUID g{};
  std::wstring w = W(text);
  CLSIDFromString(w.c_str(), &g);
  return g;
}

// ---- typeinfo -------------------------------------------------------------------------------

int TypeInfo(const char* tablePath) {
  Table t;
  if (!LoadTable(tablePath, t)) {
    Fail(std::string("cannot read ") + tablePath);
    return 1;
  }
  ITypeLib* lib = nullptr;
  HRESULT hr = LoadRegTypeLib(tamok::kLibId, tamok::kLibMajor, tamok::kLibMinor, tamok::kLibLcid, &lib);
  if (FAILED(hr) || !lib) {
    Fail("LoadRegTypeLib");
    return 1;
  }
  BSTR name = nullptr, help = nullptr;
  lib->GetDocumentation(-1, &name, &help, nullptr, nullptr);
  if (U(name) != t.library[1]) Fail("library name " + U(name));
  if (U(help) != t.library[5]) Fail("library help string " + U(help));
  SysFreeString(name);
  SysFreeString(help);
  TLIBATTR* la = nullptr;
  if (SUCCEEDED(lib->GetLibAttr(&la))) {
    if (la->wMajorVerNum != 1 || la->wMinorVerNum != 3 || la->lcid != 0x0409) Fail("library version or locale");
    if (!(la->wLibFlags & LIBFLAG_FCONTROL)) Fail("library is not marked as a control library");
    lib->ReleaseTLibAttr(la);
  }

  // Each interface: its IID, help string and base.
  for (auto& i : t.interfaces) {
    ITypeInfo* ti = nullptr;
    if (FAILED(lib->GetTypeInfoOfGuid(ParseGuid(i[2]), &ti)) || !ti) {
      Fail("no interface " + i[1]);
      continue;
    }
    BSTR n = nullptr, h = nullptr;
    ti->GetDocumentation(MEMBERID_NIL, &n, &h, nullptr, nullptr);
    if (U(n) != i[1]) Fail("interface name " + U(n));
    if (U(h) != i[4]) Fail("interface help of " + i[1] + ": " + U(h));
    TYPEATTR* ta = nullptr;
    if (SUCCEEDED(ti->GetTypeAttr(&ta))) {
      if (ta->typekind != TKIND_DISPATCH || !(ta->wTypeFlags & TYPEFLAG_FDUAL)) Fail(i[1] + " is not dual");
      ti->ReleaseTypeAttr(ta);
    }
    SysFreeString(n);
    SysFreeString(h);
    ti->Release();
  }

  // The dispatch view of ITamok48: every member of the table, in the table's order.
  ITypeInfo* disp = nullptr;
  lib->GetTypeInfoOfGuid(tamok::kInterfaceIds[17], &disp);
  TYPEATTR* ta = nullptr;
  disp->GetTypeAttr(&ta);
  struct Entry {
    const Row* row;
    INVOKEKIND kind;
  };
  std::vector<Entry> expected;
  for (const Row& r : t.members) {
    if (r.kind == "method") {
      expected.push_back({&r, INVOKE_FUNC});
    } else {
      expected.push_back({&r, INVOKE_PROPERTYGET});
      if (r.kind == "getput") expected.push_back({&r, INVOKE_PROPERTYPUT});
    }
  }
  size_t next = 0;
  int restricted = 0;
  for (UINT f = 0; f < ta->cFuncs; ++f) {
    FUNCDESC* fd = nullptr;
    if (FAILED(disp->GetFuncDesc(f, &fd))) {
      Fail("GetFuncDesc " + std::to_string(f));
      continue;
    }
    if (fd->wFuncFlags & FUNCFLAG_FRESTRICTED) {
      ++restricted;
      disp->ReleaseFuncDesc(fd);
      continue;
    }
    if (next >= expected.size()) {
      Fail("more functions than members");
      disp->ReleaseFuncDesc(fd);
      break;
    }
    const Entry& e = expected[next++];
    BSTR n = nullptr, h = nullptr;
    disp->GetDocumentation(fd->memid, &n, &h, nullptr, nullptr);
    std::string where = e.row->iface + "." + e.row->name;
    if (fd->memid != e.row->dispid) Fail(where + " DISPID " + std::to_string(fd->memid));
    if (fd->invkind != e.kind) Fail(where + " kind " + std::to_string(fd->invkind));
    if (U(n) != e.row->name) Fail(where + " name " + U(n));
    if (U(h) != e.row->russian) Fail(where + " help string " + U(h));
    if (e.kind == INVOKE_PROPERTYGET && fd->elemdescFunc.tdesc.vt != VarTypeOf(e.row->type))
      Fail(where + " value type " + std::to_string(fd->elemdescFunc.tdesc.vt));
    SysFreeString(n);
    SysFreeString(h);
    disp->ReleaseFuncDesc(fd);
  }
  if (next != expected.size()) Fail("the type information lacks members");
  std::printf("typeinfo: %zu functions of ITamok48 match the table (%d restricted ones skipped)\n",
              next, restricted);
  disp->ReleaseTypeAttr(ta);
  disp->Release();

  // The coclass: help string, control flag, ITamok48 the default, down to ITamok.
  ITypeInfo* co = nullptr;
  if (FAILED(lib->GetTypeInfoOfGuid(tamok::kClsidTamok, &co)) || !co) {
    Fail("no coclass");
  } else {
    BSTR n = nullptr, h = nullptr;
    co->GetDocumentation(MEMBERID_NIL, &n, &h, nullptr, nullptr);
    if (U(n) != t.coclass[1] || U(h) != t.coclass[3]) Fail("coclass name or help " + U(n) + " " + U(h));
    SysFreeString(n);
    SysFreeString(h);
    TYPEATTR* ca = nullptr;
    co->GetTypeAttr(&ca);
    if (!(ca->wTypeFlags & TYPEFLAG_FCONTROL)) Fail("coclass is not a control");
    if (ca->cImplTypes != t.interfaces.size()) Fail("coclass lists " + std::to_string(ca->cImplTypes) + " interfaces");
    for (UINT k = 0; k < ca->cImplTypes; ++k) {
      HREFTYPE ref = 0;
      ITypeInfo* it = nullptr;
      INT flags = 0;
      co->GetRefTypeOfImplType(k, &ref);
      co->GetImplTypeFlags(k, &flags);
      co->GetRefTypeInfo(ref, &it);
      BSTR in = nullptr;
      it->GetDocumentation(MEMBERID_NIL, &in, nullptr, nullptr, nullptr);
      const std::string want = t.interfaces[t.interfaces.size() - 1 - k][1];
      if (U(in) != want) Fail("coclass interface " + std::to_string(k) + " is " + U(in));
      if ((k == 0) != ((flags & IMPLTYPEFLAG_FDEFAULT) != 0)) Fail("default interface flag at " + std::to_string(k));
      SysFreeString(in);
      it->Release();
    }
    co->ReleaseTypeAttr(ca);
    co->Release();
  }

  // The enumerations and their values.
  for (auto& e : t.enums) {
    ITypeInfo* ti = nullptr;
    if (FAILED(lib->GetTypeInfoOfGuid(ParseGuid(e[2]), &ti)) || !ti) {
      Fail("no enumeration " + e[1]);
      continue;
    }
    BSTR h = nullptr;
    ti->GetDocumentation(MEMBERID_NIL, nullptr, &h, nullptr, nullptr);
    if (U(h) != e[3]) Fail("enumeration help of " + e[1] + ": " + U(h));
    SysFreeString(h);
    TYPEATTR* ea = nullptr;
    ti->GetTypeAttr(&ea);
    std::vector<std::vector<std::string>> vals;
    for (auto& v : t.values)
      if (v[1] == e[1]) vals.push_back(v);
    if (ea->cVars != vals.size()) Fail("enumeration " + e[1] + " has " + std::to_string(ea->cVars) + " values");
    for (UINT k = 0; k < ea->cVars && k < vals.size(); ++k) {
      VARDESC* vd = nullptr;
      ti->GetVarDesc(k, &vd);
      BSTR vn = nullptr;
      ti->GetDocumentation(vd->memid, &vn, nullptr, nullptr, nullptr);
      if (U(vn) != vals[k][2] || V_I4(vd->lpvarValue) != std::stoi(vals[k][3]))
        Fail("enumeration value " + U(vn));
      SysFreeString(vn);
      ti->ReleaseVarDesc(vd);
    }
    ti->ReleaseTypeAttr(ea);
    ti->Release();
  }
  lib->Release();
  return g_failures ? 1 : 0;
}

// ---- early-bound scenario -------------------------------------------------------------------

tlb::ITamok48* Create() {
  tlb::ITamok48* p = nullptr;
  HRESULT hr = CoCreateInstance(tamok::kClsidTamok, nullptr, CLSCTX_INPROC_SERVER,
                                tamok::kInterfaceIds[17], reinterpret_cast<void**>(&p));
  if (FAILED(hr) || !p) {
    std::printf("FAIL CoCreateInstance %08lx\n", static_cast<unsigned long>(hr));
    return nullptr;
  }
  return p;
}

void Out(const char* key, long v) { std::printf("%s=%ld\n", key, v); }
void Out(const char* key, const std::string& v) { std::printf("%s=%s\n", key, v.c_str()); }

// Text as the JScript scenario prints it: the UTF-16 code units in hexadecimal.
std::string Codes(BSTR b) {
  std::string s;
  for (UINT i = 0; b && i < SysStringLen(b); ++i) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%s%04x", i ? " " : "", static_cast<unsigned>(b[i]));
    s += buf;
  }
  return s;
}

std::string Money(CY cy) {
  // The same text as JScript's String() of the number.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15g", static_cast<double>(cy.int64) / 10000.0);
  return buf;
}

std::string DateText(DATE d) {
  SYSTEMTIME st{};
  VariantTimeToSystemTime(d, &st);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u", st.wYear, st.wMonth, st.wDay,
                st.wHour, st.wMinute, st.wSecond);
  return buf;
}

BSTR Bstr(const wchar_t* s) { return SysAllocString(s); }

long Supported(tlb::ITamok48* p, bool method, const std::wstring& name) {
  BSTR b = SysAllocString(name.c_str());
  VARIANT_BOOL r = 0;
  if (method) {
    p->put_MethodName(b);
    p->MethodSupported(&r);
  } else {
    p->put_PropertyName(b);
    p->PropertySupported(&r);
  }
  SysFreeString(b);
  return r;
}

void Offline(tlb::ITamok48* p) {
  long l = 0;
  VARIANT_BOOL vb = 0;
  CY cy{};
  DATE dt = 0;
  BSTR b = nullptr;

  // Every one of the eighteen interfaces is the same method table.
  int same = 0;
  for (const GUID& iid : tamok::kInterfaceIds) {
    IUnknown* q = nullptr;
    if (SUCCEEDED(p->QueryInterface(iid, reinterpret_cast<void**>(&q))) && q) {
      if (q == static_cast<IUnknown*>(p)) ++same;
      q->Release();
    }
  }
  Out("cpp.interfaces", same);
  if (same != 18) Fail("not every interface is the one method table");
  tlb::ITamok* first = nullptr;
  p->QueryInterface(tamok::kInterfaceIds[0], reinterpret_cast<void**>(&first));
  if (first) {
    first->put_Password(25);
    first->get_Password(&l);
    first->Release();
  }
  Out("cpp.PasswordThroughITamok", l);
  if (l != 25) Fail("ITamok does not reach the same members");

  p->put_Password(30);
  p->get_Password(&l);
  Out("Password", l);

  for (short v : {short(2), short(-1), short(1), short(0)}) {
    p->put_UseJournalRibbon(v);
    p->get_UseJournalRibbon(&vb);
    std::string key = "UseJournalRibbon(" + std::to_string(v) + ")";
    Out(key.c_str(), vb);
  }

  cy.int64 = 12345;
  p->put_Price(cy);
  cy.int64 = 0;
  p->get_Price(&cy);
  Out("Price", Money(cy));
  cy.int64 = 1234567;  // 123.4567
  p->put_Summ1(cy);
  p->get_Summ1(&cy);
  Out("Summ1", Money(cy));

  SYSTEMTIME st{};
  st.wYear = 2024;
  st.wMonth = 1;
  st.wDay = 15;
  st.wHour = 10;
  st.wMinute = 30;
  SystemTimeToVariantTime(&st, &dt);
  p->put_Date(dt);
  dt = 0;
  p->get_Date(&dt);
  // JScript under Wine cannot take a DATE; the VBScript scenario checks dates late-bound.
  Out("cpp.Date", DateText(dt));
  if (DateText(dt) != "2024-01-15 10:30:00") Fail("Date");

  // Late binding by DISPID: 19 is Disconnect, 11 the property StringNumber, 72 nothing.
  {
    DISPPARAMS none{};
    VARIANT res;
    VariantInit(&res);
    HRESULT hr = p->Invoke(19, IID_NULL, 0, DISPATCH_METHOD, &none, &res, nullptr, nullptr);
    std::printf("cpp.Invoke(19)=%08lx vt=%d\n", static_cast<unsigned long>(hr), V_VT(&res));
    if (FAILED(hr) || V_VT(&res) != VT_I4) Fail("DISPID 19");
    VariantClear(&res);
    p->put_StringNumber(7);
    hr = p->Invoke(11, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &res, nullptr, nullptr);
    std::printf("cpp.Invoke(11)=%08lx value=%ld\n", static_cast<unsigned long>(hr), V_VT(&res) == VT_I4 ? V_I4(&res) : -999L);
    if (FAILED(hr) || V_VT(&res) != VT_I4 || V_I4(&res) != 7) Fail("DISPID 11");
    VariantClear(&res);
    hr = p->Invoke(72, IID_NULL, 0, DISPATCH_METHOD, &none, &res, nullptr, nullptr);
    std::printf("cpp.Invoke(72)=%08lx\n", static_cast<unsigned long>(hr));
    if (hr != DISP_E_MEMBERNOTFOUND) Fail("DISPID 72");
    // Names to DISPIDs, in any case; an unknown name is refused.
    struct {
      const wchar_t* name;
      DISPID id;
      HRESULT hr;
    } names[] = {{L"pRiCe", 192, S_OK}, {L"Disconnect", 19, S_OK}, {L"StringNumber", 11, S_OK},
                 {L"AttributeValue", 696, S_OK}, {L"NoSuchMember", DISPID_UNKNOWN, DISP_E_UNKNOWNNAME},
                 {L"\x0413\x0443\x0434\x043e\x043a", DISPID_UNKNOWN, DISP_E_UNKNOWNNAME}};
    for (const auto& n : names) {
      DISPID id = 12345;
      LPOLESTR name = const_cast<LPOLESTR>(n.name);
      HRESULT got = p->GetIDsOfNames(IID_NULL, &name, 1, 0, &id);
      if (got != n.hr || (SUCCEEDED(got) && id != n.id)) Fail("GetIDsOfNames " + U(n.name));
    }
    // A text that is no number, written to a BOOL property, is refused before anything runs.
    VARIANT arg;
    VariantInit(&arg);
    V_VT(&arg) = VT_BSTR;
    V_BSTR(&arg) = SysAllocString(L"abc");
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS put{&arg, &named, 1, 1};
    UINT argErr = 99;
    hr = p->Invoke(242, IID_NULL, 0, DISPATCH_PROPERTYPUT, &put, nullptr, nullptr, &argErr);
    std::printf("cpp.Invoke(242,abc)=%08lx\n", static_cast<unsigned long>(hr));
    if (hr != DISP_E_TYPEMISMATCH) Fail("a text written to a BOOL");
    VariantClear(&arg);
  }

  p->put_Quantity(2.5);
  double q = 0;
  p->get_Quantity(&q);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15g", q);
  Out("Quantity", buf);

  // Cyrillic text goes in and out as UTF-16; a character without a 1251 form becomes "?".
  b = Bstr(L"\x041f\x0440\x0438\x0432\x0435\x0442 \x0451\x0401\x2116 \x4e2d");
  p->put_StringForPrinting(b);
  SysFreeString(b);
  b = nullptr;
  p->get_StringForPrinting(&b);
  Out("StringForPrinting", Codes(b));
  SysFreeString(b);

  // Operations of parts not built yet.
  l = 0;
  p->OilSale(&l);
  Out("OilSale", l);
  p->get_ResultCode(&l);
  Out("ResultCode", l);
  b = nullptr;
  p->get_ResultCodeDescription(&b);
  Out("ResultCodeDescription", Codes(b));
  SysFreeString(b);

  // A property out of range ends an operation before any exchange.
  p->put_ComNumber(240);
  p->put_Department(256);
  p->Sale(&l);
  Out("Sale(Department=256)", l);
  b = nullptr;
  p->get_ResultCodeDescription(&b);
  Out("SaleDescription", Codes(b));
  SysFreeString(b);
  p->put_Department(1);
  p->OilSale(&l);

  // Name lookup.
  Out("MethodSupported(Beep)", Supported(p, true, L"Beep"));
  Out("MethodSupported(bEEP)", Supported(p, true, L"bEEP"));
  Out("MethodSupported(Gudok)", Supported(p, true, L"\x0413\x0443\x0434\x043e\x043a"));
  Out("MethodSupported(GUDOK)", Supported(p, true, L"\x0413\x0423\x0414\x041e\x041a"));
  Out("MethodSupported(ResultCode)", Supported(p, true, L"ResultCode"));
  Out("PropertySupported(ResultCode)", Supported(p, false, L"ResultCode"));
  Out("PropertySupported(Beep)", Supported(p, false, L"Beep"));
  Out("MethodSupported(NoSuchMember)", Supported(p, true, L"NoSuchMember"));
  Out("PropertySupported(NoSuchMember)", Supported(p, false, L"\x041d\x0435\x0442\x0422\x0430\x043a\x043e\x0433\x043e"));

  // Accepted and ignored; a retry count outside 1..100 is ignored.
  p->put_LogFileMaxSize(5);
  p->get_LogFileMaxSize(&l);
  Out("LogFileMaxSize", l);
  p->put_CommandRetryCount(7);
  p->put_CommandRetryCount(0);
  p->get_CommandRetryCount(&l);
  Out("CommandRetryCount(0)", l);
  p->put_CommandRetryCount(101);
  p->get_CommandRetryCount(&l);
  Out("CommandRetryCount(101)", l);
  p->put_CommandRetryCount(1);
  b = nullptr;
  p->get_BarcodeAlignments(&b);
  Out("BarcodeAlignments", Codes(b));
  SysFreeString(b);
  tlb::TBarcodeAlignment al = tlb::baLeft;
  p->put_BarcodeAlignment(tlb::baRight);
  p->get_BarcodeAlignment(&al);
  Out("BarcodeAlignment", static_cast<long>(al));
}

void Connect(tlb::ITamok48* p, long com) {
  p->put_ComNumber(com);
  p->put_BaudRate(6);
  p->put_Timeout(100);
  p->put_Password(30);
}

void Online(tlb::ITamok48* p, long com) {
  long l = 0;
  BSTR b = nullptr;
  Connect(p, com);
  p->GetShortECRStatus(&l);
  Out("GetShortECRStatus", l);
  p->get_ECRMode(&l);
  Out("ECRMode", l);
  p->GetDeviceMetrics(&l);
  Out("GetDeviceMetrics", l);
  p->get_UDescription(&b);
  Out("UDescription", Codes(b));
  SysFreeString(b);
  p->Disconnect(&l);
  Out("Disconnect", l);
}

void Receipt(tlb::ITamok48* p, long com) {
  long l = 0;
  Connect(p, com);
  p->put_Quantity(2);
  CY cy{};
  cy.int64 = 455000;
  p->put_Price(cy);
  p->put_Department(1);
  p->put_Tax1(0);
  p->put_Tax2(0);
  p->put_Tax3(0);
  p->put_Tax4(0);
  BSTR b = Bstr(L"\x041c\x043e\x043b\x043e\x043a\x043e");
  p->put_StringForPrinting(b);
  SysFreeString(b);
  p->Sale(&l);
  Out("Sale", l);
  if (l == 55) {
    Out("receipt", "not-in-fake-register");
  } else {
    cy.int64 = 1000000;
    p->put_Summ1(cy);
    cy.int64 = 0;
    p->put_Summ2(cy);
    p->put_Summ3(cy);
    p->put_Summ4(cy);
    p->put_DiscountOnCheck(0);
    b = Bstr(L"");
    p->put_StringForPrinting(b);
    SysFreeString(b);
    p->CloseCheck(&l);
    Out("CloseCheck", l);
    p->get_Change(&cy);
    Out("Change", Money(cy));
  }
  p->Disconnect(&l);
}

void Silent(tlb::ITamok48* p, long com) {
  long l = 0;
  BSTR b = nullptr;
  Connect(p, com);
  p->GetShortECRStatus(&l);
  Out("GetShortECRStatus", l);
  p->get_ResultCode(&l);
  Out("ResultCode", l);
  p->get_ResultCodeDescription(&b);
  Out("ResultCodeDescription", Codes(b));
  SysFreeString(b);
  p->Disconnect(&l);
}

int Early(const std::string& phase, long com) {
  tlb::ITamok48* p = Create();
  if (!p) return 1;
  if (phase == "offline") Offline(p);
  else if (phase == "online") Online(p, com);
  else if (phase == "silent") Silent(p, com);
  else if (phase == "receipt") Receipt(p, com);
  else Fail("unknown phase " + phase);
  p->Release();
  return g_failures ? 1 : 0;
}

int Names(const char* tablePath) {
  Table t;
  if (!LoadTable(tablePath, t)) {
    Fail(std::string("cannot read ") + tablePath);
    return 1;
  }
  tlb::ITamok48* p = Create();
  if (!p) return 1;
  // Upper-case names of each list, to know what the other list may legitimately hold.
  auto key = [](const std::string& utf8) { return cp::UpperCase1251(cp::Utf8ToCp1251(utf8)); };
  std::vector<std::string> methodKeys, propertyKeys;
  for (const Row& r : t.members) {
    auto& keys = r.kind == "method" ? methodKeys : propertyKeys;
    keys.push_back(key(r.name));
    keys.push_back(key(r.russian));
  }
  auto in = [](const std::vector<std::string>& keys, const std::string& k) {
    for (const auto& x : keys)
      if (x == k) return true;
    return false;
  };
  int checked = 0;
  for (const Row& r : t.members) {
    const bool method = r.kind == "method";
    const std::string ruUpper = cp::UpperCase1251(cp::Utf8ToCp1251(r.russian));
    const std::string enLower = cp::LowerCase1251(cp::Utf8ToCp1251(r.name));
    const std::vector<std::wstring> forms = {W(r.name), W(r.russian), cp::Cp1251ToWide(ruUpper),
                                             cp::Cp1251ToWide(enLower)};
    for (const std::wstring& n : forms) {
      const std::string k = cp::UpperCase1251(cp::WideToCp1251(n));
      if (Supported(p, method, n) != VARIANT_TRUE) Fail("not found: " + U(n.c_str()));
      const bool other = Supported(p, !method, n) != 0;
      if (other != in(method ? propertyKeys : methodKeys, k)) Fail("other list answers wrongly: " + U(n.c_str()));
      ++checked;
    }
  }
  std::printf("names: %d lookups\n", checked);
  p->Release();
  return g_failures ? 1 : 0;
}

// The module's entry points, loaded directly.
int Dll(const char* path) {
  HMODULE lib = LoadLibraryA(path);
  if (!lib) {
    Fail("LoadLibrary");
    return 1;
  }
  using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
  using CanUnloadNow = HRESULT(STDAPICALLTYPE*)();
  auto get = reinterpret_cast<GetClassObject>(reinterpret_cast<void*>(GetProcAddress(lib, "DllGetClassObject")));
  auto canUnload = reinterpret_cast<CanUnloadNow>(reinterpret_cast<void*>(GetProcAddress(lib, "DllCanUnloadNow")));
  if (!get || !canUnload || !GetProcAddress(lib, "DllRegisterServer") || !GetProcAddress(lib, "DllUnregisterServer")) {
    Fail("the four entry points are not exported");
    return 1;
  }
  void* p = reinterpret_cast<void*>(1);
  HRESULT hr = get(tamok::kInterfaceIds[0], IID_IClassFactory, &p);  // an IID is no class
  if (hr != CLASS_E_CLASSNOTAVAILABLE || p) Fail("an unknown class did not give CLASS_E_CLASSNOTAVAILABLE and null");
  p = reinterpret_cast<void*>(1);
  hr = get(tamok::kClsidTamok, IID_IDispatch, &p);
  if (hr != E_NOINTERFACE || p) Fail("a factory interface it lacks did not give E_NOINTERFACE and null");
  IClassFactory* factory = nullptr;
  if (FAILED(get(tamok::kClsidTamok, IID_IClassFactory, reinterpret_cast<void**>(&factory))) || !factory) {
    Fail("no class factory");
    return 1;
  }
  IUnknown* outer = reinterpret_cast<IUnknown*>(factory);
  IUnknown* object = nullptr;
  if (factory->CreateInstance(outer, IID_IUnknown, reinterpret_cast<void**>(&object)) != CLASS_E_NOAGGREGATION)
    Fail("aggregation was not refused");
  tlb::ITamok48* tamok = nullptr;
  if (FAILED(factory->CreateInstance(nullptr, tamok::kInterfaceIds[17], reinterpret_cast<void**>(&tamok))) || !tamok)
    Fail("CreateInstance");
  factory->Release();
  if (canUnload() != S_FALSE) Fail("DllCanUnloadNow while an object lives");
  if (tamok) {
    ISupportErrorInfo* sei = nullptr;
    if (FAILED(tamok->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&sei))) || !sei ||
        sei->InterfaceSupportsErrorInfo(tamok::kInterfaceIds[5]) != S_OK)
      Fail("ISupportErrorInfo");
    if (sei) sei->Release();
    tamok->Release();
  }
  if (canUnload() != S_OK) Fail("DllCanUnloadNow after the last object");
  std::printf("dll: entry points, factory and unloading checked\n");
  return g_failures ? 1 : 0;
}

int Unregistered() {
  IUnknown* p = nullptr;
  HRESULT hr = CoCreateInstance(tamok::kClsidTamok, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                reinterpret_cast<void**>(&p));
  if (SUCCEEDED(hr)) {
    Fail("the object can still be created");
    p->Release();
  }
  CLSID clsid{};
  if (SUCCEEDED(CLSIDFromProgID(L"Addin.Tamok", &clsid))) Fail("the ProgID still resolves");
  return g_failures ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: comclient typeinfo|early|names|unregistered ...\n");
    return 2;
  }
  CoInitialize(nullptr);
  int rc = 2;
  std::string mode = argv[1];
  if (mode == "typeinfo" && argc > 2) rc = TypeInfo(argv[2]);
  else if (mode == "names" && argc > 2) rc = Names(argv[2]);
  else if (mode == "early" && argc > 2) rc = Early(argv[2], argc > 3 ? std::atol(argv[3]) : 0);
  else if (mode == "unregistered") rc = Unregistered();
  else if (mode == "dll" && argc > 2) rc = Dll(argv[2]);
  CoUninitialize();
  std::fflush(stdout);
  return rc;
}
#endif
